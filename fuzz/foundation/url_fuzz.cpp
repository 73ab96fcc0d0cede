/*
 * Parses the first line as a URL and the rest relative to it, then runs path accessors and percent
 * decoding.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/ns_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t split = text.find('\n');
    // Without a newline, split is npos and the whole text is taken.
    NSURL url = NSURL::URLWithString(text.substr(0, split));
    if (split != std::string::npos) NSURL::URLWithStringRelativeToURL(text.substr(split + 1), url);
    url.path();
    url.lastPathComponent();
    url.URLByDeletingLastPathComponent();
    url.URLByAppendingPathComponent("x");
    percentDecode(text);
    return 0;
}
