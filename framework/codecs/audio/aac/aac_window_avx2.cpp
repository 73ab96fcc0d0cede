// Windowing, overlap-add and the 16-bit output in AVX2, eight samples at a time, with the scalar
// routines' arithmetic: the long window sequence in one pass from the DCT-IV output to the PCM, and the
// PCM of any raw samples.
#include <immintrin.h>

#include <cstdint>

#include "framework/codecs/audio/aac/aac_avx2_lanes.h"
#include "framework/codecs/audio/aac/aac_vector_kernels.h"

namespace {

constexpr int kWindowHalf = 1024;

// (raw + 4) >> 3 without the overflow of the sum, saturated to 16 bits.
AAC_AVX2 inline __m128i pcmOf(__m256i raw)
{
    const __m256i rounded = _mm256_add_epi32(
        _mm256_srai_epi32(raw, 3),
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_and_si256(raw, _mm256_set1_epi32(7)), _mm256_set1_epi32(4)), 3));
    return _mm_packs_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
}

AAC_AVX2 inline void storePCM(int16_t* pcm, int stride, __m256i raw)
{
    const __m128i samples = pcmOf(raw);
    if (stride == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm), samples);
        return;
    }
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), samples);
    for (int i = 0; i < 8; i++)
        pcm[i * stride] = lanes[i];
}

}  // namespace

AAC_AVX2 void ewac_WindowLongAvx2(const int32_t* y, int32_t* over, int32_t* out, const int32_t* prevWindow,
                                  const int32_t* currWindow, int16_t* pcm, int stride)
{
    constexpr int kHalf = kWindowHalf / 2;
    for (int n = 0; n < kHalf; n += 8) {
        const __m256i raw =
            _mm256_add_epi32(ewac_Load8(over + n), ewac_MulHigh8(ewac_Load8(y + n + kHalf), ewac_Load8(prevWindow + n)));
        ewac_Store8(out + n, raw);
        if (pcm)
            storePCM(pcm + n * stride, stride, raw);
        const __m256i fall = ewac_Negate8(ewac_Reverse8(ewac_Load8(y + kHalf - 8 - n)));
        ewac_Store8(over + n, ewac_MulHigh8(fall, ewac_Reverse8(ewac_Load8(currWindow + kWindowHalf - 8 - n))));
    }
    for (int n = kHalf; n < kWindowHalf; n += 8) {
        const __m256i rise = ewac_Negate8(ewac_Reverse8(ewac_Load8(y + 3 * kHalf - 8 - n)));
        const __m256i raw = _mm256_add_epi32(ewac_Load8(over + n), ewac_MulHigh8(rise, ewac_Load8(prevWindow + n)));
        ewac_Store8(out + n, raw);
        if (pcm)
            storePCM(pcm + n * stride, stride, raw);
        const __m256i fall = ewac_Negate8(ewac_Load8(y + n - kHalf));
        ewac_Store8(over + n, ewac_MulHigh8(fall, ewac_Reverse8(ewac_Load8(currWindow + kWindowHalf - 8 - n))));
    }
}

AAC_AVX2 void ewac_PCMFromRawAvx2(const int32_t* raw, int16_t* pcm, int stride)
{
    for (int n = 0; n < kWindowHalf; n += 8)
        storePCM(pcm + n * stride, stride, ewac_Load8(raw + n));
}
