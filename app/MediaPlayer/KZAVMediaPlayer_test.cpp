/*
 * Drives the platform-player engine through a real controller and checks what a screen would see:
 * states, notifications, finish reasons, pictures and sound. The fixture swaps its own maker into
 * the engine slot, so a test can reach the engine behind the controller, and swaps the audio sink,
 * so sound is either counted in a WAV sink or held still on a test clock. Most of the work is
 * asynchronous: a test sets an asset, asks for something, then runs the main run loop until a
 * condition holds. The tests go through plain files, the HLS proxy and the AVI preparation, with
 * failures and early stops beside the successful runs. Sinks and makers are process-wide, so they
 * are installed before a test and put back after it.
 */
#include "app/MediaPlayer/KZAVMediaPlayer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "app/Categories/NSURL+KZ.h"
#include "app/MediaPlayer/KZAVITestFixture.h"
#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/HLSProxy/KZHLSProxyServer.h"
#include "app/MediaPlayer/KZMediaPlayerContractSuite.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineTestSupport.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "app/MediaPlayer/KZPlaybackPreparatorTestSupport.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/avfoundation/av_test_fixtures.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_image.h"
#include "tests/support/hls/fake_hls_segmenter.h"
#include "tests/support/hls/segmenter_fixtures.h"
#include "tests/support/hls/hls_test_segments.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

using Engines = testing::Types<KZAVMediaPlayer>;
// Runs the contract suite shared by the player engines against this one; the cases below add what
// is particular to the platform player.
INSTANTIATE_TYPED_TEST_SUITE_P(AVPlayer, KZMediaPlayerContract, Engines);

