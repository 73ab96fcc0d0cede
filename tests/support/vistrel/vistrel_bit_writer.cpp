/*
 * Packs bits most significant first into a growing byte vector; every other writing method ends in
 * bits(), which keeps m_bits and the last byte in step.
 */
#include "tests/support/vistrel/vistrel_bit_writer.h"

#include <bit>
#include <stdexcept>

namespace vistrel_writer {

VistrelBitWriter& VistrelBitWriter::bits(uint32_t value, uint32_t n)
{
    for (uint32_t i = n; i-- > 0;) {
        // A byte is opened only when a bit needs it, so an exact multiple of 8 bits leaves no
        // empty byte at the end.
        if ((m_bits & 7) == 0) {
            m_bytes.push_back(0);
        }
        if ((value >> i) & 1) {
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bits & 7));
        }
        ++m_bits;
    }
    return *this;
}

VistrelBitWriter& VistrelBitWriter::zeros(uint32_t n)
{
    while (n > 0) {
        const uint32_t chunk = n < 32 ? n : 32;
        bits(0, chunk);
        n -= chunk;
    }
    return *this;
}

VistrelBitWriter& VistrelBitWriter::codeWord(uint32_t info, uint32_t dataBits)
{
    for (uint32_t i = dataBits; i-- > 0;) {
        bit(0);
        bit((info >> i) & 1);
    }
    return bit(1);
}

VistrelBitWriter& VistrelBitWriter::codeValue(uint32_t v)
{
    if (v == 0) {
        throw std::invalid_argument("code values start at 1");
    }
    const uint32_t n = static_cast<uint32_t>(std::bit_width(v)) - 1;
    // v = 5 has n = 2 and info 1, which gives the bits 0 0 0 1 1.
    return codeWord(v - (1u << n), n);
}

VistrelBitWriter& VistrelBitWriter::signedCode(int32_t d)
{
    return codeValue(d > 0 ? static_cast<uint32_t>(2 * d) : static_cast<uint32_t>(-2 * d + 1));
}

VistrelBitWriter& VistrelBitWriter::alignWithZeros()
{
    // The outer mask turns 8 into 0 on a boundary; after 13 bits the result is 3.
    return zeros(static_cast<uint32_t>((8 - (m_bits & 7)) & 7));
}

VistrelBitWriter& VistrelBitWriter::append(const Bytes& bytes)
{
    for (uint8_t b : bytes) {
        bits(b, 8);
    }
    return *this;
}

}  // namespace vistrel_writer
