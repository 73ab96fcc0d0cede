// The bit reader's primitives over one compressed buffer: fixed-width fields, single bits, the
// interleaved code word and the start-code searches. Reads past the end see zero bits.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/bit_cursor.h"

namespace vistrel {

class CBaseBitstream {
public:
    virtual ~CBaseBitstream() = default;

    // Rewinds to the buffer's start (the compressed buffer is the caller's and stays untouched).
    virtual void Reset() { m_cursor.pos = 0; }
    // A new buffer: position at its start.
    virtual void Reset(const uint8_t* buffer, uint32_t size)
    {
        m_cursor.start = buffer;
        m_cursor.size = buffer ? size : 0;
        m_cursor.pos = 0;
    }

    uint32_t GetBits(uint32_t n) { return m_cursor.getBits(n); }
    uint32_t Get1Bit() { return m_cursor.get1Bit(); }
    uint32_t GetVLCBits(uint32_t* info) { return m_cursor.getVLCBits(*info); }
    bool SearchBits(uint32_t n, uint32_t code, uint32_t count) { return m_cursor.searchBits(n, code, count); }
    bool SearchBits_IgnoreOnly0(uint32_t n, uint32_t code, uint32_t count)
    {
        return m_cursor.searchBitsIgnoreOnly0(n, code, count);
    }
    // Bits read since the buffer's start.
    uint64_t GetBsOffset() const { return m_cursor.pos; }
    // Bytes touched so far.
    uint64_t GetBsSize() const { return (m_cursor.pos + 7) / 8; }
    uint32_t GetMaxBsSize() const { return m_cursor.size; }
    void UpdateState(uint32_t n) { m_cursor.skip(n); }

    BitCursor& cursor() { return m_cursor; }
    const BitCursor& cursor() const { return m_cursor; }

protected:
    BitCursor m_cursor;
};

}  // namespace vistrel