namespace {

namespace fs = std::filesystem;

using PipelineAsset = KZPipelineTestAsset;

// Only wraps the path in a file URL and does not look at the disk, so tests can name files that
// are missing or that no player can read.
KZAssetPtr fileAsset(const std::string& path, KZPlaybackPipeline pipeline = KZPlaybackPipelineAVPlayer) {
    return std::make_shared<PipelineAsset>(NSURL::fileURLWithPath(path), pipeline);
}

// The tests share this folder and use fixed file names in it, so whatever writes here has to
// overwrite what an earlier run left.
fs::path scratchFolder() {
    return processTemporaryFolder("kz_av_player");
}

// The tagged movie with its index first, cut to half its bytes: it opens and then runs out of data.
std::string cutMovie() {
    // Two files are needed: the reordered movie stays whole so that its size can be halved for the
    // copy.
    const fs::path indexed = scratchFolder() / "indexed.mp4";
    const fs::path cut = scratchFolder() / "cut.mp4";
    // The index has to come first because the cut removes the end of the file. With the index at
    // the end the half would hold none and would not open at all, which is a different failure
    // from running dry during playback. The streams are copied without encoding them again, and -y
    // replaces an older result.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" +
                                mediaFixturePath(MediaFixture::MP4WithTags) + "' -c copy -movflags +faststart '" +
                                indexed.string() + "'";
    // An empty path tells the caller that ffmpeg is missing or failed; the test asserts on it
    // before it uses the path.
    if (std::system(command.c_str()) != 0) return {};
    fs::copy_file(indexed, cut, fs::copy_options::overwrite_existing);
    // Integer halving: an indexed file of 30001 bytes leaves a cut one of 15000.
    fs::resize_file(cut, fs::file_size(indexed) / 2);
    return cut.string();
}

// Gives a test a controller, a log of finishes and access to the engine the controller makes. The
// engine is found through the replaced maker, because the controller hands out no engine of its
// own here.
class KZAVMediaPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        // The engine works on the main thread only, so the test's thread has to be marked as such
        // before a controller call can reach it.
        DispatchQueue::markMainThread();
        // The maker captures this fixture, so it must leave the slot before the fixture dies. The
        // maker it replaces is kept and goes back in TearDown.
        savedMaker_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, [this](const KZMediaPlayerControllerPtr& c) {
            auto engine = std::make_shared<KZAVMediaPlayer>(c);
            // Held weakly, so the log does not prolong an engine's life: once the controller lets
            // an engine go, engine() returns null instead of a player nobody uses.
            made_.push_back(engine);
            return engine;
        });
        useWavSink();
    }
    void TearDown() override {
        // The controller goes first, while the sink factory and the engine maker it may still call
        // are in place. Both capture this fixture, so they are taken out before its members are
        // destroyed.
        controller.reset();
        setAudioSinkFactory(nullptr);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, savedMaker_);
    }

    // Sinks made here share one output file, so the file's content belongs to no particular test;
    // the sound is measured from the sink's own frame count instead.
    void useWavSink() {
        setAudioSinkFactory([this](const AudioSinkFormat& format) {
            auto sink = std::make_shared<WavFileAudioSink>(format, (scratchFolder() / "engine.wav").string());
            // The lock covers the list against lastWavSink(), as the factory need not be called on
            // the thread that reads the list.
            std::lock_guard lock(mutex_);
            wavSinks_.push_back(sink);
            return sink;
        });
    }
    // Sound that never plays: the clock stands at the start until the test clock moves.
    void useStillSink() {
        // Replaces the WAV factory from SetUp, so call it before the asset is set. With it in
        // place wavSeconds() has no sink to measure and gives 0.
        setAudioSinkFactory([this](const AudioSinkFormat& format) {
            return std::make_shared<NullAudioSink>(format, stillClock_);
        });
    }
    // Null until the player has asked for a sink, which may be well after the asset was set.
    std::shared_ptr<WavFileAudioSink> lastWavSink() {
        std::lock_guard lock(mutex_);
        return wavSinks_.empty() ? nullptr : wavSinks_.back();
    }

    // A fatal assertion leaves only this helper, not the test that called it. The second one
    // matters because tests dereference engine() right after this call.
    void setAsset(const KZAssetPtr& asset) {
        NSErrorPtr error;
        ASSERT_TRUE(controller->setAsset(asset, &error));
        ASSERT_NE(engine(), nullptr);
    }
    // The engine the controller made last.
    std::shared_ptr<KZAVMediaPlayer> engine() const { return made_.empty() ? nullptr : made_.back().lock(); }
    // Runs until playback finishes; the size of the last picture the layer showed.
    CGSize pictureSizeWhenFinished() {
        // Starts at 0 by 0 and keeps that value if no picture is ever shown, so a size check also
        // proves that video reached the layer.
        CGSize size{};
        // EXPECT rather than ASSERT, because a function that returns a value cannot hold a fatal
        // assertion. Callers therefore assert finishes.finished() themselves.
        EXPECT_TRUE(runMainRunLoopUntil([&] {
            // The layer is looked at on each pass of the loop, since it may no longer hold a
            // picture once playback has ended.
            if (auto picture = engine()->avLayer()->displayedPixelBuffer())
                size = CGSize{static_cast<double>(picture->width()), static_cast<double>(picture->height())};
            return finishes.finished();
        }));
        return size;
    }
    // Seconds of sound the last WAV sink took.
    double wavSeconds() {
        // Frames divided by the rate: 44100 frames at 44100 Hz give 1.0 second. With no sink the
        // result is 0, which fails a length check instead of crashing.
        auto sink = lastWavSink();
        return sink ? static_cast<double>(sink->framesWritten()) / sink->format().sampleRate : 0.0;
    }

    // Declared before the controller so that the temporary home is in place when the controller is
    // made and is removed after it.
    TemporaryHome home{"kz_av_media_player"};
    KZMediaPlayerControllerPtr controller = KZMediaPlayerController::init();
    KZMediaPlayerFinishLog finishes;
    // Shared by the still sinks of a test. No test here moves it, so the playback position stays
    // where a start or a seek puts it and can be compared closely.
    std::shared_ptr<AudioTestClock> stillClock_ = std::make_shared<AudioTestClock>();
    std::vector<std::weak_ptr<KZAVMediaPlayer>> made_;

private:
    KZMediaPlayerEngineMaker savedMaker_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<WavFileAudioSink>> wavSinks_;
};

}  // namespace

