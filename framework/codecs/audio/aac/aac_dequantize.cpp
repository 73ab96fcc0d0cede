// Inverse quantisation: sign(q) x |q|^(4/3) x 2^((sf - 100) / 4), stored with 5 fraction bits. Small
// values are table look-ups; from 64 up a quartic approximates the mantissa's power.
#include <immintrin.h>

#include "framework/codecs/audio/aac/aac_avx2_lanes.h"
#include "framework/codecs/audio/aac/aac_band_walk.h"
#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

constexpr int kDequantNoiseCodebook = 13;
constexpr int kDequantIntensityOut = 14;
constexpr int kDequantIntensityIn = 15;
constexpr int kDequantEscapeCodebook = 11;

// Quartic coefficients for x^(4/3), highest power first. Each has one fraction bit less than the
// one before, because ewac_MulHigh by a Q31 x loses one bit; the last has 29. This set serves x
// from 0.5 up to sqrt(1/2): x = 0.5 gives about 213057340, which is 0.39685 in Q29.
constexpr int32_t kPowerBelowSqrtHalf[5] = {0x29A0BDA9, -0x4FD1B7D8, 0x5957AA1B, 0x236C498D, -0x00A7E7A7};
constexpr int32_t kPowerFromSqrtHalf[5] = {0x10852163, -0x2CCC095C, 0x46E9408B, 0x27C2CEF0, -0x010A884C};
constexpr int32_t kSqrtHalf = 0x5A82799A;
// Indexed by the shift count k of dequantizeLarge. As q = x * 2^(14 - k), the power needs the
// factor 2^(4(14 - k)/3). This table holds its fractional part as 1, 2^(-1/3) or 2^(-2/3) in Q31,
// and kPowerExponents holds the whole part less 5. For k = 7 the exponent 28/3 is 10 - 2/3, hence
// 0x50A28BE6 and 5. The two tables must change together.
constexpr int32_t kThirdPowers[8] = {0x6597FA94, 0x50A28BE6, 0x7FFFFFFF, 0x6597FA94,
                                     0x50A28BE6, 0x7FFFFFFF, 0x6597FA94, 0x50A28BE6};
constexpr int kPowerExponents[8] = {14, 13, 11, 10, 9, 7, 6, 5};

// Positive n: arithmetic right shift (at most 31); negative: saturating left shift (at most 31).
int32_t shiftDequantized(int32_t x, int n)
{
    // The limits of 31 keep the shift count valid for a 32-bit value at extreme scale factors.
    if (n >= 0)
        return x >> (n < 31 ? n : 31);
    return ewac_ShiftLeftSaturate(x, -n < 31 ? -n : 31);
}

int32_t dequantizeLarge(uint32_t q, int t, int r, const AACComputedTables& tables)
{
    // Places q as a Q31 fraction q / 2^14; q must stay below 16384 to leave the sign bit clear.
    // The three steps then bring x to at least 0.5 and count the shifts in k. q = 64 starts at
    // 2^23 and ends at 2^30, so k = 7 and x = 0.5.
    int32_t x = static_cast<int32_t>(q << 17);
    int k = 0;
    if (x < (1 << 27)) {
        x <<= 4;
        k += 4;
    }
    if (x < (1 << 29)) {
        x <<= 2;
        k += 2;
    }
    if (x < (1 << 30)) {
        x <<= 1;
        k += 1;
    }
    const int32_t* c = x < kSqrtHalf ? kPowerBelowSqrtHalf : kPowerFromSqrtHalf;
    int32_t y = c[0];
    for (int i = 1; i < 5; i++)
        y = ewac_MulHigh(y, x) + c[i];
    y = ewac_MulHigh(y, kThirdPowers[k]);
    // Takes the product from 28 to 31 fraction bits before the last multiplication. For q = 64 and
    // scale factor 100 the final shift is 19 - 0 - 5 = 14 and the result is about 8192, that is
    // 64^(4/3) = 256 with 5 fraction bits.
    y = ewac_ShiftLeftSaturate(y, 3);
    y = ewac_MulHigh(y, tables.pow14[r]);
    return shiftDequantized(y, (19 - t) - kPowerExponents[k]);
}

uint32_t dequantizeBand(int32_t* coef, int width, int sf, const AACComputedTables& tables)
{
    // Splits the exponent (sf - 100) / 4 into a whole part t, rounded down, and quarters r. sf & 3
    // serves for r because 100 is a multiple of 4: sf = 98 gives t = -1 and r = 2, together -0.5.
    const int t = (sf - 100) >> 2;
    const int r = sf & 3;
    int32_t small[4];
    // The values 0 to 3 are common, so they are scaled once per band. Their table entries have
    // three more fraction bits than those from 4 up, hence 23 - t here against 20 - t below. At sf
    // = 68 the right shift is 31, at 191 it is 1, and from 192 on the shift goes left.
    for (int q = 0; q < 4; q++) {
        const int32_t value = tables.pow43x14[r][q];
        if (sf < 68)
            small[q] = 0;
        else if (sf < 192)
            small[q] = value >> (23 - t < 31 ? 23 - t : 31);
        else
            small[q] = ewac_ShiftLeftSaturate(value, (sf >> 2) - 48 < 31 ? (sf >> 2) - 48 : 31);
    }
    // The OR has the same highest set bit as the largest magnitude, which is enough for counting
    // guard bits: 5 | 8 = 13, topped by the same bit as 8.
    uint32_t magnitudes = 0;
    for (int i = 0; i < width; i++) {
        const int32_t q = coef[i];
        const uint32_t a = ewac_Magnitude(q);
        int32_t y = 0;
        if (a < 4)
            y = small[a];
        else if (a < 16)
            y = shiftDequantized(tables.pow43x14[r][a], 20 - t);
        else if (a < 64)
            y = shiftDequantized(ewac_MulHigh(tables.pow43[a - 16], tables.pow14[r]), 16 - t);
        else
            y = dequantizeLarge(a, t, r, tables);
        magnitudes |= static_cast<uint32_t>(y);
        coef[i] = q < 0 ? -y : y;
    }
    return magnitudes;
}

