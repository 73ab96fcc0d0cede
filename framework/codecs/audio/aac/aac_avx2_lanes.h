// Eight-lane AVX2 helpers of the decoder's vector kernels: the fixed-point product, lane reversal, the
// OR of the lanes and an 8 x 8 transpose. Only functions compiled for AVX2 include this.
#pragma once

#include <immintrin.h>

#include <cstdint>

// Enables AVX2 for single functions, so the rest of the program can be built for older processors.
// Callers must know that the processor has AVX2 before they call one.
#define AAC_AVX2 __attribute__((target("avx2")))

// ewac_MulHigh in each lane: the high word of the signed 64-bit product.
AAC_AVX2 inline __m256i ewac_MulHigh8(__m256i a, __m256i b)
{
    // The multiply reads just the even 32-bit lanes, so the odd ones are shifted down for a second
    // multiply.
    const __m256i even = _mm256_mul_epi32(a, b);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    // Even products move their high words down, while the odd ones already have theirs in place;
    // 0xAA picks the odd lanes. For example, 0x40000000 times itself gives 0x10000000.
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

AAC_AVX2 inline __m256i ewac_Reverse8(__m256i x)
{
    // This permute crosses the 128-bit halves, which a plain 32-bit shuffle cannot do.
    return _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

AAC_AVX2 inline __m256i ewac_Load8(const int32_t* p)
{
    // The pointer needs no 32-byte alignment.
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

AAC_AVX2 inline void ewac_Store8(int32_t* p, __m256i x)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

AAC_AVX2 inline __m256i ewac_Negate8(__m256i x)
{
    // Wraps on overflow: INT32_MIN stays INT32_MIN.
    return _mm256_sub_epi32(_mm256_setzero_si256(), x);
}

// The OR of the eight lanes.
AAC_AVX2 inline uint32_t ewac_OrOfLanes8(__m256i x)
{
    // Folds eight lanes to four, then two, then one.
    const __m128i half = _mm_or_si128(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
    const __m128i quarter = _mm_or_si128(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i eighth = _mm_or_si128(quarter, _mm_shuffle_epi32(quarter, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(eighth));
}

// Rows r[0..7] become columns.
AAC_AVX2 inline void ewac_Transpose8x8(__m256i* r)
{
    // All rows are read before any is written, so the transpose works in place. The unpacks act
    // within 128-bit halves: u0 holds elements 0 and 4 of rows 0 to 3, and u4 those of rows 4 to
    // 7.
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    // 0x20 joins the low halves into columns 0 to 3, and 0x31 the high halves into columns 4 to 7.
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}
