#include "platform/graphics/cg_bitmap_context.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <string>
#include <vector>

namespace {

using RGBA = std::array<int, 4>;
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kGreen{0, 255, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kClear{0, 0, 0, 0};

// A 2 by 2 picture in alpha-first little-endian bytes (blue, green, red, alpha in memory):
// red, green on the top row; blue, white below.
CGImageRef quadrantPicture() {
    const std::vector<RGBA> pixels{kRed, kGreen, kBlue, kWhite};
    std::vector<std::uint8_t> bytes;
    for (const RGBA& p : pixels) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[1]),
                                   static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[3])});
    }
    return CGImageCreateWithCopiedBytes(2, 2, 8, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaFirst | kCGBitmapByteOrder32Little, bytes.data());
}

// Reads a pixel of a premultiplied alpha-first big-endian picture (alpha, red, green, blue in memory).
RGBA pixelOf(const CGImage& image, std::size_t x, std::size_t y) {
    const std::uint8_t* p = image.pixelAt(x, y);
    return RGBA{p[1], p[2], p[3], p[0]};
}

// Turns by `angle` about (cx, cy) after scaling x by `sx` about the same point.
CGAffineTransform aboutPoint(double cx, double cy, double angle, double sx) {
    CGAffineTransform t = CGAffineTransformMakeTranslation(-cx, -cy);
    t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(sx, 1));
    t = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(angle));
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(cx, cy));
}

struct DrawCase {
    std::string name;
    std::size_t width;
    CGAffineTransform transform;
    std::vector<RGBA> expected;  // rows top first
};

class BitmapContextDrawing : public testing::TestWithParam<DrawCase> {};

TEST_P(BitmapContextDrawing, DrawsThroughTheTransform) {
    const DrawCase& c = GetParam();
    const CGContextRef context =
        CGBitmapContextCreate(c.width, 2, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(context);
    CGContextConcatCTM(context, c.transform);
    CGContextClearRect(context, CGRectMake(0, 0, static_cast<double>(c.width), 2));
    CGContextDrawImage(context, CGRectMake(0, 0, static_cast<double>(c.width), 2), quadrantPicture());
    const CGImageRef picture = CGBitmapContextCreateImage(context);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), c.width);
    EXPECT_EQ(picture->bitmapInfo(), kCGImageAlphaPremultipliedFirst);
    for (std::size_t y = 0; y < 2; ++y) {
        for (std::size_t x = 0; x < c.width; ++x) {
            EXPECT_EQ(pixelOf(*picture, x, y), c.expected[y * c.width + x]) << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, BitmapContextDrawing,
    testing::Values(DrawCase{"identity", 2, CGAffineTransformIdentity, {kRed, kGreen, kBlue, kWhite}},
                    // Positive angles turn anticlockwise on screen, user space growing upwards.
                    DrawCase{"quarterTurn", 2, aboutPoint(1, 1, std::numbers::pi / 2, 1),
                             {kGreen, kWhite, kRed, kBlue}},
                    DrawCase{"quarterTurnBack", 2, aboutPoint(1, 1, -std::numbers::pi / 2, 1),
                             {kBlue, kRed, kWhite, kGreen}},
                    DrawCase{"halfTurn", 2, aboutPoint(1, 1, std::numbers::pi, 1), {kWhite, kBlue, kGreen, kRed}},
                    // Squeezed to half its width about the centre: a clear column on either side.
                    DrawCase{"squeezed", 4, aboutPoint(2, 1, 0, 0.5),
                             {kClear, kRed, kGreen, kClear, kClear, kBlue, kWhite, kClear}},
                    DrawCase{"scaledToTheLeft", 4, CGAffineTransformMakeScale(0.5, 1),
                             {kRed, kGreen, kClear, kClear, kBlue, kWhite, kClear, kClear}}),
    [](const testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

TEST(BitmapContext, RefusesUnsupportedLayouts) {
    const auto rgb = CGColorSpaceCreateDeviceRGB();
    EXPECT_FALSE(CGBitmapContextCreate(0, 2, 8, 0, rgb, kCGImageAlphaPremultipliedFirst));
    EXPECT_FALSE(CGBitmapContextCreate(2, 2, 16, 0, rgb, kCGImageAlphaPremultipliedFirst));
    EXPECT_FALSE(CGBitmapContextCreate(2, 2, 8, 4, rgb, kCGImageAlphaPremultipliedFirst));
    EXPECT_FALSE(CGBitmapContextCreate(2, 2, 8, 0, rgb, 0));
    EXPECT_TRUE(CGBitmapContextCreate(2, 2, 8, 0, rgb, kCGImageAlphaFirst | kCGBitmapByteOrder32Little));
}

// Half-transparent red laid over opaque blue, in a context keeping straight (not premultiplied) alpha.
TEST(BitmapContext, BlendsOverWhatIsThere) {
    const auto rgb = CGColorSpaceCreateDeviceRGB();
    const CGContextRef context = CGBitmapContextCreate(1, 1, 8, 0, rgb, kCGImageAlphaFirst | kCGBitmapByteOrder32Little);
    ASSERT_TRUE(context);
    const std::uint8_t blue[4] = {255, 0, 0, 255};  // alpha, red, green, blue
    const std::uint8_t halfRed[4] = {128, 128, 0, 0};  // premultiplied alpha, red, green, blue
    CGContextDrawImage(context, CGRectMake(0, 0, 1, 1),
                       CGImageCreateWithCopiedBytes(1, 1, 4, rgb, kCGImageAlphaPremultipliedFirst, blue));
    CGContextDrawImage(context, CGRectMake(0, 0, 1, 1),
                       CGImageCreateWithCopiedBytes(1, 1, 4, rgb, kCGImageAlphaPremultipliedFirst, halfRed));
    const std::uint8_t* p = context->data();  // blue, green, red, alpha
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[2], 128);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[0], 127);
}

// A surface without alpha (first byte skipped) showing the middle of a wider picture drawn scaled into a
// rectangle that reaches past both sides: what lies outside the surface is cut off.
TEST(BitmapContext, OpaqueSurfaceShowsTheMiddleOfAPictureDrawnPastItsEdges) {
    // Four columns: red, green, blue, white.
    const std::vector<RGBA> columns{kRed, kGreen, kBlue, kWhite};
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < 2; ++row) {
        for (const RGBA& p : columns) {
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[1]),
                                       static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[3])});
        }
    }
    auto picture = CGImageCreateWithCopiedBytes(4, 2, 16, CGColorSpaceCreateDeviceRGB(),
                                                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
                                                bytes.data());
    auto context = CGBitmapContextCreate(2, 2, 8, 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipFirst);
    ASSERT_TRUE(context);
    CGContextDrawImage(context, CGRect{{-1, 0}, {4, 2}}, picture);
    auto image = CGBitmapContextCreateImage(context);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmapInfo(), kCGImageAlphaNoneSkipFirst);
    for (std::size_t y = 0; y < 2; ++y) {
        // Skipped first byte, then red, green, blue.
        const std::uint8_t* left = image->pixelAt(0, y);
        const std::uint8_t* right = image->pixelAt(1, y);
        EXPECT_EQ((RGBA{left[1], left[2], left[3], 255}), kGreen);
        EXPECT_EQ((RGBA{right[1], right[2], right[3], 255}), kBlue);
    }
}

}  // namespace
