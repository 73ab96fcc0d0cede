/*
 * Computes luma and chroma samples at fractional positions by filtering whole samples of a
 * reference plane. Templates take the phase pair as compile-time arguments, macros stamp out one
 * named function per family and phase pair, and the tables at the end hold them at 4 * v + h for
 * callers to index. The kernels keep no state. Where both phases are non-zero, quarter-sample luma
 * filters in two passes, each rounded and clamped (except at (3, 3)), while third-sample luma
 * rounds once, so the two schemes cannot share a body.
 */
#include "framework/codecs/video/recon/interpolation.h"

#include <cstring>

#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/interpolation_taps.h"

namespace vistrel {

namespace {

// 4-tap filters of the third phases 1..2 on offsets -1..+2.
constexpr int kThirdTaps[3][4] = {{0, 16, 0, 0}, {-1, 12, 6, -1}, {-1, 6, 12, -1}};

// Filters along a row (step 1) or down a column (step = pitch), reading offsets -2 to +3. The taps
// of phases 1, 2 and 3 sum to 64, 32 and 64, which the shifts 6, 5 and 6 divide out, so flat areas
// keep their value.
int quarterTap(const uint8_t* s, int step, int phase)
{
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        sum += kQuarterTaps[phase][i] * s[(i - 2) * step];
    }
    // The sum can leave the byte range: with 255 at offsets 0 and 1 and 0 around them, phase 1
    // gives (72 * 255 + 32) >> 6 = 287.
    return clampSample((sum + kQuarterRound[phase]) >> kQuarterShift[phase]);
}

void copyRows(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch, uint32_t n)
{
    for (uint32_t r = 0; r < n; ++r) {
        std::memcpy(destination + 16 * r, source + r * sourcePitch, n);
    }
}

// Each instantiation keeps one of the five branches. The (3, 3) test has to precede the general
// branch, because that phase pair is not the two-pass filter.
template <int H, int V>
void quarterLuma(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch, uint32_t n)
{
    const int pitch = static_cast<int>(sourcePitch);
    const int size = static_cast<int>(n);
    if constexpr (H == 0 && V == 0) {
        copyRows(source, destination, sourcePitch, n);
    } else if constexpr (H == 3 && V == 3) {
        for (int y = 0; y < size; ++y) {
            const uint8_t* s = source + y * pitch;
            for (int x = 0; x < size; ++x) {
                // Reads one row and one column beyond the block. The sum is at most 4 * 255 + 2 =
                // 1022, so the shifted result fits a byte without a clamp.
                destination[16 * y + x] = static_cast<uint8_t>((s[x] + s[x + 1] + s[x + pitch] + s[x + pitch + 1] + 2) >> 2);
            }
        }
    } else if constexpr (V == 0) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                destination[16 * y + x] = static_cast<uint8_t>(quarterTap(source + y * pitch + x, 1, H));
            }
        }
    } else if constexpr (H == 0) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                destination[16 * y + x] = static_cast<uint8_t>(quarterTap(source + y * pitch + x, pitch, V));
            }
        }
    } else {
        // Horizontal pass, clamped, over rows -2 .. n + 2; then the vertical pass on it.
        int temporary[21 * 16];
        // Five extra rows feed the vertical taps: 21 rows of 16 at n = 16, exactly the buffer, so
        // a larger n would overrun it. Source row y lands in buffer row y + 2.
        for (int y = -2; y < size + 3; ++y) {
            for (int x = 0; x < size; ++x) {
                temporary[16 * (y + 2) + x] = quarterTap(source + y * pitch + x, 1, H);
            }
        }
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                int sum = 0;
                for (int i = 0; i < 6; ++i) {
                    // Buffer row y + i is source row y + i - 2, so the taps again cover offsets -2
                    // to +3. Their inputs are already rounded bytes; keeping full precision here
                    // would change results near hard edges.
                    sum += kQuarterTaps[V][i] * temporary[16 * (y + i) + x];
                }
                destination[16 * y + x] = clampSample((sum + kQuarterRound[V]) >> kQuarterShift[V]);
            }
        }
    }
}

