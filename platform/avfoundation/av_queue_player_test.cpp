/*
 * Plays small generated movies through a real player and checks what comes out: notifications,
 * statuses, pictures, seek results and sound. The fixture's SetUp marks the test thread as main
 * and installs a sink factory, so sound goes into WAV sinks the tests can inspect instead of a
 * device. Playback runs on other threads, so a test starts something, then runs the main run loop
 * until a condition holds and asserts on the state after that. Flags shared with those threads are
 * atomics or sit behind a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/avfoundation/av_player_layer.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/avfoundation/av_test_fixtures.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"

namespace {

namespace fs = std::filesystem;

// A copy of the tagged movie with its index first, cut to the given share of its bytes.
std::string truncatedMovie(double share) {
    // The faststart remux puts the index ahead of the media data, so a cut takes bytes off the
    // samples at the tail and leaves the index whole. Such a file still opens with its full
    // duration and runs dry while playing. A failed ffmpeg run gives an empty string, which the
    // caller has to check.
    const fs::path source = avTestFixturePath(AVTestFixture::TaggedMP4);
    const fs::path folder = processTemporaryFolder("av_player");
    const fs::path indexed = folder / "indexed_first.mp4";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + source.string() +
                                "' -c copy -movflags +faststart '" + indexed.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    // The share appears as a percentage in the name: 0.5 gives cut_50.mp4, so cuts of different
    // whole percentages don't overwrite each other.
    const fs::path cut = folder / ("cut_" + std::to_string(static_cast<int>(share * 100)) + ".mp4");
    fs::copy_file(indexed, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, static_cast<std::uintmax_t>(fs::file_size(indexed) * share));
    return cut.string();
}

// Records the end notifications of one item, from whatever thread posts them.
struct EndRecorder {
    // Both handlers capture this and are registered for the given item alone, so the recorder has
    // to exist before playback can end, and its destructor must remove them before the members go
    // away.
    explicit EndRecorder(const AVPlayerItemPtr& item) {
        auto& center = NSNotificationCenter::defaultCenter();
        center.addObserver(this, AVPlayerItemDidPlayToEndTimeNotification, Value(item), [this](const NSNotification&) {
            // Stored before ended, so a test that has seen ended become true reads the final value
            // of offMain.
            offMain = !DispatchQueue::isMainThread();
            ended = true;
        });
        center.addObserver(this, AVPlayerItemFailedToPlayToEndTimeNotification, Value(item), [this](const NSNotification& n) {
            // The error pointer is not atomic, so it is written under the mutex, and failed is set
            // after it: whoever sees failed and then takes the lock finds the error in place.
            std::lock_guard lock(mutex);
            error = n.userInfo.at(AVPlayerItemFailedToPlayToEndTimeErrorKey).asObjectOf<NSError>();
            failed = true;
        });
    }
    ~EndRecorder() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    std::atomic<bool> ended{false}, failed{false}, offMain{false};
    std::mutex mutex;
    NSErrorPtr error;
};

class AVQueuePlayerTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // The factory captures the fixture, so TearDown has to uninstall it before the fixture is
        // destroyed. Each sink made is kept in creation order, which lets a test find the sound of
        // a later item at the back.
        setAudioSinkFactory([this](const AudioSinkFormat& format) {
            auto sink = std::make_shared<WavFileAudioSink>(format, processTemporaryPath("av_player_output", ".wav").string());
            std::lock_guard lock(mutex_);
            sinks_.push_back(sink);
            return sink;
        });
    }
    void TearDown() override { setAudioSinkFactory(nullptr); }

    std::shared_ptr<WavFileAudioSink> lastSink() {
        std::lock_guard lock(mutex_);
        return sinks_.empty() ? nullptr : sinks_.back();
    }

    // Waits until the item's status is no longer unknown, observed with a context.
    int waitForStatus(const AVPlayerItemPtr& item) {
        // Status changes may happen before the observer is attached, so the wait also accepts a
        // status that is already known; in that case calls can stay 0 and the context is not
        // checked. The lambda refers to locals of this function, so the observer is removed before
        // returning.
        std::atomic<int> calls{0};
        std::string seenContext;
        item->addObserver(this, AVPlayerItemStatusKey, "test.status", [&](const std::string& keyPath, const std::string& context) {
            EXPECT_EQ(keyPath, AVPlayerItemStatusKey);
            seenContext = context;
            ++calls;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return calls > 0 || item->status() != AVPlayerItemStatusUnknown; }));
        item->removeObserver(this, AVPlayerItemStatusKey, "test.status");
        if (calls > 0) {
            EXPECT_EQ(seenContext, "test.status");
        }
        return item->status();
    }

    // Guards sinks_ between the factory and the test body.
    std::mutex mutex_;
    std::vector<std::shared_ptr<WavFileAudioSink>> sinks_;
};

TEST_F(AVQueuePlayerTest, MoviePlaysToItsEndWithSoundAndPictures) {
    auto item = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(avTestFixturePath(AVTestFixture::TaggedMP4)));
    EndRecorder recorder(item);
    auto player = std::make_shared<AVQueuePlayer>();
    auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
    // With Pause the item stays current after its end and the rate drops to 0, which the test
    // waits for below; the default, Advance, would move the queue on.
    player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
    player->replaceCurrentItemWithPlayerItem(item);
    ASSERT_EQ(waitForStatus(item), AVPlayerItemStatusReadyToPlay);

    // The fixture is one second of 160x120 video at 10 pictures a second with a sine tone, hence
    // one video and one audio track.
    EXPECT_NEAR(CMTimeGetSeconds(item->duration()), 1.0, 0.1);
    EXPECT_EQ(item->presentationSize(), (CGSize{160, 120}));
    EXPECT_EQ(item->tracks().size(), 2u);
    ASSERT_EQ(item->seekableTimeRanges().size(), 1u);
    player->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder.ended.load(); }));
    EXPECT_TRUE(recorder.offMain);
    EXPECT_FALSE(recorder.failed);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return player->rate() == 0.0f; }));

    auto picture = layer->displayedPixelBuffer();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 160u);
    EXPECT_EQ(picture->height(), 120u);
    // Pictures start at 0.0, 0.1 and so on up to 0.9, so a bound of 0.85 accepts the last picture
    // and rejects the one at 0.8.
    EXPECT_GE(CMTimeGetSeconds(picture->presentationTime()), 0.85);
    auto sink = lastSink();
    ASSERT_NE(sink, nullptr);
    // Frames divided by the sample rate give seconds of sound, so the check holds whatever rate
    // the sink was opened with.
    EXPECT_NEAR(static_cast<double>(sink->framesWritten()) / sink->format().sampleRate, 1.0, 0.1);
    EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), 1.0, 0.1);
}

TEST_F(AVQueuePlayerTest, ExactSeekWhilePausedShowsThePictureCoveringTheTarget) {
    auto item = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(avTestFixturePath(AVTestFixture::TaggedMP4)));
    auto player = AVQueuePlayer::queuePlayerWithItems({item});
    ASSERT_EQ(waitForStatus(item), AVPlayerItemStatusReadyToPlay);

    // Pictures last 0.1 s, so the one covering 0.55 starts at 0.5 and the one covering 0.31 starts
    // at 0.3. The order of the cases makes the player seek backwards as well as forwards.
    struct Case {
        double target;
        double picture;
    };
    for (const Case& c : {Case{0.55, 0.5}, Case{0.31, 0.3}, Case{0.7, 0.7}, Case{0.0, 0.0}}) {
        SCOPED_TRACE(c.target);
        std::optional<bool> finished;
        player->seekToTime(CMTimeMakeWithSeconds(c.target, 1000), kCMTimeZero, kCMTimeZero, [&](bool f) { finished = f; });
        // The completion and the new picture are waited for together, since either may arrive
        // first. The handler writes to a local of this loop pass, so the pass must not end before
        // it has run.
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            auto shown = player->currentPixelBuffer();
            return finished && shown && std::abs(CMTimeGetSeconds(shown->presentationTime()) - c.picture) < 0.01;
        }));
        EXPECT_TRUE(*finished);
        // The clock stands at the requested time, not at the start of the picture: 0.55, not 0.5.
        EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), c.target, 0.001);
    }
}

TEST_F(AVQueuePlayerTest, LaterSeekReplacesAnEarlierOne) {
    auto item = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(avTestFixturePath(AVTestFixture::TaggedMP4)));
    auto player = AVQueuePlayer::queuePlayerWithItems({item});
    std::vector<bool> results;
    // Both seeks are issued before the main run loop gets to run. The handlers arrive on the main
    // queue, so the vector needs no lock, and the replaced seek reports false before the later one
    // reports true.
    player->seekToTime(CMTimeMake(200, 1000), kCMTimeZero, kCMTimeZero, [&](bool f) { results.push_back(f); });
    player->seekToTime(CMTimeMake(700, 1000), kCMTimeZero, kCMTimeZero, [&](bool f) { results.push_back(f); });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), 0.7, 0.001);
}

TEST_F(AVQueuePlayerTest, ItemsThatCannotPlayFailTheirStatus) {
    const fs::path text = processTemporaryPath("not_a_movie", ".mp4");
    std::ofstream(text) << "plain words, no movie";
    // Three different failures: a file that exists but holds no media, a path with no file, and a
    // scheme other than file.
    for (const NSURL& url : {NSURL::fileURLWithPath(text.string()), NSURL::fileURLWithPath("/nonexistent/clip.mp4"),
                             NSURL::URLWithString("ftp://127.0.0.1/clip.mp4")}) {
        SCOPED_TRACE(url.absoluteString());
        auto item = AVPlayerItem::playerItemWithURL(url);
        auto player = AVQueuePlayer::queuePlayerWithItems({item});
        EXPECT_EQ(waitForStatus(item), AVPlayerItemStatusFailed);
        EXPECT_NE(item->error(), nullptr);
        EXPECT_TRUE(CMTIME_IS_INVALID(item->duration()));
    }
}

TEST_F(AVQueuePlayerTest, CutMovieFailsBeforeItsEnd) {
    const std::string cut = truncatedMovie(0.5);
    ASSERT_FALSE(cut.empty());
    auto item = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(cut));
    EndRecorder recorder(item);
    auto player = AVQueuePlayer::queuePlayerWithItems({item});
    // The item becomes ready although half its bytes are gone, because the index at the front is
    // intact; the failure comes during playback.
    ASSERT_EQ(waitForStatus(item), AVPlayerItemStatusReadyToPlay);
    player->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder.failed.load(); }));
    EXPECT_FALSE(recorder.ended);
    std::lock_guard lock(recorder.mutex);
    ASSERT_NE(recorder.error, nullptr);
    // Only a proper end moves the queue on.
    EXPECT_EQ(player->currentItem(), item);
}

TEST_F(AVQueuePlayerTest, AdvancingAtTheEndMovesToTheNextItem) {
    const NSURL url = NSURL::fileURLWithPath(avTestFixturePath(AVTestFixture::AudioOnlyMP4));
    // Two items on the same URL are still distinct objects, so comparing pointers tells which one
    // is current.
    auto first = AVPlayerItem::playerItemWithURL(url);
    auto second = AVPlayerItem::playerItemWithURL(url);
    auto player = AVQueuePlayer::queuePlayerWithItems({first, second});
    player->setVolume(0.5f);
    player->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return player->currentItem() == second; }));
    // The finished item has left the queue, so just the second remains.
    EXPECT_EQ(player->items().size(), 1u);
    // The next item's sound goes out at the player's volume once its pipeline is set up.
    EXPECT_TRUE(runMainRunLoopUntil([&] {
        // The second sink may appear some time after the item becomes current, so both its
        // existence and its volume are polled under the lock.
        std::lock_guard lock(mutex_);
        return sinks_.size() >= 2 && sinks_.back()->volume() == 0.5f;
    }));
    player->setAllowsAirPlayVideo(false);
    EXPECT_FALSE(player->allowsAirPlayVideo());
    EXPECT_FALSE(player->isExternalPlaybackActive());
}

}  // namespace
