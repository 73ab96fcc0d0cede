#include "framework/video/vistrel/tw_frame_header.h"

#include "framework/runtime/big_endian.h"

namespace {

constexpr uint32_t kTimeWrap = 0x40000000u;  // the 30-bit clock's period
constexpr uint32_t kMaxFrameLead = 60001;

}  // namespace

uint32_t CTWFrameHeader::Write14or30(uint8_t* destination, uint32_t value, bool flag)
{
    const uint8_t flagBit = flag ? 0x80 : 0;
    if (value < 0x4000) {
        destination[0] = uint8_t(flagBit | 0x40 | (value >> 8));
        destination[1] = uint8_t(value);
        return 2;
    }
    destination[0] = uint8_t(flagBit | ((value >> 24) & 0x3F));
    destination[1] = uint8_t(value >> 16);
    destination[2] = uint8_t(value >> 8);
    destination[3] = uint8_t(value);
    return 4;
}

uint32_t CTWFrameHeader::ResolveTimestamp(uint32_t raw, const uint8_t* field, uint32_t fieldBytes,
                                          uint32_t available, bool relativeMode, uint32_t zeroTimeOffset,
                                          uint32_t& consumed)
{
    consumed = fieldBytes;
    if (!resolveTimes) {
        uint32_t t = raw - zeroTimeOffset;
        if (zeroTimeOffset != 0 && int32_t(t - baseTime) < 0) {
            t = baseTime;
        }
        return t;
    }
    if (relativeMode) {
        return baseTime + raw;
    }
    const uint32_t ref = (baseTime + zeroTimeOffset) % kTimeWrap;
    uint32_t t = raw;
    // A long-form field whose first byte has bit 6 set was read short: take all 32 bits.
    if (t < ref && ref >= 0x4000 && t <= 0x3FFE && t - ref + kTimeWrap >= kMaxFrameLead && fieldBytes == 2 &&
        available >= 4) {
        t = QZReadBE32(field);
        consumed = 4;
    }
    uint32_t d = t - ref;
    if (t < ref) {
        d += kTimeWrap;
    }
    uint32_t resolved = baseTime + d;
    if (zeroTimeOffset != 0 && int32_t(d) < 0) {
        resolved = baseTime;
    }
    if (resolved - baseTime >= kMaxFrameLead) {
        resolved = baseTime;
    }
    return resolved;
}

uint32_t CTWFrameHeader::ReadWholeOrPacked(const uint8_t* data, uint32_t size, bool relativeMode,
                                           uint32_t zeroTimeOffset)
{
    Clear();
    if (!data || size < 2) {
        return 0;
    }
    if (data[0] >> 6 == kTWFrameWhole) {
        kind = kTWFrameWhole;
        packetNumber = packetCount = 1;
        sequence = data[1];
        return 2;
    }
    uint32_t flag = 0;
    uint32_t value = 0;
    uint32_t position = 1;
    uint32_t n = Read14or30(flag, value, data + position, size - position);
    if (n == 0) {
        return 0;
    }
    const uint32_t size0 = value;
    position += n;
    n = Read14or30(flag, value, data + position, size - position);
    if (n == 0) {
        return 0;
    }
    uint32_t consumed = n;
    const uint32_t resolved =
        ResolveTimestamp(value, data + position, n, size - position, relativeMode, zeroTimeOffset, consumed);
    position += consumed;
    if (position >= size) {
        return 0;
    }
    kind = kTWFrameMultiple;
    packetNumber = packetCount = 1;
    frameSize = size0;
    timestamp = resolved;
    sequence = data[position];
    return position + 1;
}

uint32_t CTWFrameHeader::WriteBytes(uint8_t* destination) const
{
    uint32_t position = 0;
    switch (kind) {
    case kTWFrameWhole:
        destination[0] = 0x40;
        destination[1] = sequence;
        return 2;
    case kTWFrameMultiple:
        destination[position++] = 0xC0;
        position += Write14or30(destination + position, frameSize);
        position += Write14or30(destination + position, timestamp);
        destination[position++] = sequence;
        return position;
    case kTWFramePartial:
    case kTWFrameLastPartial:
        destination[position++] = uint8_t(kind << 6 | (packetCount >> 1));
        destination[position++] = uint8_t((packetCount & 1) << 7 | (packetNumber & 0x7F));
        position += Write14or30(destination + position, frameSize, wholeFrame != 0);
        position += Write14or30(destination + position, offset);
        destination[position++] = sequence;
        return position;
    default:
        return 0;
    }
}

QZRESULT CTWFrameHeader::SetMultipleFrames(uint32_t size, uint32_t frameTimestamp, uint8_t frameSequence)
{
    kind = kTWFrameMultiple;
    packetNumber = packetCount = 1;
    offset = 0;
    wholeFrame = 0;
    frameSize = size;
    timestamp = frameTimestamp;
    sequence = frameSequence;
    return size >= 0x40000000u ? QZR_FAIL : QZR_OK;
}

QZRESULT ReadTWAggregatePart(const uint8_t* data, uint32_t size, uint32_t& position, TWAggregatePart& part)
{
    if (position >= size) {
        return QZR_CORRUPT_FILE;
    }
    uint32_t flag = 0;
    uint32_t length = 0;
    const uint32_t n = CTWFrameHeader::Read14or30(flag, length, data + position, size - position);
    if (n == 0) {
        return QZR_CORRUPT_FILE;
    }
    uint32_t at = position + n;
    if (at >= size) {
        return QZR_CORRUPT_FILE;
    }
    uint32_t delta = 0;
    if (data[at] & 0x80) {
        delta = data[at] & 0x7F;
        at += 1;
    } else {
        if (at + 2 > size) {
            return QZR_CORRUPT_FILE;
        }
        delta = uint32_t(data[at] & 0x7F) << 8 | data[at + 1];
        at += 2;
    }
    if (length > size - at) {
        return QZR_CORRUPT_FILE;
    }
    part.start = at;
    part.length = length;
    part.timeDelta = delta;
    position = at + length;
    return QZR_OK;
}
