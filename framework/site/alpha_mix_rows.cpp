// The vector steps work on 16-bit lanes straight in the pixels' layout, with no unpacking: the
// low bytes (blue, red) in place, the high bytes (green, transparency) shifted down. With w = 256 - v,
// the picture's weight, which is T plus one from 127 on, a channel's result r is
// (own * 256 + (below - own) * w) >> 8, that is own + floor(p / 256) with p = (below - own) * w.
// The 16-bit product keeps p modulo 65536, whose high byte is floor(p / 256) modulo 256, and r lies
// in 0..255: so r is the own byte plus that high byte, added as bytes. The transparency byte gets
// nothing added, which keeps it as it is.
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
int MixSse2(const uint32_t* s, uint32_t* p, int count)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i green = _mm_set1_epi32(0x0000FF00);
    const __m128i from127 = _mm_set1_epi32(126);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        __m128i w = _mm_srli_epi32(own, 24);
        w = _mm_sub_epi32(w, _mm_cmpgt_epi32(w, from127));
        w = _mm_or_si128(w, _mm_slli_epi32(w, 16));
        const __m128i low =
            _mm_mullo_epi16(_mm_sub_epi16(_mm_and_si128(below, lowBytes), _mm_and_si128(own, lowBytes)), w);
        const __m128i high = _mm_mullo_epi16(_mm_sub_epi16(_mm_srli_epi16(below, 8), _mm_srli_epi16(own, 8)), w);
        // The high bytes of the products in the places of their channels, none for transparency.
        const __m128i step = _mm_or_si128(_mm_srli_epi16(low, 8), _mm_and_si128(high, green));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_add_epi8(own, step));
    }
    return x;
}

__attribute__((target("avx2"))) int MixAvx2(const uint32_t* s, uint32_t* p, int count)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i green = _mm256_set1_epi32(0x0000FF00);
    const __m256i from127 = _mm256_set1_epi16(126);
    // The transparency byte of each pixel into both its words (indices within each 128-bit half).
    const __m256i spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7,
                                            -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        __m256i w = _mm256_shuffle_epi8(own, spread);
        w = _mm256_sub_epi16(w, _mm256_cmpgt_epi16(w, from127));
        const __m256i low = _mm256_mullo_epi16(
            _mm256_sub_epi16(_mm256_and_si256(below, lowBytes), _mm256_and_si256(own, lowBytes)), w);
        const __m256i high =
            _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_srli_epi16(below, 8), _mm256_srli_epi16(own, 8)), w);
        const __m256i step = _mm256_or_si256(_mm256_srli_epi16(low, 8), _mm256_and_si256(high, green));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), _mm256_add_epi8(own, step));
    }
    return x;
}

// With byte masks the low channels need no products of their own: the difference of the whole
// words is (high byte difference) * 256 + (low byte difference), so the high byte of its product
// is the low channel's high byte plus the low byte of the high channel's product, which is taken
// off again. Only green gets its high channel's high byte added.
__attribute__((target("avx512bw"))) int MixAvx512(const uint32_t* s, uint32_t* p, int count)
{
    const __m512i from127 = _mm512_set1_epi16(126);
    const __m512i one = _mm512_set1_epi16(1);
    // The AVX2 spread in each 128-bit quarter.
    const __m512i spread = _mm512_set4_epi32(static_cast<int>(0xFF0FFF0Fu), static_cast<int>(0xFF0BFF0Bu),
                                             static_cast<int>(0xFF07FF07u), static_cast<int>(0xFF03FF03u));
    constexpr __mmask64 kLowBytes = 0x5555555555555555ull;
    constexpr __mmask64 kGreen = 0x2222222222222222ull;
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        __m512i below = _mm512_loadu_si512(s + x);
        __m512i own = _mm512_loadu_si512(p + x);
        // Kept in registers: folded into each instruction as memory operands, the own pixels were
        // read several times a step, and the loads became the limit.
        asm("" : "+v"(below), "+v"(own));
        __m512i w = _mm512_shuffle_epi8(own, spread);
        w = _mm512_mask_add_epi16(w, _mm512_cmpgt_epu16_mask(w, from127), w, one);
        const __m512i words = _mm512_mullo_epi16(_mm512_sub_epi16(below, own), w);
        const __m512i high =
            _mm512_mullo_epi16(_mm512_sub_epi16(_mm512_srli_epi16(below, 8), _mm512_srli_epi16(own, 8)), w);
        __m512i mixed = _mm512_add_epi8(own, _mm512_srli_epi16(words, 8));
        mixed = _mm512_mask_sub_epi8(mixed, kLowBytes, mixed, high);
        mixed = _mm512_mask_add_epi8(mixed, kGreen, mixed, high);
        _mm512_storeu_si512(p + x, mixed);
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
