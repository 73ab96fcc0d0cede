/*
 * Runs the FFmpeg engine through the real controller on small generated AVI files, and through the
 * contract tests shared by the engines. The fixture registers its own engine maker and audio sink
 * factory, so each test can reach the engine the controller made and choose between sound written
 * to a WAV file and silent sound paced by a test clock. Engine reports arrive on the main queue,
 * so the tests start an action and then turn the main run loop until its effect shows. Changes
 * made directly by a call are checked before the loop turns.
 */
#include "app/MediaPlayer/KZFFmpegMediaPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZFMDemuxerTestFixtures.h"
#include "app/MediaPlayer/KZMediaPlayerContractSuite.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerEngineTestSupport.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_test_clock.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_display.h"
#include "platform/uikit/ui_image.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

using FFmpegEngines = testing::Types<KZFFmpegMediaPlayer>;
// Runs the typed contract suite with this engine as its only type.
INSTANTIATE_TYPED_TEST_SUITE_P(FFmpeg, KZMediaPlayerContract, FFmpegEngines);

namespace {

namespace fs = std::filesystem;

// The asset names the FFmpeg pipeline itself, which leads the controller to the engine slot the
// fixture has filled.
std::shared_ptr<KZAsset> ffmpegAsset(const std::string& path) {
    return std::make_shared<KZPipelineTestAsset>(NSURL::fileURLWithPath(path), KZPlaybackPipelineFFmpeg);
}

// Both functions can be called repeatedly for the same file: the thumbnail test compares the path
// from a second call with the one the generator was given.
std::string mjpegPCM() { return demuxerFixturePath("engine_mjpeg_pcm.avi", "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le", true); }
std::string mjpegMP3() { return demuxerFixturePath("engine_mjpeg_mp3.avi", "-c:v mjpeg -pix_fmt yuvj420p -c:a libmp3lame", true); }

// Holds the controller, the recorders and weak references to the engines made during a test, and
// puts the global registrations back afterwards.
class KZFFmpegMediaPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // The maker registered before is kept, so that TearDown can restore it for other tests in
        // the process.
        savedMaker_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, [this](const KZMediaPlayerControllerPtr& c) {
            auto engine = std::make_shared<KZFFmpegMediaPlayer>(c);
            // Keeps the last picture readable after playback has ended, when the size check looks
            // at it. The bounds below match the 160 by 120 that check expects.
            engine->layer()->setKeepsPresentedPicture(true);
            engine->layer()->setBounds(CGRectMake(0, 0, 160, 120));
            engine->layer()->layoutIfNeeded();
            made_.push_back(engine);
            return engine;
        });
        setAudioSinkFactory([this](const AudioSinkFormat& format) -> std::shared_ptr<AudioSink> {
            // A sink may be asked for on a thread other than the test's, so the flag and the list
            // are shared under the mutex.
            std::lock_guard lock(mutex_);
            if (stillSound_) return std::make_shared<NullAudioSink>(format, stillClock_);
            auto sink = std::make_shared<WavFileAudioSink>(format, home.path() + "/fm_engine.wav");
            wavSinks_.push_back(sink);
            return sink;
        });
    }
    void TearDown() override {
        // Retiring the engine ends its demuxer.
        controller->setAsset(nullptr, nullptr);
        for (const auto& weak : made_) {
            // An engine that is already gone has nothing left to check; one still alive must have
            // let go of its demuxer.
            if (auto engine = weak.lock()) {
                EXPECT_EQ(engine->demuxer(), nullptr);
            }
        }
        controller.reset();
        setAudioSinkFactory(nullptr);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, savedMaker_);
    }

    void setAsset(const std::string& path) {
        NSErrorPtr error;
        ASSERT_TRUE(controller->setAsset(ffmpegAsset(path), &error));
        // The engine exists as soon as the asset is set, before any prepare or play.
        ASSERT_NE(engine(), nullptr);
    }
    // The engine made last, or null when there is none or it has been destroyed.
    std::shared_ptr<KZFFmpegMediaPlayer> engine() const { return made_.empty() ? nullptr : made_.back().lock(); }
    std::shared_ptr<WavFileAudioSink> lastWavSink() {
        std::lock_guard lock(mutex_);
        return wavSinks_.empty() ? nullptr : wavSinks_.back();
    }
    // Affects only sinks made afterwards, so a test calls it before it starts playback.
    void holdSound() {
        std::lock_guard lock(mutex_);
        stillSound_ = true;
    }
    // Without an EGL display the picture checks are skipped, while the sound and state checks
    // still run.
    static bool hasDisplay() { return eglSharedDisplay().display != EGL_NO_DISPLAY; }

    // The process id keeps runs at the same time out of each other's homes and sound files.
    TemporaryHome home{"kz_ffmpeg_media_player_" + std::to_string(getpid())};
    KZMediaPlayerControllerPtr controller = KZMediaPlayerController::init();
    KZMediaPlayerFinishLog finishes;
    KZMediaPlayerNotificationRecorder states{{KZMediaPlayerPlaybackStateDidChangeNotification}};
    // Time on this clock passes only when a test advances it, which makes the playback position
    // independent of the machine's speed.
    std::shared_ptr<AudioTestClock> stillClock_ = std::make_shared<AudioTestClock>();
    // Weak, so that the fixture doesn't keep an engine alive after the controller has dropped it.
    std::vector<std::weak_ptr<KZFFmpegMediaPlayer>> made_;

