// The M3U, PLS and ewm list readers over arbitrary text, each list read written back in all three forms
// and read again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/wrapper/vx_meta_url.h"

namespace {

const char* const kPlaylistFuzzPath = "/lists/My Lists/list.m3u";

void PlaylistFuzzWriteAndReadAgain(const VXMetaURLArray& items)
{
    VXMetaURL::arrayOfMetaURLsWithM3UString(VXMetaURL::stringWithM3UForMetaURLArray(items), kPlaylistFuzzPath);
    VXMetaURL::arrayOfMetaURLsWithPLSString(VXMetaURL::stringWithPLSForMetaURLArray(items), kPlaylistFuzzPath);
    VXMetaURL::arrayOfMetaURLsWithEWMString(VXMetaURL::stringWithEWMForMetaURLArray(items), kPlaylistFuzzPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& items : {VXMetaURL::arrayOfMetaURLsWithM3UString(text, kPlaylistFuzzPath),
                              VXMetaURL::arrayOfMetaURLsWithPLSString(text, kPlaylistFuzzPath),
                              VXMetaURL::arrayOfMetaURLsWithEWMString(text, kPlaylistFuzzPath)})
        if (items)
            PlaylistFuzzWriteAndReadAgain(*items);
    return 0;
}
