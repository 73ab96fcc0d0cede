// Perceptual noise substitution: noise bands get pseudo-random values scaled to the band's coded energy.
#include <immintrin.h>

#include <cstring>

#include "framework/codecs/audio/aac/aac_avx2_lanes.h"
#include "framework/codecs/audio/aac/aac_band_walk.h"
#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"

namespace {

// Fills the bands coded as noise and scales them to their energy. ewac_PNS walks the coded bands,
// draws values from one generator state kept in the work state, scales them by the band's scale
// factor and lowers the channel's guard bits to fit. In a pair with a common window, channel 0
// leaves its unscaled noise in channel 1, so channel 0 has to be processed first. The scalar and
// AVX2 generators give the same values and end state, so either can continue from the other.
constexpr int kPNSNoiseCodebook = 13;
constexpr uint32_t kNoiseMultiplier = 1664525u;
constexpr uint32_t kNoiseIncrement = 1013904223u;

void generateNoise(int32_t* coef, int count, int32_t* state)
{
    uint32_t s = static_cast<uint32_t>(*state);
    for (int i = 0; i < count; i++) {
        // Unsigned arithmetic makes the wrap modulo 2^32 well defined. The upper 16 bits become
        // the sample, in the range -32768 to 32767.
        s = s * kNoiseMultiplier + kNoiseIncrement;
        coef[i] = static_cast<int32_t>(s) >> 16;
    }
    *state = static_cast<int32_t>(s);
}

// Eight steps of the generator at once: s -> a^8 s + c (a^7 + ... + 1).
constexpr uint32_t noiseEightStepMultiplier()
{
    uint32_t a = 1;
    for (int i = 0; i < 8; i++)
        a *= kNoiseMultiplier;
    return a;
}

constexpr uint32_t noiseEightStepIncrement()
{
    uint32_t c = 0;
    // Each pass is one generator step, so starting from 0 this gives the additive part of eight
    // steps.
    for (int i = 0; i < 8; i++)
        c = c * kNoiseMultiplier + kNoiseIncrement;
    return c;
}

// generateNoise with eight generator states in the lanes, each eight steps ahead of the lane's last.
AAC_AVX2 void generateNoiseAvx2(int32_t* coef, int count, int32_t* state)
{
    if (count < 8) {
        generateNoise(coef, count, state);
        return;
    }
    alignas(32) uint32_t first[8];
    uint32_t s = static_cast<uint32_t>(*state);
    // The lanes get the next eight states in order, which leaves the latest one in lane 7.
    for (uint32_t& lane : first) {
        s = s * kNoiseMultiplier + kNoiseIncrement;
        lane = s;
    }
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int32_t>(noiseEightStepMultiplier()));
    const __m256i increment = _mm256_set1_epi32(static_cast<int32_t>(noiseEightStepIncrement()));
    __m256i states = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
    int i = 0;
    for (;;) {
        ewac_Store8(coef + i, _mm256_srai_epi32(states, 16));
        i += 8;
        // Leaving before the states advance keeps lane 7 at the last value written. For a count of
        // 20, two stores cover 16 values and the scalar generator adds the other 4 from that
        // state.
        if (i + 8 > count)
            break;
        states = _mm256_add_epi32(_mm256_mullo_epi32(states, multiplier), increment);
    }
    *state = _mm256_extract_epi32(states, 7);
    generateNoise(coef + i, count - i, state);
}

// 1/sqrt(x) for x normalised to [2^28, 2^30), by four Newton steps.
int32_t inverseSquareRootForNoise(int32_t x)
{
    // With x in Q30 and y in Q29 the first guess is 3 - 2x, and each pass computes y (3 - x y^2) /
    // 2.
    int32_t y = 0x60000000 + 4 * ewac_MulHigh(x, -(1 << 30));
    for (int i = 0; i < 4; i++) {
        const int32_t step = 0x0C000000 - 4 * ewac_MulHigh(x, ewac_MulHigh(y, y));
        y = static_cast<int32_t>(static_cast<uint32_t>(ewac_MulHigh(y, step)) << 5);
    }
    // For x = 2^28, a quarter in Q30, the root is exactly 2.0, so the result is held just below
    // that.
    if (static_cast<uint32_t>(y) >= (1u << 30))
        y = 0x3FFFFFFF;
    return y;
}

