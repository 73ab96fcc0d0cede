// The spectral codebooks 1 to 11 and the scale-factor codebook in canonical form: per codebook the
// longest code, the number of codes of each length and where its symbols start in the shared symbol
// array, which holds them in codeword order.
#pragma once

#include <cstdint>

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

// Decodes one symbol from the peeked bits (maxBits of them, left-aligned in the low maxBits bits of
// bitBuf); returns the codeword length.
int ewac_DecodeHuffmanScalar(const int16_t* huffTab, const AACHuffInfo* huffTabInfo, uint32_t bitBuf, int32_t* val);
