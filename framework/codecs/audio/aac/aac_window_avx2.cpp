// Windowing, overlap-add and the 16-bit output in AVX2, eight samples at a time, with the scalar
// routines' arithmetic: each window sequence from the DCT-IV output to the raw samples and, in the
// same pass, the PCM.
#include <immintrin.h>

#include <cstdint>

#include "framework/codecs/audio/aac/aac_avx2_lanes.h"
#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_state.h"
#include "framework/codecs/audio/aac/aac_vector_kernels.h"

namespace {

constexpr int kFrame = 1024;
constexpr int kShortLength = 128;
constexpr int kFlat = 448;  // (1024 - 128) / 2

// (raw + 4) >> 3 without the overflow of the sum, saturated to 16 bits.
AAC_AVX2 inline __m128i pcmOf(__m256i raw)
{
    const __m256i rounded = _mm256_add_epi32(
        _mm256_srai_epi32(raw, 3),
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_and_si256(raw, _mm256_set1_epi32(7)), _mm256_set1_epi32(4)), 3));
    return _mm_packs_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
}

// Stores the raw samples out[n..n + 7] and, with pcm, their PCM at every stride-th place from pcm[n * stride].
AAC_AVX2 inline void storeRaw(int32_t* out, int16_t* pcm, int stride, int n, __m256i raw)
{
    ewac_Store8(out + n, raw);
    if (!pcm)
        return;
    const __m128i samples = pcmOf(raw);
    if (stride == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + n), samples);
        return;
    }
    int16_t* p = pcm + n * stride;
    p[0] = static_cast<int16_t>(_mm_extract_epi16(samples, 0));
    p[stride] = static_cast<int16_t>(_mm_extract_epi16(samples, 1));
    p[2 * stride] = static_cast<int16_t>(_mm_extract_epi16(samples, 2));
    p[3 * stride] = static_cast<int16_t>(_mm_extract_epi16(samples, 3));
    p[4 * stride] = static_cast<int16_t>(_mm_extract_epi16(samples, 4));
    p[5 * stride] = static_cast<int16_t>(_mm_extract_epi16(samples, 5));
    p[6 * stride] = static_cast<int16_t>(_mm_extract_epi16(samples, 6));
    p[7 * stride] = static_cast<int16_t>(_mm_extract_epi16(samples, 7));
}

// Samples n to n + 7 of the 2 x half transform unfolded from the DCT-IV output y: y[n + half/2], then
// -y[3 half/2 - 1 - n], then -y[n - 3 half/2].
AAC_AVX2 inline __m256i unfolded8(const int32_t* y, int half, int n)
{
    const int quarter = half / 2;
    if (n < quarter)
        return ewac_Load8(y + n + quarter);
    if (n < 3 * quarter)
        return ewac_Negate8(ewac_Reverse8(ewac_Load8(y + 3 * quarter - 8 - n)));
    return ewac_Negate8(ewac_Load8(y + n - 3 * quarter));
}

// window[n..n + 7], or for the falling half window[half - 1 - n] down.
AAC_AVX2 inline __m256i rising8(const int32_t* window, int n)
{
    return ewac_Load8(window + n);
}

AAC_AVX2 inline __m256i falling8(const int32_t* window, int half, int n)
{
    return ewac_Reverse8(ewac_Load8(window + half - 8 - n));
}

// The first half of a long window over the previous overlap.
AAC_AVX2 void longRisingHalf8(const int32_t* y, const int32_t* over, int32_t* out, const int32_t* window, int16_t* pcm,
                              int stride)
{
    for (int n = 0; n < kFrame; n += 8)
        storeRaw(out, pcm, stride, n,
                 _mm256_add_epi32(ewac_Load8(over + n), ewac_MulHigh8(unfolded8(y, kFrame, n), rising8(window, n))));
}

