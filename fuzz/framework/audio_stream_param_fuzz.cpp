// The stored audio-family stream header reader over arbitrary bytes, stepping through a list
// of headers by the consumed count as its callers do.
#include <cstddef>
#include <cstdint>

#include "framework/codecs/audio/stream_param.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p, size_t n)
{
    size_t at = 0;
    while (at < n) {
        CStreamParam param;
        uint32_t ulConsumed = 0;
        if (QZ_FAILED(param.ReadOneEWHeader(p + at, uint32_t(n - at), &ulConsumed)) || ulConsumed == 0)
            break;
        at += ulConsumed;
    }
    return 0;
}