namespace {

TEST_F(KZAVMediaPlayerTest, MoviePlaysToItsEndWithSoundAndPictures) {
    setAsset(fileAsset(mediaFixturePath(MediaFixture::MP4WithTags)));
    // Made after the asset is set, so it holds only what preparation and playback post. The filter
    // on the controller keeps posts of other objects out.
    KZMediaPlayerNotificationRecorder posts({KZMediaSourceTypeAvailableNotification, KZMediaMediaTypesAvailableNotification,
                                             KZMediaDurationAvailableNotification, KZMediaNaturalMovieSizeAvailableNotification,
                                             KZMediaPlayerLoadStateDidChangeNotification},
                                            Value(controller));
    // Play before any preparation: it prepares, then plays.
    controller->play();
    // Preparation ends on a later pass of the run loop, so the state has not changed yet when
    // play() returns.
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    const CGSize pictureSize = pictureSizeWhenFinished();
    ASSERT_TRUE(finishes.finished());
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded);
    EXPECT_EQ(finishes.error(), nullptr);
    EXPECT_EQ(pictureSize, (CGSize{160, 120}));
    // The whole list is compared, which fixes the order and also that each of these is posted
    // once: the facts about the media come before the load state.
    EXPECT_EQ(posts.names(), (std::vector<std::string>{KZMediaSourceTypeAvailableNotification,
                                                       KZMediaMediaTypesAvailableNotification,
                                                       KZMediaDurationAvailableNotification,
                                                       KZMediaNaturalMovieSizeAvailableNotification,
                                                       KZMediaPlayerLoadStateDidChangeNotification}));
    EXPECT_EQ(controller->loadState(), KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    // Reaching the end does not change the state: it still reads Playing, so the finish
    // notification is the sign that playback is over.
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
    EXPECT_NEAR(wavSeconds(), 1.0, 0.1);
}

TEST_F(KZAVMediaPlayerTest, PreparedMovieReportsWhatItHolds) {
    setAsset(fileAsset(mediaFixturePath(MediaFixture::MP4WithTags)));
    controller->prepareToPlay();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
    // prepareToPlay() has Stopped as its target state, so being prepared must not start playback.
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    EXPECT_EQ(controller->mediaTypes(), KZMediaTypeVideo | KZMediaTypeAudio);
    EXPECT_EQ(controller->mediaSourceType(), KZMediaSourceTypeFile);
    EXPECT_NEAR(controller->duration(), 1.0, 0.1);
    // A local file counts as buffered to its end as soon as it is prepared, hence the near-exact
    // comparison with the duration.
    EXPECT_NEAR(controller->bufferedDuration(), controller->duration(), 1e-9);
    EXPECT_EQ(controller->naturalSize(), (CGSize{160, 120}));
    EXPECT_EQ(controller->seekableTimeRanges().size(), 1u);
    EXPECT_TRUE(controller->canSeek());
    EXPECT_TRUE(controller->canGenerateThumbnails());
    // Before a scaling mode is set the layer stretches the picture to its bounds; the two modes
    // set below replace that with fill and fit.
    EXPECT_EQ(engine()->avLayer()->videoGravity(), AVLayerVideoGravityResize);
    controller->setScalingMode(KZMediaScalingModeAspectFill);
    EXPECT_EQ(engine()->avLayer()->videoGravity(), AVLayerVideoGravityResizeAspectFill);
    controller->setScalingMode(KZMediaScalingModeAspectFit);
    EXPECT_EQ(engine()->avLayer()->videoGravity(), AVLayerVideoGravityResizeAspect);
    controller->setAllowsAirPlay(false);
    EXPECT_FALSE(engine()->avPlayer()->allowsAirPlayVideo());
}

TEST_F(KZAVMediaPlayerTest, RotatedMovieReportsItsTurnedSize) {
    setAsset(fileAsset(mediaFixturePath(MediaFixture::RotatedMP4)));
    controller->prepareToPlay();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
    // The size reported is that of the picture after its rotation, 120 wide and 160 high, so a
    // view can be laid out from it directly.
    EXPECT_EQ(controller->naturalSize(), (CGSize{120, 160}));
}

TEST_F(KZAVMediaPlayerTest, PlayStartsAtTheInitialTime) {
    useStillSink();
    struct Case {
        double initial;
        double start;
    };
    // 0.5 lies inside the one-second movie and is used as it is; the negative time must count as
    // none and start at 0. The sign also picks the fixture, so the two cases play different files.
    for (const Case& c : {Case{0.5, 0.5}, Case{-3.0, 0.0}}) {
        SCOPED_TRACE(c.initial);
        setAsset(fileAsset(mediaFixturePath(c.initial > 0 ? MediaFixture::MP4WithTags : MediaFixture::MOV)));
        controller->setInitialPlaybackTime(c.initial);
        controller->play();
        // Waits for the state and for the picture together. The picture's own time has to match,
        // so a right clock over a wrong frame does not pass: for 0.5 it must lie between 0.49 and
        // 0.51.
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            auto picture = engine()->avLayer()->displayedPixelBuffer();
            return controller->playbackState() == KZMediaPlaybackStatePlaying && picture &&
                   std::abs(CMTimeGetSeconds(picture->presentationTime()) - c.start) < 0.01;
        }));
        EXPECT_NEAR(controller->currentPlaybackTime(), c.start, 0.001);
        // Ends this playback before the next case sets another asset on the same controller.
        controller->stop();
    }
}

