// Reference resampling: the exact factor-of-two paths, the general warp in every fill mode,
// displaced edges, and the padding each path writes.
#include "framework/codecs/video/filters/reference_resampling.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/vistrel/vistrel_resample_model.h"

namespace vistrel {
namespace {

// A frame of width x height in a buffer padded to multiples of 16 plus a margin, one pitch for
// all planes; the bytes outside the picture start at 0xEE.
struct ResampleTestFrame {
    // A padded size of 0 means the picture size rounded up to the next multiple of 16, so 164
    // becomes 176 while 176 stays 176. Passing explicit padded sizes gives the resampler a right
    // or bottom margin to fill.
    ResampleTestFrame(uint32_t width, uint32_t height, uint32_t paddedWidth = 0, uint32_t paddedHeight = 0)
    {
        frame.width = width;
        frame.height = height;
        frame.paddedWidth = paddedWidth ? paddedWidth : (width + 15) & ~15u;
        frame.paddedHeight = paddedHeight ? paddedHeight : (height + 15) & ~15u;
        // The pitch exceeds the padded width by 16, so a write just past the right padding lands
        // on 0xEE bytes of the same row and not in the next row. The four extra rows per plane do
        // the same below the bottom padding.
        frame.pitch = int32_t(frame.paddedWidth + 16);
        const size_t luma = size_t(frame.pitch) * (frame.paddedHeight + 4);
        const size_t chroma = size_t(frame.pitch) * (frame.paddedHeight / 2 + 4);
        buffer.assign(luma + 2 * chroma, 0xEE);
        // The plane pointers point into the buffer, so it must not be resized after this. A copied
        // frame would still point at the original's storage, which is why the helpers take frames
        // by reference.
        frame.y = buffer.data();
        frame.v = frame.y + luma;
        frame.u = frame.v + chroma;
    }
    uint8_t* plane(int index) { return index == 0 ? frame.y : index == 1 ? frame.v : frame.u; }
    uint8_t& at(int index, uint32_t x, uint32_t y) { return plane(index)[size_t(y) * frame.pitch + x]; }
    void randomise(uint32_t seed)
    {
        // The standard fixes the output of mt19937, so a seed gives the same picture on any
        // platform. One generator runs through the three planes, which therefore get different
        // content, and only samples inside the picture are written.
        std::mt19937 random(seed);
        for (int p = 0; p < 3; ++p) {
            const uint32_t s = p ? 1 : 0;
            for (uint32_t y = 0; y < frame.height >> s; ++y) {
                for (uint32_t x = 0; x < frame.width >> s; ++x) {
                    at(p, x, y) = uint8_t(random());
                }
            }
        }
    }

