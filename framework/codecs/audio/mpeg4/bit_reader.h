// The plain-function MSB-first bit reader of the configuration readers, and the field reader on it.
// Past the end of its bytes it yields zero bits and counts them as taken, so that
// bitsLeftInBitstream goes negative once a reader ran past its input.
#pragma once

#include <cstdint>

extern "C" {

struct BITSTREAM {
    const uint8_t* start;
    const uint8_t* bytePtr;
    uint32_t cache;  // the next bits, left-aligned
    int cachedBits;
    int sizeInBits;
    int step;  // how bytePtr moves per byte read; 1 reads forward
    int bytesTaken;
};

int newBitstream(BITSTREAM** out);
int feedBitstream(BITSTREAM* bs, const uint8_t* data, int sizeInBits);
int setAtBitstream(BITSTREAM* bs, int bitOffset, int step);
// The next n bits (n from 0 to 25), most significant first.
uint32_t readBits(BITSTREAM* bs, int n);
void byteAlign(BITSTREAM* bs);
// Negative once bits past the end were read.
int bitsLeftInBitstream(const BITSTREAM* bs);
void deleteBitstream(BITSTREAM* bs);
}

// A field's value with its width in bits.
class CBitstreamInt {
public:
    explicit CBitstreamInt(int width = 0, uint32_t value = 0) : m_value(value), m_width(width) {}
    // A plain value, stored with width 0.
    CBitstreamInt& operator=(uint32_t value)
    {
        m_value = value;
        m_width = 0;
        return *this;
    }
    uint32_t Read(BITSTREAM& bs)
    {
        m_value = readBits(&bs, m_width);
        return m_value;
    }
    uint32_t value() const { return m_value; }
    int width() const { return m_width; }
    operator uint32_t() const { return m_value; }

private:
    uint32_t m_value;
    int m_width;
};