// Media that cannot be played never reads as playable: the failure is told when preparation ends, and
// again by each play asked for after it; a play asked for before it is told once.
TEST_F(KZAVMediaPlayerTest, MediaThatCannotPlayReportsItsErrorWhenPreparedAndOnPlay) {
    const fs::path text = scratchFolder() / "words.mp4";
    std::ofstream(text) << "no movie in here";
    // Three ways to be unplayable: a file that is not a movie, a file that does not exist, and a
    // real AVI given to the pipeline that plays the asset's own URL.
    for (const std::string& path : {text.string(), std::string("/nonexistent/clip.mp4"),
                                    mediaFixturePath(MediaFixture::AVIMPEG4MP3)}) {
        SCOPED_TRACE(path);
        for (bool playFirst : {false, true}) {
            SCOPED_TRACE(playFirst ? "play first" : "prepare first");
            // Recorders are made anew for each pass and before the asset is set, so the counts
            // start at 0 and no early post is missed.
            KZMediaPlayerNotificationRecorder failures({KZMediaPlayerPlaybackDidFinishNotification}, Value(controller));
            KZMediaPlayerNotificationRecorder loadStates({KZMediaPlayerLoadStateDidChangeNotification}, Value(controller));
            setAsset(fileAsset(path));
            if (playFirst) {
                controller->play();
            } else {
                controller->prepareToPlay();
            }
            // Prepared here means that preparation has ended, not that it succeeded: it becomes
            // true for media that failed as well.
            ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
            // One failure in both orders: a play that was waiting for the preparation must not add
            // a report of its own.
            ASSERT_EQ(failures.notifications().size(), 1u);
            EXPECT_EQ(failures.notifications().back().userInfo.at(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey),
                      Value(KZMediaPlayerPlaybackDidFinishReasonPlaybackError));
            EXPECT_NE(failures.notifications().back().userInfo.count(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey), 0u);
            // The load state tells failure from success, since isPreparedToPlay() does not. It
            // must also not have changed in between, which the empty recorder shows.
            EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
            EXPECT_TRUE(loadStates.notifications().empty());
            // The error is kept after preparation, so a later play reports it again at once: the
            // count goes from 1 to 2 without running the loop.
            controller->play();
            EXPECT_EQ(failures.notifications().size(), 2u);
            EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
            // Clears the asset so that the next pass, which may use the same path, starts from a
            // controller without one.
            controller->setAsset(nullptr);
        }
    }
}

TEST_F(KZAVMediaPlayerTest, CutMovieFailsBeforeItsEnd) {
    const std::string cut = cutMovie();
    ASSERT_FALSE(cut.empty());
    setAsset(fileAsset(cut));
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return finishes.finished(); }));
    // Running out of data has to end as an error; ending it as PlaybackEnded would make a broken
    // file look watched to its end.
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    EXPECT_NE(finishes.error(), nullptr);
}

TEST_F(KZAVMediaPlayerTest, SeekingFromStoppedPlaysAtDoubleSpeedAndReturnsToStopped) {
    useStillSink();
    setAsset(fileAsset(mediaFixturePath(MediaFixture::MP4WithTags)));
    controller->beginSeekingForward();
    // Nothing is prepared yet, so the seek waits for the preparation and the state arrives later.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->playbackState() == KZMediaPlaybackStateSeekingForward; }));
    EXPECT_FLOAT_EQ(engine()->avPlayer()->rate(), 2.0f);
    // The repeated call must not save the state again. If it did, SeekingForward would be taken
    // for the state before the seek, and endSeeking() would return to it instead of to Stopped.
    controller->beginSeekingForward();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateSeekingForward);
    controller->endSeeking();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    EXPECT_FLOAT_EQ(engine()->avPlayer()->rate(), 0.0f);
}

TEST_F(KZAVMediaPlayerTest, SeekingWhilePlayingAndPausing) {
    useStillSink();
    setAsset(fileAsset(mediaFixturePath(MediaFixture::MP4WithTags)));
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying; }));
    controller->beginSeekingBackward();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateSeekingBackward);
    // Seeking backward also runs the player at plus 2.0; only the reported state tells the two
    // directions apart here.
    EXPECT_FLOAT_EQ(engine()->avPlayer()->rate(), 2.0f);
    controller->endSeeking();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
    // Both the state and the rate from before the seek come back, so the speed falls from 2.0 to
    // 1.0 and not to 0.
    EXPECT_FLOAT_EQ(engine()->avPlayer()->rate(), 1.0f);
    controller->pause();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePaused);
    EXPECT_FLOAT_EQ(engine()->avPlayer()->rate(), 0.0f);
    controller->setCurrentPlaybackTime(0.7);
    // A seek completes asynchronously, so the time is polled. Being paused on a still clock, it
    // stays at 0.7 once it gets there.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return std::abs(controller->currentPlaybackTime() - 0.7) < 0.001; }));
    controller->stop();
    // stop() also gives up the preparation, unlike pause(), so a play after it has to prepare
    // again.
    EXPECT_FALSE(controller->isPreparedToPlay());
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
}

TEST_F(KZAVMediaPlayerTest, SameContentAccessAgainChangesNothing) {
    setAsset(fileAsset(mediaFixturePath(MediaFixture::MP4WithTags)));
    controller->prepareToPlay();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
    // The item's identity is the evidence: a second preparation would leave the player with a
    // different item even if everything else looked the same.
    auto item = engine()->avPlayer()->currentItem();
    engine()->setAssetContentAccess(engine()->assetContentAccess());
    EXPECT_TRUE(controller->isPreparedToPlay());
    EXPECT_EQ(engine()->avPlayer()->currentItem(), item);
}