    T_RPR_Frame frame;
    std::vector<uint8_t> buffer;
};

// The defaults describe plain scaling with the clip fill, and rounding is fixed at 0. The expected
// values in the tests below therefore hold for rounding 0.
void resampleTestRun(ResampleTestFrame& src, ResampleTestFrame& dst, T_RPR_EdgeParams edge = {},
                     T_RPR_FillParam fill = {})
{
    ResampleYUVFrame(&src.frame, &dst.frame, &edge, &fill, 0);
}

TEST(VistrelReferenceResamplingTest, DoubleSizeUsesTheExactUpsampler)
{
    ResampleTestFrame src(176, 144), dst(352, 288);
    src.randomise(1);
    resampleTestRun(src, dst);
    for (int p = 0; p < 3; ++p) {
        // These are the source sizes of the plane. The four corners of the doubled picture must
        // equal the source corners, since there is no neighbour further out to blend with.
        const uint32_t w = p ? 88 : 176, h = p ? 72 : 144;
        EXPECT_EQ(dst.at(p, 0, 0), src.at(p, 0, 0));
        EXPECT_EQ(dst.at(p, 2 * w - 1, 0), src.at(p, w - 1, 0));
        EXPECT_EQ(dst.at(p, 0, 2 * h - 1), src.at(p, 0, h - 1));
        EXPECT_EQ(dst.at(p, 2 * w - 1, 2 * h - 1), src.at(p, w - 1, h - 1));
        // First row: (3 s[k] + s[k+1] + 1) >> 2 at odd X; inside: 9, 3, 3, 1 weights.
        EXPECT_EQ(dst.at(p, 5, 0), (3 * src.at(p, 2, 0) + src.at(p, 3, 0) + 1) >> 2);
        // Output column 6 lies at (6 + 0.5) / 2 - 0.5 = 2.75 in the source, so column 3 weighs
        // three quarters; column 5 lies at 2.25 and has the weights swapped.
        EXPECT_EQ(dst.at(p, 6, 0), (src.at(p, 2, 0) + 3 * src.at(p, 3, 0) + 1) >> 2);
        const int inside = 9 * src.at(p, 2, 3) + 3 * src.at(p, 3, 3) + 3 * src.at(p, 2, 4) + src.at(p, 3, 4);
        // Row 7 lies at source row 3.25, which gives row 3 three times the weight of row 4. Adding
        // 7 before the shift by 4 sends an exact half down: a sum of 8 gives 0 and a sum of 9
        // gives 1.
        EXPECT_EQ(dst.at(p, 5, 7), (inside + 7) >> 4);
    }
}

TEST(VistrelReferenceResamplingTest, HalfSizeUsesTheExactDownsampler)
{
    ResampleTestFrame src(352, 288), dst(176, 144);
    src.randomise(2);
    resampleTestRun(src, dst);
    for (int p = 0; p < 3; ++p) {
        const uint32_t w = p ? 88 : 176, h = p ? 72 : 144;
        // Steps of 7 and 5 are odd, so the samples checked fall on even and odd rows and columns
        // alike.
        for (uint32_t y = 0; y < h; y += 7) {
            for (uint32_t x = 0; x < w; x += 5) {
                const int sum = src.at(p, 2 * x, 2 * y) + src.at(p, 2 * x + 1, 2 * y) + src.at(p, 2 * x, 2 * y + 1) +
                                src.at(p, 2 * x + 1, 2 * y + 1);
                // The mean of the 2x2 block also rounds an exact half down: a sum of 2 gives 0, a
                // sum of 3 gives 1.
                ASSERT_EQ(dst.at(p, x, y), (sum + 1) >> 2) << p << " " << x << "," << y;
            }
        }
    }
}

TEST(VistrelReferenceResamplingTest, EqualSizesCopyInEveryFillMode)
{
    // With equal sizes and no displacement no output sample lies outside the reference, so the
    // fill mode must not show in the result, not even at the borders.
    for (uint32_t mode : {RPR_FILL_COLOUR, RPR_FILL_BLACK, RPR_FILL_GREY, RPR_FILL_CLIP}) {
        ResampleTestFrame src(176, 144), dst(176, 144);
        src.randomise(3);
        resampleTestRun(src, dst, {}, {mode, 0x102030});
        for (int p = 0; p < 3; ++p) {
            const uint32_t s = p ? 1 : 0;
            for (uint32_t y = 0; y < 144u >> s; ++y) {
                for (uint32_t x = 0; x < 176u >> s; ++x) {
                    ASSERT_EQ(dst.at(p, x, y), src.at(p, x, y)) << mode << " " << p << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(VistrelReferenceResamplingTest, ALeftDisplacementFillsWithGrey)
{
    // dxLeft -8 half samples: the new picture starts four samples left of the reference.
    ResampleTestFrame src(64, 48), dst(64, 48);
    src.randomise(4);
    // The right edge stays put, so 64 output columns span 68 reference samples. Column 0 then lies
    // about four samples outside, far enough to be pure fill, and the reference begins to
    // contribute around column 3 or 4.
    resampleTestRun(src, dst, {-8, 0, 0, 0}, {RPR_FILL_GREY, 0});
    for (uint32_t y = 0; y < 48; ++y) {
        EXPECT_EQ(dst.at(0, 0, y), 128) << y;
    }
    // Some column blends grey with the reference's first column before the reference itself.
    bool blended = false;
    // The search stops at the first column from 1 to 7 of row 10 that differs from 128, so it
    // fails if the grey reaches past column 7.
    for (uint32_t x = 1; x < 8 && !blended; ++x) {
        blended = dst.at(0, x, 10) != 128;
    }
    EXPECT_TRUE(blended);
    // Colour mode takes the plane's byte; black 16 for luma and 128 for chroma.
    ResampleTestFrame coloured(64, 48);
    // The three bytes of the colour differ, so a plane that took another plane's byte would be
    // noticed. Plane 1 is V and takes byte 1, 0x20.
    resampleTestRun(src, coloured, {-8, 0, 0, 0}, {RPR_FILL_COLOUR, 0x302010});
    EXPECT_EQ(coloured.at(0, 0, 5), 0x10);
    EXPECT_EQ(coloured.at(1, 0, 5), 0x20);
    EXPECT_EQ(coloured.at(2, 0, 5), 0x30);
    resampleTestRun(src, coloured, {-8, 0, 0, 0}, {RPR_FILL_BLACK, 0});
    EXPECT_EQ(coloured.at(0, 0, 5), 16);
    EXPECT_EQ(coloured.at(1, 0, 5), 128);
}

TEST(VistrelReferenceResamplingTest, PaddingIsWrittenByEveryPath)
{
    // The general path: a 176x144 picture to 164x136 in buffers padded by 12 and 8.
    ResampleTestFrame src(176, 144), dst(164, 136, 176, 144);
    src.randomise(5);
    resampleTestRun(src, dst);
    for (int p = 0; p < 3; ++p) {
        const uint32_t s = p ? 1 : 0, w = 164 >> s, h = 136 >> s;
        // For chroma the picture is 82 wide with 6 columns of padding: column 87 must repeat
        // column 81, and column 88 must still hold 0xEE. The rows work alike, with row 71
        // repeating row 67 and row 72 untouched.
        EXPECT_EQ(dst.at(p, w + (12 >> s) - 1, 3), dst.at(p, w - 1, 3)) << p;
        EXPECT_EQ(dst.at(p, w + (12 >> s), 3), 0xEE) << p;
        EXPECT_EQ(dst.at(p, 9, h + (8 >> s) - 1), dst.at(p, 9, h - 1)) << p;
        EXPECT_EQ(dst.at(p, 9, h + (8 >> s)), 0xEE) << p;
    }
    // The exact upsampler pads alike: 88x72 doubled is 176x144 in a buffer of 192x160.
    ResampleTestFrame small(88, 72), doubled(176, 144, 192, 160);
    small.randomise(6);
    resampleTestRun(small, doubled);
    EXPECT_EQ(doubled.at(0, 191, 20), doubled.at(0, 175, 20));
    EXPECT_EQ(doubled.at(0, 30, 159), doubled.at(0, 30, 143));
    // The chroma picture is 88x72 in a padded area of 96x80, so this is the far corner of the
    // padding, which must repeat the last sample in both directions.
    EXPECT_EQ(doubled.at(2, 95, 79), doubled.at(2, 87, 71));
}

TEST(VistrelReferenceResamplingTest, GeneralScalingStaysWithinItsNeighbours)
{
    // 176x144 to 240x160: every output sample lies between the source samples around it.
    ResampleTestFrame src(176, 144), dst(240, 160);
    for (uint32_t y = 0; y < 144; ++y) {
        for (uint32_t x = 0; x < 176; ++x) {
            // The largest value is 175 + 71 = 246, so the ramp never wraps in a byte. On a linear
            // ramp a bilinear result is the ramp's own value at the source position, which gives a
            // simple expectation. Only luma is set, and only luma is checked.
            src.at(0, x, y) = uint8_t(x + y / 2);
        }
    }
    resampleTestRun(src, dst);
    for (uint32_t y = 0; y < 160; y += 9) {
        for (uint32_t x = 0; x < 240; x += 7) {
            // Sample centres are aligned: column 7 maps to 7.5 * 176 / 240 - 0.5 = 5. Column 0
            // maps to about -0.13, which the clip fill turns into the first column, hence the max
            // with 0 below. The tolerance of 1.5 covers the truncated y / 2, the 1/16-sample
            // positions and rounding.
            const double sx = (x + 0.5) * 176 / 240 - 0.5, sy = (y + 0.5) * 144 / 160 - 0.5;
            EXPECT_NEAR(dst.at(0, x, y), std::max(0.0, sx) + std::max(0.0, sy) / 2, 1.5) << x << "," << y;
        }
    }
}

TEST(VistrelReferenceResamplingTest, PlainScalingEqualsTheModel)
{
    struct Sizes {
        uint32_t w, h, w2, h2;
    };
    // The pairs cover general enlarging, exact doubling, exact halving, general reduction, and a
    // picture that grows in width while it shrinks in height.
    for (const Sizes& z : {Sizes{176, 144, 240, 160}, Sizes{64, 48, 128, 96}, Sizes{128, 96, 64, 48},
                           Sizes{240, 160, 176, 144}, Sizes{64, 48, 80, 32}}) {
        ResampleTestFrame src(z.w, z.h), dst(z.w2, z.h2);
        src.randomise(z.w2);
        vistrel_writer::VistrelModelPicture picture(int(z.w), int(z.h));
        for (int p = 0; p < 3; ++p) {
            vistrel_writer::VistrelModelPlane& plane = p == 0 ? picture.y : p == 1 ? picture.v : picture.u;
            for (int y = 0; y < plane.height; ++y) {
                for (int x = 0; x < plane.width; ++x) {
                    plane(x, y) = src.at(p, uint32_t(x), uint32_t(y));
                }
            }
        }
        resampleTestRun(src, dst);
        const vistrel_writer::VistrelModelPicture want = vistrel_writer::modelResamplePicture(picture, int(z.w2), int(z.h2));
        for (int p = 0; p < 3; ++p) {
            const vistrel_writer::VistrelModelPlane& plane = p == 0 ? want.y : p == 1 ? want.v : want.u;
            int wrong = 0;
            for (int y = 0; y < plane.height; ++y) {
                for (int x = 0; x < plane.width; ++x) {
                    // The counter moves only on a mismatch, because && stops at equal samples. At
                    // most three differences are reported for a plane, which keeps the log
                    // readable when a whole plane is wrong.
                    if (dst.at(p, uint32_t(x), uint32_t(y)) != plane.at(x, y) && wrong++ < 3) {
                        ADD_FAILURE() << z.w << "x" << z.h << " to " << z.w2 << "x" << z.h2 << " plane " << p << " at "
                                      << x << "," << y << ": " << int(dst.at(p, uint32_t(x), uint32_t(y))) << " vs "
                                      << plane.at(x, y);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vistrel
