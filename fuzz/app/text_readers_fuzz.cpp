#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Categories/NSDate+KZ.h"
#include "app/Categories/NSURL+KZ.h"

// ISO 8601 dates, URL queries and typed URL text: the readers of text that comes from peers and users.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    dateFromISO8601String(text);
    NSURL url = NSURL::URLWithString("http://host/path?" + text);
    if (url) {
        urlParametersAsDictionaryReplacingEscapes(url, true);
        sortedQuery(url);
        sbsLocalURL(url);
    }
    encodedURLWithString(text);
    return 0;
}
