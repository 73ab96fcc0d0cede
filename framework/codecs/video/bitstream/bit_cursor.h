// A most-significant-bit-first reader over one compressed buffer. Every read is bounded: past
// the end of the buffer the stream reads as zero bits, so a damaged or truncated frame can never
// make a parser look outside its memory. The position is a bit count from the buffer's start and
// may run past the end.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vistrel {

// The longest interleaved code word accepted, in data bits; a longer one reads as invalid.
inline constexpr uint32_t kMaxCodeWordDataBits = 24;

struct BitCursor {
    const uint8_t* start = nullptr;
    uint32_t size = 0;
    uint64_t pos = 0;

    uint8_t byteAt(uint64_t index) const { return index < size ? start[index] : 0; }

    // The 32 bits at the position, first bit most significant: the five bytes that hold them,
    // read as one word where eight bytes from the first lie inside the buffer.
    uint32_t peek32() const
    {
        const uint64_t byte = pos >> 3;
        uint64_t word = 0;
        if (byte + 8 <= size) {
            std::memcpy(&word, start + byte, 8);
            if constexpr (std::endian::native == std::endian::little) {
                word = __builtin_bswap64(word);
            }
            word >>= 24;
        } else {
            for (uint64_t i = 0; i < 5; ++i) {
                word = (word << 8) | byteAt(byte + i);
            }
        }
        return static_cast<uint32_t>(word >> (8 - (pos & 7)));
    }

    // The next n bits (0..32) without moving.
    uint32_t showBits(uint32_t n) const { return n == 0 ? 0 : peek32() >> (32 - n); }

    void skip(uint32_t n) { pos += n; }

    // n bits as an unsigned value; 0 and above 25 read nothing and give 0.
    uint32_t getBits(uint32_t n)
    {
        if (n == 0 || n > 25) {
            return 0;
        }
        uint32_t value = showBits(n);
        pos += n;
        return value;
    }

    uint32_t get1Bit()
    {
        const uint64_t byte = pos >> 3;
        const uint32_t bit = byte < size ? (start[byte] >> (7 - (pos & 7))) & 1u : 0u;
        ++pos;
        return bit;
    }

    bool atOrPastEnd() const { return pos >= uint64_t(size) * 8; }

    // One interleaved code word 0 d1 0 d2 ... 0 dn 1: returns its length 2n+1 and stores d1..dn
    // in info. A word of more than kMaxCodeWordDataBits data bits gives length 0 (invalid).
    uint32_t getVLCBits(uint32_t& info);

    // Start-code search: reads an n-bit window and shifts in up to count further bits until it
    // equals code. On a match the position is after the code; otherwise it is restored.
    bool searchBits(uint32_t n, uint32_t code, uint32_t count) { return search(n, code, count, false); }
    // The same, but only zero bits may be skipped in front of the code.
    bool searchBitsIgnoreOnly0(uint32_t n, uint32_t code, uint32_t count) { return search(n, code, count, true); }

private:
    bool search(uint32_t n, uint32_t code, uint32_t count, bool onlyZeros);
};

// One byte-wide window of an interleaved code word: bits consumed within it (odd when the
// terminating 1 was met), data bits taken and their value.
struct CodeWordWindow {
    uint8_t consumed;
    uint8_t dataBits;
    uint8_t data;
};

constexpr std::array<CodeWordWindow, 256> makeCodeWordWindows()
{
    std::array<CodeWordWindow, 256> table{};
    for (uint32_t w = 0; w < 256; ++w) {
        CodeWordWindow entry{8, 4, 0};
        uint32_t data = 0;
        for (uint32_t j = 0; j < 4; ++j) {
            if ((w >> (7 - 2 * j)) & 1) {
                entry = {static_cast<uint8_t>(2 * j + 1), static_cast<uint8_t>(j), static_cast<uint8_t>(data)};
                break;
            }
            data = (data << 1) | ((w >> (6 - 2 * j)) & 1);
            entry.data = static_cast<uint8_t>(data);
        }
        table[w] = entry;
    }
    return table;
}

inline constexpr std::array<CodeWordWindow, 256> kCodeWordWindows = makeCodeWordWindows();

inline uint32_t BitCursor::getVLCBits(uint32_t& info)
{
    uint32_t length = 0;
    uint32_t value = 0;
    uint32_t dataBits = 0;
    for (;;) {
        if (dataBits == kMaxCodeWordDataBits) {
            if (getBits(1) == 1) {
                info = value;
                return length + 1;
            }
            info = 0;
            return 0;
        }
        const CodeWordWindow& window = kCodeWordWindows[showBits(8)];
        pos += window.consumed;
        length += window.consumed;
        value = (value << window.dataBits) | window.data;
        dataBits += window.dataBits;
        if (window.consumed & 1) {
            info = value;
            return length;
        }
    }
}

inline bool BitCursor::search(uint32_t n, uint32_t code, uint32_t count, bool onlyZeros)
{
    const uint64_t begin = pos;
    const uint64_t mask = n >= 32 ? 0xFFFFFFFFull : (1ull << n) - 1;
    uint64_t window = n > 25 ? 0 : getBits(n);
    uint32_t taken = 0;
    while (window != code) {
        if (taken >= count || (onlyZeros && n > 0 && ((window >> (n - 1)) & 1))) {
            pos = begin;
            return false;
        }
        window = ((window << 1) | getBits(1)) & mask;
        ++taken;
    }
    return true;
}

}  // namespace vistrel
