/*
 * Checks the plane and YUV 4:2:0 resizers against an independent per-pixel model, against values
 * worked out by hand, and against themselves at each vector level. Destinations are filled with
 * 0xCC beforehand, so a write into the row padding or past the picture shows up. The level
 * comparison changes the process-wide resize level and sets it to the widest again at its end.
 */
#include "framework/video/vistrel/yuv_resize.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/video/vistrel/yuv_resize_kernels.h"

namespace {

// The resizer's sampling rule computed per pixel from the position, independently of the
// row-wise code: bilinear in eighths, clamped at the last row and column.
uint8_t ModelSample(const std::vector<uint8_t>& src, int W, int H, int w, int h, int i, int j)
{
    // The step is the size ratio in 16.16, rounded to nearest: 2 to 5 gives (131072 + 2) / 5 =
    // 26214. The 64-bit type keeps the shift and the products below from overflowing.
    const int64_t sx = ((int64_t(W) << 16) + w / 2) / w;
    const int64_t sy = ((int64_t(H) << 16) + h / 2) / h;
    const int64_t X = i * sx;
    const int64_t Y = j * sy;
    const int x = int(X >> 16), y = int(Y >> 16);
    // The top three fraction bits are the weight in eighths; position 26214 gives 26214 >> 13 = 3.
    const int fx = int((X >> 13) & 7), fy = int((Y >> 13) & 7);
    auto at = [&](int cx, int cy) { return int(src[size_t(cy) * W + cx]); };
    // From here on x + 1 would lie outside the plane. With W = 1 this holds for every column.
    const bool lastCol = X >= (int64_t(W - 1) << 16);
    const bool lastRow = Y >= (int64_t(H - 1) << 16);
    // The corner has to be tested first, as each of the two branches below still reads one
    // neighbour further on.
    if (lastRow && lastCol) {
        return uint8_t(at(W - 1, H - 1));
    }
    if (lastRow) {
        // Only one direction is weighed, so the result is scaled by 8 and shifted by 3, not 6.
        return uint8_t((8 * at(x, H - 1) + fx * (at(x + 1, H - 1) - at(x, H - 1))) >> 3);
    }
    if (lastCol) {
        return uint8_t((8 * at(W - 1, y) + fy * (at(W - 1, y + 1) - at(W - 1, y))) >> 3);
    }
    const int T = 8 * at(x, y) + fx * (at(x + 1, y) - at(x, y));
    const int U = 8 * at(x, y + 1) + fx * (at(x + 1, y + 1) - at(x, y + 1));
    return uint8_t((8 * T + fy * (U - T)) >> 6);
}

// The x * y term makes the step between neighbours differ from row to row (37 + 5y, modulo 256),
// so a sample taken from the wrong row is likely to show.
std::vector<uint8_t> Pattern(int W, int H)
{
    std::vector<uint8_t> p(size_t(W) * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            p[size_t(y) * W + x] = uint8_t((x * 37 + y * 91 + x * y * 5) & 0xFF);
        }
    }
    return p;
}

TEST(ResizePlaneTest, MatchesThePerPixelRuleAndWritesOnlyItsRows)
{
    // Includes equal sizes, single source rows and columns, a single destination column, and a
    // width of 4100, which is past kResizeMaxTableWidth and so takes the per-pixel path.
    struct Row {
        int W, H, w, h;
    } rows[] = {{8, 6, 8, 6}, {2, 2, 4, 4}, {2, 3, 5, 3}, {100, 4, 51, 4}, {9, 7, 1, 3},
                {1, 5, 4, 5}, {5, 1, 9, 2}, {17, 13, 40, 31}, {64, 36, 128, 72}, {3, 2, 4100, 3}};
    for (const Row& r : rows) {
        const std::vector<uint8_t> src = Pattern(r.W, r.H);
        const int pitch = r.w + 3;
        std::vector<uint8_t> dst(size_t(pitch) * r.h, 0xCC);
        resize_plane(dst.data(), r.w, r.h, pitch, src.data(), r.W, r.H, r.W, nullptr, 0);
        for (int j = 0; j < r.h; ++j) {
            for (int i = 0; i < r.w; ++i) {
                ASSERT_EQ(dst[size_t(j) * pitch + i], ModelSample(src, r.W, r.H, r.w, r.h, i, j))
                    << r.W << "x" << r.H << " -> " << r.w << "x" << r.h << " at " << i << "," << j;
            }
            // The three padding bytes after each row must keep their fill.
            for (int i = r.w; i < pitch; ++i) {
                ASSERT_EQ(dst[size_t(j) * pitch + i], 0xCC);
            }
        }
    }
}