TEST_F(KZAVMediaPlayerTest, ThumbnailsNeedAnItemAndAFileSource) {
    setAsset(std::make_shared<PipelineAsset>(NSURL::URLWithString("https://127.0.0.1/clip.mp4"), KZPlaybackPipelineAVPlayer));
    // Known from the URL alone: nothing has been prepared or loaded at this point.
    EXPECT_EQ(controller->mediaSourceType(), KZMediaSourceTypeStreaming);
    EXPECT_FALSE(controller->canGenerateThumbnails());
    NSErrorPtr error;
    double actual = -1;
    // The refusal comes before the request returns, so the handler can capture locals by reference
    // and its result is checked without running the loop. The time given back is the one asked
    // for, as no picture was found at another.
    controller->requestThumbnailImageWithSize(CGSize{80, 60}, 0.25, KZMediaThumbnailTimeOptionExact,
                                              [&](double, const UIImagePtr& image, double actualTime, const NSErrorPtr& e) {
                                                  EXPECT_EQ(image, nullptr);
                                                  actual = actualTime;
                                                  error = e;
                                              });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), KZPOSIXErrorInvalidArgument);
    EXPECT_DOUBLE_EQ(actual, 0.25);
}

TEST_F(KZAVMediaPlayerTest, ThumbnailsOfAFileComeFromItsImageGeneratorAtTheRequestedSize) {
    setAsset(fileAsset(mediaFixturePath(MediaFixture::MP4WithTags)));
    controller->prepareToPlay();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
    // The handler runs on the generator's threads, so the fields are guarded by the mutex. The
    // handler shares ownership, so an answer that comes after the wait gave up still has somewhere
    // to go.
    struct Answer {
        std::mutex mutex;
        bool done = false;
        UIImagePtr image;
        double actualTime = -1;
        NSErrorPtr error;
    };
    struct Case {
        int timeOption;
        double time;
    };
    // The same time is asked for with and without the exact option. Without it the generator may
    // pick a nearby picture, so the actual time is checked only for the exact request.
    for (const Case& c : {Case{KZMediaThumbnailTimeOptionExact, 0.5}, Case{0, 0.5}}) {
        SCOPED_TRACE(c.timeOption);
        auto answer = std::make_shared<Answer>();
        controller->requestThumbnailImageWithSize(CGSize{80, 60}, c.time, c.timeOption,
                                                  [answer](double, const UIImagePtr& image, double actualTime, const NSErrorPtr& e) {
                                                      std::lock_guard lock(answer->mutex);
                                                      answer->image = image;
                                                      answer->actualTime = actualTime;
                                                      answer->error = e;
                                                      answer->done = true;
                                                  });
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            std::lock_guard lock(answer->mutex);
            return answer->done;
        }));
        std::lock_guard lock(answer->mutex);
        ASSERT_NE(answer->image, nullptr) << (answer->error ? answer->error->localizedDescription() : "");
        // The maximum has the shape of the movie: 160 by 120 halved is 80 by 60, so the picture
        // fills it on both sides.
        EXPECT_EQ(answer->image->size(), (CGSize{80, 60}));
        if (c.timeOption == KZMediaThumbnailTimeOptionExact) {
            EXPECT_NEAR(answer->actualTime, 0.5, 0.001);
        }
    }
}

