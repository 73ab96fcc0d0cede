#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZWebURLSafety.h"
#include "app/Device/KZYouTubeUtils.h"

// Web-video pages and video-info answers as a remote host may send them: the page's video-host meta tag
// and the video-info lookup's stream choice must never crash, and whatever URL they hand on to playback
// or casting is an http or https one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const NSURL page = KZTessolanWebVideoDevice::parseVideoURLFromHTML(text);
    if (page && !isWebURL(page)) std::abort();
    for (const auto& [quality, fallBackUntil] : {std::pair{37, 18}, std::pair{18, 0}, std::pair{22, 13}}) {
        NSErrorPtr error;
        const NSURL stream = KZYouTubeUtils::streamURLFromVideoInfo(text, quality, fallBackUntil, &error);
        if (stream && (!isWebURL(stream) || error)) std::abort();
        if (!stream && !error) std::abort();
    }
    return 0;
}
