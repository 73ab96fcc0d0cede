/*
 * Builds packets as plain byte vectors by appending to a growing buffer, with the high byte first
 * in every multi-byte number. VistrelField supplies the variable-length numbers that piece
 * headers, packed frames and aggregates share, and VistrelPieceHeader serves the functions that
 * cut a frame into pieces. The joining functions build on the single ones:
 * VistrelLastPieceThenFrames appends what VistrelPackedPacket returns, which is one
 * VistrelPackedFrame per entry. Nothing is range-checked, so callers must keep counts, numbers and
 * offsets within their fields.
 */
#include "tests/support/vistrel_packets.h"

#include <algorithm>

namespace {

void Append(VistrelBytes& to, const VistrelBytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void AppendBig16(VistrelBytes& to, uint32_t value)
{
    to.push_back(uint8_t(value >> 8));
    to.push_back(uint8_t(value));
}

}  // namespace

// Bit 7 of the first byte carries the flag and bit 6 marks the short form, which leaves 14 or 30
// bits for the value. 300 becomes 41 2C, or 00 00 01 2C when forced long; 0x4000 needs the long
// form, 00 00 40 00. Bits above the 30th are dropped.
VistrelBytes VistrelField(uint32_t value, bool flag, bool forceLong)
{
    const uint8_t top = flag ? 0x80 : 0x00;
    if (value <= 0x3FFF && !forceLong) {
        return {uint8_t(top | 0x40 | (value >> 8)), uint8_t(value & 0xFF)};
    }
    return {uint8_t(top | ((value >> 24) & 0x3F)), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

VistrelBytes VistrelWholePacket(uint8_t sequence, const VistrelBytes& frame)
{
    VistrelBytes out{0x40, sequence};
    Append(out, frame);
    return out;
}

VistrelBytes VistrelPieceHeader(const VistrelPieceFields& f)
{
    VistrelBytes out;
    // The packet count straddles two bytes: its upper bits sit under the kind, its lowest bit
    // above the packet number. Kind 0, count 5, number 3 gives 02 83. Count and number must stay
    // below 128 or they spill into the neighbouring bits.
    out.push_back(uint8_t(f.kind * 64 + (f.packetCount >> 1)));
    out.push_back(uint8_t((f.packetCount & 1) * 128 + f.packetNumber));
    Append(out, VistrelField(f.frameSize, f.wholeFrame, f.longFields));
    Append(out, VistrelField(f.offsetOrLength, false, f.longFields));
    out.push_back(f.sequence);
    return out;
}

VistrelBytes VistrelPackedFrame(const VistrelBytes& frame, uint32_t rawTimestamp, uint8_t sequence,
                                bool longTimestamp, uint32_t frameSizeField)
{
    VistrelBytes out{0xC0};
    // 0xFFFFFFFF selects the real frame size; any other value is written as given, even if it
    // disagrees with the bytes that follow.
    Append(out, VistrelField(frameSizeField == 0xFFFFFFFF ? uint32_t(frame.size()) : frameSizeField));
    if (longTimestamp) {
        out.insert(out.end(), {uint8_t(rawTimestamp >> 24), uint8_t(rawTimestamp >> 16), uint8_t(rawTimestamp >> 8),
                               uint8_t(rawTimestamp)});
    } else {
        Append(out, VistrelField(rawTimestamp & 0x3FFFFFFF));
    }
    out.push_back(sequence);
    Append(out, frame);
    return out;
}

VistrelBytes VistrelPackedPacket(const std::vector<VistrelPacked>& frames)
{
    VistrelBytes out;
    for (const VistrelPacked& f : frames) {
        Append(out, VistrelPackedFrame(f.frame, f.rawTimestamp, f.sequence));
    }
    return out;
}

std::vector<VistrelBytes> VistrelSplitFrame(const VistrelBytes& frame, uint8_t count, uint8_t sequence,
                                            bool wholeFrame)
{
    std::vector<VistrelBytes> packets;
    // Integer division, so the remainder goes to the last piece: 10 bytes in 3 pieces are cut as
    // 0-3, 3-6 and 6-10. count must not be 0; with more pieces than bytes, all but the last are
    // empty.
    const size_t piece = frame.size() / count;
    for (uint8_t k = 0; k < count; ++k) {
        const size_t start = k * piece;
        const size_t end = k + 1 == count ? frame.size() : start + piece;
        VistrelPieceFields f;
        f.kind = 0;
        f.packetCount = count;
        f.packetNumber = uint8_t(k + 1);
        f.frameSize = uint32_t(frame.size());
        f.offsetOrLength = uint32_t(start);
        f.sequence = sequence;
        f.wholeFrame = wholeFrame;
        VistrelBytes packet = VistrelPieceHeader(f);
        packet.insert(packet.end(), frame.begin() + long(start), frame.begin() + long(end));
        packets.push_back(packet);
    }
    return packets;
}

std::vector<VistrelBytes> VistrelSplitFrameAt(const VistrelBytes& frame, const std::vector<uint32_t>& offsets,
                                              uint8_t sequence, bool wholeFrame)
{
    std::vector<VistrelBytes> packets;
    for (size_t k = 0; k < offsets.size(); ++k) {
        // Each piece ends where the next begins, so the offsets must not decrease or pass the end
        // of the frame.
        const size_t end = k + 1 == offsets.size() ? frame.size() : offsets[k + 1];
        VistrelPieceFields f;
        f.packetCount = uint8_t(offsets.size());
        f.packetNumber = uint8_t(k + 1);
        f.frameSize = uint32_t(frame.size());
        f.offsetOrLength = offsets[k];
        f.sequence = sequence;
        f.wholeFrame = wholeFrame;
        VistrelBytes packet = VistrelPieceHeader(f);
        packet.insert(packet.end(), frame.begin() + long(offsets[k]), frame.begin() + long(end));
        packets.push_back(packet);
    }
    return packets;
}

VistrelBytes VistrelLastPieceThenFrames(const VistrelBytes& frame, uint8_t count, uint8_t sequence,
                                        const std::vector<VistrelPacked>& behind)
{
    const size_t piece = frame.size() / count;
    // The same division as in VistrelSplitFrame, so this piece matches the last one made there.
    const size_t start = (count - 1) * piece;
    VistrelPieceFields f;
    f.kind = 2;
    f.packetCount = count;
    f.packetNumber = count;
    f.frameSize = uint32_t(frame.size());
    // Kind 2 carries the piece's length here, not its offset, which marks where the packed frames
    // behind it begin. 10 bytes in 3 pieces start at 6 and give 4.
    f.offsetOrLength = uint32_t(frame.size() - start);
    f.sequence = sequence;
    VistrelBytes out = VistrelPieceHeader(f);
    out.insert(out.end(), frame.begin() + long(start), frame.end());
    Append(out, VistrelPackedPacket(behind));
    return out;
}

VistrelBytes VistrelAggregate(const std::vector<VistrelAggregatePart>& parts)
{
    VistrelBytes out{0xE0};
    for (const VistrelAggregatePart& part : parts) {
        Append(out, VistrelField(part.declaredLength == 0xFFFFFFFF ? uint32_t(part.packet.size()) : part.declaredLength));
        // The top bit marks the one-byte form: 5 becomes 85, while 300 takes two bytes, 01 2C.
        // Larger deltas keep only 15 bits.
        if (part.timeDelta < 0x80) {
            out.push_back(uint8_t(0x80 | part.timeDelta));
        } else {
            AppendBig16(out, part.timeDelta & 0x7FFF);
        }
        Append(out, part.packet);
    }
    return out;
}

VistrelParityFrame VistrelMakeParityFrame(const std::vector<VistrelBytes>& segments, uint32_t groups, uint8_t marker,
                                          bool longNumbers)
{
    VistrelParityFrame out;
    for (const VistrelBytes& s : segments) {
        out.offsets.push_back(uint32_t(out.bytes.size()));
        Append(out.bytes, s);
    }
    const uint32_t dataCount = uint32_t(segments.size());
    const uint32_t dataBytes = uint32_t(out.bytes.size());
    for (uint32_t k = 0; k < groups; ++k) {
        // Splits the segments into nearly equal runs: 5 segments in 2 groups give 0-1 and 2-4.
        // groups must not exceed the segment count, or a group would be empty, and must stay below
        // 16 to fit the closing byte.
        const uint32_t start = dataCount * k / groups;
        const uint32_t end = k + 1 == groups ? dataCount : dataCount * (k + 1) / groups;
        size_t longest = 0;
        for (uint32_t i = start; i < end; ++i) {
            longest = std::max(longest, segments[i].size());
        }
        // Shorter segments count as padded with zeros, since XOR with nothing leaves the parity
        // byte unchanged.
        VistrelBytes parity(longest, 0);
        for (uint32_t i = start; i < end; ++i) {
            for (size_t b = 0; b < segments[i].size(); ++b) {
                parity[b] ^= segments[i][b];
            }
        }
        // Replaces the XOR of the first bytes, so that byte cannot be recovered from the parity.
        // The group needs at least one non-empty segment for this byte to exist.
        parity[0] = uint8_t(segments[0][0] | marker);
        // The trailer is read backwards from the second-to-last byte: the number for segment
        // end comes first from the back, so it is written last.
        VistrelBytes trailer;
        if (groups >= 2) {
            for (uint32_t i = start + 1; i <= end; ++i) {
                // Segments of 10, 20 and 30 bytes in two groups end at 10, 30 and 60; doubled, the
                // first trailer is 00 14 and the second 00 3C 00 78. Short numbers hold boundaries
                // below 32768.
                const uint32_t boundary = i < dataCount ? out.offsets[i] : dataBytes;
                const uint32_t number = boundary << 1 | (longNumbers ? 1 : 0);
                if (longNumbers) {
                    trailer.insert(trailer.end(),
                                   {uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number)});
                } else {
                    AppendBig16(trailer, number);
                }
            }
        }
        out.offsets.push_back(uint32_t(out.bytes.size()));
        Append(out.bytes, parity);
        Append(out.bytes, trailer);
        out.bytes.push_back(uint8_t(k << 4 | groups));
    }
    return out;
}

VistrelBytes VistrelFlagsTable(const std::vector<uint16_t>& flags)
{
    VistrelBytes out;
    AppendBig16(out, uint32_t(flags.size()));
    for (uint16_t f : flags) {
        AppendBig16(out, f);
    }
    return out;
}