// A Matroska file in the home folder played through the real proxy, its segments made by the test
// segmenter: the player reads the playlist and every chunked segment to the end.
TEST_F(KZAVMediaPlayerTest, HLSProxyStreamPlaysOverLoopback) {
    // Port 0 lets the system choose a free port, so the expected URL is built from boundPort() and
    // not from a fixed number.
    NSUserDefaults::standardUserDefaults()->setInteger(0, KZHLSProxyServerPortKey);
    const fs::path documents = fs::path(home.path()) / "Documents";
    fs::create_directories(documents);
    // The space in the name makes the URL check cover escaping: it has to appear as %20 in the
    // playlist's path.
    const fs::path movie = documents / "Proxied Movie.mkv";
    fs::copy_file(mediaFixturePath(MediaFixture::MKVH264AAC), movie, fs::copy_options::overwrite_existing);
    auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL::fileURLWithPath(movie.string()), 10.0,
                                                        fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Chunked));
    controller->setAsset(std::make_shared<PipelineAsset>(NSURL::fileURLWithPath(movie.string()), KZPlaybackPipelineHLSProxy,
                                                         segmenter));
    ASSERT_NE(engine(), nullptr);
    // Setting the asset is enough to start the proxy and to get its URL; no preparation has been
    // asked for yet.
    ASSERT_TRUE(engine()->contentURL().has_value());
    const auto server = KZHLSProxyServer::existingSharedHLSProxyServer();
    ASSERT_NE(server, nullptr);
    // The path in the query is relative to the home folder, so it begins at /Documents, and the
    // server's token stands in front of the playlist.
    EXPECT_EQ(engine()->contentURL()->absoluteString(),
              "http://localhost:" + std::to_string(server->boundPort()) + "/" + server->token() +
                  "/index.m3u8?path=/Documents/Proxied%20Movie.mkv");
    // The source type follows the asset, a file, though the player itself reads an http URL.
    // Thumbnails are refused all the same in this pipeline.
    EXPECT_EQ(controller->mediaSourceType(), KZMediaSourceTypeFile);
    EXPECT_FALSE(controller->canGenerateThumbnails());
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return finishes.finished(); }));
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded) << (finishes.error() ? finishes.error()->userInfo().at(NSLocalizedFailureReasonErrorKey).stringValue() : "");
    // Segments count from 0, so the last is the count minus one. Its request shows that playback
    // ended because the stream did, not because the playlist was cut short.
    EXPECT_TRUE(segmenter->wasCalled("chunksForSegment " + std::to_string(hlsTestSegments().segments.size() - 1)));
    controller->stop();
    // Dropping the asset lets the proxy go. The pointer taken earlier still reaches the server, so
    // the test can ask whether it stopped listening.
    controller->setAsset(nullptr);
    EXPECT_EQ(KZHLSProxyServer::existingSharedHLSProxyServer(), nullptr);
    EXPECT_FALSE(server->isListening());
}

// The Matroska fixture played to its end through pipeline 3: the proxy serves the FFmpeg segmenter's
// chunked segments, and the player shows the fixture's picture until the end.
TEST_F(KZAVMediaPlayerTest, MatroskaPlaysToItsEndThroughTheFFmpegSegmenter) {
    NSUserDefaults::standardUserDefaults()->setInteger(0, KZHLSProxyServerPortKey);
    const fs::path documents = fs::path(home.path()) / "Documents";
    fs::create_directories(documents);
    const fs::path movie = documents / "Segmented Movie.mkv";
    fs::copy_file(segmenterFixturePath(SegmenterFixture::MKVH264AAC), movie, fs::copy_options::overwrite_existing);
    const NSURL url = NSURL::fileURLWithPath(movie.string());
    auto segmenter = std::make_shared<KZFFmpegHLSSegmenter>(url, 10.0);
    controller->setAsset(std::make_shared<PipelineAsset>(url, KZPlaybackPipelineHLSProxy, segmenter));
    ASSERT_NE(engine(), nullptr);
    controller->play();
    CGSize picture{};
    // Given a limit of its own, because real segments are produced while the movie plays. The last
    // picture's size is kept on the way, as the layer may be empty at the end.
    ASSERT_TRUE(runMainRunLoopUntil(
        [&] {
            if (auto shown = engine()->avLayer()->displayedPixelBuffer())
                picture = CGSize{static_cast<double>(shown->width()), static_cast<double>(shown->height())};
            return finishes.finished();
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
        << (finishes.error() ? finishes.error()->localizedDescription() : "");
    EXPECT_EQ(picture, (CGSize{160, 120}));
    EXPECT_EQ(segmenter->numberOfSegments(), 3u);
    // Three segments have the indexes 0, 1 and 2, so 2 means that the last one was made.
    EXPECT_EQ(segmenter->transmuxer()->lastTransmuxedSegmentIndex(), 2);
    EXPECT_TRUE(segmenter->transmuxer()->lastTransmuxedSegmentSuccess());
    controller->stop();
    controller->setAsset(nullptr);
}

// A proxy that cannot serve the target (a file outside the home folder) leaves a reason: preparing ends with it
// and reports it. (A port another program holds is no such reason: the proxy takes a free one.)
TEST_F(KZAVMediaPlayerTest, ProxyWithoutAURLReportsItsErrorWhenPrepared) {
    const char* const outside = "/media/outside.mkv";
    NSUserDefaults::standardUserDefaults()->setInteger(0, KZHLSProxyServerPortKey);
    setAsset(std::make_shared<PipelineAsset>(NSURL::fileURLWithPath(outside), KZPlaybackPipelineHLSProxy,
                                             std::make_shared<FakeHLSSegmenter>(NSURL::fileURLWithPath(outside), 10.0)));
    // Without a URL there is no proxy left running either, yet setAsset() still succeeds and an
    // engine exists; the failure waits for the preparation.
    EXPECT_FALSE(engine()->contentURL().has_value());
    EXPECT_EQ(KZHLSProxyServer::existingSharedHLSProxyServer(), nullptr);
    controller->prepareToPlay();
    EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
    // The failure is reported within prepareToPlay() itself, as there is nothing to load, so the
    // finish is checked without running the loop.
    ASSERT_TRUE(finishes.finished());
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    ASSERT_NE(finishes.error(), nullptr);
    EXPECT_EQ(finishes.error()->code(), KZPOSIXErrorInvalidArgument);
    controller->setAsset(nullptr);
}

// The AVI fixture as an item of the Documents folder (the app's folders are fixed at their first use
// in the process, so the test makes them again), by its "sbs" URL.
KZAssetPtr documentsAVIAsset() {
    const fs::path documents = sandboxDocumentsDirectoryURL().path();
    fs::create_directories(documents);
    fs::create_directories(sandboxLibraryCachesDirectoryURL().path());
    const fs::path avi = documents / "clip.avi";
    // The folder stays the same for the whole process, so a copy made by an earlier test is
    // replaced.
    fs::copy_file(kz_avi_test::aviPath(), avi, fs::copy_options::overwrite_existing);
    return std::make_shared<PipelineAsset>(sbsURL(NSURL::fileURLWithPath(avi.string())), KZPlaybackPipelineAVComposition);
}

TEST_F(KZAVMediaPlayerTest, FailedPreparationIsReportedWhenPrepared) {
    // Once decoded, the item name is ../../outside.avi, which leads out of the folder that such
    // URLs refer to, so the preparation cannot succeed.
    setAsset(std::make_shared<PipelineAsset>(NSURL::URLWithString("sbs://item/..%2F..%2Foutside.avi"),
                                             KZPlaybackPipelineAVComposition));
    controller->prepareToPlay();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
    EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
    ASSERT_TRUE(finishes.finished());
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    EXPECT_NE(finishes.error(), nullptr);
}

TEST_F(KZAVMediaPlayerTest, StopWhilePreparingEndsThePreparation) {
    // Takes no controller as its filter, because this notification comes from the preparator and
    // not from the controller.
    KZMediaPlayerNotificationRecorder preparatorFinishes({KZPlaybackPreparatorDidFinishNotification});
    auto asset = documentsAVIAsset();
    // The engine gets the registered preparator of the URL: its waits for a growing file pass at once.
    auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(asset->URL());
    // Has to be set before play(), since the preparation may begin to wait as soon as it runs.
    preparator->setSleeper([](double) {});
    setAsset(asset);
    controller->play();
    // Called in the same pass as play(), before the loop can deliver anything from the
    // preparation. The preparation therefore ends after the engine has lost interest in it.
    controller->stop();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !preparatorFinishes.notifications().empty(); }));
    // Whatever the preparation left, the engine neither prepares nor plays.
    EXPECT_TRUE(runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); }));
    EXPECT_FALSE(controller->isPreparedToPlay());
    EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    EXPECT_EQ(engine()->avPlayer()->currentItem(), nullptr);
}

