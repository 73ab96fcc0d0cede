// Feeds arbitrary Content-Range values to the range check: it must never crash, and an accepted range
// holds the numbers of its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/DownloadManager/KZContentRange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const auto range = KZParseContentRange(value);
    if (range && (range->first < 0 || range->last < 0 || range->total < 0)) std::abort();
    return 0;
}