TEST(ResizePlaneTest, GoldenValues)
{
    // Equal sizes copy exactly.
    const std::vector<uint8_t> src = Pattern(8, 6);
    std::vector<uint8_t> same(src.size());
    resize_plane(same.data(), 8, 6, 8, src.data(), 8, 6, 8, nullptr, 0);
    EXPECT_EQ(same, src);
    // Doubling 2x2: halfway samples take half of each neighbour; columns and rows 2 and 3 the edge.
    const std::vector<uint8_t> two = {0, 80, 160, 240};
    std::vector<uint8_t> four(16);
    resize_plane(four.data(), 4, 4, 4, two.data(), 2, 2, 2, nullptr, 0);
    // The 120 in row 1, column 1 is halfway both ways: T = 320 and U = 1600, then (8 * 320 + 4 *
    // 1280) >> 6 = 120.
    EXPECT_EQ(four, (std::vector<uint8_t>{0, 40, 80, 80, 80, 120, 160, 160, 160, 200, 240, 240, 160, 200, 240, 240}));
    // A width of 2 to 5: column 3 (X = 1.2) already takes the right edge.
    const std::vector<uint8_t> pair = {0, 200};
    std::vector<uint8_t> five(5);
    resize_plane(five.data(), 5, 1, 5, pair.data(), 2, 1, 2, nullptr, 0);
    // Column 1 lies at 26214, three eighths of the way, giving 200 * 3 / 8 = 75; column 2 lies at
    // 52428, six eighths, giving 150.
    EXPECT_EQ(five, (std::vector<uint8_t>{0, 75, 150, 200, 200}));
}

// Every vector level gives the scalar passes' bytes, on random planes of odd sizes and pitches
// (the source planes end at their last byte, so a read past a row shows under the sanitizers).
TEST(ResizePlaneTest, EveryVectorLevelMatchesTheScalarPasses)
{
    // Widths fall on both sides of the 8, 16 and 32 column groups, so the scalar finish is
    // exercised too. 99 to 33 is too steep for any shuffle block, and 4096 is the widest row the
    // table path takes.
    struct Row {
        int W, H, w, h;
    } rows[] = {{640, 360, 1280, 720}, {17, 9, 33, 19},  {31, 7, 16, 5},     {16, 3, 17, 4},   {15, 4, 31, 9},
                {100, 21, 50, 11},   {99, 5, 33, 4},   {97, 13, 255, 27},  {3000, 3, 4096, 2}, {33, 2, 8, 1},
                {1, 1, 40, 3},       {720, 17, 1279, 31}, {352, 11, 353, 13}, {40, 40, 20, 20}, {2, 9, 4095, 3}};
    // The fixed seed gives the same planes and pitches on every run.
    std::mt19937 random(84);
    const ResizeLevel levels[] = {ResizeLevel::kSse2, ResizeLevel::kSsse3, ResizeLevel::kAvx2};
    for (const Row& r : rows) {
        const int srcPitch = r.W + int(random() % 5);
        std::vector<uint8_t> src(size_t(srcPitch) * (r.H - 1) + r.W);
        for (uint8_t& b : src) {
            b = uint8_t(random());
        }
        const int pitch = r.w + 1;
        // The scalar result is made first and serves as the reference for the three levels.
        setResizeLevel(ResizeLevel::kNone);
        std::vector<uint8_t> expected(size_t(pitch) * r.h, 0xCC);
        resize_plane(expected.data(), r.w, r.h, pitch, src.data(), r.W, r.H, srcPitch, nullptr, 0);
        for (ResizeLevel level : levels) {
            // A level the processor lacks is lowered, so such a round repeats a narrower one; the
            // failure message prints the level really in force.
            setResizeLevel(level);
            std::vector<uint8_t> dst(expected.size(), 0xCC);
            resize_plane(dst.data(), r.w, r.h, pitch, src.data(), r.W, r.H, srcPitch, nullptr, 0);
            EXPECT_EQ(dst, expected) << r.W << "x" << r.H << " -> " << r.w << "x" << r.h << " at level "
                                     << int(resizeLevel());
        }
    }
    setResizeLevel(ResizeLevel::kAvx2);
}

TEST(ResizeYUV420Test, ResizesThePlanesWithOddChromaWidths)
{
    const uint32_t sw = 7, sh = 6, dw = 11, dh = 10;
    // Chroma sizes round down: 7x6 has 3x3 chroma planes, 42 + 2 * 9 = 60 bytes, and 11x10 has 5x5
    // ones.
    std::vector<uint8_t> src(sw * sh + 2 * (sw >> 1) * (sh >> 1));
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = uint8_t(i * 13);
    }
    std::vector<uint8_t> dst(dw * dh + 2 * (dw >> 1) * (dh >> 1) + 4, 0xCC);
    std::vector<int> scratch;
    EXPECT_EQ(QZCodec_ResizeYUV420(src.data(), dst.data(), sw, sh, dw, dh, 0, scratch), 0);
    EXPECT_GE(scratch.size(), size_t(dh * sw));
    const std::vector<uint8_t> srcU(src.begin() + sw * sh, src.begin() + sw * sh + 3 * 3);
    const std::vector<uint8_t> srcV(src.begin() + sw * sh + 9, src.end());
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            // The chroma planes are packed without padding: U starts at 110 and V 25 bytes later.
            EXPECT_EQ(dst[dw * dh + j * 5 + i], ModelSample(srcU, 3, 3, 5, 5, i, j));
            EXPECT_EQ(dst[dw * dh + 25 + j * 5 + i], ModelSample(srcV, 3, 3, 5, 5, i, j));
        }
    }
    // Byte 160 is the first one after the picture.
    EXPECT_EQ(dst[dw * dh + 50], 0xCC);
}

}  // namespace