TEST_F(KZAVMediaPlayerTest, AVIPlaysToItsEndFromItsShadowMovieAndSound) {
    auto asset = documentsAVIAsset();
    auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(asset->URL());
    kz_preparator_test::TestSleeper sleeper;
    // The sleeper records the waits that are asked for, so the test can show that a complete AVI
    // needs none.
    preparator->setSleeper(sleeper.function());
    KZMediaPlayerNotificationRecorder progress({KZMediaPlayerPrepareToPlayProgressNotification}, Value(controller));
    setAsset(asset);
    controller->play();
    const CGSize pictureSize = pictureSizeWhenFinished();
    ASSERT_TRUE(finishes.finished());
    // A complete file is prepared at once, its progress passed on as it goes (each post carries the value
    // when the main queue delivers it, which may already be the end).
    EXPECT_TRUE(sleeper.calls().empty());
    std::vector<double> values;
    for (const auto& posted : progress.notifications())
        values.push_back(posted.userInfo.at(KZMediaPlayerPrepareToPlayProgressUserInfoKey).doubleValue());
    // At least two posts, never falling and ending at exactly 1.0, so that a progress bar fed from
    // them moves only forward and fills up.
    ASSERT_GE(values.size(), 2u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
        << (finishes.error() ? finishes.error()->localizedDescription() : "");
    EXPECT_EQ(pictureSize, (CGSize{160, 120}));
    // The engine shows the prepared video file and not the AVI, so its pictures and thumbnails
    // both depend on that file.
    EXPECT_EQ(engine()->visualAssetURL()->path(), preparator->preparedVideoURL().path());
    EXPECT_NEAR(wavSeconds(), 1.0, 0.15);

    // Thumbnails come from the shadow movie, read through the AVI it refers to.
    auto answer = std::make_shared<std::pair<std::mutex, std::optional<UIImagePtr>>>();
    controller->requestThumbnailImageWithSize(CGSize{80, 60}, 0.5, KZMediaThumbnailTimeOptionExact,
                                              [answer](double, const UIImagePtr& image, double, const NSErrorPtr&) {
                                                  std::lock_guard lock(answer->first);
                                                  answer->second = image;
                                              });
    // The optional tells no answer from an answer without a picture: a null image still sets it,
    // so the wait ends and the assertion below fails instead of the wait running out.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        std::lock_guard lock(answer->first);
        return answer->second.has_value();
    }));
    std::lock_guard lock(answer->first);
    ASSERT_NE(*answer->second, nullptr);
    EXPECT_EQ((*answer->second)->size(), (CGSize{80, 60}));
}