private:
    KZMediaPlayerEngineMaker savedMaker_;
    std::mutex mutex_;
    bool stillSound_ = false;
    std::vector<std::shared_ptr<WavFileAudioSink>> wavSinks_;
};

TEST_F(KZFFmpegMediaPlayerTest, AVIsWithMotionJPEGPlayToTheirEndWithSoundAndPictures) {
    struct Case {
        const char* name;
        std::string (*path)();
    };
    for (const Case& c : {Case{"PCM sound", mjpegPCM}, Case{"MP3 sound handed on compressed", mjpegMP3}}) {
        SCOPED_TRACE(c.name);
        // The log is shared by both cases; without clearing it, the finish of the first would end
        // the wait of the second at once.
        finishes.clear();
        setAsset(c.path());
        // Made after setAsset and limited to this controller, so it holds just the posts of this
        // playback.
        KZMediaPlayerNotificationRecorder posts({KZMediaPlayerLoadStateDidChangeNotification, KZMediaSourceTypeAvailableNotification,
                                                 KZMediaMediaTypesAvailableNotification, KZMediaDurationAvailableNotification,
                                                 KZMediaNaturalMovieSizeAvailableNotification},
                                                Value(controller));
        controller->play();
        // The load state changes in a block on the main queue, which hasn't run yet, while play
        // sets the playback state before it returns.
        EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
        EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return finishes.finished(); }));
        EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded);
        EXPECT_EQ(finishes.error(), nullptr);
        // Compares the whole list, so a missing, repeated or reordered post fails too.
        EXPECT_EQ(posts.names(), (std::vector<std::string>{KZMediaPlayerLoadStateDidChangeNotification,
                                                           KZMediaSourceTypeAvailableNotification,
                                                           KZMediaMediaTypesAvailableNotification,
                                                           KZMediaDurationAvailableNotification,
                                                           KZMediaNaturalMovieSizeAvailableNotification}));
        EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
        EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
        EXPECT_EQ(engine()->demuxer(), nullptr);
        EXPECT_DOUBLE_EQ(controller->currentPlaybackTime(), 0.0);
        auto sink = lastWavSink();
        ASSERT_NE(sink, nullptr);
        // Frames divided by the sample rate give seconds: 44100 frames at 44100 Hz are 1.0.
        // Anything from 0.85 to 1.15 seconds passes.
        EXPECT_NEAR(static_cast<double>(sink->framesWritten()) / sink->format().sampleRate, 1.0, 0.15);
        if (hasDisplay()) {
            const GLLayerPicture& shown = engine()->layer()->presentedPicture();
            EXPECT_EQ(shown.width, 160u);
            EXPECT_EQ(shown.height, 120u);
        }
        controller->setAsset(nullptr, nullptr);
    }
}