// Scales the noise of a band to energy 2^(energy / 2) (2^10 x that in the stored format).
uint32_t scaleNoiseBand(int32_t* coef, int count, int energy, const AACComputedTables& tables)
{
    int32_t sum = 0;
    for (int i = 0; i < count; i++)
        sum += (coef[i] * coef[i]) >> 8;
    if (sum == 0)
        return 0;
    // The shift is kept even so that its square root is the whole shift s / 2. A sum of 2^20 has
    // 11 leading zeros and is shifted by 8 to 2^28.
    const int s = (ewac_CountLeadingZeros(static_cast<uint32_t>(sum)) - 2) & ~1;
    const int32_t y = inverseSquareRootForNoise(sum << s);
    const int leading = y == 0 ? 32 : ewac_CountLeadingZeros(static_cast<uint32_t>(y));
    // The amplitude 2^(energy / 4) is split into a table factor and a shift. Energy 34 uses entry
    // 2 and shift 8; energy -1 uses entry 3 and shift -1.
    const int32_t multiplier =
        ewac_MulHigh(tables.pow14[energy & 3], static_cast<int32_t>(static_cast<uint32_t>(y) << (leading - 1 < 31 ? leading - 1 : 31)));
    const int f = (energy >> 2) + s / 2 - leading - 8;
    uint32_t magnitudes = 0;
    for (int i = 0; i < count; i++) {
        int32_t value;
        // A left shift is applied before the multiplication to keep precision, and 16 is the most
        // a 16-bit sample can take.
        if (f < 0)
            value = ewac_MulHigh(coef[i], multiplier) >> (-f < 31 ? -f : 31);
        else
            value = ewac_MulHigh(coef[i] * (1 << (f < 16 ? f : 16)), multiplier);
        coef[i] = value;
        magnitudes |= ewac_Magnitude(value);
    }
    return magnitudes;
}

}  // namespace

int ewac_PNS(AACDecoderInstance* inst, int ch)
{
    AACWorkState* ws = inst ? inst->psInfoBase : nullptr;
    if (!ws)
        return AACErrNullPointer;
    if (!ws->pnsUsed[ch])
        return AACErrNone;
    const AACComputedTables& tables = ewac_Tables();
    const bool vector = ewac_VectorLevel() == AACVectorLevel::kAvx2;
    const bool pairWithCommonWindow = inst->currBlockID == AACElementCPE && ws->commonWin;
    uint32_t magnitudes = 0;
    ewac_ForEachCodedBand(&ws->icsInfo[ch], ws->sampRateIdx, [&](int band, int start, int end) {
        if (ws->sfbCodeBook[ch][band] != kPNSNoiseCodebook)
            return;
        int32_t* coef = ws->coef[ch] + start;
        const int count = end - start;
        const bool maskBit = (ws->msMaskBits[band >> 3] >> (band & 7)) & 1;
        // A mask mode of 2 covers every band, while 1 consults the band's bit: band 10 is bit 2 of
        // byte 1.
        const bool midSide = ws->msMaskPresent == 2 || (ws->msMaskPresent == 1 && maskBit);
        // Channel 1 then scales the same noise as channel 0, each to its own energy, and the
        // generator state does not advance.
        const bool keepsCopiedNoise =
            ch == 1 && pairWithCommonWindow && ws->sfbCodeBook[0][band] == kPNSNoiseCodebook && midSide;
        if (!keepsCopiedNoise)
            (vector ? generateNoiseAvx2 : generateNoise)(coef, count, &ws->pnsLastVal);
        // The copy must precede the scaling. It is made whatever the mask says, as channel 1
        // overwrites it when it needs noise of its own.
        if (ch == 0 && pairWithCommonWindow && ws->sfbCodeBook[1][band] == kPNSNoiseCodebook)
            std::memcpy(ws->coef[1] + start, coef, sizeof(int32_t) * static_cast<size_t>(count));
        magnitudes |= scaleNoiseBand(coef, count, ws->scaleFactors[ch][band], tables);
    });
    const int gb = ewac_GuardBitsOf(magnitudes);
    // Guard bits are only ever lowered here, because other bands of the channel may already have
    // fewer.
    if (gb < ws->gbCurrent[ch])
        ws->gbCurrent[ch] = gb;
    return AACErrNone;
}
