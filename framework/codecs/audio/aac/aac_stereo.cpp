// Stereo processing of a channel pair with a common window: intensity bands rebuild channel 1 from
// channel 0, mid/side bands become left and right.
#include <immintrin.h>

#include "framework/codecs/audio/aac/aac_avx2_lanes.h"
#include "framework/codecs/audio/aac/aac_band_walk.h"
#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

// Band codebook numbers that stand for no coded spectrum of their own. A noise band in channel 1
// is kept out of mid/side, and the two intensity numbers differ only in the sign of the copied
// band.
constexpr int kStereoNoiseCodebook = 13;
constexpr int kStereoIntensityOut = 14;
constexpr int kStereoIntensityIn = 15;
// While both inputs stay below 2^30 in magnitude, their sum and difference fit in 32 bits and can
// be formed directly.
constexpr int32_t kStereoHalfLimit = 1 << 30;

// Keeps x in the range that survives doubling: 2 x (2^30 - 1) = 2^31 - 2 and 2 x -2^30 = -2^31
// both fit in an int32_t.
int32_t saturateToStereoHalf(int32_t x)
{
    if (x >= kStereoHalfLimit)
        return kStereoHalfLimit - 1;
    if (x < -kStereoHalfLimit)
        return -kStereoHalfLimit;
    return x;
}

// Channel 1 = channel 0 x sign x 2^(-position/4); the sign goes into the factor before the product,
// so a negative band rounds down like a positive one.
uint32_t intensityBand(const int32_t* left, int32_t* right, int count, int position, bool negate,
                       const AACComputedTables& tables)
{
    // The exponent splits into quarter steps (low two bits) and whole powers of two. Position 5
    // gives -5 & 3 = 3 and -5 >> 2 = -2, that is 2^(3/4) x 2^-2 = 2^(-5/4), and adding 2 makes the
    // shift 0.
    const int exponent = -position;
    const int32_t scale = negate ? -tables.pow14[exponent & 3] : tables.pow14[exponent & 3];
    const int shift = (exponent >> 2) + 2;
    uint32_t magnitudes = 0;
    for (int i = 0; i < count; i++) {
        int32_t value = ewac_MulHigh(left[i], scale);
        // Shifting up goes through a 64-bit product, with the shift capped at 30 so the product
        // cannot overflow before it is saturated. Shifting down is capped at 31, because a shift
        // by 32 or more is undefined for a 32-bit value.
        if (shift > 0)
            value = ewac_Saturate32(static_cast<int64_t>(value) * (int64_t{1} << (shift < 30 ? shift : 30)));
        else
            value >>= (-shift < 31 ? -shift : 31);
        right[i] = value;
        // The OR has its top bit where the largest magnitude has it, which is enough to find the
        // guard bits without tracking a maximum.
        magnitudes |= ewac_Magnitude(value);
    }
    return magnitudes;
}

// Works in place: mid in left becomes mid + side, and side in right becomes mid - side. The
// magnitudes are ORed into the caller's words, so they build up over several bands.
void midSideBand(int32_t* left, int32_t* right, int count, uint32_t* magnitudesLeft, uint32_t* magnitudesRight)
{
    for (int i = 0; i < count; i++) {
        const int32_t l = left[i];
        const int32_t r = right[i];
        int32_t sum;
        int32_t difference;
        if (ewac_Magnitude(l) >= static_cast<uint32_t>(kStereoHalfLimit) ||
            ewac_Magnitude(r) >= static_cast<uint32_t>(kStereoHalfLimit)) {
            // Halving first keeps the addition in range: with l = r = 2^30 the halves add to 2^30,
            // are clamped to 2^30 - 1 and doubled to 2^31 - 2. It costs the lowest bits (2^30 and
            // 1 give 2^30, not 2^30 + 1), so smaller values take the exact road.
            sum = 2 * saturateToStereoHalf((l >> 1) + (r >> 1));
            difference = 2 * saturateToStereoHalf((l >> 1) - (r >> 1));
        } else {
            sum = l + r;
            difference = l - r;
        }
        left[i] = sum;
        right[i] = difference;
        *magnitudesLeft |= ewac_Magnitude(sum);
        *magnitudesRight |= ewac_Magnitude(difference);
    }
}

// 2 x the value saturated to [-2^30, 2^30 - 1].
AAC_AVX2 inline __m256i saturatedTwice(__m256i x)
{
    const __m256i low = _mm256_set1_epi32(-kStereoHalfLimit);
    const __m256i high = _mm256_set1_epi32(kStereoHalfLimit - 1);
    // The clamp must come before the shift, which would otherwise push significant bits out of the
    // lane.
    return _mm256_slli_epi32(_mm256_min_epi32(_mm256_max_epi32(x, low), high), 1);
}

