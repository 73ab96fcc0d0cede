/*
 * Reads up to 32 bits at a time from a borrowed buffer, through a right-aligned cache. Past the
 * end it yields zeros and the count of bits left stays at 0, so an overrun cannot be told from an
 * exact end.
 */
#include "framework/codecs/audio/mpeg4/bitstream.h"

namespace {

uint32_t mask(uint32_t bits)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

}  // namespace

void Bitstream::SetBuffer(const uint8_t* data, uint32_t sizeInBytes)
{
    m_start = data;
    m_ptr = data;
    m_cache = 0;
    m_cachedBits = 0;
    m_size = sizeInBytes;
    m_bitsLeft = 8 * sizeInBytes;
}

uint32_t Bitstream::nextByte()
{
    if (!m_start || m_ptr >= m_start + m_size)
        return 0;
    return *m_ptr++;
}

uint32_t Bitstream::GetBits(uint32_t n)
{
    if (n == 0)
        return 0;
    if (n > 32)
        n = 32;
    m_bitsLeft = m_bitsLeft > n ? m_bitsLeft - n : 0;
    if (m_cachedBits < n && m_cachedBits <= 23) {
        while (m_cachedBits < n && m_cachedBits < 24) {
            m_cache = (m_cache << 8) | nextByte();
            m_cachedBits += 8;
        }
    }
    if (m_cachedBits < n) {
        // More than 24 bits asked: all cached bits, then the top bits of one more byte.
        const uint32_t need = n - m_cachedBits;
        // At least 24 bits are cached here, so need is 1 to 8 and neither shift leaves its range.
        const uint32_t byte = nextByte();
        const uint32_t value = (m_cache & mask(m_cachedBits)) << need | byte >> (8 - need);
        m_cachedBits = 8 - need;
        m_cache = byte & mask(m_cachedBits);
        return value;
    }
    m_cachedBits -= n;
    const uint32_t value = (m_cache >> m_cachedBits) & mask(n);
    m_cache &= mask(m_cachedBits);
    return value;
}

void Bitstream::GetBits(uint32_t n, uint8_t* bytes)
{
    for (uint32_t i = 0; i < n / 8; ++i)
        bytes[i] = static_cast<uint8_t>(GetBits(8));
    // Leftover bits are left-aligned: 12 bits fill one byte and the top half of the next.
    if (n % 8)
        bytes[n / 8] = static_cast<uint8_t>(GetBits(n % 8) << (8 - n % 8));
}
