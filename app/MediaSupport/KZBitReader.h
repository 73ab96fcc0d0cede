#pragma once

#include <cstddef>
#include <cstdint>

// A most-significant-bit-first reader over a byte buffer it does not own. Every read is bounds-checked:
// reading past the end answers zero bits and marks the reader overrun, so a parser of untrusted input
// checks `overrun()` once after a group of reads instead of before each.
class KZBitReader {
public:
    KZBitReader(const std::uint8_t* data, std::size_t size) : data_(data), sizeInBits_(size * 8) {}

    // Up to 32 bits as an unsigned number.
    std::uint32_t readBits(unsigned count);
    bool readBit() { return readBits(1) != 0; }
    // The next bits (up to 32) without reading them; bits past the end count as zero.
    std::uint32_t peekBits(unsigned count) const;
    void skipBits(std::size_t count);
    // Exponential-Golomb codes: unsigned, and signed (1, -1, 2, -2 ... for 1, 2, 3, 4 ...). A prefix of
    // more than 31 zero bits marks the reader overrun and answers 0.
    std::uint32_t readUnsignedExpGolomb();
    std::int32_t readSignedExpGolomb();

    std::size_t position() const { return position_; }
    std::size_t bitsLeft() const { return overrun_ ? 0 : sizeInBits_ - position_; }
    bool overrun() const { return overrun_; }

private:
    const std::uint8_t* data_;
    std::size_t sizeInBits_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};
