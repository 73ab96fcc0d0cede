// Quarter-sample luma and chroma interpolation, the direct-mode blends and the plane
// prediction, on whole rows of 8 or 16 samples at a time. Sums are formed in signed 16-bit lanes,
// which no sum of 8-bit samples overflows with these taps, and narrowed with unsigned
// saturation, which is the scalar kernels' clamp. The operations are SIMDe's 128-bit x86 ones,
// native on x86 (where the 64-bit Advanced SIMD forms are emulated slowly) and mapped to Advanced
// SIMD elsewhere.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

#include <cstring>

#include "framework/codecs/video/neon/vector_kernels.h"
#include "framework/codecs/video/recon/interpolation_taps.h"

namespace vistrel::inline VISTREL_VECTOR_SET {
namespace {

using Reg = simde__m128i;

// Sixteen bytes, or eight in the low half.
template <bool Wide>
Reg loadSamples(const uint8_t* p)
{
    if constexpr (Wide) {
        return simde_mm_loadu_si128(reinterpret_cast<const Reg*>(p));
    } else {
        return simde_mm_loadl_epi64(reinterpret_cast<const Reg*>(p));
    }
}

template <bool Wide>
void storeSamples(uint8_t* p, Reg v)
{
    if constexpr (Wide) {
        simde_mm_storeu_si128(reinterpret_cast<Reg*>(p), v);
    } else {
        simde_mm_storel_epi64(reinterpret_cast<Reg*>(p), v);
    }
}

Reg times(Reg v, int factor) { return simde_mm_mullo_epi16(v, simde_mm_set1_epi16(int16_t(factor))); }

// The 6-tap filter of a phase on six views of eight widened samples, rounded and shifted. The
// taps 1, -5, 20, 20, -5, 1 (with 32 more on the quarter's nearer sample) are formed as
// 5 x (4 x (a2 + a3) - (a1 + a4)) + (a0 + a5) + 32 x nearer, in shifts and adds.
template <int Phase>
Reg sixTapSum(const Reg (&view)[6])
{
    constexpr const int* taps = kQuarterTaps[Phase];
    static_assert(taps[0] == 1 && taps[1] == -5 && taps[2] == 20 + (Phase == 1 ? 32 : 0) &&
                  taps[3] == 20 + (Phase == 3 ? 32 : 0) && taps[4] == -5 && taps[5] == 1);
    const Reg inner = simde_mm_sub_epi16(simde_mm_slli_epi16(simde_mm_add_epi16(view[2], view[3]), 2),
                                         simde_mm_add_epi16(view[1], view[4]));
    Reg sum = simde_mm_add_epi16(simde_mm_add_epi16(simde_mm_slli_epi16(inner, 2), inner),
                                 simde_mm_add_epi16(view[0], view[5]));
    if constexpr (Phase != 2) {
        sum = simde_mm_add_epi16(sum, simde_mm_slli_epi16(view[Phase == 1 ? 2 : 3], 5));
    }
    return simde_mm_srai_epi16(simde_mm_add_epi16(sum, simde_mm_set1_epi16(int16_t(kQuarterRound[Phase]))),
                               kQuarterShift[Phase]);
}

// One row of 8 or 16 outputs from the samples at s + (i - 2) step, i = 0 .. 5.
template <int Phase, bool Wide>
Reg filterRow(const uint8_t* s, ptrdiff_t step)
{
    const Reg zero = simde_mm_setzero_si128();
    Reg low[6], high[6];
    for (int i = 0; i < 6; ++i) {
        const Reg bytes = loadSamples<Wide>(s + (i - 2) * step);
        low[i] = simde_mm_unpacklo_epi8(bytes, zero);
        if constexpr (Wide) {
            high[i] = simde_mm_unpackhi_epi8(bytes, zero);
        }
    }
    const Reg first = sixTapSum<Phase>(low);
    return simde_mm_packus_epi16(first, Wide ? sixTapSum<Phase>(high) : first);
}

// Sixteen horizontal outputs from four loads: the even and odd bytes of the rows at s - 2, s and
// s + 2, and the odd bytes of the row at s + 3 (which reads no further than the filter), are the
// six views of the even outputs and of the odd ones.
template <int Phase>
Reg horizontalRow16(const uint8_t* s)
{
    const Reg lowBytes = simde_mm_set1_epi16(0xFF);
    Reg even[3], odd[3];
    for (int k = 0; k < 3; ++k) {
        const Reg bytes = loadSamples<true>(s + 2 * k - 2);
        even[k] = simde_mm_and_si128(bytes, lowBytes);
        odd[k] = simde_mm_srli_epi16(bytes, 8);
    }
    const Reg last = simde_mm_srli_epi16(loadSamples<true>(s + 3), 8);
    const Reg evenViews[6] = {even[0], odd[0], even[1], odd[1], even[2], odd[2]};
    const Reg oddViews[6] = {odd[0], even[1], odd[1], even[2], odd[2], last};
    const Reg evenOut = sixTapSum<Phase>(evenViews), oddOut = sixTapSum<Phase>(oddViews);
    const Reg zero = simde_mm_setzero_si128();
    return simde_mm_unpacklo_epi8(simde_mm_packus_epi16(evenOut, zero), simde_mm_packus_epi16(oddOut, zero));
}

template <int Phase, bool Wide>
Reg horizontalRow(const uint8_t* s)
{
    if constexpr (Wide) {
        return horizontalRow16<Phase>(s);
    } else {
        return filterRow<Phase, false>(s, 1);
    }
}

template <int H, int V, int N>
void quarterLuma(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)
{
    constexpr bool Wide = N == 16;
    const ptrdiff_t pitch = ptrdiff_t(sourcePitch);
    if constexpr (H == 0 && V == 0) {
        for (int y = 0; y < N; ++y) {
            storeSamples<Wide>(destination + 16 * y, loadSamples<Wide>(source + y * pitch));
        }
    } else if constexpr (H == 3 && V == 3) {
        const simde__m128i zero = simde_mm_setzero_si128(), two = simde_mm_set1_epi16(2);
        for (int y = 0; y < N; ++y) {
            const uint8_t* s = source + y * pitch;
            const simde__m128i a = loadSamples<Wide>(s), b = loadSamples<Wide>(s + 1);
            const simde__m128i c = loadSamples<Wide>(s + pitch), d = loadSamples<Wide>(s + pitch + 1);
            auto half = [&](auto unpack) {
                const simde__m128i ab = simde_mm_add_epi16(unpack(a, zero), unpack(b, zero));
                const simde__m128i cd = simde_mm_add_epi16(unpack(c, zero), unpack(d, zero));
                return simde_mm_srli_epi16(simde_mm_add_epi16(simde_mm_add_epi16(ab, cd), two), 2);
            };
            const simde__m128i low = half([](simde__m128i x, simde__m128i z) { return simde_mm_unpacklo_epi8(x, z); });
            const simde__m128i high =
                Wide ? half([](simde__m128i x, simde__m128i z) { return simde_mm_unpackhi_epi8(x, z); }) : low;
            storeSamples<Wide>(destination + 16 * y, simde_mm_packus_epi16(low, high));
        }
    } else if constexpr (V == 0) {
        for (int y = 0; y < N; ++y) {
            storeSamples<Wide>(destination + 16 * y, horizontalRow<H, Wide>(source + y * pitch));
        }
    } else if constexpr (H == 0) {
        for (int y = 0; y < N; ++y) {
            storeSamples<Wide>(destination + 16 * y, filterRow<V, Wide>(source + y * pitch, pitch));
        }
    } else {
        // The horizontal pass over rows -2 .. N + 2 into bytes, then the vertical pass on them.
        alignas(16) uint8_t temporary[(N + 5) * 16];
        for (int y = -2; y < N + 3; ++y) {
            storeSamples<Wide>(temporary + (y + 2) * 16, horizontalRow<H, Wide>(source + y * pitch));
        }
        for (int y = 0; y < N; ++y) {
            storeSamples<Wide>(destination + 16 * y, filterRow<V, Wide>(temporary + (y + 2) * 16, 16));
        }
    }
}

template <int H, int V>
void quarterLumaKernel(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch, uint32_t n)
{
    if (n == 8) {
        quarterLuma<H, V, 8>(source, destination, sourcePitch);
    } else {
        quarterLuma<H, V, 16>(source, destination, sourcePitch);
    }
}

int32_t loadWord(const uint8_t* p)
{
    int32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The 4x4 block in one vector, row-major: rows 0..3 from `row`, each row's four samples.
Reg blockOf(const Reg (&row)[5], int first)
{
    return simde_mm_unpacklo_epi64(simde_mm_unpacklo_epi32(row[first], row[first + 1]),
                                   simde_mm_unpacklo_epi32(row[first + 2], row[first + 3]));
}

// The 16 samples of the block, weighted on both halves of the widened vectors.
template <int H, int Vp>
void quarterChromaKernel(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)
{
    constexpr BilinearWeights W = kQuarterChroma[Vp][H];
    const ptrdiff_t pitch = ptrdiff_t(sourcePitch);
    if constexpr (H == 0 && Vp == 0) {
        for (int y = 0; y < 4; ++y) {
            std::memcpy(destination + 16 * y, source + y * pitch, 4);
        }
    } else {
        constexpr int Rows = W.c != 0 || W.e != 0 ? 5 : 4;
        Reg here[5], next[5];
        for (int y = 0; y < Rows; ++y) {
            here[y] = simde_mm_cvtsi32_si128(loadWord(source + y * pitch));
            if constexpr (W.b != 0 || W.e != 0) {
                next[y] = simde_mm_cvtsi32_si128(loadWord(source + y * pitch + 1));
            }
        }
        const Reg zero = simde_mm_setzero_si128();
        Reg low = simde_mm_set1_epi16(int16_t(W.bias)), high = low;
        auto add = [&](Reg block, int weight) {
            Reg l = simde_mm_unpacklo_epi8(block, zero), h = simde_mm_unpackhi_epi8(block, zero);
            if (weight != 1) {
                l = times(l, weight);
                h = times(h, weight);
            }
            low = simde_mm_add_epi16(low, l);
            high = simde_mm_add_epi16(high, h);
        };
        add(blockOf(here, 0), W.a);
        if constexpr (W.b != 0) {
            add(blockOf(next, 0), W.b);
        }
        if constexpr (W.c != 0) {
            add(blockOf(here, 1), W.c);
        }
        if constexpr (W.e != 0) {
            add(blockOf(next, 1), W.e);
        }
        const Reg out = simde_mm_packus_epi16(simde_mm_srli_epi16(low, W.shift), simde_mm_srli_epi16(high, W.shift));
        auto put = [&](int y, Reg row) {
            const int32_t word = simde_mm_cvtsi128_si32(row);
            std::memcpy(destination + 16 * y, &word, 4);
        };
        put(0, out);
        put(1, simde_mm_srli_si128(out, 4));
        put(2, simde_mm_srli_si128(out, 8));
        put(3, simde_mm_srli_si128(out, 12));
    }
}

// dst = src0 (copyOnly); the rounded mean when the weights are equal; else the Q14 blend, of
// which the low 8 bits are kept. The weights are the direct-mode scales (0 .. 16384); any pair
// within 16 bits gives the twin's result.
template <int Size>
void directBlend(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, uint32_t srcPitch, uint32_t dstPitch,
                 uint32_t copyOnly, int32_t weight1, int32_t weight0)
{
    constexpr bool Wide = Size == 16;
    const Reg zero = simde_mm_setzero_si128();
    const Reg weights = simde_mm_set1_epi32(int32_t((uint32_t(weight1) << 16) | (uint32_t(weight0) & 0xFFFF)));
    const Reg round = simde_mm_set1_epi32(8192), lowByte = simde_mm_set1_epi32(0xFF);
    // Four samples of each source as (s0, s1) pairs, weighted, rounded and cut to 8 bits.
    auto blend4 = [&](Reg pairs) {
        const Reg sum = simde_mm_srai_epi32(simde_mm_add_epi32(simde_mm_madd_epi16(pairs, weights), round), 14);
        return simde_mm_and_si128(sum, lowByte);
    };
    for (int r = 0; r < Size; ++r) {
        const Reg s0 = loadSamples<Wide>(src0 + size_t(r) * srcPitch);
        uint8_t* out = dst + size_t(r) * dstPitch;
        if (copyOnly) {
            storeSamples<Wide>(out, s0);
            continue;
        }
        const Reg s1 = loadSamples<Wide>(src1 + size_t(r) * srcPitch);
        if (weight1 == weight0) {
            storeSamples<Wide>(out, simde_mm_avg_epu8(s0, s1));
            continue;
        }
        const Reg a = simde_mm_unpacklo_epi8(s0, zero), b = simde_mm_unpacklo_epi8(s1, zero);
        const Reg first = simde_mm_packs_epi32(blend4(simde_mm_unpacklo_epi16(a, b)), blend4(simde_mm_unpackhi_epi16(a, b)));
        Reg second = first;
        if constexpr (Wide) {
            const Reg c = simde_mm_unpackhi_epi8(s0, zero), d = simde_mm_unpackhi_epi8(s1, zero);
            second = simde_mm_packs_epi32(blend4(simde_mm_unpacklo_epi16(c, d)), blend4(simde_mm_unpackhi_epi16(c, d)));
        }
        storeSamples<Wide>(out, simde_mm_packus_epi16(first, second));
    }
}

}  // namespace

#define VISTREL_NEON_LUMA(h, v)                                                                                        \
    void C_Interpolate4_H0##h##V0##v##_NEON(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch,         \
                                             uint32_t n)                                                               \
    {                                                                                                                  \
        quarterLumaKernel<h, v>(source, destination, sourcePitch, n);                                                  \
    }
#define VISTREL_NEON_CHROMA(h, v)                                                                                      \
    void C_MCCopyChroma4_H0##h##V0##v##_NEON(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)        \
    {                                                                                                                  \
        quarterChromaKernel<h, v>(source, destination, sourcePitch);                                                   \
    }
#define VISTREL_NEON_ROW(v)                                                                                            \
    VISTREL_NEON_LUMA(0, v) VISTREL_NEON_LUMA(1, v) VISTREL_NEON_LUMA(2, v) VISTREL_NEON_LUMA(3, v)                    \
    VISTREL_NEON_CHROMA(0, v) VISTREL_NEON_CHROMA(1, v) VISTREL_NEON_CHROMA(2, v)

VISTREL_NEON_ROW(0)
VISTREL_NEON_ROW(1)
VISTREL_NEON_ROW(2)
VISTREL_NEON_ROW(3)
VISTREL_NEON_CHROMA(3, 0)
VISTREL_NEON_CHROMA(3, 1)
VISTREL_NEON_CHROMA(3, 2)

// Phase (3, 3) of chroma computes the (2, 2) result.
void C_MCCopyChroma4_H03V03_NEON(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)
{
    quarterChromaKernel<2, 2>(source, destination, sourcePitch);
}

#undef VISTREL_NEON_ROW
#undef VISTREL_NEON_CHROMA
#undef VISTREL_NEON_LUMA

const LumaInterpolateKernel C_InterpolateTable4_NEON[16] = {
    C_Interpolate4_H00V00_NEON, C_Interpolate4_H01V00_NEON, C_Interpolate4_H02V00_NEON, C_Interpolate4_H03V00_NEON,
    C_Interpolate4_H00V01_NEON, C_Interpolate4_H01V01_NEON, C_Interpolate4_H02V01_NEON, C_Interpolate4_H03V01_NEON,
    C_Interpolate4_H00V02_NEON, C_Interpolate4_H01V02_NEON, C_Interpolate4_H02V02_NEON, C_Interpolate4_H03V02_NEON,
    C_Interpolate4_H00V03_NEON, C_Interpolate4_H01V03_NEON, C_Interpolate4_H02V03_NEON, C_Interpolate4_H03V03_NEON,
};

const ChromaInterpolateKernel C_InterpolateChromaTable4_NEON[16] = {
    C_MCCopyChroma4_H00V00_NEON, C_MCCopyChroma4_H01V00_NEON, C_MCCopyChroma4_H02V00_NEON,
    C_MCCopyChroma4_H03V00_NEON, C_MCCopyChroma4_H00V01_NEON, C_MCCopyChroma4_H01V01_NEON,
    C_MCCopyChroma4_H02V01_NEON, C_MCCopyChroma4_H03V01_NEON, C_MCCopyChroma4_H00V02_NEON,
    C_MCCopyChroma4_H01V02_NEON, C_MCCopyChroma4_H02V02_NEON, C_MCCopyChroma4_H03V02_NEON,
    C_MCCopyChroma4_H00V03_NEON, C_MCCopyChroma4_H01V03_NEON, C_MCCopyChroma4_H02V03_NEON,
    C_MCCopyChroma4_H02V02_NEON,
};

void C_DirectB_InterpolMB_Lu_NEON(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, uint32_t srcPitch,
                                  uint32_t dstPitch, uint32_t copyOnly, int32_t weight1, int32_t weight0)
{
    directBlend<16>(dst, src0, src1, srcPitch, dstPitch, copyOnly, weight1, weight0);
}

void C_DirectB_InterpolMB_Cr_NEON(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, uint32_t srcPitch,
                                  uint32_t dstPitch, uint32_t copyOnly, int32_t weight1, int32_t weight0)
{
    directBlend<8>(dst, src0, src1, srcPitch, dstPitch, copyOnly, weight1, weight0);
}

// In 16-bit lanes: every intermediate of the plane fits.
void C_PlanarPredict_NEON(const uint8_t* mbTopLeft, uint32_t pitch, uint8_t* prediction)
{
    const ptrdiff_t p = ptrdiff_t(pitch);
    auto top = [&](int k) { return int(mbTopLeft[k - p]); };
    auto left = [&](int k) { return int(mbTopLeft[k * p - 1]); };
    int h = 0, v = 0;
    for (int k = 1; k <= 8; ++k) {
        h += k * (top(7 + k) - top(7 - k));
        v += k * (left(7 + k) - left(7 - k));
    }
    const int b = (h + (h >> 2)) >> 4, c = (v + (v >> 2)) >> 4;
    const int a = 16 * (top(15) + left(15)) + 16;
    const Reg bx0 = simde_mm_mullo_epi16(simde_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), simde_mm_set1_epi16(int16_t(b)));
    const Reg bx8 = simde_mm_add_epi16(bx0, simde_mm_set1_epi16(int16_t(8 * b)));
    for (int y = 0; y < 16; ++y) {
        const Reg start = simde_mm_set1_epi16(int16_t(a - 7 * b + c * (y - 7)));
        const Reg low = simde_mm_srai_epi16(simde_mm_add_epi16(start, bx0), 5);
        const Reg high = simde_mm_srai_epi16(simde_mm_add_epi16(start, bx8), 5);
        simde_mm_storeu_si128(reinterpret_cast<Reg*>(prediction + 16 * y), simde_mm_packus_epi16(low, high));
    }
}

}  // namespace vistrel::inline VISTREL_VECTOR_SET
