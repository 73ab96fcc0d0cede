#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/audio/audio_output.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/avfoundation/av_playback_pipeline.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

TEST(AVPlaybackPipelineLifetime, DestroyingItWhileItsReadWaitsOnTheNetworkEndsTheReadAndTheThread) {
    std::shared_ptr<WavFileAudioSink> sink;
    setAudioSinkFactory([&](const AudioSinkFormat& format) {
        sink = std::make_shared<WavFileAudioSink>(format, processTemporaryPath("pipeline_lifetime_output", ".wav").string());
        return sink;
    });
    // Ten seconds of sound: opening analyses the first five, the pipeline then reads on to where the
    // server stops sending.
    const fs::path path = processTemporaryPath("pipeline_lifetime", ".wav");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "sine=frequency=440:sample_rate=44100:duration=10 -ac 1 -c:a pcm_s16le '" +
                                path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 800000u);
    LoopbackStallingServer server(whole.substr(0, 700000), whole.size());
    NSErrorPtr error;
    auto pipeline = AVPlaybackPipeline::open(NSURL::URLWithString(server.urlFor("sound.wav")), {}, &error);
    ASSERT_TRUE(pipeline) << (error ? error->localizedDescription() : "");
    setAudioSinkFactory(nullptr);
    ASSERT_TRUE(sink);
    pipeline->setRate(1);
    // Once nearly all the sound that came is written, the pipeline's thread waits in its next read.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return sink->framesWritten() >= 340000; }));

    auto destroyed = std::make_shared<std::promise<void>>();
    auto done = destroyed->get_future();
    std::thread([pipeline = std::move(pipeline), destroyed]() mutable {
        pipeline.reset();
        destroyed->set_value();
    }).detach();
    // Were the read left waiting, the destruction would end only with the server below.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(AVPlaybackPipelineLifetime, AServerThatStopsSendingEndsTheOpeningAndThenFailsThePlayback) {
    TemporaryHome home("pipeline_read_timeout");
    NSUserDefaults::standardUserDefaults()->setDouble(0.5, "ffmpegProbeTimeoutSecs");
    setAudioSinkFactory([](const AudioSinkFormat& format) {
        return std::make_shared<WavFileAudioSink>(format, processTemporaryPath("pipeline_timeout_output", ".wav").string());
    });
    const fs::path path = processTemporaryPath("pipeline_timeout", ".wav");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                "sine=frequency=440:sample_rate=44100:duration=10 -ac 1 -c:a pcm_s16le '" +
                                path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only the header and a little sound arrive: opening waits for more while it reads the stream
    // information, and so does playback.
    LoopbackStallingServer server(whole.substr(0, 8192), whole.size());
    auto failed = std::make_shared<std::atomic<bool>>(false);
    AVPlaybackPipelineEvents events;
    events.failedToPlayToEnd = [failed](const NSErrorPtr&) { *failed = true; };
    NSErrorPtr error;
    auto pipeline = AVPlaybackPipeline::open(NSURL::URLWithString(server.urlFor("sound.wav")), events, &error);
    setAudioSinkFactory(nullptr);
    ASSERT_TRUE(pipeline) << (error ? error->localizedDescription() : "");
    pipeline->setRate(1);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return failed->load(); }));
}

}  // namespace

namespace {

// Sound that comes before the first picture, decoded while the paused pipeline reads on to show that
// picture after a seek, is played once play starts: all of the movie's sound is written.
TEST(AVPlaybackPipelinePause, TheSoundBeforeAPausedSeeksPictureIsPlayed) {
    std::shared_ptr<NullAudioSink> sink;
    setAudioSinkFactory([&](const AudioSinkFormat& format) { return sink = std::make_shared<NullAudioSink>(format); });
    // The picture starts half a second after the sound.
    const fs::path path = processTemporaryPath("pipeline_sound_first", ".mkv");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -itsoffset 0.5 -f lavfi -i "
                                "testsrc=size=160x120:rate=25:duration=1.5 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                                "-c:v libx264 -pix_fmt yuv420p -c:a aac '" +
                                path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto pictures = std::make_shared<std::atomic<int>>(0);
    AVPlaybackPipelineEvents events;
    events.playedToEnd = [ended] { *ended = true; };
    events.pictureDue = [pictures](const CVPixelBufferRef&) { ++*pictures; };
    NSErrorPtr error;
    auto pipeline = AVPlaybackPipeline::open(NSURL::fileURLWithPath(path.string()), events, &error);
    setAudioSinkFactory(nullptr);
    ASSERT_TRUE(pipeline) << (error ? error->localizedDescription() : "");
    auto sought = std::make_shared<std::atomic<bool>>(false);
    pipeline->seek(0, 0, 0, [sought](bool) { *sought = true; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return sought->load() && pictures->load() > 0; }));
    pipeline->setRate(1);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return ended->load(); }));
    EXPECT_NEAR(static_cast<double>(sink->framesWritten()) / sink->format().sampleRate, 2.0, 0.05);
}

// A pause and a resume midway through: the movie still plays to its end, about its length of playing
// time later than it started, and the sound waiting in the sink at the pause plays after it.
TEST(AVPlaybackPipelinePause, APausedAndResumedMoviePlaysToItsEnd) {
    std::shared_ptr<NullAudioSink> sink;
    setAudioSinkFactory([&](const AudioSinkFormat& format) { return sink = std::make_shared<NullAudioSink>(format); });
    const fs::path path = processTemporaryPath("pipeline_pause", ".mp4");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=3 "
                                "-f lavfi -i sine=frequency=440:duration=3 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
                                path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    AVPlaybackPipelineEvents events;
    events.playedToEnd = [ended] { *ended = true; };
    NSErrorPtr error;
    auto pipeline = AVPlaybackPipeline::open(NSURL::fileURLWithPath(path.string()), events, &error);
    setAudioSinkFactory(nullptr);
    ASSERT_TRUE(pipeline) << (error ? error->localizedDescription() : "");
    pipeline->setRate(1);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return pipeline->currentTime() >= 1.0; }));
    pipeline->setRate(0);
    const double pausedAt = pipeline->currentTime();
    pipeline->setRate(1);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return ended->load(); })) << "stopped at " << pipeline->currentTime() << " of 3 s, paused at "
                                                                     << pausedAt << " played " << sink->framesPlayed() << " written " << sink->framesWritten();
    EXPECT_NEAR(static_cast<double>(sink->framesWritten()) / sink->format().sampleRate, 3.0, 0.05);
}

}  // namespace
