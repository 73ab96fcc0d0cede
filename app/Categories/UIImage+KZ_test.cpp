#include "app/Categories/UIImage+KZ.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/cg_cairo.h"

namespace {

UIImage picture(std::uint32_t width, std::uint32_t height, UIImageOrientation orientation = UIImageOrientationUp) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 255);
    // The first stored row is red, the rest blue.
    for (std::uint32_t x = 0; x < width; ++x) pixels[x * 4 + 2] = 0;
    for (std::size_t at = std::size_t{width} * 4; at < pixels.size(); at += 4) pixels[at] = 0;
    return UIImage(width, height, std::move(pixels), 1.0, orientation);
}

TEST(UIImageKZ, ScaledSizeThatFitsKeepsTheAspectRatio) {
    const UIImage wide = picture(200, 100);
    EXPECT_EQ(scaledSizeThatFits(wide, {100, 100}), (CGSize{100, 50}));
    EXPECT_EQ(scaledSizeThatFits(wide, {300, 100}), (CGSize{200, 100}));
}

TEST(UIImageKZ, ImageScaledToSizeFitsAtScaleOneAndNeedsBothSides) {
    const UIImage wide = picture(200, 100);
    UIImagePtr scaled = imageScaledToSize(wide, {50, 50});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), 50u);
    EXPECT_EQ(scaled->pixelHeight(), 25u);
    EXPECT_EQ(scaled->scale(), 1.0);
    EXPECT_FALSE(imageScaledToSize(wide, {0, 50}));
    EXPECT_FALSE(imageScaledToSize(wide, {50, -1}));
}

TEST(UIImageKZ, ImageScaledToSizeDrawsTheImageUpright) {
    // Stored 4 x 2 with its red row on top, shown turned a quarter clockwise: 2 x 4 with red on the right.
    UIImagePtr scaled = imageScaledToSize(picture(4, 2, UIImageOrientationRight), {2, 4});
    ASSERT_TRUE(scaled);
    ASSERT_EQ(scaled->pixelWidth(), 2u);
    ASSERT_EQ(scaled->pixelHeight(), 4u);
    const auto& rgba = scaled->rgbaPixels();
    EXPECT_EQ(rgba[(0 * 2 + 1) * 4], 255);  // right column red
    EXPECT_EQ(rgba[(0 * 2 + 0) * 4], 0);    // left column blue
}

// A scaled image (a tile's artwork, which the artwork cache keeps) holds its pixels once: the surface it is
// drawn from is made over them, and what it draws is what it holds.
TEST(UIImageKZ, AScaledImageIsDrawnFromItsOwnPixels) {
    UIImagePtr scaled = imageScaledToSize(picture(8, 4), {4, 2});
    ASSERT_TRUE(scaled);
    const CGImageRef stored = scaled->CGImage();
    ASSERT_TRUE(stored);
    const CGCairoSurfacePtr surface = CGCairoSurfaceFromImage(stored);
    ASSERT_TRUE(surface);
    EXPECT_EQ(cairo_image_surface_get_data(surface.get()), stored->data()) << "the surface copied the pixels";
    const std::vector<std::uint8_t> drawn = CGCairoSurfaceRGBAPixels(surface.get());
    EXPECT_EQ(drawn, scaled->rgbaPixels());
    EXPECT_EQ(std::vector<std::uint8_t>(drawn.begin(), drawn.begin() + 4), (std::vector<std::uint8_t>{127, 255, 128, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(drawn.end() - 4, drawn.end()), (std::vector<std::uint8_t>{0, 255, 255, 255}));
}

}  // namespace
