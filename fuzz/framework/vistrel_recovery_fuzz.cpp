// Lost-segment recovery over arbitrary frames and segment lists: the first byte chooses the
// family's marker and the reference flag, then a segment count and one offset and valid flag
// per segment, then the frame bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/video/vistrel/packet_recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint8_t marker = (data[0] & 1) ? 0x80 : 0x20;
    const bool reference = data[0] & 2;
    const uint32_t count = 1 + data[1] % 32;
    size_t at = 2;
    std::vector<QZCODEC_SEGMENT> segments(count);
    for (QZCODEC_SEGMENT& s : segments) {
        if (at + 3 > size) {
            return 0;
        }
        s.isValid = data[at] & 1;
        s.offset = uint32_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
    }
    std::vector<uint8_t> frame(data + at, data + size);
    TWRecoveryFrame f{frame.data(), uint32_t(frame.size()), count - 1, segments.data()};
    QZStream_RecoverPackets(f, marker, reference);
    if (f.length > frame.size() || f.lastSegment >= count) {
        __builtin_trap();
    }
    return 0;
}