// What dequantizeBand gives for |q| below 16 at each scale factor from 0 to 255.
struct AACSmallDequantized {
    alignas(32) int32_t value[256][16];
};

AACSmallDequantized buildSmallDequantized(const AACComputedTables& tables)
{
    AACSmallDequantized small{};
    // Each row starts as 0 to 15 and is dequantised in place by the scalar code, so the table and
    // the scalar road agree bit for bit.
    for (int sf = 0; sf < 256; sf++) {
        for (int q = 0; q < 16; q++)
            small.value[sf][q] = q;
        dequantizeBand(small.value[sf], 16, sf, tables);
    }
    return small;
}

const AACSmallDequantized& smallDequantized(const AACComputedTables& tables)
{
    // Built on the first call, from the tables passed then; later calls do not read their
    // argument.
    static const AACSmallDequantized small = buildSmallDequantized(tables);
    return small;
}

// dequantizeBand eight values at a time: those below 16 from the scale factor's table, in two lane
// permutations; groups with a larger value take the scalar road.
AAC_AVX2 uint32_t dequantizeBandAvx2(int32_t* coef, int width, int sf, const AACComputedTables& tables)
{
    // The table has no row for such a scale factor.
    if (sf < 0 || sf > 255)
        return dequantizeBand(coef, width, sf, tables);
    const int32_t* values = smallDequantized(tables).value[sf];
    const __m256i low = ewac_Load8(values);
    const __m256i high = ewac_Load8(values + 8);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i large = _mm256_set1_epi32(~15);
    __m256i magnitudes = _mm256_setzero_si256();
    uint32_t scalarMagnitudes = 0;
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m256i q = ewac_Load8(coef + i);
        const __m256i a = _mm256_abs_epi32(q);
        // A bit above the lowest four in any lane means a magnitude of 16 or more, which the table
        // lacks, so the whole group of eight goes to the scalar code.
        if (!_mm256_testz_si256(a, large)) {
            scalarMagnitudes |= dequantizeBand(coef + i, 8, sf, tables);
            continue;
        }
        // The permutation uses the low three bits of each index. For a = 11 both look-ups take
        // lane 3, giving the entries for 3 and 11, and the comparison with 7 picks the second.
        const __m256i y = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, a), _mm256_permutevar8x32_epi32(high, a),
                                             _mm256_cmpgt_epi32(a, seven));
        // Gathered before the signs are restored, since a negative value would set the top bits
        // and hide the guard bits.
        magnitudes = _mm256_or_si256(magnitudes, y);
        ewac_Store8(coef + i, _mm256_sign_epi32(y, q));
    }
    if (i < width)
        scalarMagnitudes |= dequantizeBand(coef + i, width - i, sf, tables);
    return ewac_OrOfLanes8(magnitudes) | scalarMagnitudes;
}

}  // namespace

int ewac_Dequantize(AACDecoderInstance* inst, int ch)
{
    AACWorkState* ws = inst ? inst->psInfoBase : nullptr;
    if (!ws)
        return AACErrNullPointer;
    const AACComputedTables& tables = ewac_Tables();
    ws->pnsUsed[ch] = 0;
    ws->intensityUsed[ch] = 0;
    const bool vector = ewac_VectorLevel() == AACVectorLevel::kAvx2;
    uint32_t magnitudes = 0;
    ewac_ForEachCodedBand(&ws->icsInfo[ch], ws->sampRateIdx, [&](int band, int start, int end) {
        const int codebook = ws->sfbCodeBook[ch][band];
        if (codebook == kDequantNoiseCodebook)
            ws->pnsUsed[ch] = 1;
        else if (codebook == kDequantIntensityOut || codebook == kDequantIntensityIn)
            ws->intensityUsed[ch] = 1;
        // Codebook 0 and those above the escape codebook, noise and intensity among them, carry no
        // quantised values; their coefficients are left alone and add nothing to the magnitudes.
        if (codebook != 0 && codebook <= kDequantEscapeCodebook)
            magnitudes |= (vector ? dequantizeBandAvx2 : dequantizeBand)(ws->coef[ch] + start, end - start,
                                                                          ws->scaleFactors[ch][band], tables);
    });
    ws->gbCurrent[ch] = ewac_GuardBitsOf(magnitudes);
    inst->pnsUsed |= ws->pnsUsed[ch];
    return AACErrNone;
}