// The taps of a third phase sum to 16, hence a shift of 4 for one direction and 8 for two. Except
// at (2, 2), filtered blocks read offsets -1 to +2 in the filtered directions.
template <int H, int V>
void thirdLuma(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch, uint32_t n)
{
    const int pitch = static_cast<int>(sourcePitch);
    const int size = static_cast<int>(n);
    if constexpr (H == 0 && V == 0) {
        copyRows(source, destination, sourcePitch, n);
    } else if constexpr (H == 2 && V == 2) {
        // Phase (2, 2) has its own 3x3 window starting at the sample itself, so nothing above or
        // to the left is read. The weights sum to 16 per direction, 256 in total, matching the
        // shift by 8.
        constexpr int weights[3] = {6, 9, 1};
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                int sum = 128;
                for (int j = 0; j < 3; ++j) {
                    for (int i = 0; i < 3; ++i) {
                        sum += weights[i] * weights[j] * source[(y + j) * pitch + x + i];
                    }
                }
                destination[16 * y + x] = clampSample(sum >> 8);
            }
        }
    } else if constexpr (H == 0 || V == 0) {
        const int step = V == 0 ? 1 : pitch;
        // One of H and V is zero in this branch, so their sum is the phase to filter with.
        const int* taps = kThirdTaps[H + V];
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const uint8_t* s = source + y * pitch + x;
                int sum = 8;
                for (int i = 0; i < 4; ++i) {
                    sum += taps[i] * s[(i - 1) * step];
                }
                destination[16 * y + x] = clampSample(sum >> 4);
            }
        }
    } else {
        // One two-dimensional pass, rounded once.
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                int sum = 128;
                for (int j = 0; j < 4; ++j) {
                    for (int i = 0; i < 4; ++i) {
                        sum += kThirdTaps[H][i] * kThirdTaps[V][j] * source[(y + j - 1) * pitch + x + i - 1];
                    }
                }
                destination[16 * y + x] = clampSample(sum >> 8);
            }
        }
    }
}

// Third-sample chroma by [v][h], in eighths.
constexpr BilinearWeights kThirdChroma[3][3] = {
    {{1, 0, 0, 0, 0, 0}, {5, 3, 0, 0, 4, 3}, {3, 5, 0, 0, 4, 3}},
    {{5, 0, 3, 0, 4, 3}, {25, 15, 15, 9, 32, 6}, {15, 25, 9, 15, 32, 6}},
    {{3, 0, 5, 0, 4, 3}, {15, 9, 25, 15, 32, 6}, {9, 15, 15, 25, 32, 6}},
};

// The table and the indices are the template arguments, not the member itself: clang 14 takes no
// array element as a reference argument.
template <const auto& Table, int V, int H, int DestinationPitch>
void bilinearChroma(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)
{
    constexpr const BilinearWeights& W = Table[V][H];
    const int pitch = static_cast<int>(sourcePitch);
    for (int y = 0; y < 4; ++y) {
        const uint8_t* s = source + y * pitch;
        for (int x = 0; x < 4; ++x) {
            // In both tables an entry's weights sum to 1 << shift and its bias is smaller than
            // that, so the result cannot exceed 255. Neighbours with weight 0 are still named, so
            // the block needs a 5x5 source area.
            const int sum = W.a * s[x] + W.b * s[x + 1] + W.c * s[x + pitch] + W.e * s[x + pitch + 1] + W.bias;
            destination[DestinationPitch * y + x] = static_cast<uint8_t>(sum >> W.shift);
        }
    }
}

}  // namespace

// A pitchScale of 2 makes a field form: the caller passes the frame pitch and the kernel steps
// over every second row. The luma destination pitch stays 16.
#define VISTREL_DEFINE_LUMA(name, impl, h, v, pitchScale)                                                             \
    void name(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch, uint32_t n)                          \
    {                                                                                                                  \
        impl<h, v>(source, destination, (pitchScale) * sourcePitch, n);                                                \
    }
#define VISTREL_DEFINE_CHROMA(name, table, h, v, pitchScale, destinationPitch)                                        \
    void name(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch)                                      \
    {                                                                                                                  \
        bilinearChroma<table, v, h, destinationPitch>(source, destination, (pitchScale) * sourcePitch);                \
    }
