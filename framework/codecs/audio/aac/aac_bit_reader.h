// MSB-first bit reader over a byte range. Never reads past its bytes: past the end it yields zero bits
// and its cached-bit count goes negative, so that the bits used exceed the bits it had.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_state.h"

struct AACBitReader {
    const uint8_t* bytePtr;
    uint32_t iCache;  // the next bits, left-aligned
    int cachedBits;   // valid bits in iCache; negative once reads passed the end
    int nBytes;       // bytes left after the cache
};

void ewac_SetBitstreamPointer(AACBitReader* br, int nBytes, const uint8_t* buf);
// The slow path of ewac_GetBits: the cache holds fewer than n bits.
uint32_t ewac_GetBitsRefill(AACBitReader* br, int n);

// n is taken modulo 32.
inline uint32_t ewac_GetBits(AACBitReader* br, int n)
{
    n &= 31;
    if (n == 0)
        return 0;
    if (n <= br->cachedBits) {
        const uint32_t data = br->iCache >> (32 - n);
        br->iCache <<= n;
        br->cachedBits -= n;
        return data;
    }
    return ewac_GetBitsRefill(br, n);
}

inline uint32_t ewac_GetBitsNoAdvance(const AACBitReader* br, int n)
{
    n &= 31;
    if (n > 0 && n <= br->cachedBits)
        return br->iCache >> (32 - n);
    AACBitReader copy = *br;
    return ewac_GetBits(&copy, n);
}

inline void ewac_AdvanceBitstream(AACBitReader* br, int n)
{
    ewac_GetBits(br, n);
}
void ewac_ByteAlignBitstream(AACBitReader* br);
int ewac_CalcBitsUsed(const AACBitReader* br, const uint8_t* startBuf, int startOffset);

// A parser's local reader at the caller's position, and the accounting when it is done: the position
// moves by the bits used; AACErrInputUnderflow when more were used than available.
void ewac_BeginParse(AACBitReader* br, const AACInputPosition& pos);
int ewac_EndParse(const AACBitReader* br, AACInputPosition* pos);
// True when fewer than n bits remain to be read.
bool ewac_BitsExhausted(const AACBitReader* br, int n);
