// Quarter-sample luma and chroma interpolation, the direct-mode blends and the plane
// prediction. Sums are formed in signed 16-bit lanes, which no sum of 8-bit samples overflows
// with these taps, and narrowed with saturation, which is the scalar kernels' clamp.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>

#include <cstring>

#include "framework/codecs/video/neon/vector_kernels.h"
#include "framework/codecs/video/recon/interpolation_taps.h"

namespace vistrel {
namespace {

int16x8_t widen(uint8x8_t v) { return vreinterpretq_s16_u16(vmovl_u8(v)); }

// The 6-tap filter of a phase on six views of eight samples each, rounded, shifted, saturated.
template <int Phase>
uint8x8_t sixTap(const uint8x8_t (&view)[6])
{
    int16x8_t sum = vdupq_n_s16(int16_t(kQuarterRound[Phase]));
    for (int i = 0; i < 6; ++i) {
        if (kQuarterTaps[Phase][i] != 0) {
            sum = vmlaq_n_s16(sum, widen(view[i]), int16_t(kQuarterTaps[Phase][i]));
        }
    }
    return vqshrun_n_s16(sum, kQuarterShift[Phase]);
}

// Eight outputs of a row at s: horizontal (step 1) or vertical (step pitch) taps.
template <int Phase>
uint8x8_t filterEight(const uint8_t* s, ptrdiff_t step)
{
    uint8x8_t view[6];
    for (int i = 0; i < 6; ++i) {
        view[i] = vld1_u8(s + (i - 2) * step);
    }
    return sixTap<Phase>(view);
}

template <int H, int V, int N>
void quarterLuma(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)
{
    const ptrdiff_t pitch = ptrdiff_t(sourcePitch);
    if constexpr (H == 0 && V == 0) {
        for (int y = 0; y < N; ++y) {
            std::memcpy(destination + 16 * y, source + y * pitch, N);
        }
    } else if constexpr (H == 3 && V == 3) {
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; x += 8) {
                const uint8_t* s = source + y * pitch + x;
                const uint16x8_t sum = vaddq_u16(vaddl_u8(vld1_u8(s), vld1_u8(s + 1)),
                                                 vaddl_u8(vld1_u8(s + pitch), vld1_u8(s + pitch + 1)));
                vst1_u8(destination + 16 * y + x, vrshrn_n_u16(sum, 2));
            }
        }
    } else if constexpr (V == 0) {
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; x += 8) {
                vst1_u8(destination + 16 * y + x, filterEight<H>(source + y * pitch + x, 1));
            }
        }
    } else if constexpr (H == 0) {
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; x += 8) {
                vst1_u8(destination + 16 * y + x, filterEight<V>(source + y * pitch + x, pitch));
            }
        }
    } else {
        // The horizontal pass over rows -2 .. N + 2 into bytes, then the vertical pass on them.
        uint8_t temporary[(N + 5) * N];
        for (int y = -2; y < N + 3; ++y) {
            for (int x = 0; x < N; x += 8) {
                vst1_u8(temporary + (y + 2) * N + x, filterEight<H>(source + y * pitch + x, 1));
            }
        }
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; x += 8) {
                vst1_u8(destination + 16 * y + x, filterEight<V>(temporary + (y + 2) * N + x, N));
            }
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

template <int H, int V>
void quarterChromaKernel(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)
{
    constexpr BilinearWeights W = kQuarterChroma[V][H];
    const ptrdiff_t pitch = ptrdiff_t(sourcePitch);
    for (int y = 0; y < 4; ++y) {
        const uint8_t* s = source + y * pitch;
        uint32_t out;
        if constexpr (H == 0 && V == 0) {
            std::memcpy(&out, s, 4);
        } else {
            const uint8x8_t row = vld1_u8(s);
            uint16x8_t sum = vmull_u8(row, vdup_n_u8(uint8_t(W.a)));
            sum = vaddq_u16(sum, vdupq_n_u16(uint16_t(W.bias)));
            if constexpr (W.b != 0) {
                sum = vmlal_u8(sum, vext_u8(row, row, 1), vdup_n_u8(uint8_t(W.b)));
            }
            if constexpr (W.c != 0 || W.e != 0) {
                const uint8x8_t below = vld1_u8(s + pitch);
                sum = vmlal_u8(sum, below, vdup_n_u8(uint8_t(W.c)));
                if constexpr (W.e != 0) {
                    sum = vmlal_u8(sum, vext_u8(below, below, 1), vdup_n_u8(uint8_t(W.e)));
                }
            }
            const uint16x8_t shifted = vshrq_n_u16(sum, W.shift);
            out = vget_lane_u32(vreinterpret_u32_u8(vmovn_u16(shifted)), 0);
        }
        std::memcpy(destination + 16 * y, &out, 4);
    }
}

// dst = src0 (copyOnly); the rounded mean when the weights are equal; else the Q14 blend, of
// which the low 8 bits are kept.
template <int Size>
void directBlend(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, uint32_t srcPitch, uint32_t dstPitch,
                 uint32_t copyOnly, int32_t weight1, int32_t weight0)
{
    for (int r = 0; r < Size; ++r) {
        const uint8_t* a = src0 + size_t(r) * srcPitch;
        const uint8_t* b = src1 + size_t(r) * srcPitch;
        uint8_t* out = dst + size_t(r) * dstPitch;
        for (int c = 0; c < Size; c += 8) {
            const uint8x8_t s0 = vld1_u8(a + c);
            if (copyOnly) {
                vst1_u8(out + c, s0);
                continue;
            }
            const uint8x8_t s1 = vld1_u8(b + c);
            if (weight1 == weight0) {
                vst1_u8(out + c, vrhadd_u8(s0, s1));
                continue;
            }
            const uint16x8_t w0 = vmovl_u8(s0), w1 = vmovl_u8(s1);
            const uint16_t f0 = uint16_t(weight0), f1 = uint16_t(weight1);
            uint32x4_t low = vmlal_n_u16(vmull_n_u16(vget_low_u16(w0), f0), vget_low_u16(w1), f1);
            uint32x4_t high = vmlal_n_u16(vmull_n_u16(vget_high_u16(w0), f0), vget_high_u16(w1), f1);
            low = vshrq_n_u32(vaddq_u32(low, vdupq_n_u32(8192)), 14);
            high = vshrq_n_u32(vaddq_u32(high, vdupq_n_u32(8192)), 14);
            vst1_u8(out + c, vmovn_u16(vcombine_u16(vmovn_u32(low), vmovn_u32(high))));
        }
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
    const int16_t steps[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int16x8_t x0 = vld1q_s16(steps);
    const int16x8_t bx0 = vmulq_n_s16(x0, int16_t(b));
    const int16x8_t bx8 = vaddq_s16(bx0, vdupq_n_s16(int16_t(8 * b)));
    for (int y = 0; y < 16; ++y) {
        const int16x8_t start = vdupq_n_s16(int16_t(a - 7 * b + c * (y - 7)));
        const uint8x8_t low = vqshrun_n_s16(vaddq_s16(start, bx0), 5);
        const uint8x8_t high = vqshrun_n_s16(vaddq_s16(start, bx8), 5);
        vst1q_u8(prediction + 16 * y, vcombine_u8(low, high));
    }
}

}  // namespace vistrel
