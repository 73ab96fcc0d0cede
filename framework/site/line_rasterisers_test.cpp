/*
 * Draws into small pictures filled with a known value and judges the two rasterisers by which
 * pixels no longer hold it. BorderPicture serves DrawLine and lists the changed pixels, while
 * LinePicture serves StraightLine at several depths and tests the bytes of a pixel. A test builds
 * a picture, draws once, then compares positions, counts or colours with values worked out by
 * hand. The 15 and 16 bit results are read back through a colour converter instead of being
 * unpacked here.
 */
#include "framework/site/line_rasterisers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "framework/colorconvert/colorcvt.h"

namespace {

// The top byte is 0, so DrawLine overwrites the pixel, and the value differs from the 0xFF000000
// fill, so Drawn can find it.
constexpr uint32_t kLineColour = 0x00123456;

// A 32-bit picture for DrawLine, all pixels 0xFF000000 before.
struct BorderPicture {
    explicit BorderPicture(int w = 16, int h = 12) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0xFF000000u) {}
    // Lists the changed pixels row by row. A line pixel that happened to equal the fill would be
    // missed.
    std::vector<std::pair<int, int>> Drawn() const
    {
        std::vector<std::pair<int, int>> drawn;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[y * width + x] != 0xFF000000u)
                    drawn.push_back({x, y});
        return drawn;
    }
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

// Passes the lower end first, yet the runs are those of a line stepped from the upper end. The
// longer axis has 6 steps, hence 7 pixels, and rows 5 and 6 share column 3.
TEST(DrawLine, YMajorRunsFromTheUpperEnd)
{
    BorderPicture picture;
    DrawLine(picture.pixels.data(), picture.width, 5, 8, 0, 2, kLineColour);
    // dx = 5, dy = 6: runs of 1, then 1, 1, 2, 1, then 1 pixel, one column each.
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {3, 6}, {4, 7}, {5, 8}};
    std::vector<std::pair<int, int>> drawn = picture.Drawn();
    // Drawn goes by row, while pairs compare by column first; sorting makes the comparison
    // independent of the scan order.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
}

TEST(DrawLine, SinglePointAndTheAlphaRule)
{
    BorderPicture picture;
    DrawLine(picture.pixels.data(), picture.width, 3, 4, 3, 4, kLineColour);
    ASSERT_EQ(picture.Drawn().size(), 1u);
    EXPECT_EQ(picture.pixels[4 * picture.width + 3], kLineColour);  // top byte 0: the pixel is overwritten

    std::vector<uint32_t> opaque(4, 0x00ABCDEF);
    DrawLine(opaque.data(), 4, 0, 0, 3, 0, 0x80000000u);
    EXPECT_EQ(opaque[0], 0x80ABCDEFu);  // 255 - 255 * 127 / 255 = 128, colour kept
    // Old top byte 0x40 is 64 and alpha is 128: 191 * 127 / 255 is 95 in integers, so the new top
    // byte is 255 - 95 = 160.
    std::vector<uint32_t> half(1, 0x40000000);
    DrawLine(half.data(), 1, 0, 0, 0, 0, 0x80FFFFFFu);
    EXPECT_EQ(half[0] >> 24, 255u - (255u - 0x40) * 127 / 255);
    // The line's colour bits are all ones here, so a zero result shows that none of them reached
    // the pixel.
    EXPECT_EQ(half[0] & 0xFFFFFF, 0u);
}

