/*
 * Checks what the base engine answers when a subclass overrides nothing, and which of its answers
 * are derived from others. Besides the shared contract suite, the fixture tests cover defaults,
 * ignored setters, values that follow from duration and seekability, the stored content access and
 * thumbnail requests. Each fixture test gets a fresh controller and engine.
 */
#include "app/MediaPlayer/KZMediaPlayer.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/MediaPlayer/KZMediaPlayerContractSuite.h"

using PlainEngines = testing::Types<KZMediaPlayer>;
INSTANTIATE_TYPED_TEST_SUITE_P(Base, KZMediaPlayerContract, PlainEngines);

namespace {

// An engine that knows its duration and can seek, and nothing else.
class SeekableEngine : public KZMediaPlayer {
public:
    using KZMediaPlayer::KZMediaPlayer;
    // The fourth decimal makes rounding to a timescale of 1000 visible.
    double duration() const override { return 12.3456; }
    bool canSeek() const override { return true; }
};

class MediaPlayerBaseTest : public testing::Test {
protected:
    // Declared before the engine, whose initializer uses it; members are initialized in
    // declaration order.
    KZMediaPlayerControllerPtr controller = KZMediaPlayerController::init();
    KZMediaPlayerPtr engine = std::make_shared<KZMediaPlayer>(controller);
};

TEST_F(MediaPlayerBaseTest, AnEngineThatOverridesNothingAnswersTheDefaults) {
    EXPECT_DOUBLE_EQ(engine->duration(), 0.0);
    EXPECT_DOUBLE_EQ(engine->bufferedDuration(), 0.0);
    // Negative, so it can be told from a start at 0 seconds.
    EXPECT_DOUBLE_EQ(engine->initialPlaybackTime(), -1.0);
    auto ranges = engine->seekableTimeRanges();
    // Even without a duration there is one range, of length 0/1000 s, so a non-empty list does not
    // mean that the engine can seek.
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, kCMTimeZero);
    EXPECT_EQ(ranges[0].duration.value, 0);
    EXPECT_EQ(ranges[0].duration.timescale, 1000);
    EXPECT_EQ(engine->availablePlaybackQualities(), std::vector<std::string>{"default"});
    EXPECT_EQ(engine->currentPlaybackQuality(), "default");
    EXPECT_EQ(engine->naturalSize(), CGSize{});
    EXPECT_EQ(engine->scalingMode(), KZMediaScalingModeAspectFit);
    EXPECT_EQ(engine->mediaTypes(), 0);
    EXPECT_EQ(engine->mediaSourceType(), KZMediaSourceTypeUnknown);
    EXPECT_FALSE(engine->allowsAirPlay());
    EXPECT_FALSE(engine->isAirPlayVideoActive());
    EXPECT_EQ(engine->view(), nullptr);
    EXPECT_FALSE(engine->canSeek());
    EXPECT_FALSE(engine->canPlayAfterScrubbing());
    EXPECT_FALSE(engine->canGenerateThumbnails());
    EXPECT_TRUE(engine->canHideUI());
}

TEST_F(MediaPlayerBaseTest, SettersOfTheBaseChangeNothing) {
    engine->setInitialPlaybackTime(5.0);
    engine->setCurrentPlaybackTime(7.0);
    engine->setScalingMode(KZMediaScalingModeFill);
    engine->setAllowsAirPlay(true);
    engine->setCurrentPlaybackQuality("hd");
    // The defaults come back, not the values just set; an engine that supports one of these
    // settings has to keep the value itself.
    EXPECT_DOUBLE_EQ(engine->initialPlaybackTime(), -1.0);
    EXPECT_DOUBLE_EQ(engine->currentPlaybackTime(), 0.0);
    EXPECT_EQ(engine->scalingMode(), KZMediaScalingModeAspectFit);
    EXPECT_FALSE(engine->allowsAirPlay());
    EXPECT_EQ(engine->currentPlaybackQuality(), "default");
}

TEST_F(MediaPlayerBaseTest, BufferingSeekingAndThumbnailsFollowTheEnginesOwnAnswers) {
    auto seekable = std::make_shared<SeekableEngine>(controller);
    // SeekableEngine does not override this, so the base takes it from duration() and counts the
    // whole media as buffered.
    EXPECT_DOUBLE_EQ(seekable->bufferedDuration(), 12.3456);
    auto ranges = seekable->seekableTimeRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, kCMTimeZero);
    // 12.3456 * 1000 = 12345.6, rounded to the nearest unit; truncation would give 12345.
    EXPECT_EQ(ranges[0].duration.value, 12346);
    EXPECT_EQ(ranges[0].duration.timescale, 1000);
    // False for the plain engine; overriding duration() and canSeek() is enough to make it true.
    EXPECT_TRUE(seekable->canGenerateThumbnails());
}

TEST_F(MediaPlayerBaseTest, ContentAccessIsStoredReplacedAndClearedWithItsPipeline) {
    auto first = KZAssetContentAccess::assetContentAccessWithAsset(nullptr, KZPlaybackPipelineHLSProxy, nullptr);
    auto second = KZAssetContentAccess::assetContentAccessWithAsset(nullptr, KZPlaybackPipelineFFmpeg, nullptr);
    engine->setAssetContentAccess(first);
    EXPECT_EQ(engine->assetContentAccess(), first);
    EXPECT_EQ(engine->activePlaybackPipeline(), KZPlaybackPipelineHLSProxy);
    engine->setAssetContentAccess(second);
    EXPECT_EQ(engine->activePlaybackPipeline(), KZPlaybackPipelineFFmpeg);
    // Clearing must also reset the pipeline, or FFmpeg would still be reported as active.
    engine->setAssetContentAccess(nullptr);
    EXPECT_EQ(engine->assetContentAccess(), nullptr);
    EXPECT_EQ(engine->activePlaybackPipeline(), KZPlaybackPipelineUnknown);
}

// An engine that makes no pictures never answers a thumbnail request (the scrubber then keeps it
// outstanding and asks for no more).
TEST_F(MediaPlayerBaseTest, ThumbnailRequestIsNeverAnswered) {
    bool answered = false;
    engine->requestThumbnailImageWithSize(CGSize{160, 90}, 4.5, KZMediaThumbnailTimeOptionExact,
                                          [&](double, const UIImagePtr&, double, const NSErrorPtr&) { answered = true; });
    // Cancelling must not call the handler either.
    engine->cancelAllThumbnailImageRequests();
    EXPECT_FALSE(answered);
}

}  // namespace
