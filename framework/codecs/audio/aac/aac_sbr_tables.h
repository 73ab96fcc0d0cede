// The SBR tool's constant tables (written by scripts/make_sbr_tables.py): the QMF prototype window in
// the order the filter loops read it, the noise table, the Huffman tables in canonical form, and the
// per-rate start and stop subbands.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/aac/aac_huffman_tables.h"

// Window taps, Q31, tap by tap over the 64 outputs of a slot.
extern const int32_t ewac_sbrAnalysisWindow[5][64];
extern const int32_t ewac_sbrSynthesisWindow[10][64];
// The noise table V, (re, im) in Q31.
extern const int32_t ewac_sbrNoiseTable[512][2];

// Huffman tables; symbols are the decoded differences.
enum SBRHuffTable : int {
    kSBRHuffTEnv15,
    kSBRHuffFEnv15,
    kSBRHuffTEnvBal15,
    kSBRHuffFEnvBal15,
    kSBRHuffTEnv30,
    kSBRHuffFEnv30,
    kSBRHuffTEnvBal30,
    kSBRHuffFEnvBal30,
    kSBRHuffTNoise30,
    kSBRHuffFNoise30,
    kSBRHuffTNoiseBal30,
    kSBRHuffFNoiseBal30,
    kSBRHuffTableCount
};
constexpr int kSBRHuffSymbolCount = 692;
extern const AACHuffInfo ewac_sbrHuffInfo[kSBRHuffTableCount];
extern const int16_t ewac_sbrHuffSymbols[kSBRHuffSymbolCount];

// By output sample-rate index 0 to 8 (96000 to 16000 Hz).
extern const uint8_t ewac_sbrStartSubband[9][16];
extern const uint8_t ewac_sbrStopSubband[9][14];
extern const uint8_t ewac_sbrGoalSubband[9];
