/*
 * Serves bits from a borrowed buffer through a 32-bit left-aligned cache. Calls go in the order
 * newBitstream, feedBitstream, setAtBitstream, then reads; the data must outlive them.
 */
#include "framework/codecs/audio/mpeg4/bit_reader.h"

#include <new>

extern "C" {

int newBitstream(BITSTREAM** out)
{
    if (!out)
        return -1;
    *out = new (std::nothrow) BITSTREAM{};
    if (!*out)
        return -1;
    (*out)->cachedBits = 0;
    return 0;
}

int feedBitstream(BITSTREAM* bs, const uint8_t* data, int sizeInBits)
{
    bs->start = data;
    bs->sizeInBits = sizeInBits < 0 ? 0 : sizeInBits;
    return 0;
}

int setAtBitstream(BITSTREAM* bs, int bitOffset, int step)
{
    // Whole bytes only: offset 19 starts at byte 2, bit 16.
    bs->bytesTaken = bitOffset / 8;
    bs->bytePtr = bs->start + bitOffset / 8;
    bs->cache = 0;
    bs->cachedBits = 0;
    bs->step = step;
    return 0;
}

namespace {

// The byte at the pointer, or 0 outside the buffer.
uint32_t nextByte(BITSTREAM* bs)
{
    const long index = bs->bytePtr - bs->start;
    const uint32_t byte = index >= 0 && index < bs->sizeInBits / 8 ? *bs->bytePtr : 0;
    bs->bytePtr += bs->step;
    // Counted past the end too, which lets bitsLeftInBitstream go negative.
    ++bs->bytesTaken;
    return byte;
}

}  // namespace

uint32_t readBits(BITSTREAM* bs, int n)
{
    if (n <= 0)
        return 0;
    // A byte fits only while at most 24 bits are cached, hence the limit of 25 bits a read.
    while (bs->cachedBits < n && bs->cachedBits <= 24) {
        bs->cache |= nextByte(bs) << (24 - bs->cachedBits);
        bs->cachedBits += 8;
    }
    const uint32_t value = bs->cache >> (32 - n);
    bs->cache = n == 32 ? 0 : bs->cache << n;
    bs->cachedBits -= n;
    return value;
}

void byteAlign(BITSTREAM* bs)
{
    // The cache fills by whole bytes, so the remainder is what is left of the current byte.
    const int drop = bs->cachedBits % 8;
    bs->cache <<= drop;
    bs->cachedBits -= drop;
}

int bitsLeftInBitstream(const BITSTREAM* bs)
{
    return bs->sizeInBits - 8 * bs->bytesTaken + bs->cachedBits;
}

void deleteBitstream(BITSTREAM* bs)
{
    delete bs;
}
}