// Four seconds of Motion JPEG and PCM: the position reaches the duration before playback ends, at either
// frame rate (the video queue of the faster one is still full when the sound has been read).
TEST_F(KZFFmpegMediaPlayerTest, FourSecondMotionJPEGAVIsPlayToTheirEnd) {
    holdSound();
    for (int rate : {25, 10}) {
        SCOPED_TRACE(rate);
        // The rate is part of the name, so the two cases don't share one fixture file.
        const std::string name = "engine_mjpeg_pcm_4s_" + std::to_string(rate) + ".avi";
        const std::string inputs = "-f lavfi -i testsrc=size=320x240:rate=" + std::to_string(rate) +
                                   ":duration=4 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 ";
        finishes.clear();
        setAsset(demuxerFixturePath(name, inputs + "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le", false, false));
        controller->play();
        // The sound clock moves 20 ms at each turn of the run loop.
        double furthest = 0;
        ASSERT_TRUE(runMainRunLoopUntil(
            [&] {
                // At 0.02 seconds a turn, four seconds of sound take at least 200 turns.
                stillClock_->advance(0.02);
                // The largest value is kept because the position reads 0 again once the engine has
                // stopped.
                furthest = std::max(furthest, controller->currentPlaybackTime());
                return finishes.finished();
            },
            std::chrono::seconds(20)))
            << "stood at " << furthest;
        EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded);
        // The margin of 0.2 seconds is two pictures at 10 per second and five at 25.
        EXPECT_GT(furthest, 3.8);
        controller->setAsset(nullptr, nullptr);
    }
}

TEST_F(KZFFmpegMediaPlayerTest, PauseSeekAndStopWhilePlaying) {
    holdSound();
    // Moves the still sound clock on until the playback time meets the condition; answers the time.
    const auto advanceUntil = [&](const std::function<bool(double)>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        double time = controller->currentPlaybackTime();
        while (!condition(time) && std::chrono::steady_clock::now() < until) {
            stillClock_->advance(0.001);
            time = controller->currentPlaybackTime();
        }
        EXPECT_TRUE(condition(time)) << time;
        return time;
    };
    // Three seconds, more than the queues take before the read loop reaches the end.
    const std::string video = "-vf tpad=stop_mode=clone:stop_duration=2 -c:v mjpeg -pix_fmt yuvj420p ";
    const std::string sound = " -af apad=whole_dur=3";
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"PCM sound", demuxerFixturePath("engine_mjpeg_pcm_3s.avi", video + "-ac 2 -c:a pcm_s16le" + sound, true)},
        {"MP3 sound handed on compressed",
         demuxerFixturePath("engine_mjpeg_mp3_3s.avi", video + "-c:a libmp3lame" + sound, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAsset(c.path);
        controller->play();
        // isPreparedToPlay reads the demuxer's own state and can turn true before the report has
        // reached the main queue. Waiting for the load state as well makes sure that report has
        // been handled before posts are counted.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay() && controller->loadState() != 0; }));
        const auto demuxer = engine()->demuxer();
        ASSERT_NE(demuxer, nullptr);
        // Playing twice changes nothing and posts nothing.
        const auto postedBefore = states.notifications().size();
        controller->play();
        EXPECT_EQ(states.notifications().size(), postedBefore);
        // Plays past 0.8 so that, after the seek back to 0.4, a time below 0.8 can only mean the
        // seek has taken effect.
        advanceUntil([](double time) { return time >= 0.8; });

        controller->pause();
        EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePaused);
        EXPECT_TRUE(demuxer->isPaused());
        controller->setCurrentPlaybackTime(0.4);
        controller->play();
        EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
        EXPECT_FALSE(demuxer->isPaused());
        // The sound queued before the seek plays on until the audio takes the flush; the time then goes back
        // (for a moment to where playback started) and runs on from the first sound after the seek.
        advanceUntil([](double time) { return time < 0.8; });
        // The lower bound of 0.3 skips the short moment at the start position; the first reading
        // above it must lie within 0.1 of the target.
        EXPECT_NEAR(advanceUntil([](double time) { return time >= 0.3; }), 0.4, 0.1);

        // A stop ends playback with a state change and no finish.
        controller->stop();
        // The demuxer is let go only when its end report runs on the main queue, so the loop has
        // to turn.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return engine()->demuxer() == nullptr; }));
        EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
        // Empties the main queue first, so that a finish still waiting there would have been
        // logged before the next check.
        EXPECT_TRUE(runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); }));
        EXPECT_FALSE(finishes.finished());
        // Stopped, the engine ignores pause, seek and stop.
        const auto postedAtStop = states.notifications().size();
        controller->pause();
        controller->setCurrentPlaybackTime(0.3);
        controller->stop();
        EXPECT_EQ(states.notifications().size(), postedAtStop);
        EXPECT_EQ(engine()->demuxer(), nullptr);
        controller->setAsset(nullptr, nullptr);
    }
}

