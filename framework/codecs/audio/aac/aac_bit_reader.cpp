#include "framework/codecs/audio/aac/aac_bit_reader.h"

namespace {

void refillBitReaderCache(AACBitReader* br)
{
    const int take = br->nBytes < 4 ? br->nBytes : 4;
    uint32_t cache = 0;
    for (int i = 0; i < 4; i++) {
        cache <<= 8;
        if (i < take)
            cache |= br->bytePtr[i];
    }
    br->bytePtr += take;
    br->nBytes -= take;
    br->iCache = cache;
    br->cachedBits = take * 8;
}

}  // namespace

void ewac_SetBitstreamPointer(AACBitReader* br, int nBytes, const uint8_t* buf)
{
    br->bytePtr = buf;
    br->iCache = 0;
    br->cachedBits = 0;
    br->nBytes = nBytes > 0 ? nBytes : 0;
}

uint32_t ewac_GetBitsRefill(AACBitReader* br, int n)
{
    const int have = br->cachedBits > 0 ? br->cachedBits : 0;
    uint32_t data = have ? br->iCache >> (32 - have) : 0;
    const int need = n - have;
    br->cachedBits -= have;
    br->iCache = 0;
    if (br->cachedBits == 0 && br->nBytes > 0)
        refillBitReaderCache(br);
    data = (data << need) | (br->iCache >> (32 - need));
    br->iCache <<= need;
    br->cachedBits -= need;
    return data;
}

void ewac_ByteAlignBitstream(AACBitReader* br)
{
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
    pos->buf += (pos->bitOffset + used) >> 3;
    pos->bitOffset = (pos->bitOffset + used) & 7;
    pos->bitsAvail -= used;
    return AACErrNone;
}

bool ewac_BitsExhausted(const AACBitReader* br, int n)
{
    return br->nBytes == 0 && br->cachedBits < n;
}
