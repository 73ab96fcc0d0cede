// The vector steps work on 16-bit lanes, one per channel. With w = 256 - v, the picture's
// weight, which is T plus one from 127 on, a channel becomes (own * 256 + (below - own) * w) >> 8:
// the sum lies in 0..65280, so the products may wrap in 16 bits and the sum still comes out
// right. The transparency lane gets the weight 0, which keeps the own byte as it is.
#include "framework/site/alpha_mix_rows.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

void MixOneByOne(const uint32_t* s, uint32_t* p, int count)
{
    for (int x = 0; x < count; ++x) {
        const uint32_t d = p[x];
        uint32_t v = 255 - (d >> 24);
        v += v > 128 ? 1u : 0u;
        p[x] = (d & 0xFF000000u) | AlphaMixPixel(s[x], d, v);
    }
}

#if defined(__SSE2__)
// (own << 8 + (below - own) * w) >> 8 on the lanes.
inline __m128i MixLanesSse2(__m128i below, __m128i own, __m128i w)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(own, 8), _mm_mullo_epi16(_mm_sub_epi16(below, own), w)), 8);
}

int MixSse2(const uint32_t* s, uint32_t* p, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i from127 = _mm_set1_epi32(126);
    // Words (w, w, w, 0) of one pixel from the words (w, 0, w, 0).
    constexpr int kSpread = _MM_SHUFFLE(1, 0, 0, 0);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        __m128i w = _mm_srli_epi32(own, 24);
        w = _mm_sub_epi32(w, _mm_cmpgt_epi32(w, from127));
        const __m128i wLow = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpacklo_epi32(w, w), kSpread), kSpread);
        const __m128i wHigh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpackhi_epi32(w, w), kSpread), kSpread);
        const __m128i low = MixLanesSse2(_mm_unpacklo_epi8(below, zero), _mm_unpacklo_epi8(own, zero), wLow);
        const __m128i high = MixLanesSse2(_mm_unpackhi_epi8(below, zero), _mm_unpackhi_epi8(own, zero), wHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_packus_epi16(low, high));
    }
    return x;
}

__attribute__((target("avx2"))) inline __m256i MixLanesAvx2(__m256i below, __m256i own, __m256i w)
{
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(own, 8), _mm256_mullo_epi16(_mm256_sub_epi16(below, own), w)), 8);
}

__attribute__((target("avx2"))) int MixAvx2(const uint32_t* s, uint32_t* p, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i from127 = _mm256_set1_epi16(126);
    // The transparency byte of each pixel into the three colour words of its lanes, 0 into the
    // fourth: pixels 0 and 1 of each 128-bit half, then pixels 2 and 3.
    const __m256i spreadLow = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1, 3, -1, 3, -1,
                                               3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1);
    const __m256i spreadHigh = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1, 11, -1,
                                                11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        __m256i wLow = _mm256_shuffle_epi8(own, spreadLow);
        __m256i wHigh = _mm256_shuffle_epi8(own, spreadHigh);
        wLow = _mm256_sub_epi16(wLow, _mm256_cmpgt_epi16(wLow, from127));
        wHigh = _mm256_sub_epi16(wHigh, _mm256_cmpgt_epi16(wHigh, from127));
        const __m256i low =
            MixLanesAvx2(_mm256_unpacklo_epi8(below, zero), _mm256_unpacklo_epi8(own, zero), wLow);
        const __m256i high =
            MixLanesAvx2(_mm256_unpackhi_epi8(below, zero), _mm256_unpackhi_epi8(own, zero), wHigh);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), _mm256_packus_epi16(low, high));
    }
    return x;
}

__attribute__((target("avx512bw"))) inline __m512i MixLanesAvx512(__m512i below, __m512i own, __m512i w)
{
    return _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_slli_epi16(own, 8), _mm512_mullo_epi16(_mm512_sub_epi16(below, own), w)), 8);
}

__attribute__((target("avx512bw"))) int MixAvx512(const uint32_t* s, uint32_t* p, int count)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i from127 = _mm512_set1_epi16(126);
    // The AVX2 spreads in each 128-bit quarter.
    const __m512i spreadLow = _mm512_set4_epi32(static_cast<int>(0xFFFFFF07u), static_cast<int>(0xFF07FF07u),
                                                static_cast<int>(0xFFFFFF03u), static_cast<int>(0xFF03FF03u));
    const __m512i spreadHigh = _mm512_set4_epi32(static_cast<int>(0xFFFFFF0Fu), static_cast<int>(0xFF0FFF0Fu),
                                                 static_cast<int>(0xFFFFFF0Bu), static_cast<int>(0xFF0BFF0Bu));
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i below = _mm512_loadu_si512(s + x);
        const __m512i own = _mm512_loadu_si512(p + x);
        __m512i wLow = _mm512_shuffle_epi8(own, spreadLow);
        __m512i wHigh = _mm512_shuffle_epi8(own, spreadHigh);
        wLow = _mm512_mask_add_epi16(wLow, _mm512_cmpgt_epi16_mask(wLow, from127), wLow, one);
        wHigh = _mm512_mask_add_epi16(wHigh, _mm512_cmpgt_epi16_mask(wHigh, from127), wHigh, one);
        const __m512i low =
            MixLanesAvx512(_mm512_unpacklo_epi8(below, zero), _mm512_unpacklo_epi8(own, zero), wLow);
        const __m512i high =
            MixLanesAvx512(_mm512_unpackhi_epi8(below, zero), _mm512_unpackhi_epi8(own, zero), wHigh);
        _mm512_storeu_si512(p + x, _mm512_packus_epi16(low, high));
    }
    return x;
}
#endif

}  // namespace

const AlphaMixKernel* AlphaMixKernels()
{
#if defined(__SSE2__)
    static const AlphaMixKernel kernels[] = {
        {"AVX-512BW", __builtin_cpu_supports("avx512bw") != 0, &MixAvx512},
        {"AVX2", __builtin_cpu_supports("avx2") != 0, &MixAvx2},
        {"SSE2", true, &MixSse2},
        {nullptr, false, nullptr},
    };
#else
    static const AlphaMixKernel kernels[] = {{nullptr, false, nullptr}};
#endif
    return kernels;
}

void AlphaMixRow(const uint32_t* below, uint32_t* own, int count)
{
    static const auto best = [] {
        for (const AlphaMixKernel* k = AlphaMixKernels(); k->name; ++k) {
            if (k->available)
                return k->mix;
        }
        return static_cast<int (*)(const uint32_t*, uint32_t*, int)>(nullptr);
    }();
    const int done = best ? best(below, own, count) : 0;
    MixOneByOne(below + done, own + done, count - done);
}
