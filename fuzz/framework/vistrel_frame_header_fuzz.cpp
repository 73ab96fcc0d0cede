// Vistrel frame headers and aggregate packets from arbitrary bytes: every header kind in both
// time modes, and the walk over an aggregate's sub-packets.
#include <cstddef>
#include <cstdint>

#include "framework/video/vistrel/tw_frame_header.h"

// Reads a frame header from the input and writes it back, then walks the same bytes as an
// aggregate and reads a header from each part. It traps when a read uses more bytes than it was
// given, a write exceeds its 16-byte buffer or a part ends beyond the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    const uint32_t base = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    const uint8_t mode = data[4];
    const uint8_t* bytes = data + 5;
    const uint32_t length = uint32_t(size - 5);
    CTWFrameHeader header;
    header.resolveTimes = mode & 1;
    header.baseTime = base;
    const uint32_t used = header.ReadBytes(bytes, length, mode & 2, (mode & 4) ? base >> 3 : 0);
    if (used > length) {
        __builtin_trap();
    }
    uint8_t written[16];
    const uint32_t wrote = header.WriteBytes(written);
    if (wrote > sizeof written) {
        __builtin_trap();
    }
    uint32_t position = 1;
    TWAggregatePart part;
    // Nothing else in the loop moves position, so it ends only because ReadTWAggregatePart
    // advances it or fails.
    while (position < length && ReadTWAggregatePart(bytes, length, position, part) == QZR_OK) {
        if (part.start + part.length > length) {
            __builtin_trap();
        }
        CTWFrameHeader inner;
        inner.ReadBytes(bytes + part.start, part.length, false, 0);
    }
    return 0;
}
