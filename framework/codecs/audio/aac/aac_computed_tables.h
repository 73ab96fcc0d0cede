// Tables the decoder computes once, in double precision, and keeps in their fixed-point formats:
// windows, transform rotations and twiddles, the dequantisation powers and the noise-shaping
// reflection coefficients.
#pragma once

#include <cstdint>

struct AACComputedTables {
    // Rising window halves, Q31: [shape][n] for shape 0 sine, 1 Kaiser-Bessel derived.
    int32_t windowLong[2][1024];
    int32_t windowShort[2][128];
    // DCT-IV rotations, (cos, sin) / 2 in Q31, per size (0: 128, 1: 1024).
    int32_t dctPre128[64][2];
    int32_t dctPost128[64][2];
    int32_t dctPre1024[512][2];
    int32_t dctPost1024[512][2];
    // Radix-4 pass twiddles as (cos, sin) / 2 in Q31: for each pass of span g and butterfly j, the
    // angles 2 pi 2j/4g, 2 pi j/4g and 2 pi 3j/4g. Passes of 64 points: g = 4, 16; of 512: g = 8, 32, 128.
    int32_t fftTwiddle[3 * (4 + 16 + 8 + 32 + 128)][2];
    // Bit-reversed order of the 64- and 512-point FFTs.
    uint16_t bitRev64[64];
    uint16_t bitRev512[512];
    // |q|^(4/3) x 2^(r/4): Q28 for |q| 0 to 3, Q25 for 4 to 15.
    int32_t pow43x14[4][16];
    // |q|^(4/3) / 32 for |q| 16 to 63, Q28.
    int32_t pow43[48];
    // 2^(r/4), Q30.
    int32_t pow14[4];
    // Negated reflection coefficients by low 4 bits of the coded value, Q31: [resolution 3, 4][index].
    int32_t tnsCoef[2][16];
};

// Where the twiddles of the pass of span g start in fftTwiddle.
int ewac_FFTTwiddleOffset(int span);

// The tables, computed on first use.
const AACComputedTables& ewac_Tables();
