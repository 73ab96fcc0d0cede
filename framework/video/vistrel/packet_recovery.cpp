/*
 * Repairs a frame in place from the XOR parity it carries, then cuts lost and parity segments off
 * its tail. The entry point counts losses and takes the group count from a parity trailer; when
 * both are non-zero it either discards the frame or rebuilds its groups. A segment ends where the
 * next one starts, so offsets restored from a trailer must be written before a length is measured.
 */
#include "framework/video/vistrel/packet_recovery.h"

#include <algorithm>
#include <cstring>

namespace {

// Start and end of segment i, clamped to the frame.
uint32_t SegmentStart(const TWRecoveryFrame& f, uint32_t i) { return std::min(f.segments[i].offset, f.length); }

// An end that lies before the start is raised to it, so offsets 50 then 20 give an empty segment
// and end minus start cannot wrap.
uint32_t SegmentEnd(const TWRecoveryFrame& f, uint32_t i)
{
    const uint32_t end = i < f.lastSegment ? std::min(f.segments[i + 1].offset, f.length) : f.length;
    return std::max(end, SegmentStart(f, i));
}

// dst ^= src over n bytes, 32 at a time through local words (the two lie in one frame, so the
// compiler may not assume they are apart).
void XorInto(uint8_t* dst, const uint8_t* src, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t a[4];
        uint64_t b[4];
        std::memcpy(a, dst + i, sizeof a);
        std::memcpy(b, src + i, sizeof b);
        for (int k = 0; k < 4; ++k) {
            a[k] ^= b[k];
        }
        std::memcpy(dst + i, a, sizeof a);
    }
    for (; i < n; ++i) {
        dst[i] ^= src[i];
    }
}

bool IsParity(const TWRecoveryFrame& f, uint32_t i, uint8_t marker)
{
    const uint32_t start = SegmentStart(f, i);
    return f.segments[i].isValid && start < SegmentEnd(f, i) && (f.data[start] & marker);
}

void RebuildGroups(TWRecoveryFrame& f, uint8_t marker, uint32_t parityCount)
{
    const uint32_t segmentCount = f.lastSegment + 1;
    // The count comes from a 4-bit field and can exceed the table; without this check the
    // subtraction below would wrap.
    if (parityCount > segmentCount) {
        return;
    }
    const uint32_t dataCount = segmentCount - parityCount;
    for (uint32_t p = f.lastSegment + 1; p-- > 0;) {
        if (!IsParity(f, p, marker)) {
            continue;
        }
        const uint32_t parityStart = SegmentStart(f, p);
        const uint32_t parityEnd = SegmentEnd(f, p);
        const uint32_t parityLength = parityEnd - parityStart;
        // The trailer's last byte holds the group index in its high half and the group count in
        // its low half: 0x12 is group 1 of 2.
        const uint32_t group = f.data[parityEnd - 1] >> 4;
        // Groups outside the segment list are ignored.
        if (group >= parityCount) {
            continue;
        }
        // Five data segments in two groups split into 0-1 and 2-4; the last group takes the rest.
        const uint32_t start = dataCount * group / parityCount;
        const uint32_t end = group + 1 == parityCount ? dataCount : dataCount * (group + 1) / parityCount;
        if (parityCount >= 2) {
            // Boundaries, read backwards from the byte before the last.
            uint32_t at = parityEnd - 1;
            // Writes the offsets from start + 1 to end, so the group's own first offset is left as
            // it was.
            for (uint32_t i = end; i > start && i <= f.lastSegment; --i) {
                if (at <= parityStart + 1) {
                    break;
                }
                // The lowest bit of a number's last byte gives its width, which is why the value
                // is shifted right by one: bytes 0x00 0x2E mean offset 23.
                const uint32_t width = (f.data[at - 1] & 1) ? 4 : 2;
                if (at < parityStart + 1 + width) {
                    break;
                }
                uint32_t number = 0;
                for (uint32_t b = at - width; b < at; ++b) {
                    number = number << 8 | f.data[b];
                }
                at -= width;
                f.segments[i].offset = std::min(number >> 1, f.length);
            }
        }
        uint32_t lost = 0;
        uint32_t lostIndex = 0;
        for (uint32_t i = start; i < end; ++i) {
            if (!f.segments[i].isValid) {
                ++lost;
                lostIndex = i;
            }
        }
        // XOR can solve for one unknown segment; with two lost it would yield only their mix.
        if (lost != 1) {
            continue;
        }
        const uint32_t lostStart = SegmentStart(f, lostIndex);
        uint32_t lostLength = SegmentEnd(f, lostIndex) - lostStart;
        if (lostLength == 0) {
            // Offsets that leave the lost segment no room give no length, so the parity's length
            // stands in and is then cut to the frame.
            lostLength = parityLength;
        }
        lostLength = std::min(lostLength, f.length - lostStart);
        if (lostLength == 0) {
            continue;
        }
        uint8_t* rebuilt = f.data + lostStart;
        // XOR needs a zeroed target; segments shorter than the lost one then act as if padded with
        // zeros.
        std::memset(rebuilt, 0, lostLength);
        for (uint32_t i = start; i < end; ++i) {
            if (i == lostIndex) {
                continue;
            }
            const uint32_t s = SegmentStart(f, i);
            XorInto(rebuilt, f.data + s, std::min(SegmentEnd(f, i) - s, lostLength));
        }
        XorInto(rebuilt, f.data + parityStart, std::min(parityLength, lostLength));
        // The first byte is taken from the parity with its marker cleared, not from the XOR: 0x85
        // with marker 0x80 becomes 0x05.
        rebuilt[0] = uint8_t(f.data[parityStart] & ~marker);
        f.segments[lostIndex].isValid = 1;
    }
}

}  // namespace

void QZStream_RecoverPackets(TWRecoveryFrame& f, uint8_t marker, bool referenceFrame)
{
    if (!f.segments || !f.data) {
        return;
    }
    uint32_t lost = 0;
    uint32_t parityCount = 0;
    for (uint32_t i = 0; i <= f.lastSegment; ++i) {
        if (!f.segments[i].isValid) {
            ++lost;
        } else if (IsParity(f, i, marker)) {
            // With several parity segments the last valid one decides the count.
            parityCount = f.data[SegmentEnd(f, i) - 1] & 0x0F;
        }
    }
    if (lost != 0 && parityCount != 0) {
        if (!referenceFrame) {
            for (uint32_t i = 0; i <= f.lastSegment; ++i) {
                f.segments[i] = {0, 0};
            }
            std::memset(f.data, 0, f.length);
            f.length = 0;
            return;
        }
        RebuildGroups(f, marker, parityCount);
    }
    // Each step shortens the frame to the start of the removed segment. Stopping at index 0 keeps
    // one record and stops lastSegment from wrapping.
    while (!f.segments[f.lastSegment].isValid || IsParity(f, f.lastSegment, marker)) {
        f.segments[f.lastSegment].isValid = 0;
        f.length = SegmentStart(f, f.lastSegment);
        if (f.lastSegment == 0) {
            break;
        }
        --f.lastSegment;
    }
}
