// MSB-first bit reader over a byte range, with a 64-bit cache refilled eight bytes at a time. Never
// reads past its bytes: past the end it yields zero bits and its cached-bit count goes negative, so that
// the bits used exceed the bits it had.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_state.h"

struct AACBitReader {
    const uint8_t* bytePtr;
    uint64_t iCache;  // the next bits, left-aligned; the bits below the cached ones are zero or the next bytes'
    int cachedBits;   // valid bits in iCache; negative once reads passed the end
    int nBytes;       // bytes left after the cache
};

void ewac_SetBitstreamPointer(AACBitReader* br, int nBytes, const uint8_t* buf);
// Fills the cache with as many whole bytes as fit (at least 57 bits while 8 bytes remain).
void ewac_RefillBits(AACBitReader* br);

// At least 32 bits in the cache, or all that remain.
inline void ewac_EnsureBits(AACBitReader* br)
{
    if (br->cachedBits < 32 && br->nBytes > 0)
        ewac_RefillBits(br);
}

// The next n bits (1 to 32) after ewac_EnsureBits, zero past the end.
inline uint32_t ewac_PeekBits(const AACBitReader* br, int n)
{
    return static_cast<uint32_t>(br->iCache >> (64 - n));
}

// Consumes n bits (0 to 32) after ewac_EnsureBits.
inline void ewac_SkipBits(AACBitReader* br, int n)
{
    br->iCache <<= n;
    br->cachedBits -= n;
}

// n is taken modulo 32.
inline uint32_t ewac_GetBits(AACBitReader* br, int n)
{
    n &= 31;
    if (n == 0)
        return 0;
    if (br->cachedBits < n && br->nBytes > 0)
        ewac_RefillBits(br);
    const uint32_t data = ewac_PeekBits(br, n);
    ewac_SkipBits(br, n);
    return data;
}

void ewac_ByteAlignBitstream(AACBitReader* br);
int ewac_CalcBitsUsed(const AACBitReader* br, const uint8_t* startBuf, int startOffset);

// A parser's local reader at the caller's position, and the accounting when it is done: the position
// moves by the bits used; AACErrInputUnderflow when more were used than available.
void ewac_BeginParse(AACBitReader* br, const AACInputPosition& pos);
int ewac_EndParse(const AACBitReader* br, AACInputPosition* pos);
// True when fewer than n bits remain to be read.
bool ewac_BitsExhausted(const AACBitReader* br, int n);
