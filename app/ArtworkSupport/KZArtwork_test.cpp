/*
 * Checks how an artwork object chooses between its own image, its placeholder and the image its
 * URL refers to, and when it posts a change. Requests go through the manager to a counting reader
 * that takes the place of the file reader. The settle call lets the pending load finish, so what
 * is checked before it is the state while loading and what is checked after it is the delivered
 * state.
 */
#include "app/ArtworkSupport/KZArtwork.h"

#include <gtest/gtest.h>

#include "app/ArtworkSupport/KZFileArtworkReader.h"
#include "app/ArtworkSupport/artwork_test_support.h"

namespace {

using namespace artwork_test;

class ArtworkTest : public ArtworkManagerTest {
protected:
    void SetUp() override {
        ArtworkManagerTest::SetUp();
        // File URLs are answered by the counting reader alone.
        manager_->removeArtworkReaderClass(KZFileArtworkReader::readerClass(), "file");
        manager_->addArtworkReaderClass(reader_.readerClass, "file");
    }
    // Its count of reads shows whether a request reached a reader or was answered from what the
    // artwork already holds.
    CountingReaderClass reader_;
};

TEST_F(ArtworkTest, ReferencingAURLKeysTheCacheByItsTextAndShowsThePlaceholderUntilLoaded) {
    UIImagePtr placeholder = solidImage(1, 1);
    const NSURL url = NSURL::fileURLWithPath(NSHomeDirectory() + "/art.png");
    auto artwork = KZArtwork::initByReferencingURL(url, placeholder);
    EXPECT_EQ(artwork->imageCacheKey(), url.absoluteString());
    auto changes = countChanges(artwork);

    EXPECT_EQ(artwork->imageWithSize({100, 100}), placeholder);
    settle();
    EXPECT_EQ(*changes, 1);
    // The size joins the key on delivery, so a cache keyed by it does not mix the placeholder with
    // the loaded picture.
    EXPECT_EQ(artwork->imageCacheKey(), url.absoluteString() + "_100x100");
    UIImagePtr loaded = artwork->imageWithSize({100, 100});
    ASSERT_NE(loaded, placeholder);
    EXPECT_EQ(loaded->pixelWidth(), 100u);
    // Another size is answered at once with the image of the last delivered size.
    EXPECT_EQ(artwork->imageWithSize({200, 200}), loaded);
    settle();
    // The 200 x 200 request started no second read and posted nothing, so both counts stay at one.
    EXPECT_EQ(reader_.reads, 1);
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(artwork->bounds(), CGRectMake(0, 0, 100, 100));

    // Without a placeholder nothing is shown until the image is there.
    auto bare = KZArtwork::initByReferencingURL(NSURL::fileURLWithPath(NSHomeDirectory() + "/other.png"), nullptr);
    EXPECT_EQ(bare->imageWithSize({50, 50}), nullptr);
    EXPECT_EQ(bare->bounds(), CGRect{});
}

TEST_F(ArtworkTest, AnOwnImageWinsAndNeverLoads) {
    UIImagePtr own = solidImage(3, 2);
    auto artwork = KZArtwork::initByReferencingURL(NSURL::fileURLWithPath(NSHomeDirectory() + "/art.png"), solidImage(1, 1));
    artwork->setImage(own);
    auto changes = countChanges(artwork);
    EXPECT_EQ(artwork->imageWithSize({64, 64}), own);
    // A loaded image that arrives late must neither replace the own image nor post a change.
    artwork->noteReferencedImageAvailable(solidImage(8, 8));
    settle();
    EXPECT_EQ(reader_.reads, 0);
    EXPECT_EQ(*changes, 0);
    EXPECT_EQ(artwork->imageCropRect(), CGRectMake(0, 0, 3, 2));
    EXPECT_EQ(KZArtwork().bounds(), CGRect{});
}

TEST_F(ArtworkTest, SetImagePostsOnlyWhenOneImageReplacesAnother) {
    auto artwork = KZArtwork::initWithImage(nullptr);
    auto changes = countChanges(artwork);
    UIImagePtr first = solidImage(1, 1);
    artwork->setImage(first);
    EXPECT_EQ(*changes, 0);
    artwork->setImage(first);
    EXPECT_EQ(*changes, 0);
    // Same size and colour but another object: images are compared by identity, so this counts as
    // a replacement.
    artwork->setImage(solidImage(1, 1));
    EXPECT_EQ(*changes, 1);
}

}  // namespace
