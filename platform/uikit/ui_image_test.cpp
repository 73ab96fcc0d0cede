#include "platform/uikit/ui_image.h"

#include <gtest/gtest.h>

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_bundle.h"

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
    EXPECT_TRUE(UIImage::imageNamed("tile-empty-video.png"));
}

TEST(UIImage, RefusesWhatIsNotAReadablePNG) {
    EXPECT_FALSE(UIImage::imageNamed("no-such-image"));
    EXPECT_FALSE(UIImage::imageNamed(""));
    EXPECT_FALSE(UIImage::imageWithData({}));
    EXPECT_FALSE(UIImage::imageWithData({'n', 'o', 't', ' ', 'p', 'n', 'g'}));

    // A valid file cut short after its header fails instead of reading past the end.
    std::string path = NSBundle::mainBundle().pathForResource("tile-empty-video", "png");
    auto data = readFileContents(path);
    ASSERT_TRUE(data);
    NSData truncated(data->begin(), data->begin() + static_cast<long>(data->size() / 2));
    EXPECT_FALSE(UIImage::imageWithData(truncated));
}

TEST(UIImage, SizeInPointsFollowsTheScale) {
    UIImage image(40, 20, std::vector<std::uint8_t>(40 * 20 * 4), 2.0);
    EXPECT_EQ(image.size(), (CGSize{20, 10}));
    UIImage unscaled(4, 2, std::vector<std::uint8_t>(4 * 2 * 4), 0);
    EXPECT_EQ(unscaled.scale(), 1.0);
}

}  // namespace
