/*
 * Checks the interpolation kernels against a separate reference model and a few hand-computed
 * values. Two table-driven tests walk the kernel families over their phase pairs on generated
 * planes and compare sample by sample. For field families the model sees an extracted field, while
 * the kernel gets the full frame and must skip rows itself. The last two tests pin down rounding,
 * the (3, 3) chroma slots and the clamp between luma passes.
 */
#include "framework/codecs/video/recon/interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/support/vistrel/vistrel_recon_model.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelModelPlane;

// The seed fixes the generator, so a failing case can be repeated. The stripes cover columns 0-2,
// 12-14 and so on, alternating 0 and 255 every two rows; the noise generator is not advanced for
// them.
VistrelModelPlane interpolationPlane(int width, int height, uint32_t seed)
{
    VistrelModelPlane plane(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(0, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Noise with hard 0/255 stripes, so that clamping between the passes matters.
            plane(x, y) = static_cast<uint8_t>((x / 3) % 4 == 0 ? ((y / 2) % 2 ? 255 : 0) : sample(random));
        }
    }
    return plane;
}

// Every row-1 plane row of the field starting at row `first`.
VistrelModelPlane fieldOf(const VistrelModelPlane& frame, int first)
{
    // Rounds up for first = 0 and down for first = 1 when the height is odd: 5 rows split into 3
    // (0, 2, 4) and 2 (1, 3).
    VistrelModelPlane field(frame.width, (frame.height - first + 1) / 2);
    for (int y = 0; y < field.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            field(x, y) = static_cast<uint8_t>(frame.at(x, first + 2 * y));
        }
    }
    return field;
}

using LumaModel = int (*)(const VistrelModelPlane&, int, int, int, int);

// phases bounds both loops, so a third-sample table is never indexed at its null slots.
struct LumaFamily {
    const char* name;
    const LumaInterpolateKernel* table;
    int phases;
    bool field;
    LumaModel model;
};

