#include "app/ArtworkSupport/KZArtwork.h"

#include <gtest/gtest.h>

namespace {

UIImagePtr pixel() { return std::make_shared<UIImage>(1, 1, std::vector<std::uint8_t>(4)); }

TEST(KZArtwork, ReferencingAURLKeysTheCacheByItsTextAndShowsThePlaceholder) {
    UIImagePtr placeholder = pixel();
    NSURL url = NSURL::URLWithString("http://127.0.0.1/art.png?w=3");
    auto artwork = KZArtwork::initByReferencingURL(url, placeholder);
    EXPECT_EQ(artwork->URL(), url);
    EXPECT_EQ(artwork->imageCacheKey(), "http://127.0.0.1/art.png?w=3");
    EXPECT_EQ(artwork->placeholderImage(), placeholder);
    EXPECT_EQ(artwork->imageWithSize({64, 64}), placeholder);

    auto none = KZArtwork::initByReferencingURL(NSURL(), placeholder);
    EXPECT_TRUE(none->URL().isNull());
    EXPECT_EQ(none->imageCacheKey(), "");
    EXPECT_EQ(none->imageWithSize({}), placeholder);
}

TEST(KZArtwork, AnOwnImageWinsOverThePlaceholder) {
    UIImagePtr own = pixel();
    KZArtwork artwork(own);
    artwork.setPlaceholderImage(pixel());
    EXPECT_EQ(artwork.imageWithSize({10, 10}), own);
    EXPECT_TRUE(artwork.URL().isNull());
}

}  // namespace
