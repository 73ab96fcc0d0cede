// The MSB-first bit reader class of the payload formats. Past the end of its bytes it yields zero
// bits; BitsLeft never drops below 0.
#pragma once

#include <cstdint>

class Bitstream {
public:
    void SetBuffer(const uint8_t* data, uint32_t sizeInBytes);
    // The next n bits (0 to 32), most significant first.
    uint32_t GetBits(uint32_t n);
    // n bits into bytes: whole bytes first, then the n mod 8 remaining bits left-aligned in one more byte.
    void GetBits(uint32_t n, uint8_t* bytes);
    uint32_t BitsLeft() const { return m_bitsLeft; }
    const uint8_t* GetBuffer() const { return m_start; }
    uint32_t GetBufSize() const { return m_size; }

private:
    uint32_t nextByte();

    const uint8_t* m_start = nullptr;
    const uint8_t* m_ptr = nullptr;
    uint32_t m_cache = 0;  // right-aligned
    uint32_t m_cachedBits = 0;
    uint32_t m_size = 0;
    uint32_t m_bitsLeft = 0;
};