TEST_F(KZFFmpegMediaPlayerTest, ADemuxerPreparedButNeverPlayedEndsWithStopOrANewContent) {
    // Both ways must end a demuxer whose playback state never left stopped.
    for (bool byNewContent : {false, true}) {
        SCOPED_TRACE(byNewContent ? "new content" : "stop");
        setAsset(mjpegPCM());
        controller->prepareToPlay();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
        // This reference keeps the demuxer alive after the engine has dropped it, so its last
        // state can still be read.
        const auto demuxer = engine()->demuxer();
        ASSERT_NE(demuxer, nullptr);
        if (byNewContent) {
            engine()->setAssetContentAccess(ffmpegAsset(mjpegMP3())->assetContentAccess());
            // New content empties the engine within the call, whereas stop leaves the demuxer in
            // place until its end report arrives.
            EXPECT_EQ(engine()->demuxer(), nullptr);
        } else {
            engine()->stop();
        }
        // The answer can differ from the state waited for: Stopped shows that the demuxer was
        // ended on request and did not run to its end.
        EXPECT_EQ(demuxer->waitForState(KZFMDemuxerStateFinished), KZFMDemuxerStateStopped);
        // The thread lets go of its decoders when it ends.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return !demuxer->audioDecoder() && !demuxer->videoDecoder(); }));
        controller->setAsset(nullptr, nullptr);
    }
}

TEST_F(KZFFmpegMediaPlayerTest, AFileThatCannotOpenFinishesWithTheLibrarysError) {
    const fs::path garbage = processTemporaryPath("fm_engine_garbage", ".avi");
    {
        std::ofstream out(garbage);
        out << "not a movie at all";
    }
    setAsset(garbage.string());
    controller->play();
    // play itself reports no failure; the error comes later with the demuxer's end report.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return finishes.finished(); }));
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    ASSERT_NE(finishes.error(), nullptr);
    EXPECT_EQ(finishes.error()->domain(), "com.tessolan.player.averror");
    EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
}

TEST_F(KZFFmpegMediaPlayerTest, ScalingModeSetsTheGravityAndReadsBackThree) {
    setAsset(mjpegPCM());
    const std::pair<KZMediaScalingMode, const char*> cases[] = {{KZMediaScalingModeAspectFill, kCAGravityResizeAspectFill},
                                                                {KZMediaScalingModeAspectFit, kCAGravityResizeAspect},
                                                                {KZMediaScalingModeFill, kCAGravityResize},
                                                                {0, kCAGravityResize}};
    for (const auto& [mode, gravity] : cases) {
        engine()->setScalingMode(mode);
        EXPECT_EQ(engine()->layer()->contentsGravity(), gravity);
        // Checked after each mode, since setting one changes the layer but not the mode read back.
        EXPECT_EQ(engine()->scalingMode(), KZMediaScalingModeFill);
    }
    EXPECT_TRUE(engine()->canSeek());
    EXPECT_TRUE(engine()->canGenerateThumbnails());
    EXPECT_EQ(engine()->mediaSourceType(), KZMediaSourceTypeFile);
    EXPECT_EQ(engine()->activePlaybackPipeline(), KZPlaybackPipelineFFmpeg);
}

