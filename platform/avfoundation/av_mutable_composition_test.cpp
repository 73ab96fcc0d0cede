/*
 * Composes the video track of one fixture with the audio track of another and plays the result
 * through a queue player as a single item, with the sound written to a WAV file. Two further tests
 * cover the insertions a track must refuse and the way track IDs are handed out. The playing test
 * runs the main run loop itself, so it marks its thread as the main one first. It also installs an
 * audio sink factory shared with the player, and clears it at the end.
 */
#include "platform/avfoundation/av_mutable_composition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/avfoundation/av_test_fixtures.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"

namespace {

AVURLAssetPtr loadedAsset(AVTestFixture fixture) {
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(avTestFixturePath(fixture)));
    // A non-fatal check, because gtest's ASSERT macros only work in functions that return void.
    EXPECT_EQ(asset->tracks().empty(), false);
    return asset;
}

TEST(AVMutableComposition, TracksOfTwoAssetsPlayAsOneItem) {
    DispatchQueue::markMainThread();
    std::shared_ptr<WavFileAudioSink> sink;
    // The captured `sink` stays null until the factory is called for a sink; afterwards it lets
    // the test count the frames that were written.
    setAudioSinkFactory([&](const AudioSinkFormat& format) {
        sink = std::make_shared<WavFileAudioSink>(format, processTemporaryPath("composed", ".wav").string());
        return sink;
    });
    auto movie = loadedAsset(AVTestFixture::TaggedMP4);
    auto song = loadedAsset(AVTestFixture::TaggedMP3);
    auto composition = AVMutableComposition::composition();
    auto video = composition->addMutableTrackWithMediaType(AVMediaTypeVideo);
    auto audio = composition->addMutableTrackWithMediaType(AVMediaTypeAudio);
    EXPECT_NE(video->trackID(), audio->trackID());
    NSErrorPtr error;
    const auto pictures = movie->tracksWithMediaType(AVMediaTypeVideo).front();
    const auto sound = song->tracksWithMediaType(AVMediaTypeAudio).front();
    // Both insertions start at zero, the end of a still empty track, so picture and sound run side
    // by side and not one after the other.
    ASSERT_TRUE(video->insertTimeRange(pictures->timeRange(), pictures, movie, kCMTimeZero, &error));
    ASSERT_TRUE(audio->insertTimeRange(sound->timeRange(), sound, song, kCMTimeZero, &error));

    ASSERT_EQ(composition->tracks().size(), 2u);
    EXPECT_EQ(composition->tracksWithMediaType(AVMediaTypeVideo).front()->naturalSize(), (CGSize{160, 120}));
    auto item = AVPlayerItem::playerItemWithAsset(composition);
    std::atomic<bool> ended{false};
    // The address of `ended` is the observer's identity here and in removeObserver below. The
    // callback writes to this local, so it has to be unregistered before the test returns.
    NSNotificationCenter::defaultCenter().addObserver(&ended, AVPlayerItemDidPlayToEndTimeNotification, Value(item),
                                                      [&](const NSNotification&) { ended = true; });
    auto player = AVQueuePlayer::queuePlayerWithItems({item});
    // Pausing keeps the finished item current, so its last picture can still be read below.
    player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
    // A failure also leaves the unknown status, so the wait ends either way and the next assertion
    // tells the two apart.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return item->status() != AVPlayerItemStatusUnknown; }));
    ASSERT_EQ(item->status(), AVPlayerItemStatusReadyToPlay);
    EXPECT_EQ(item->presentationSize(), (CGSize{160, 120}));
    player->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return ended.load(); }));
    NSNotificationCenter::defaultCenter().removeObserver(&ended);
    ASSERT_NE(sink, nullptr);
    // Frames divided by frames per second give seconds: at 44100 Hz the accepted range would be
    // 37485 to 50715 frames.
    EXPECT_NEAR(static_cast<double>(sink->framesWritten()) / sink->format().sampleRate, 1.0, 0.15);
    ASSERT_NE(player->currentPixelBuffer(), nullptr);
    EXPECT_EQ(player->currentPixelBuffer()->width(), 160u);
    setAudioSinkFactory(nullptr);
}

TEST(AVMutableComposition, InsertionsThatCannotBePlacedFail) {
    auto movie = loadedAsset(AVTestFixture::TaggedMP4);
    auto song = loadedAsset(AVTestFixture::TaggedMP3);
    const auto pictures = movie->tracksWithMediaType(AVMediaTypeVideo).front();
    const auto sound = song->tracksWithMediaType(AVMediaTypeAudio).front();
    const CMTimeRange whole = pictures->timeRange();
    struct Case {
        const char* name;
        AVAssetTrackPtr track;
        AVURLAssetPtr asset;
        CMTimeRange range;
        CMTime at;
    };
    // Each row breaks one rule of an insertion into an empty video track. The last one asks for
    // half a second, while the end of an empty track is zero.
    const std::vector<Case> cases = {
        {"no track", nullptr, movie, whole, kCMTimeZero},
        {"track of another asset", pictures, song, whole, kCMTimeZero},
        {"other media type", sound, song, sound->timeRange(), kCMTimeZero},
        {"empty range", pictures, movie, CMTimeRangeMake(kCMTimeZero, kCMTimeZero), kCMTimeZero},
        {"beyond the track", pictures, movie, CMTimeRangeMake(kCMTimeZero, CMTimeMake(5, 1)), kCMTimeZero},
        {"not at the end", pictures, movie, whole, CMTimeMake(1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = AVMutableComposition::composition()->addMutableTrackWithMediaType(AVMediaTypeVideo);
        NSErrorPtr error;
        EXPECT_FALSE(track->insertTimeRange(c.range, c.track, c.asset, c.at, &error));
        EXPECT_NE(error, nullptr);
        // A refused insertion must leave nothing behind in the track.
        EXPECT_TRUE(track->segments().empty());
    }
}

TEST(AVMutableComposition, PreferredTrackIDsAreKeptWhenFree) {
    auto composition = AVMutableComposition::composition();
    // The first track gets the free 7. The second asks for 7 too, although it is of another media
    // type, and gets 1; the third states no preference and gets 2.
    EXPECT_EQ(composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 7)->trackID(), 7);
    EXPECT_EQ(composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 7)->trackID(), 1);
    EXPECT_EQ(composition->addMutableTrackWithMediaType(AVMediaTypeAudio)->trackID(), 2);
    // A composition without media has no sources to play.
    EXPECT_TRUE(composition->playbackSources().empty());
}

}  // namespace
