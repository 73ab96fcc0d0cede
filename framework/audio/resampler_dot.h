// Dot products of a filter phase with the resampler's float history, eight lanes at a time:
// one channel, or two interleaved channels at once. Written with the compiler's vector types,
// so a caller built for a wider instruction set gets wider code from the same source.
#pragma once

#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

namespace resampler_dot {

typedef float Lanes8 __attribute__((vector_size(32)));
typedef float Lanes4 __attribute__((vector_size(16)));

// Vectors pass by reference only: a vector argument or result would change the calling
// convention between instruction sets.
[[gnu::always_inline]] inline void MultiplyAdd(Lanes8& sum, const float* h, const float* x)
{
    Lanes8 a;
    Lanes8 b;
    std::memcpy(&a, h, sizeof a);
    std::memcpy(&b, x, sizeof b);
    sum += a * b;
}

// Four taps, each twice, against a left/right pair of input samples each.
[[gnu::always_inline]] inline void MultiplyAddDoubled(Lanes8& sum, const float* h, const float* x)
{
    Lanes4 c;
    Lanes8 b;
    std::memcpy(&c, h, sizeof c);
    std::memcpy(&b, x, sizeof b);
    sum += __builtin_shufflevector(c, c, 0, 0, 1, 1, 2, 2, 3, 3) * b;
}

// sum h[k] * x[k] over n taps.
[[gnu::always_inline]] inline float DotMono(const float* h, const float* x, int32_t n)
{
    Lanes8 a0 = {};
    Lanes8 a1 = {};
    Lanes8 a2 = {};
    Lanes8 a3 = {};
    int32_t k = 0;
    for (; k + 32 <= n; k += 32) {
        MultiplyAdd(a0, h + k, x + k);
        MultiplyAdd(a1, h + k + 8, x + k + 8);
        MultiplyAdd(a2, h + k + 16, x + k + 16);
        MultiplyAdd(a3, h + k + 24, x + k + 24);
    }
    for (; k + 8 <= n; k += 8)
        MultiplyAdd(a0, h + k, x + k);
    const Lanes8 a = (a0 + a1) + (a2 + a3);
    float y = ((a[0] + a[4]) + (a[1] + a[5])) + ((a[2] + a[6]) + (a[3] + a[7]));
    for (; k < n; ++k)
        y += h[k] * x[k];
    return y;
}

// sum h[k] * x[2k] and sum h[k] * x[2k + 1] over n taps of interleaved left/right input.
[[gnu::always_inline]] inline void DotStereo(const float* h, const float* x, int32_t n, float& left, float& right)
{
    Lanes8 a0 = {};
    Lanes8 a1 = {};
    Lanes8 a2 = {};
    Lanes8 a3 = {};
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        MultiplyAddDoubled(a0, h + k, x + 2 * k);
        MultiplyAddDoubled(a1, h + k + 4, x + 2 * k + 8);
        MultiplyAddDoubled(a2, h + k + 8, x + 2 * k + 16);
        MultiplyAddDoubled(a3, h + k + 12, x + 2 * k + 24);
    }
    for (; k + 4 <= n; k += 4)
        MultiplyAddDoubled(a0, h + k, x + 2 * k);
    const Lanes8 a = (a0 + a1) + (a2 + a3);
    float l = (a[0] + a[4]) + (a[2] + a[6]);
    float r = (a[1] + a[5]) + (a[3] + a[7]);
    for (; k < n; ++k) {
        l += h[k] * x[2 * k];
        r += h[k] * x[2 * k + 1];
    }
    left = l;
    right = r;
}

// Rounds to the nearest 16-bit value, halves away from zero, saturating; NaN gives -32768.
// The clamped value has at most 16 integer bits, so the part truncation drops is exact in float.
[[gnu::always_inline]] inline int16_t RoundToShort(float y)
{
    const __m128 clamped = _mm_min_ss(_mm_max_ss(_mm_set_ss(y), _mm_set_ss(-32768.0f)), _mm_set_ss(32767.0f));
    const int32_t whole = _mm_cvttss_si32(clamped);
    const float rest = _mm_cvtss_f32(clamped) - static_cast<float>(whole);
    return static_cast<int16_t>(whole + (rest >= 0.5f) - (rest <= -0.5f));
}

} // namespace resampler_dot