TEST(DrawLine, EveryLineIsConnectedAndReachesBothEnds)
{
    // Flat, steep, level, upright and exactly diagonal lines, some of them drawn backwards. The
    // coordinates stay within 0 to 15 and 0 to 11 because DrawLine does not clip.
    const int lines[][4] = {{0, 0, 15, 3}, {15, 0, 0, 11}, {2, 11, 9, 0}, {0, 5, 15, 5}, {7, 0, 7, 11},
                            {0, 0, 11, 11}, {11, 0, 0, 11}, {1, 1, 14, 2}, {14, 10, 1, 1}, {3, 0, 4, 11}};
    for (const auto& l : lines) {
        BorderPicture picture;
        DrawLine(picture.pixels.data(), picture.width, l[0], l[1], l[2], l[3], kLineColour);
        const std::vector<std::pair<int, int>> drawn = picture.Drawn();
        const std::set<std::pair<int, int>> set(drawn.begin(), drawn.end());
        const std::string what = std::to_string(l[0]) + "," + std::to_string(l[1]) + " " + std::to_string(l[2]) + "," +
                                 std::to_string(l[3]);
        // One pixel per step of the longer axis plus the start: (0, 0) to (15, 3) gives 15 + 1 =
        // 16.
        EXPECT_EQ(static_cast<int>(drawn.size()), std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1])) + 1) << what;
        EXPECT_TRUE(set.count({l[0], l[1]})) << what;
        EXPECT_TRUE(set.count({l[2], l[3]})) << what;
        for (const auto& [x, y] : set) {
            if (x == l[0] && y == l[1])
                continue;
            bool touches = false;
            // Any of the eight surrounding pixels counts as a neighbour, so a diagonal step is no
            // gap; the first condition keeps a pixel from matching itself.
            for (const auto& [ox, oy] : set)
                touches |= (ox != x || oy != y) && std::abs(ox - x) <= 1 && std::abs(oy - y) <= 1;
            EXPECT_TRUE(touches) << what << " at " << x << "," << y;
        }
    }
}

// A picture for StraightLine at the given depth, every byte 0xEE before.
struct LinePicture {
    // Bytes per pixel are rounded up, so 15 bits take (15 + 7) / 8 = 2, and rows follow each other
    // without padding.
    LinePicture(int bpp, int w, int h) : bitsPerPixel(bpp), width(w), height(h), pitch(w * ((bpp + 7) / 8)), bytes(pitch * h, 0xEE) {}
    const uint8_t* At(int x, int y) const { return &bytes[y * pitch + x * ((bitsPerPixel + 7) / 8)]; }
    // One changed byte is enough. A colour made only of 0xEE bytes would look unwritten, so test
    // colours must avoid it.
    bool Written(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        for (int i = 0; i < (bitsPerPixel + 7) / 8; ++i)
            if (p[i] != 0xEE)
                return true;
        return false;
    }
    int WrittenCount() const
    {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += Written(x, y);
        return n;
    }
    void Draw(long x1, long y1, long x2, long y2, unsigned char lineWidth, const tagPixelProps& a,
              const tagPixelProps& b, long style, const int32_t* pattern = nullptr, long entries = 0)
    {
        // The negated pitch checks that its sign has no effect: At still finds row y at y * pitch
        // from the start of the buffer.
        StraightLine(bytes.data(), -pitch, bitsPerPixel, width, height, x1, y1, x2, y2, lineWidth, &a, &b, style,
                     pattern, entries);
    }
    int bitsPerPixel;
    int width;
    int height;
    // Must stay declared before bytes, whose size is computed from it during construction.
    int pitch;
    std::vector<uint8_t> bytes;
};

const tagPixelProps kRed{0xFF, 0x00, 0x00, 1};
const tagPixelProps kBlue{0x00, 0x00, 0xFF, 1};
const tagPixelProps kBlueOff{0x00, 0x00, 0xFF, 0};

TEST(StraightLine, DashedRunsInBothColoursOrPrimaryOnly)
{
    LinePicture picture(32, 60, 4);
    picture.Draw(0, 1, 59, 1, 1, kRed, kBlue, 2);
    for (int x = 0; x < 60; ++x) {
        // A dash is 16 pixels of the primary colour and 8 of the secondary: x = 15 is red, 16 to
        // 23 are blue and 24 is red again.
        const bool red = (x % 24) < 16;
        EXPECT_EQ(picture.At(x, 1)[2], red ? 0xFF : 0x00) << x;
        EXPECT_EQ(picture.At(x, 1)[0], red ? 0x00 : 0xFF) << x;
        // The fourth byte held 0xEE before, so 0 proves that it is written too.
        EXPECT_EQ(picture.At(x, 1)[3], 0) << x;
    }
    LinePicture gaps(32, 60, 4);
    gaps.Draw(0, 1, 59, 1, 1, kRed, kBlueOff, 2);
    EXPECT_TRUE(gaps.Written(15, 1));
    EXPECT_FALSE(gaps.Written(16, 1));
    EXPECT_FALSE(gaps.Written(23, 1));
    EXPECT_TRUE(gaps.Written(24, 1));
    // The primary runs cover 0 to 15, 24 to 39 and, cut off by the line's end, 48 to 59.
    EXPECT_EQ(gaps.WrittenCount(), 16 + 16 + 12);

    const int32_t zeros[] = {0, 0, 0};
    LinePicture custom(32, 20, 2);
    custom.Draw(0, 0, 19, 0, 1, kRed, kBlue, 8, zeros, 3);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(custom.At(x, 0)[2], 0xFF) << x;  // all-zero runs draw solid in the primary colour
}