// midSideBand eight values at a time, both roads computed and the halved one taken where a value
// reaches 2^30.
AAC_AVX2 void midSideBandAvx2(int32_t* left, int32_t* right, int count, uint32_t* magnitudesLeft,
                              uint32_t* magnitudesRight)
{
    __m256i orLeft = _mm256_setzero_si256();
    __m256i orRight = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i l = ewac_Load8(left + i);
        const __m256i r = ewac_Load8(right + i);
        // The logical shift leaves a nonzero lane when either magnitude has bit 30 or 31 set. The
        // most negative value stays 0x80000000 under abs and still counts as large, giving 2 after
        // the shift.
        const __m256i large = _mm256_cmpgt_epi32(
            _mm256_srli_epi32(_mm256_or_si256(_mm256_abs_epi32(l), _mm256_abs_epi32(r)), 30), _mm256_setzero_si256());
        const __m256i halfL = _mm256_srai_epi32(l, 1);
        const __m256i halfR = _mm256_srai_epi32(r, 1);
        // The plain sum may wrap in a large lane, but the mask is all ones there and the blend
        // takes the saturated result instead.
        const __m256i sum =
            _mm256_blendv_epi8(_mm256_add_epi32(l, r), saturatedTwice(_mm256_add_epi32(halfL, halfR)), large);
        const __m256i difference =
            _mm256_blendv_epi8(_mm256_sub_epi32(l, r), saturatedTwice(_mm256_sub_epi32(halfL, halfR)), large);
        ewac_Store8(left + i, sum);
        ewac_Store8(right + i, difference);
        orLeft = _mm256_or_si256(orLeft, _mm256_abs_epi32(sum));
        orRight = _mm256_or_si256(orRight, _mm256_abs_epi32(difference));
    }
    *magnitudesLeft |= ewac_OrOfLanes8(orLeft);
    *magnitudesRight |= ewac_OrOfLanes8(orRight);
    // Up to seven values remain: a band of 12 takes one vector round and leaves 4 for the scalar
    // loop.
    if (i < count)
        midSideBand(left + i, right + i, count - i, magnitudesLeft, magnitudesRight);
}

}  // namespace

int ewac_StereoProcess(AACDecoderInstance* inst)
{
    AACWorkState* ws = inst ? inst->psInfoBase : nullptr;
    if (!ws)
        return AACErrNullPointer;
    // Without a common window the bands of the two channels need not line up, so nothing is done.
    // The same holds when neither mid/side nor intensity in channel 1 is in use.
    if (!ws->commonWin || ((ws->msMaskPresent != 1 && ws->msMaskPresent != 2) && !ws->intensityUsed[1]))
        return AACErrNone;
    const AACComputedTables& tables = ewac_Tables();
    const auto midSide = ewac_VectorLevel() == AACVectorLevel::kAvx2 ? midSideBandAvx2 : midSideBand;
    uint32_t magnitudes[2] = {0, 0};
    // The window layout of channel 0 serves both channels. The two branches exclude each other
    // within a band, so intensity reads channel 0 as it was before any mid/side change to that
    // band.
    ewac_ForEachCodedBand(&ws->icsInfo[0], ws->sampRateIdx, [&](int band, int start, int end) {
        const int codebook = ws->sfbCodeBook[1][band];
        // Mask bits are packed lowest bit first: band 10 is bit 2 of byte 1.
        const bool maskBit = (ws->msMaskBits[band >> 3] >> (band & 7)) & 1;
        const bool midSideBandCoded = ws->msMaskPresent == 2 || (ws->msMaskPresent == 1 && maskBit);
        if (codebook == kStereoIntensityOut || codebook == kStereoIntensityIn) {
            // With a per-band mask, a set bit flips the sign of an intensity band; in mode 2,
            // where mid/side covers the whole spectrum, the sign stays as the codebook gives it.
            bool negate = codebook == kStereoIntensityOut;
            if (ws->msMaskPresent == 1 && maskBit)
                negate = !negate;
            magnitudes[1] |= intensityBand(ws->coef[0] + start, ws->coef[1] + start, end - start,
                                           ws->scaleFactors[1][band], negate, tables);
        } else if (codebook != kStereoNoiseCodebook && midSideBandCoded) {
            midSide(ws->coef[0] + start, ws->coef[1] + start, end - start, &magnitudes[0], &magnitudes[1]);
        }
    });
    // Guard bits may only go down here: bands left untouched are not in the magnitudes, so a
    // higher count would not hold for them.
    for (int ch = 0; ch < 2; ch++) {
        const int gb = ewac_GuardBitsOf(magnitudes[ch]);
        if (gb < ws->gbCurrent[ch])
            ws->gbCurrent[ch] = gb;
    }
    return AACErrNone;
}