TEST_F(KZFFmpegMediaPlayerTest, ThumbnailsComeFromTheFFmpegGeneratorAtTheRequestedSize) {
    setAsset(mjpegPCM());
    // Shared with the handler, so it outlives the test body if a failed wait returns early. The
    // mutex covers a handler that runs on another thread.
    struct Answer {
        std::mutex mutex;
        bool done = false;
        UIImagePtr image;
        // Starts at a value no real picture time has, so an answer that never filled it in can't
        // pass the time check.
        double actualTime = -1;
    };
    auto answer = std::make_shared<Answer>();
    engine()->requestThumbnailImageWithSize(CGSize{80, 60}, 0.5, KZMediaThumbnailTimeOptionExact,
                                            [answer](double, const UIImagePtr& image, double actualTime, const NSErrorPtr&) {
                                                std::lock_guard lock(answer->mutex);
                                                answer->image = image;
                                                answer->actualTime = actualTime;
                                                answer->done = true;
                                            });
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        std::lock_guard lock(answer->mutex);
        return answer->done;
    }));
    std::lock_guard lock(answer->mutex);
    ASSERT_NE(answer->image, nullptr);
    // 160 by 120 and 80 by 60 have the same shape, so the picture fills the maximum size exactly.
    EXPECT_EQ(answer->image->size(), (CGSize{80, 60}));
    // The exact option sets both tolerances to 0, so the picture must come from half a second to
    // within a millisecond.
    EXPECT_NEAR(answer->actualTime, 0.5, 0.001);
}

TEST_F(KZFFmpegMediaPlayerTest, ThumbnailToleranceFollowsTheTimeOptionAndANewContentGetsANewGenerator) {
    setAsset(mjpegPCM());
    const auto ignore = [](double, const UIImagePtr&, double, const NSErrorPtr&) {};
    engine()->requestThumbnailImageWithSize(CGSize{80, 60}, 0.5, KZMediaThumbnailTimeOptionExact, ignore);
    const auto first = engine()->assetImageGenerator();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->requestedTimeToleranceBefore(), 0.0);
    EXPECT_EQ(first->requestedTimeToleranceAfter(), 0.0);
    // Option 0 stands for anything other than exact. The same generator is kept and its tolerances
    // are changed in place.
    engine()->requestThumbnailImageWithSize(CGSize{80, 60}, 0.5, 0, ignore);
    EXPECT_EQ(engine()->assetImageGenerator(), first);
    EXPECT_EQ(first->requestedTimeToleranceBefore(), KZImageGeneratorUnlimitedTolerance);
    EXPECT_EQ(first->requestedTimeToleranceAfter(), KZImageGeneratorUnlimitedTolerance);

    const auto other = ffmpegAsset(mjpegMP3());
    engine()->setAssetContentAccess(other->assetContentAccess());
    EXPECT_EQ(engine()->assetImageGenerator(), nullptr);
    engine()->requestThumbnailImageWithSize(CGSize{80, 60}, 0.5, KZMediaThumbnailTimeOptionExact, ignore);
    ASSERT_NE(engine()->assetImageGenerator(), nullptr);
    // first still holds the old generator, so the new one can't reuse its address and the
    // comparison means what it says.
    EXPECT_NE(engine()->assetImageGenerator(), first);
    EXPECT_EQ(engine()->assetImageGenerator()->contentURL().path(), mjpegMP3());

    // Without content there is nothing to make a picture of: no generator and no answer.
    engine()->setAssetContentAccess(nullptr);
    bool answered = false;
    engine()->requestThumbnailImageWithSize(CGSize{80, 60}, 0.5, 0,
                                            [&](double, const UIImagePtr&, double, const NSErrorPtr&) { answered = true; });
    EXPECT_FALSE(answered);
    // The request returned before making a generator, so nothing is left that could answer later.
    EXPECT_EQ(engine()->assetImageGenerator(), nullptr);
}

}  // namespace