// The windowed second half of a long window, kept for the next frame.
AAC_AVX2 void longFallingHalf8(const int32_t* y, int32_t* over, const int32_t* window)
{
    for (int n = 0; n < kFrame; n += 8)
        ewac_Store8(over + n, ewac_MulHigh8(unfolded8(y, kFrame, kFrame + n), falling8(window, kFrame, n)));
}

}  // namespace

AAC_AVX2 void ewac_WindowOverlapAvx2(int winSequence, const int32_t* y, int32_t* over, int32_t* out, int shape,
                                     int prevShape, int16_t* pcm, int stride)
{
    const AACComputedTables& tables = ewac_Tables();
    const int32_t* longCurrent = tables.windowLong[shape & 1];
    const int32_t* shortCurrent = tables.windowShort[shape & 1];
    const int32_t* shortPrevious = tables.windowShort[prevShape & 1];
    switch (winSequence) {
    case AACOnlyLong:
        longRisingHalf8(y, over, out, tables.windowLong[prevShape & 1], pcm, stride);
        longFallingHalf8(y, over, longCurrent);
        return;
    case AACLongStart:
        longRisingHalf8(y, over, out, tables.windowLong[prevShape & 1], pcm, stride);
        for (int n = 0; n < kFlat; n += 8)
            ewac_Store8(over + n, _mm256_srai_epi32(unfolded8(y, kFrame, kFrame + n), 1));
        for (int n = 0; n < kShortLength; n += 8)
            ewac_Store8(over + kFlat + n, ewac_MulHigh8(unfolded8(y, kFrame, kFrame + kFlat + n),
                                                        falling8(shortCurrent, kShortLength, n)));
        for (int n = kFlat + kShortLength; n < kFrame; n += 8)
            ewac_Store8(over + n, _mm256_setzero_si256());
        return;
    case AACEightShort:
        break;
    default:
        for (int n = 0; n < kFlat; n += 8)
            storeRaw(out, pcm, stride, n, ewac_Load8(over + n));
        for (int n = kFlat; n < kFlat + kShortLength; n += 8)
            storeRaw(out, pcm, stride, n,
                     _mm256_add_epi32(ewac_Load8(over + n),
                                      ewac_MulHigh8(unfolded8(y, kFrame, n), rising8(shortPrevious, n - kFlat))));
        for (int n = kFlat + kShortLength; n < kFrame; n += 8)
            storeRaw(out, pcm, stride, n,
                     _mm256_add_epi32(ewac_Load8(over + n), _mm256_srai_epi32(unfolded8(y, kFrame, n), 1)));
        longFallingHalf8(y, over, longCurrent);
        return;
    }
    // Eight short windows: each adds its rising half onto the previous one's falling half.
    alignas(32) int32_t sum[2 * kFrame];
    for (int n = 0; n < 2 * kFrame; n += 8)
        ewac_Store8(sum + n, _mm256_setzero_si256());
    for (int w = 0; w < 8; w++) {
        const int32_t* yw = y + w * kShortLength;
        const int32_t* rising = w == 0 ? shortPrevious : shortCurrent;
        int32_t* target = sum + kFlat + w * kShortLength;
        for (int m = 0; m < kShortLength; m += 8)
            ewac_Store8(target + m,
                        _mm256_add_epi32(ewac_Load8(target + m),
                                         ewac_MulHigh8(unfolded8(yw, kShortLength, m), rising8(rising, m))));
        for (int m = 0; m < kShortLength; m += 8)
            ewac_Store8(target + kShortLength + m,
                        _mm256_add_epi32(ewac_Load8(target + kShortLength + m),
                                         ewac_MulHigh8(unfolded8(yw, kShortLength, kShortLength + m),
                                                       falling8(shortCurrent, kShortLength, m))));
    }
    for (int n = 0; n < kFrame; n += 8) {
        storeRaw(out, pcm, stride, n, _mm256_add_epi32(ewac_Load8(over + n), ewac_Load8(sum + n)));
        ewac_Store8(over + n, ewac_Load8(sum + kFrame + n));
    }
}
