// Unpacks an ES_Descriptor from the input: every byte pattern is read or refused without touching
// memory outside the input, and a success never consumes more than there was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/codecs/audio/mpeg4/mp4_descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ES_Descriptor es;
    const uint8_t* cursor = data;
    uint32_t remaining = static_cast<uint32_t>(size);
    if (es.Unpack(cursor, remaining, 0) == QZR_OK && (remaining > size || cursor != data + (size - remaining)))
        std::abort();
    return 0;
}
