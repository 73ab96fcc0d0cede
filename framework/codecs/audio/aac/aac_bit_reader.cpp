/*
 * Keeps the position in a bit stream as a byte pointer plus a count of cached bits.
 * ewac_BeginParse sets up a local reader, the parser draws bits through refills, and ewac_EndParse
 * moves the caller's position only when the bits used fit the bits available. Refills add whole
 * bytes only, which byte alignment and the bit accounting rely on.
 */
#include "framework/codecs/audio/aac/aac_bit_reader.h"

#include <cstring>

void ewac_SetBitstreamPointer(AACBitReader* br, int nBytes, const uint8_t* buf)
{
    br->bytePtr = buf;
    br->iCache = 0;
    br->cachedBits = 0;
    br->nBytes = nBytes > 0 ? nBytes : 0;
}

void ewac_RefillBits(AACBitReader* br)
{
    if (br->cachedBits < 0 || br->cachedBits > 56)
        return;
    if (br->nBytes >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, br->bytePtr, sizeof(word));
        // Bytes beyond those counted land below the cached bits, where the next refill puts them again.
        br->iCache |= __builtin_bswap64(word) >> br->cachedBits;
        // With 10 bits cached, 53 >> 3 takes 6 bytes and leaves 58 valid bits; the result is 56 to
        // 63.
        const int take = (63 - br->cachedBits) >> 3;
        br->bytePtr += take;
        br->nBytes -= take;
        br->cachedBits += 8 * take;
        return;
    }
    while (br->nBytes > 0 && br->cachedBits <= 56) {
        br->iCache |= static_cast<uint64_t>(*br->bytePtr++) << (56 - br->cachedBits);
        br->nBytes--;
        br->cachedBits += 8;
    }
}

void ewac_ByteAlignBitstream(AACBitReader* br)
{
    // A count of 13 drops 5 bits; past the end, -3 also gives 5 and reaches -8.
    ewac_GetBits(br, ((br->cachedBits % 8) + 8) % 8);
}

int ewac_CalcBitsUsed(const AACBitReader* br, const uint8_t* startBuf, int startOffset)
{
    return static_cast<int>(br->bytePtr - startBuf) * 8 - startOffset - br->cachedBits;
}

void ewac_BeginParse(AACBitReader* br, const AACInputPosition& pos)
{
    const int bits = pos.bitsAvail > 0 ? pos.bitsAvail : 0;
    ewac_SetBitstreamPointer(br, (bits + 7) / 8, pos.buf);
    ewac_GetBits(br, pos.bitOffset);
}

int ewac_EndParse(const AACBitReader* br, AACInputPosition* pos)
{
    const int used = ewac_CalcBitsUsed(br, pos->buf, pos->bitOffset);
    if (used > pos->bitsAvail)
        return AACErrInputUnderflow;
    // Offset 5 and 14 bits used give 19: two bytes on, offset 3.
    pos->buf += (pos->bitOffset + used) >> 3;
    pos->bitOffset = (pos->bitOffset + used) & 7;
    pos->bitsAvail -= used;
    return AACErrNone;
}

bool ewac_BitsExhausted(const AACBitReader* br, int n)
{
    return br->nBytes == 0 && br->cachedBits < n;
}
