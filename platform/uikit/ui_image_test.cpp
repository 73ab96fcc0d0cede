/*
 * Checks loading, encoding, sizes in points and pixel conversion of images, using a bundled PNG,
 * generated pictures and small hand-written byte arrays. The bundled file must stay 160 by 90 with
 * an opaque first pixel, since several expectations are tied to it.
 */
#include "platform/uikit/ui_image.h"

#include <gtest/gtest.h>

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/graphics/cg_bitmap_context.h"
#include "tests/support/image_fixtures.h"

namespace {

TEST(UIImage, DecodesTheBundledPlaceholderAsRGBA) {
    UIImagePtr image = UIImage::imageNamed("tile-empty-video");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 160u);
    EXPECT_EQ(image->pixelHeight(), 90u);
    EXPECT_EQ(image->rgbaPixels().size(), 160u * 90u * 4u);
    EXPECT_EQ(image->size(), (CGSize{160, 90}));
    // A corner pixel is the opaque background.
    EXPECT_EQ(image->rgbaPixels()[3], 255);
    // The extension is stripped from the name and used for the lookup, so both spellings reach the
    // same file.
    EXPECT_TRUE(UIImage::imageNamed("tile-empty-video.png"));
}

TEST(UIImage, RefusesWhatIsNotAReadableImage) {
    EXPECT_FALSE(UIImage::imageNamed("no-such-image"));
    // An empty name is refused before the bundle is asked.
    EXPECT_FALSE(UIImage::imageNamed(""));
    EXPECT_FALSE(UIImage::imageWithData({}));
    EXPECT_FALSE(UIImage::imageWithData({'n', 'o', 't', ' ', 'p', 'n', 'g'}));

    // A valid file cut short after its header fails instead of reading past the end.
    std::string path = NSBundle::mainBundle().pathForResource("tile-empty-video", "png");
    auto data = readFileContents(path);
    ASSERT_TRUE(data);
    // Half the file keeps the PNG signature, so the data is recognised and the failure has to come
    // from decoding.
    NSData truncated(data->begin(), data->begin() + static_cast<long>(data->size() / 2));
    EXPECT_FALSE(UIImage::imageWithData(truncated));
}

TEST(UIImage, DecodesJPEGsByContentAndEncodesBothWays) {
    UIImagePtr image = UIImage::imageWithCGImage(makeTestPicture(30, 20));
    ASSERT_TRUE(image);
    auto jpeg = UIImageJPEGRepresentation(image, 0.9);
    auto png = UIImagePNGRepresentation(image);
    ASSERT_TRUE(jpeg && png);
    // A JPEG starts with the byte 0xFF, and a PNG has the letters "PNG" from its second byte.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*png)[1], 'P');
    // Sizes are compared and not pixels, because JPEG is lossy.
    for (const NSData& data : {*jpeg, *png}) {
        UIImagePtr decoded = UIImage::imageWithData(data);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), 30u);
        EXPECT_EQ(decoded->pixelHeight(), 20u);
    }
    EXPECT_FALSE(UIImageJPEGRepresentation(nullptr, 0.9));
    EXPECT_FALSE(UIImagePNGRepresentation(nullptr));
}

TEST(UIImage, SizeInPointsFollowsTheScale) {
    UIImage image(40, 20, std::vector<std::uint8_t>(40 * 20 * 4), 2.0);
    EXPECT_EQ(image.size(), (CGSize{20, 10}));
    // A scale of 0 is replaced by 1 in the constructor.
    UIImage unscaled(4, 2, std::vector<std::uint8_t>(4 * 2 * 4), 0);
    EXPECT_EQ(unscaled.scale(), 1.0);
}

TEST(UIImage, TakesThePixelsOfAnyPictureLayout) {
    // One half-transparent red pixel and one opaque blue one, as each layout stores them.
    struct Case {
        const char* name;
        CGBitmapInfo info;
        std::vector<std::uint8_t> bytes;
    };
    // Half-transparent red is 255 * 128 / 255 = 128 when premultiplied, stored as blue 0, green 0,
    // red 128, alpha 128; reading it back must restore red to 255. In the last case the leading 0
    // and 7 are filler that must not turn up as alpha. The first layout is converted when
    // rgbaPixels is called, the other two while the image is made.
    const std::vector<Case> cases{
        {"premultiplied BGRA", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
         {0, 0, 128, 128, 255, 0, 0, 255}},
        {"straight RGBA", kCGImageAlphaLast, {255, 0, 0, 128, 0, 0, 255, 255}},
        {"skipped first byte", kCGImageAlphaNoneSkipFirst, {0, 255, 0, 0, 7, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two pixels in one row of 8 bytes.
        auto picture = CGImageCreateWithCopiedBytes(2, 1, 8, CGColorSpaceCreateDeviceRGB(), c.info, c.bytes.data());
        ASSERT_TRUE(picture);
        auto image = UIImage::imageWithCGImage(picture, 2.0, UIImageOrientationRight);
        ASSERT_TRUE(image);
        // The very picture passed in is returned, not an equal copy.
        EXPECT_EQ(image->CGImage(), picture);
        EXPECT_EQ(image->scale(), 2.0);
        EXPECT_EQ(image->imageOrientation(), UIImageOrientationRight);
        const auto& rgba = image->rgbaPixels();
        ASSERT_EQ(rgba.size(), 8u);
        // A layout without alpha must read as fully opaque, so 255 is expected there in place of
        // 128.
        const bool opaque = (c.info & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst;
        EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4),
                  (std::vector<std::uint8_t>{255, 0, 0, static_cast<std::uint8_t>(opaque ? 255 : 128)}));
        EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 4, rgba.end()), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    }
    EXPECT_FALSE(UIImage::imageWithCGImage(nullptr));
}

TEST(UIImage, QuarterTurnsSwapTheSizeInPoints) {
    struct Case {
        UIImageOrientation orientation;
        CGSize size;
    };
    // 80 by 40 pixels at scale 2 are 40 by 20 points; a half turn keeps the sides and a quarter
    // turn swaps them, mirrored or not.
    for (const Case& c : {Case{UIImageOrientationUp, {40, 20}}, Case{UIImageOrientationDown, {40, 20}},
                          Case{UIImageOrientationLeft, {20, 40}}, Case{UIImageOrientationRight, {20, 40}},
                          Case{UIImageOrientationRightMirrored, {20, 40}}}) {
        UIImage image(80, 40, std::vector<std::uint8_t>(80 * 40 * 4), 2.0, c.orientation);
        EXPECT_EQ(image.size(), c.size) << c.orientation;
    }
}

TEST(UIImage, PixelsOfAFileBecomeAPicture) {
    UIImagePtr image = UIImage::imageNamed("tile-empty-video");
    ASSERT_TRUE(image);
    CGImageRef picture = image->CGImage();
    ASSERT_TRUE(picture);
    // An image decoded from a file keeps its source picture, so repeated calls give the same
    // object.
    EXPECT_EQ(picture, image->CGImage());
    EXPECT_EQ(picture->width(), 160u);
    EXPECT_EQ(picture->height(), 90u);
    // A second image made from that picture must read the same pixels.
    auto again = UIImage::imageWithCGImage(picture);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rgbaPixels(), image->rgbaPixels());
}

}  // namespace
