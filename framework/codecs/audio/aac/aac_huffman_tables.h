// The spectral codebooks 1 to 11 and the scale-factor codebook in canonical form: per codebook the
// longest code, the number of codes of each length and where its symbols start in the shared symbol
// array, which holds them in codeword order.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_bit_reader.h"

struct AACHuffInfo {
    int maxBits;
    uint8_t count[20];  // codes of length 1 to 20
    int offset;         // first symbol in ewac_huffTabSymbols
};

// Index 0 to 10: spectral codebooks 1 to 11; index 11: scale factors.
constexpr int kAACHuffScaleFactorIndex = 11;
constexpr int kAACHuffSymbolCount = 1362;
extern const AACHuffInfo ewac_huffTabInfo[12];
extern const int16_t ewac_huffTabSymbols[kAACHuffSymbolCount];

// The codewords of up to kAACHuffLookupBits bits of codebook index book, by the pattern of the next
// kAACHuffLookupBits bits: symbol << 5 | length, or 0 for a longer codeword. A spectral codeword whose
// sign bits lie within those bits too comes with its values signed, no sign bits left in its symbol and
// the sign bits counted in its length.
constexpr int kAACHuffLookupBits = 10;
const int32_t* ewac_HuffLookupEntries(int book);

// Decodes one symbol, as the codebook gives it, from the peeked bits (maxBits of them, left-aligned in
// the low maxBits bits of bitBuf); returns the codeword length.
int ewac_DecodeHuffmanScalar(const int16_t* huffTab, const AACHuffInfo* huffTabInfo, uint32_t bitBuf, int32_t* val);

// Reads one codeword of codebook index book, whose ewac_HuffLookupEntries are lookup; returns its symbol.
inline int32_t ewac_DecodeHuffmanSymbol(AACBitReader* br, int book, const int32_t* lookup)
{
    ewac_EnsureBits(br);
    const int32_t entry = lookup[ewac_PeekBits(br, kAACHuffLookupBits)];
    if (entry) {
        ewac_SkipBits(br, entry & 31);
        return entry >> 5;
    }
    const AACHuffInfo* info = &ewac_huffTabInfo[book];
    int32_t symbol = 0;
    ewac_SkipBits(br, ewac_DecodeHuffmanScalar(ewac_huffTabSymbols, info, ewac_PeekBits(br, info->maxBits), &symbol));
    return symbol;
}