#define VISTREL_QUARTER_LUMA(h, v)                                                                                     \
    VISTREL_DEFINE_LUMA(C_Interpolate4_H0##h##V0##v, quarterLuma, h, v, 1)                                             \
    VISTREL_DEFINE_LUMA(C_Interpolate4i2_H0##h##V0##v, quarterLuma, h, v, 2)
#define VISTREL_QUARTER_CHROMA(h, v)                                                                                   \
    VISTREL_DEFINE_CHROMA(C_MCCopyChroma4_H0##h##V0##v, kQuarterChroma, h, v, 1, 16)                                   \
    VISTREL_DEFINE_CHROMA(C_MCCopyChroma4i2_H0##h##V0##v, kQuarterChroma, h, v, 2, 32)
// The OPT_ functions use the same templates and arguments as the plain ones, so a change to
// thirdLuma or kThirdChroma reaches both sets.
#define VISTREL_THIRD(h, v)                                                                                            \
    VISTREL_DEFINE_LUMA(C_Interpolate_H0##h##V0##v, thirdLuma, h, v, 1)                                                \
    VISTREL_DEFINE_LUMA(OPT_C_Interpolate_H0##h##V0##v, thirdLuma, h, v, 1)                                            \
    VISTREL_DEFINE_CHROMA(C_MCCopyChroma_H0##h##V0##v, kThirdChroma, h, v, 1, 16)                                      \
    VISTREL_DEFINE_CHROMA(OPT_C_MCCopyChroma_H0##h##V0##v, kThirdChroma, h, v, 1, 16)
// Chroma stops at h = 2 because the frame family has no (3, 3) function; the h = 3 kernels are
// added singly after the rows.
#define VISTREL_QUARTER_ROW(v) VISTREL_QUARTER_LUMA(0, v) VISTREL_QUARTER_LUMA(1, v) VISTREL_QUARTER_LUMA(2, v) VISTREL_QUARTER_LUMA(3, v) \
    VISTREL_QUARTER_CHROMA(0, v) VISTREL_QUARTER_CHROMA(1, v) VISTREL_QUARTER_CHROMA(2, v)
#define VISTREL_THIRD_ROW(v) VISTREL_THIRD(0, v) VISTREL_THIRD(1, v) VISTREL_THIRD(2, v)

VISTREL_QUARTER_ROW(0)
VISTREL_QUARTER_ROW(1)
VISTREL_QUARTER_ROW(2)
VISTREL_QUARTER_ROW(3)
VISTREL_QUARTER_CHROMA(3, 0)
VISTREL_QUARTER_CHROMA(3, 1)
VISTREL_QUARTER_CHROMA(3, 2)
VISTREL_DEFINE_CHROMA(C_MCCopyChroma4i2_H03V03, kQuarterChroma, 3, 3, 2, 32)
VISTREL_THIRD_ROW(0)
VISTREL_THIRD_ROW(1)
VISTREL_THIRD_ROW(2)

#undef VISTREL_THIRD_ROW
#undef VISTREL_QUARTER_ROW
#undef VISTREL_THIRD
#undef VISTREL_QUARTER_CHROMA
#undef VISTREL_QUARTER_LUMA
#undef VISTREL_DEFINE_CHROMA
#undef VISTREL_DEFINE_LUMA

#define VISTREL_TABLE4(prefix, last)                                                                                   \
    {                                                                                                                  \
        prefix##H00V00, prefix##H01V00, prefix##H02V00, prefix##H03V00, prefix##H00V01, prefix##H01V01,                \
            prefix##H02V01, prefix##H03V01, prefix##H00V02, prefix##H01V02, prefix##H02V02, prefix##H03V02,            \
            prefix##H00V03, prefix##H01V03, prefix##H02V03, last                                                       \
    }
#define VISTREL_TABLE3(prefix)                                                                                         \
    {                                                                                                                  \
        prefix##H00V00, prefix##H01V00, prefix##H02V00, nullptr, prefix##H00V01, prefix##H01V01, prefix##H02V01,       \
            nullptr, prefix##H00V02, prefix##H01V02, prefix##H02V02, nullptr, nullptr, nullptr, nullptr, nullptr       \
    }

const LumaInterpolateKernel gc_C_InterpolateTable4[16] = VISTREL_TABLE4(C_Interpolate4_, C_Interpolate4_H03V03);
// The stride stays 4 even with three phases: v = 2, h = 1 is slot 9, and slot 3 is null. The
// extern declarations in the header give these const arrays external linkage.
const LumaInterpolateKernel gc_C_InterpolateTable[16] = VISTREL_TABLE3(C_Interpolate_);
const LumaInterpolateKernel OPT_gc_C_InterpolateTable[16] = VISTREL_TABLE3(OPT_C_Interpolate_);
const LumaInterpolateKernel gc_C_InterpolateTable4i2[16] = VISTREL_TABLE4(C_Interpolate4i2_, C_Interpolate4i2_H03V03);
// Phases (3, 3) reach slot 15 and run the same function as slot 10, (a + b + c + e + 1) >> 2.
const ChromaInterpolateKernel gc_C_InterpolateChromaTable4[16] = VISTREL_TABLE4(C_MCCopyChroma4_, C_MCCopyChroma4_H02V02);
const ChromaInterpolateKernel gc_C_InterpolateChromaTable[16] = VISTREL_TABLE3(C_MCCopyChroma_);
const ChromaInterpolateKernel OPT_gc_C_InterpolateChromaTable[16] = VISTREL_TABLE3(OPT_C_MCCopyChroma_);
// Slot 15 is a true (3, 3) kernel here, with weights 1, 3, 3, 9, bias 7 and shift 4, so the frame
// and field tables differ in this slot.
const ChromaInterpolateKernel gc_C_InterpolateChromaTable4i2[16] =
    VISTREL_TABLE4(C_MCCopyChroma4i2_, C_MCCopyChroma4i2_H03V03);

#undef VISTREL_TABLE3
#undef VISTREL_TABLE4

}  // namespace vistrel
