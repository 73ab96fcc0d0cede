/*
 * Exercises both ways an image can hold pixels: memory lent by the caller and handed back through
 * a release callback, and rows copied at creation. The first case drops two shared references in
 * turn and watches when the callback runs. The others check what the copying function returns for
 * good and bad arguments.
 */
#include "platform/graphics/cg_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(CGImageTest, ReleaseCallbackRunsOnceWithTheMemoryWhenTheLastReferenceGoes) {
    std::vector<std::uint8_t> pixels(2 * 2 * 4, 7);
    int releases = 0;
    const std::uint8_t* released = nullptr;
    // A row is 2 pixels of 4 bytes, hence 8 bytes per row.
    CGImageRef image = std::make_shared<const CGImage>(
        2, 2, 8, 32, 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaFirst | kCGBitmapByteOrder32Little,
        pixels.data(), [&](const std::uint8_t* data) {
            ++releases;
            released = data;
        });
    CGImageRef second = image;
    image.reset();
    EXPECT_EQ(releases, 0);
    second.reset();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(released, pixels.data());
}

TEST(CGImageTest, CopiedBytesAreOwnedAndAddressedByRowAndColumn) {
    // Three pixels wide with a padded row of 16 bytes; pixel (x, y) holds x + 10*y in its first byte.
    std::vector<std::uint8_t> rows(16 * 2, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            rows[y * 16 + x * 4] = static_cast<std::uint8_t>(x + 10 * y);
        }
    }
    CGImageRef image = CGImageCreateWithCopiedBytes(3, 2, 16, CGColorSpaceCreateDeviceRGB(),
                                                    kCGImageAlphaPremultipliedFirst, rows.data());
    ASSERT_NE(image, nullptr);
    // Overwriting the source shows that the image reads its own copy.
    rows.assign(rows.size(), 0xFF);
    EXPECT_EQ(image->bitsPerComponent(), 8u);
    EXPECT_EQ(image->bitsPerPixel(), 32u);
    EXPECT_EQ(image->bitmapInfo(), kCGImageAlphaPremultipliedFirst);
    // Row 1 starts at byte 16 and column 2 adds 8, so this reads byte 24, which held 2 + 10 = 12.
    EXPECT_EQ(image->pixelAt(2, 1)[0], 12);
    EXPECT_EQ(image->pixelAt(0, 1)[0], 10);
    // Column 3 would still fall inside the 16-byte row, in its padding, but the width of 3
    // excludes it.
    EXPECT_EQ(image->pixelAt(3, 0), nullptr);
    EXPECT_EQ(image->pixelAt(0, 2), nullptr);
}

TEST(CGImageTest, CopiedBytesRefuseEmptyOrNarrowRows) {
    std::vector<std::uint8_t> rows(64, 0);
    EXPECT_EQ(CGImageCreateWithCopiedBytes(0, 2, 16, CGColorSpaceCreateDeviceRGB(), 2, rows.data()), nullptr);
    EXPECT_EQ(CGImageCreateWithCopiedBytes(2, 0, 16, CGColorSpaceCreateDeviceRGB(), 2, rows.data()), nullptr);
    // Five pixels need 20 bytes, more than the 16 given.
    EXPECT_EQ(CGImageCreateWithCopiedBytes(5, 2, 16, CGColorSpaceCreateDeviceRGB(), 2, rows.data()), nullptr);
    EXPECT_EQ(CGImageCreateWithCopiedBytes(2, 2, 16, CGColorSpaceCreateDeviceRGB(), 2, nullptr), nullptr);
}
