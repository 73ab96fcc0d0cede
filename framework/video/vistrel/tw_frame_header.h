// CTWFrameHeader: the small header at the start of every Vistrel packet (and of every frame
// packed behind it) that says how the packet's bytes relate to coded frames, and the reader of
// aggregate packets that bundle several such packets. Wire values are big-endian.
#pragma once

#include <cstdint>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/qz_result.h"

// Header kinds, from bits 7-6 of the first byte.
inline constexpr uint32_t kTWFramePartial = 0;
inline constexpr uint32_t kTWFrameWhole = 1;
inline constexpr uint32_t kTWFrameLastPartial = 2;
inline constexpr uint32_t kTWFrameMultiple = 3;
inline constexpr uint32_t kTWFrameNone = 0x7FFF;

// A first byte at or above this value starts an aggregate packet.
inline constexpr uint8_t kTWAggregateMarker = 0xE0;

class CTWFrameHeader {
public:
    // Reads the header at data (size bytes available) and answers its length; 0 when the bytes
    // hold no whole header (kind then stays kTWFrameNone). Set resolveTimes and baseTime first.
    // Pieces of split frames, most packets of a stream, are read inline.
    uint32_t ReadBytes(const uint8_t* data, uint32_t size, bool relativeMode, uint32_t zeroTimeOffset)
    {
        if (data && size >= 2 && (data[0] >> 6 == kTWFramePartial || data[0] >> 6 == kTWFrameLastPartial)) {
            return ReadPiece(data, size);
        }
        // Through a copy, so that an inlined caller's header never has its address taken and
        // can stay in registers.
        CTWFrameHeader read = *this;
        const uint32_t length = read.ReadWholeOrPacked(data, size, relativeMode, zeroTimeOffset);
        *this = read;
        return length;
    }
    // Writes the header (at most 11 bytes) and answers its length; 0 for a kind above 3.
    uint32_t WriteBytes(uint8_t* destination) const;
    // One 14/30-bit field: 2 or 4 bytes read, 0 when size is too small. Inline: every packet's
    // header holds two of them.
    static uint32_t Read14or30(uint32_t& flagBit, uint32_t& value, const uint8_t* data, uint32_t size)
    {
        if (size < 2) {
            return 0;
        }
        flagBit = data[0] >> 7;
        if (data[0] & 0x40) {
            value = uint32_t(data[0] & 0x3F) << 8 | data[1];
            return 2;
        }
        if (size < 4) {
            return 0;
        }
        value = QZReadBE32(data) & 0x3FFFFFFF;
        return 4;
    }
    // Writes value in the short form below 0x4000, else in the long form; flag goes into bit 7.
    static uint32_t Write14or30(uint8_t* destination, uint32_t value, bool flag = false);
    QZRESULT SetMultipleFrames(uint32_t frameSize, uint32_t frameTimestamp, uint8_t frameSequence);

    uint8_t packetNumber = 0;
    uint8_t packetCount = 0;
    uint32_t frameSize = 0;
    uint32_t offset = 0;
    uint32_t timestamp = 0;
    uint32_t kind = kTWFrameNone;
    uint32_t wholeFrame = 0;
    uint8_t sequence = 0;
    bool resolveTimes = false;
    uint32_t baseTime = 0;

private:
    // Kinds 0 and 2 (at least 2 bytes).
    uint32_t ReadPiece(const uint8_t* data, uint32_t size)
    {
        uint32_t whole = 0;
        uint32_t size0 = 0;
        const uint32_t n = Read14or30(whole, size0, data + 2, size - 2);
        uint32_t flag = 0;
        uint32_t value = 0;
        const uint32_t m = n ? Read14or30(flag, value, data + 2 + n, size - 2 - n) : 0;
        const uint32_t position = 2 + n + m;
        if (m == 0 || position >= size) {
            Clear();
            return 0;
        }
        kind = data[0] >> 6;
        packetCount = uint8_t((data[0] & 0x3F) << 1 | data[1] >> 7);
        packetNumber = data[1] & 0x7F;
        wholeFrame = whole;
        frameSize = size0;
        offset = value;
        timestamp = baseTime;
        sequence = data[position];
        return position + 1;
    }
    // Kinds 1 and 3, and bytes that hold no header.
    [[gnu::noinline]] uint32_t ReadWholeOrPacked(const uint8_t* data, uint32_t size, bool relativeMode,
                                                 uint32_t zeroTimeOffset);
    // The fields of no header (the whole-frame bit stays).
    void Clear()
    {
        packetNumber = packetCount = 0;
        frameSize = offset = 0;
        sequence = 0;
        timestamp = baseTime;
        kind = kTWFrameNone;
    }
    uint32_t ResolveTimestamp(uint32_t raw, const uint8_t* field, uint32_t fieldBytes, uint32_t available,
                              bool relativeMode, uint32_t zeroTimeOffset, uint32_t& consumed);
};

// One sub-packet of an aggregate: where its bytes start, how many, and its time delta.
struct TWAggregatePart {
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t timeDelta = 0;
};

// Reads the sub-packet starting at position (1 for the first) of an aggregate of size bytes.
// QZR_OK with the part and the position after it; QZR_CORRUPT_FILE when its fields or its bytes
// run past the packet.
QZRESULT ReadTWAggregatePart(const uint8_t* data, uint32_t size, uint32_t& position, TWAggregatePart& part);