TEST(VistrelInterpolationTest, EveryLumaKernelMatchesTheModelForEveryBlockSize)
{
    const LumaFamily families[] = {
        {"quarter", gc_C_InterpolateTable4, 4, false, vistrel_writer::modelLumaQuarter},
        {"quarter field", gc_C_InterpolateTable4i2, 4, true, vistrel_writer::modelLumaQuarter},
        {"third", gc_C_InterpolateTable, 3, false, vistrel_writer::modelLumaThird},
        {"third procedural", OPT_gc_C_InterpolateTable, 3, false, vistrel_writer::modelLumaThird},
    };
    uint32_t seed = 1;
    for (const LumaFamily& family : families) {
        for (int v = 0; v < family.phases; ++v) {
            for (int h = 0; h < family.phases; ++h) {
                const LumaInterpolateKernel kernel = family.table[4 * v + h];
                ASSERT_NE(kernel, nullptr);
                // 5 is neither a power of two nor a usual block size, and 1 shows that a kernel
                // honours n exactly.
                for (uint32_t n : {16u, 8u, 5u, 1u}) {
                    // The pitch follows the seed through 40 to 62. Even at n = 16 the taps reach
                    // column 12 + 15 + 3 = 30, inside the narrowest plane.
                    const int pitch = 40 + static_cast<int>(seed % 23);
                    const VistrelModelPlane frame = interpolationPlane(pitch, 72, seed++);
                    const int startRow = family.field ? 20 : 10;
                    const VistrelModelPlane reference = family.field ? fieldOf(frame, startRow % 2) : frame;
                    // Frame row 20 is row 10 of the even field, so model and kernel start on the
                    // same sample.
                    const int refRow = family.field ? startRow / 2 : startRow;
                    uint8_t out[16 * 16];
                    // The filler reveals a kernel that writes outside its n x n block, since those
                    // bytes are compared with 0xA5 below.
                    std::fill(std::begin(out), std::end(out), uint8_t{0xA5});
                    // The undoubled frame pitch is passed for field kernels too; they double it
                    // themselves.
                    kernel(frame.samples.data() + startRow * pitch + 12, out, static_cast<uint32_t>(pitch), n);
                    for (int y = 0; y < 16; ++y) {
                        for (int x = 0; x < 16; ++x) {
                            const bool inside = x < static_cast<int>(n) && y < static_cast<int>(n);
                            const int expected = inside ? family.model(reference, 12 + x, refRow + y, h, v) : 0xA5;
                            ASSERT_EQ(out[16 * y + x], expected)
                                << family.name << " h" << h << " v" << v << " n" << n << " at " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

using ChromaModel = int (*)(const VistrelModelPlane&, int, int, int, int);

// Binds the model's last argument so that frame and field fit the one ChromaModel signature.
int chromaQuarterFrame(const VistrelModelPlane& plane, int x, int y, int h, int v)
{
    return vistrel_writer::modelChromaQuarter(plane, x, y, h, v, false);
}

int chromaQuarterField(const VistrelModelPlane& plane, int x, int y, int h, int v)
{
    return vistrel_writer::modelChromaQuarter(plane, x, y, h, v, true);
}

TEST(VistrelInterpolationTest, EveryChromaKernelMatchesTheModel)
{
    struct ChromaFamily {
        const char* name;
        const ChromaInterpolateKernel* table;
        int phases;
        bool field;
        ChromaModel model;
    } families[] = {
        {"quarter", gc_C_InterpolateChromaTable4, 4, false, chromaQuarterFrame},
        {"quarter field", gc_C_InterpolateChromaTable4i2, 4, true, chromaQuarterField},
        {"third", gc_C_InterpolateChromaTable, 3, false, vistrel_writer::modelChromaThird},
        {"third procedural", OPT_gc_C_InterpolateChromaTable, 3, false, vistrel_writer::modelChromaThird},
    };
    uint32_t seed = 500;
    for (const ChromaFamily& family : families) {
        for (int v = 0; v < family.phases; ++v) {
            for (int h = 0; h < family.phases; ++h) {
                const int pitch = 20 + static_cast<int>(seed % 13);
                const VistrelModelPlane frame = interpolationPlane(pitch, 24, seed++);
                const VistrelModelPlane reference = family.field ? fieldOf(frame, 0) : frame;
                uint8_t out[32 * 4];
                std::fill(std::begin(out), std::end(out), uint8_t{0x5A});
                family.table[4 * v + h](frame.samples.data() + 4 * pitch + 3, out, static_cast<uint32_t>(pitch));
                // Frame kernels fill the first 64 bytes with rows 16 apart, field kernels spread
                // four rows over the full 128.
                const int outPitch = family.field ? 32 : 16;
                const int refRow = family.field ? 2 : 4;
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        ASSERT_EQ(out[outPitch * y + x], family.model(reference, 3 + x, refRow + y, h, v))
                            << family.name << " h" << h << " v" << v;
                    }
                }
                if (family.field) {
                    EXPECT_EQ(out[16], 0x5A) << "the rows between are left alone";
                    EXPECT_EQ(out[16 + 32 * 2], 0x5A);
                }
            }
        }
    }
}

TEST(VistrelInterpolationTest, GivenValuesAndRoundings)
{
    // Quarter (3, 3): the 2x2 average.
    uint8_t square[2 * 20] = {};
    square[0] = 10;
    square[1] = 20;
    square[20] = 30;
    square[21] = 41;
    square[2] = square[22] = 255;  // outside the 2x2 square: never read for n = 1
    uint8_t out[16 * 16] = {};
    // (10 + 20 + 30 + 41 + 2) >> 2 = 103 >> 2 = 25.
    C_Interpolate4_H03V03(square, out, 20, 1);
    EXPECT_EQ(out[0], 25);

    // Chroma (0, 2) rounds down, (2, 0) up; (3, 3) gives (2, 2) in the frame table and the
    // true value in the field table.
    uint8_t chroma[8 * 8] = {};
    chroma[0] = 1;
    chroma[1] = 2;
    chroma[8] = 2;
    // With 1 above 2 and bias 0 the result is 3 >> 1 = 1; the horizontal kernel below has bias 1
    // and gives 4 >> 1 = 2 from the same values.
    C_MCCopyChroma4_H00V02(chroma, out, 8);
    EXPECT_EQ(out[0], 1);
    C_MCCopyChroma4_H02V00(chroma, out, 8);
    EXPECT_EQ(out[0], 2);
    uint8_t corners[8 * 8] = {};
    corners[0] = 100;
    corners[1] = 0;
    corners[8] = 0;
    corners[9] = 0;
    corners[16] = 0;
    gc_C_InterpolateChromaTable4[15](corners, out, 8);
    EXPECT_EQ(out[0], (100 + 1) >> 2);
    uint8_t fieldOut[32 * 4] = {};
    gc_C_InterpolateChromaTable4i2[15](corners, fieldOut, 4);  // rows 8 apart: a b / c e = 100 0 / 0 0
    EXPECT_EQ(fieldOut[0], (100 + 7) >> 4);

    // Third (1, 1) rounds once: a single bright sample at (0, 0) weighs 12 * 12 = 144.
    uint8_t single[8 * 8] = {};
    // The bright sample sits at row 1, column 1, leaving room for the taps at offset -1. The
    // expected value is 28928 >> 8 = 113.
    single[9] = 200;
    C_Interpolate_H01V01(single + 9, out, 8, 1);
    EXPECT_EQ(out[0], (144 * 200 + 128) >> 8);
}

TEST(VistrelInterpolationTest, ClampingBetweenThePassesAcrossAHardEdge)
{
    // A bright 2x2 square on black: the horizontal pass overshoots above 255 beside it and
    // undershoots below 0 further out. The kernel clamps between the passes, so some samples
    // differ from one pass kept at full precision, and all equal the model.
    VistrelModelPlane plane(24, 24);
    for (int y = 10; y < 12; ++y) {
        for (int x = 10; x < 12; ++x) {
            plane(x, y) = 255;
        }
    }
    uint8_t out[16 * 16] = {};
    // Output (0, 0) is plane sample (6, 6), so the square appears at output columns and rows 4 and
    // 5.
    C_Interpolate4_H01V01(plane.samples.data() + 24 * 6 + 6, out, 24, 8);
    const int taps[6] = {1, -5, 52, 20, -5, 1};
    int differing = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int64_t sum = 0;
            for (int j = 0; j < 6; ++j) {
                for (int i = 0; i < 6; ++i) {
                    sum += taps[i] * taps[j] * plane.at(6 + x + i - 2, 6 + y + j - 2);
                }
            }
            // 2048 is half of 64 * 64. At output (2, 2) full precision gives (16 * 255 + 2048) >>
            // 12 = 1, while the kernel's first pass clamps -16 to 0 and ends at 0.
            const int full = std::clamp(static_cast<int>((sum + 2048) >> 12), 0, 255);
            differing += full != out[16 * y + x];
            ASSERT_EQ(out[16 * y + x], vistrel_writer::modelLumaQuarter(plane, 6 + x, 6 + y, 1, 1));
        }
    }
    // Without a differing sample the plane would not exercise the intermediate clamp, and the
    // comparison above would prove nothing about it.
    EXPECT_GT(differing, 0);
}

}  // namespace
}  // namespace vistrel