TEST(StraightLine, DiagonalsFlatLinesAndTheirWidth)
{
    LinePicture diagonal(32, 8, 8);
    diagonal.Draw(0, 0, 3, 3, 1, kRed, kBlue, 1);
    EXPECT_EQ(diagonal.WrittenCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(diagonal.Written(i, i)) << i;

    // Wider than tall: drawn along the start row; the second pass lies one row down.
    LinePicture flat(32, 16, 8);
    flat.Draw(0, 0, 10, 3, 2, kRed, kBlue, 1);
    // 11 columns in each of two passes; the end row 3 is not reached.
    EXPECT_EQ(flat.WrittenCount(), 22);
    for (int x = 0; x <= 10; ++x) {
        EXPECT_TRUE(flat.Written(x, 0)) << x;
        EXPECT_TRUE(flat.Written(x, 1)) << x;
    }

    // Only the picture is written.
    LinePicture clipped(32, 8, 8);
    clipped.Draw(-3, 2, 12, 2, 3, kRed, kBlue, 1);
    // Columns -3 to 12 are cut to the picture's 8, in each of three passes.
    EXPECT_EQ(clipped.WrittenCount(), 8 * 3);
    LinePicture none(32, 8, 8);
    // A width of 0 means no pass at all, even for a line that lies fully inside.
    none.Draw(0, 0, 7, 7, 0, kRed, kBlue, 1);
    EXPECT_EQ(none.WrittenCount(), 0);
}

TEST(StraightLine, PixelFormatsReadBackAsTheGivenColour)
{
    // Red and blue have their low three bits clear and so survive 5 bits exactly. Green 0x84 fits
    // 6 bits but drops to 0x80 in 5.
    const tagPixelProps colour{0xF8, 0x84, 0x28, 1};
    LinePicture rgb24(24, 4, 1);
    rgb24.Draw(0, 0, 3, 0, 1, colour, kBlue, 1);
    // The bytes lie in the order blue, green, red. Reading pixel 2 also checks the step of 3 bytes
    // per pixel.
    EXPECT_EQ(rgb24.At(2, 0)[0], 0x28);
    EXPECT_EQ(rgb24.At(2, 0)[1], 0x84);
    EXPECT_EQ(rgb24.At(2, 0)[2], 0xF8);

    struct Depth {
        int bpp;
        int32_t cid;
    };
    for (const Depth d : {Depth{15, CID_RGB555}, Depth{16, CID_RGB565}}) {
        LinePicture picture(d.bpp, 4, 1);
        picture.Draw(0, 0, 3, 0, 1, colour, kBlue, 1);
        ConverterFunc toRgb32 = COLORCVT_GetColorConverter(d.cid, CID_RGB32);
        ASSERT_NE(toRgb32, nullptr) << d.bpp;
        std::vector<uint8_t> out(4 * 4, 0);
        ASSERT_EQ(toRgb32(out.data(), 4, 1, 16, 0, 0, 4, 1, picture.bytes.data(), 4, 1, picture.pitch, 0, 0, 4, 1), 0);
        // The converter widens each channel back from its top bits.
        EXPECT_EQ(out[2] & 0xF8, 0xF8) << d.bpp;
        // The mask removes the bit that only the 6-bit green keeps, so one expected value serves
        // both depths.
        EXPECT_EQ(out[1] & 0xF8, 0x80) << d.bpp;
        EXPECT_EQ(out[0] & 0xF8, 0x28) << d.bpp;
    }
}

}  // namespace
