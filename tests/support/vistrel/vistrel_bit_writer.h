// Bit-level writing of Vistrel streams for tests: fields most significant bit first, the
// interleaved code word 0 d1 0 d2 ... 0 dn 1 (and deliberately over-long or unterminated ones),
// canonical prefix codes and start codes after padding zeros.
#pragma once

#include <cstdint>
#include <vector>

namespace vistrel_writer {

using Bytes = std::vector<uint8_t>;

class VistrelBitWriter {
public:
    // value's low n bits (n <= 32), first bit most significant.
    VistrelBitWriter& bits(uint32_t value, uint32_t n);
    VistrelBitWriter& bit(uint32_t b) { return bits(b & 1, 1); }
    VistrelBitWriter& zeros(uint32_t n);
    // A code word with dataBits data bits (info's low bits, first most significant).
    VistrelBitWriter& codeWord(uint32_t info, uint32_t dataBits);
    // The code word of value v >= 1 (v = 2^n + info) and of code number k = v - 1.
    VistrelBitWriter& codeValue(uint32_t v);
    VistrelBitWriter& codeNumber(uint32_t k) { return codeValue(k + 1); }
    // A signed vector difference: 0 -> 1, +1 -> 2, -1 -> 3, +2 -> 4 ...
    VistrelBitWriter& signedCode(int32_t d);
    // pairs (0, d) pairs of data bits 0 without a terminator: the start of an over-long word.
    VistrelBitWriter& zeroPairs(uint32_t pairs) { return zeros(2 * pairs); }
    // Zero bits up to the next byte boundary.
    VistrelBitWriter& alignWithZeros();
    VistrelBitWriter& append(const Bytes& bytes);

    uint64_t bitCount() const { return m_bits; }
    // The bytes written, the last one completed with zero bits.
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    uint64_t m_bits = 0;
};

}  // namespace vistrel_writer