TEST_F(KZAVMediaPlayerTest, AVIStillBeingWrittenPlaysOnceItsShadowFilesArePrepared) {
    using kz_preparator_test::TestSleeper;
    const auto complete = kz_preparator_test::withAnnouncedFrameCount(kz_avi_test::readFile(kz_avi_test::aviPath()), 11);
    const fs::path documents = sandboxDocumentsDirectoryURL().path();
    fs::create_directories(documents);
    fs::create_directories(sandboxLibraryCachesDirectoryURL().path());
    const std::string avi = (documents / "downloading.avi").string();
    // What the file holds at the start and after each of the preparation's waits.
    const std::vector<std::size_t> stages = {100, complete.size() / 2, complete.size()};
    // Only the first 100 bytes exist when the preparation starts, far too few for the whole movie,
    // so it has to wait for more.
    kz_avi_test::writeFile(avi, complete, stages[0]);
    auto asset = std::make_shared<PipelineAsset>(sbsURL(NSURL::fileURLWithPath(avi)), KZPlaybackPipelineAVComposition);
    auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(asset->URL());
    TestSleeper sleeper;
    // Each wait stands for some time of downloading: call 1 writes half the file and call 2 all of
    // it. From call 3 on nothing is written, because the list has three entries.
    sleeper.action = [&](std::size_t call, double) {
        if (call < stages.size()) kz_avi_test::writeFile(avi, complete, stages[call]);
    };
    preparator->setSleeper(sleeper.function());
    setAsset(asset);
    controller->play();
    const CGSize pictureSize = pictureSizeWhenFinished();
    ASSERT_TRUE(finishes.finished());
    // The whole file is there only after the second wait, so fewer than two would mean that the
    // preparation ended on partial data.
    EXPECT_GE(sleeper.calls().size(), 2u);
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded)
        << (finishes.error() ? finishes.error()->localizedDescription() : "");
    EXPECT_EQ(pictureSize, (CGSize{160, 120}));
    EXPECT_NEAR(wavSeconds(), 1.0, 0.15);
}

TEST(KZAVMediaPlayerNames, PlaybackStatesAreNamed) {
    // Covers the six named states and a value on either side of them, 6 and -1, both of which must
    // read Unknown instead of failing.
    const std::vector<std::pair<int, std::string>> cases = {{0, "Stopped"},        {1, "Playing"},
                                                            {2, "Paused"},         {3, "Interrupted"},
                                                            {4, "SeekingForward"}, {5, "SeekingBackward"},
                                                            {6, "Unknown"},        {-1, "Unknown"}};
    for (const auto& [state, name] : cases) EXPECT_EQ(KZAVMediaPlayer::playbackStateString(state), name);
}

TEST(KZAVMediaPlayerRegistration, TheControllerMakesTheEngineForThePlatformPipelines) {
    // This test has no fixture behind it, so it marks the main thread and restores the engine slot
    // itself.
    DispatchQueue::markMainThread();
    // Emptying the slot first makes sure that the engine found below was put there by
    // registerEngine() and not by an earlier registration.
    auto saved = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, nullptr);
    KZAVMediaPlayer::registerEngine();
    auto controller = KZMediaPlayerController::init();
    // No movie is needed at the path: setting the asset already makes the engine and its view, and
    // nothing is prepared.
    for (KZPlaybackPipeline pipeline : {KZPlaybackPipelineAVPlayer, KZPlaybackPipelineAVComposition}) {
        controller->setAsset(fileAsset("/media/clip.mp4", pipeline));
        // The engine is recognised by its view, a video view whose content is a platform player
        // layer.
        auto view = std::dynamic_pointer_cast<KZVideoView>(controller->view());
        ASSERT_NE(view, nullptr);
        EXPECT_NE(std::dynamic_pointer_cast<AVPlayerLayer>(view->contentLayer()), nullptr);
    }
    // The controller and its engine go before the former maker returns to the slot.
    controller.reset();
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, saved);
}

}  // namespace
