/*
 * Tests the sinks through their public calls: WAV output is read back from disk, and the timed
 * sinks run on a clock that the test moves by hand. Most timed cases use 1000 Hz, so one frame
 * lasts one millisecond and clock steps read directly as frame counts. A write or drain that must
 * wait runs in a std::async task while the test thread advances the clock or cancels. The last
 * test covers how settings, a test clock and a factory decide which sink is made, and it resets
 * that shared state as it goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/audio/alsa_audio_sink.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "platform/device/mp_music_player_controller.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace {

// Real time, not test clock time: it limits how long a stuck write or drain can hold up a test.
constexpr auto kSinkDeadline = std::chrono::seconds(10);

std::string sinkTempPath(const std::string& name) {
    return (processTemporaryFolder("audio_sink") / name).string();
}

// Copies the values in native byte order, which is what the sinks take and, on this little-endian
// platform, what a WAV file stores.
template <typename T>
std::vector<unsigned char> bytesOf(const std::vector<T>& values) {
    std::vector<unsigned char> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Advances the clock in small steps until the work is done (or the deadline passes); answers whether
// it finished.
template <typename T>
bool advanceUntilReady(std::future<T>& work, AudioTestClock& clock, double step = 0.010) {
    const auto deadline = std::chrono::steady_clock::now() + kSinkDeadline;
    // The one millisecond wait gives the worker real time to run between steps, and the clock
    // stops moving once the work is seen to be done. At 1000 Hz the default step plays ten frames.
    while (work.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        clock.advance(step);
    }
    return true;
}

// Sets the application volume for one test and puts it back.
class ApplicationVolume {
public:
    // The old volume is saved in the initializer, before the body overwrites it.
    explicit ApplicationVolume(float volume) : previous_(MPMusicPlayerController::applicationMusicPlayer()->volume()) {
        MPMusicPlayerController::applicationMusicPlayer()->setVolume(volume);
    }
    // Also runs when a failed ASSERT returns early from the test, so the changed volume does not
    // leak into later tests.
    ~ApplicationVolume() { MPMusicPlayerController::applicationMusicPlayer()->setVolume(previous_); }

private:
    float previous_;
};

}  // namespace

// Writes the edge values of each format and compares header fields and data bytes with what a WAV
// file should hold. Integer formats carry tag 1 and float carries tag 3; 8.24 input has to arrive
// as float.
TEST(WavFileAudioSink, WritesEachSampleFormatAsAValidFile) {
    struct Case {
        const char* name;
        AudioSampleFormat format;
        int channels;
        std::vector<unsigned char> input;
        std::uint16_t formatTag;
        std::uint16_t bits;
        std::vector<unsigned char> expectedData;
    };
    const std::vector<std::int16_t> s16 = {0, 1, -1, 32767, -32768, 1234};
    const std::vector<std::int32_t> s32 = {0, 1, -1, 2147483647, -2147483647 - 1, 99};
    const std::vector<float> f32 = {0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 0.1234567f};
    // In 8.24 these are 0, 1.0, -1.0 and 0.5, then two tiny values whose low bits would show a
    // loss of precision.
    const std::vector<std::int32_t> fixed = {0, 1 << 24, -(1 << 24), 1 << 23, 12345, -7};
    std::vector<float> fixedAsFloat;
    // Exact, because each of these integers fits a float's 24-bit significand and dividing by a
    // power of two changes only the exponent.
    for (auto v : fixed) fixedAsFloat.push_back(static_cast<float>(v / 16777216.0));
    const std::vector<unsigned char> u8 = {128, 0, 255};  // mono, odd: the data chunk is padded
    const std::vector<Case> cases = {
        {"s16", AudioSampleFormat::S16, 2, bytesOf(s16), 1, 16, bytesOf(s16)},
        {"s32", AudioSampleFormat::S32, 3, bytesOf(s32), 1, 32, bytesOf(s32)},
        {"float", AudioSampleFormat::Float32, 2, bytesOf(f32), 3, 32, bytesOf(f32)},
        {"fixed", AudioSampleFormat::Fixed8_24, 1, bytesOf(fixed), 3, 32, bytesOf(fixedAsFloat)},
        {"u8", AudioSampleFormat::U8, 1, u8, 1, 8, u8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sinkTempPath(std::string(c.name) + ".wav");
        const AudioSinkFormat format{c.format, 22050, c.channels};
        // The channel counts divide the inputs evenly: six S32 values in three channels make two
        // frames, six S16 values in two channels make three. At least two frames are needed for
        // the split write below.
        const std::size_t frames = c.input.size() / format.bytesPerFrame();
        {
            WavFileAudioSink sink(format, path);
            ASSERT_TRUE(sink.isOpen());
            // Two writes, so that the header sums them.
            EXPECT_EQ(1u, sink.write(c.input.data(), 1));
            EXPECT_EQ(frames - 1, sink.write(c.input.data() + format.bytesPerFrame(), frames - 1));
            // Without pacing, a WAV sink counts frames as played as soon as it has taken them.
            EXPECT_EQ(static_cast<std::int64_t>(frames), sink.framesPlayed());
            EXPECT_EQ(static_cast<std::int64_t>(frames), sink.framesWritten());
            EXPECT_TRUE(sink.close());
        }
        auto wav = readWavFile(path);
        ASSERT_TRUE(wav.has_value());
        EXPECT_EQ(c.formatTag, wav->formatTag);
        EXPECT_EQ(c.channels, wav->channels);
        EXPECT_EQ(22050u, wav->sampleRate);
        EXPECT_EQ(c.bits, wav->bitsPerSample);
        // Block align is the bytes in one frame, so 16-bit stereo gives 4 and a byte rate of
        // 88200.
        EXPECT_EQ(wav->blockAlign * 22050u, wav->byteRate);
        EXPECT_EQ(c.expectedData, wav->data);
        // The fact chunk, which holds the frame count, is checked for the float files only.
        if (c.formatTag == 3) {
            EXPECT_EQ(std::optional<std::uint32_t>(frames), wav->factFrames);
        }
    }
}

// A sink that could not open its file still accepts calls: it takes no frames, and close() answers
// false.
TEST(WavFileAudioSink, AFileThatCannotBeMadeIsReported) {
    WavFileAudioSink sink({AudioSampleFormat::S16, 8000, 1}, sinkTempPath("missing-folder") + "/x/out.wav");
    EXPECT_FALSE(sink.isOpen());
    const std::int16_t sample = 5;
    EXPECT_EQ(0u, sink.write(&sample, 1));
    EXPECT_FALSE(sink.close());
}

TEST(AudioSink, VolumeScalesSamplesByThePlayersAndTheApplicationsVolume) {
    struct Case {
        float sinkVolume;
        float applicationVolume;
        std::vector<std::int16_t> expected;
    };
    // The odd values pin down the rounding, which takes ties to the even number: at half volume
    // 32767 becomes 16383.5 and then 16384, and 3 becomes 1.5 and then 2. At a quarter, 3 becomes
    // 0.75 and then 1.
    const std::vector<std::int16_t> input = {1000, -1000, 32767, -32768, 3};
    const std::vector<Case> cases = {
        {1.0f, 1.0f, input},
        {0.5f, 1.0f, {500, -500, 16384, -16384, 2}},
        {0.5f, 0.5f, {250, -250, 8192, -8192, 1}},
        {0.0f, 1.0f, {0, 0, 0, 0, 0}},
        {2.0f, 1.0f, input},  // the volume is clamped to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sinkVolume << " x " << c.applicationVolume);
        // Made anew for each case, so the earlier volume is back before the next case starts.
        ApplicationVolume application(c.applicationVolume);
        const std::string path = sinkTempPath("volume.wav");
        WavFileAudioSink sink({AudioSampleFormat::S16, 8000, 1}, path);
        sink.setVolume(c.sinkVolume);
        sink.write(input.data(), input.size());
        // Closed before reading back, so that the file is complete when its samples are compared.
        ASSERT_TRUE(sink.close());
        EXPECT_EQ(c.expected, readWavFile(path)->samples<std::int16_t>());
    }
}

TEST(NullAudioSink, PlaysOnTheTestClockAndWaitsForRoom) {
    auto clock = std::make_shared<AudioTestClock>();
    const AudioSinkFormat format{AudioSampleFormat::S16, 1000, 1};
    // Room for 100 frames, which is 100 ms of sound at this rate.
    NullAudioSink sink(format, clock, 100);
    std::vector<std::int16_t> samples(250, 7);

    EXPECT_EQ(100u, sink.write(samples.data(), 100));  // fills the capacity without waiting
    EXPECT_EQ(0, sink.framesPlayed());
    clock->advance(0.030);
    EXPECT_EQ(30, sink.framesPlayed());

    // Paused, time passes without playing.
    sink.setPaused(true);
    clock->advance(1.0);
    EXPECT_EQ(30, sink.framesPlayed());
    // No timer can foresee the end while paused, so no wait is offered.
    EXPECT_FALSE(sink.timeUntilPlayed(100).has_value());
    sink.setPaused(false);

    // The next write takes 30 frames at once and waits for the clock for the rest.
    auto writing = std::async(std::launch::async, [&] { return sink.write(samples.data(), 150); });
    // 70 frames are still held, so the write can finish only once the position reaches 150,
    // leaving 100 of the 250 frames unplayed. That takes 120 ms of clock time, or twelve steps.
    const bool written = advanceUntilReady(writing, *clock);
    // The future of std::async blocks in its destructor until the task ends. Cancelling first lets
    // the failed assertion below leave the test instead of hanging on a write that still waits for
    // room.
    if (!written) sink.cancelWrites();
    ASSERT_TRUE(written);
    EXPECT_EQ(150u, writing.get());
    EXPECT_EQ(250, sink.framesWritten());
    EXPECT_LE(sink.framesWritten() - sink.framesPlayed(), 100);

    // An underrun: the clock runs on, the position stops at what was written.
    clock->advance(10.0);
    EXPECT_EQ(250, sink.framesPlayed());
    // Returns without any clock movement, because the position has already reached the written
    // count.
    EXPECT_TRUE(sink.drain(kSinkDeadline));
}

TEST(NullAudioSink, DropDiscardsWhatHasNotPlayedAndCancelEndsAWaitingWrite) {
    auto clock = std::make_shared<AudioTestClock>();
    NullAudioSink sink({AudioSampleFormat::Float32, 1000, 2}, clock, 50);
    std::vector<float> samples(2 * 200, 0.5f);
    EXPECT_EQ(50u, sink.write(samples.data(), 50));
    clock->advance(0.020);
    // 20 of the 50 frames have played, so the other 30 are discarded and the written count falls
    // back to 20.
    sink.drop();
    EXPECT_EQ(20, sink.framesWritten());
    EXPECT_EQ(20, sink.framesPlayed());

    auto writing = std::async(std::launch::async, [&] { return sink.write(samples.data(), 200); });
    // The cancel may land before the write starts or after it has filled the sink. With the clock
    // standing still it can take at most the 50 frames of capacity, so only that bound is checked.
    sink.cancelWrites();
    ASSERT_EQ(std::future_status::ready, writing.wait_for(kSinkDeadline));
    EXPECT_LE(writing.get(), 50u);
    EXPECT_EQ(0u, sink.write(samples.data(), 10));  // still cancelled
    sink.resumeWrites();
    // Empties whatever the cancelled write left behind. If the sink were still full, the next
    // write would wait for a clock that nobody moves.
    sink.drop();
    EXPECT_EQ(10u, sink.write(samples.data(), 10));
}

TEST(NullAudioSink, DrainWaitsForTheClock) {
    auto clock = std::make_shared<AudioTestClock>();
    NullAudioSink sink({AudioSampleFormat::S16, 1000, 1}, clock, 100);
    std::vector<std::int16_t> samples(80, 1);
    sink.write(samples.data(), samples.size());
    auto draining = std::async(std::launch::async, [&] { return sink.drain(kSinkDeadline); });
    // Steps of one millisecond play one frame each, so the drain has to be woken by the clock's
    // progress and not by a single large jump.
    ASSERT_TRUE(advanceUntilReady(draining, *clock, 0.001));
    EXPECT_TRUE(draining.get());
    EXPECT_EQ(80, sink.framesPlayed());
}

TEST(NullAudioSink, OnRealTimeItForeseesWhenFramesPlay) {
    // A null clock selects real time, where the sink can work out when a frame will play.
    NullAudioSink sink({AudioSampleFormat::S16, 1000, 1}, nullptr, 1000);
    std::vector<std::int16_t> samples(500, 1);
    sink.write(samples.data(), samples.size());
    auto wait = sink.timeUntilPlayed(500);
    ASSERT_TRUE(wait.has_value());
    // Real time passes between the write and the question, so the answer is a range: at most 500
    // ms for 500 frames at 1000 Hz, and above zero as long as they have not finished playing.
    EXPECT_GT(*wait, std::chrono::milliseconds(0));
    EXPECT_LE(*wait, std::chrono::milliseconds(500));
}

TEST(WavFileAudioSink, PacedItPlaysAtTheRateAndTheFileHoldsWhatWasTaken) {
    auto clock = std::make_shared<AudioTestClock>();
    const std::string path = sinkTempPath("paced.wav");
    // Pacing gives the file sink a clock and a capacity of 100 frames, so it blocks and plays like
    // a timed sink.
    WavFileAudioSink sink({AudioSampleFormat::S16, 1000, 1}, path, WavFileAudioSink::Pacing{clock, 100});
    std::vector<std::int16_t> samples(250, 3);

    EXPECT_EQ(100u, sink.write(samples.data(), 100));
    EXPECT_EQ(0, sink.framesPlayed());
    // The sink is running here, yet no wait is offered: on a test clock only the progress handler
    // can tell.
    EXPECT_FALSE(sink.timeUntilPlayed(100).has_value());
    clock->advance(0.040);
    EXPECT_EQ(40, sink.framesPlayed());
    sink.setPaused(true);
    clock->advance(1.0);
    EXPECT_EQ(40, sink.framesPlayed());
    sink.setPaused(false);

    auto writing = std::async(std::launch::async, [&] { return sink.write(samples.data(), 150); });
    const bool written = advanceUntilReady(writing, *clock);
    if (!written) sink.cancelWrites();
    ASSERT_TRUE(written);
    EXPECT_EQ(150u, writing.get());
    EXPECT_LE(sink.framesWritten() - sink.framesPlayed(), 100);

    // A cancelled write that waits for room returns with what it had room for.
    auto waiting = std::async(std::launch::async, [&] { return sink.write(samples.data(), 250); });
    sink.cancelWrites();
    ASSERT_EQ(std::future_status::ready, waiting.wait_for(kSinkDeadline));
    const std::size_t cancelledTake = waiting.get();
    EXPECT_LE(cancelledTake, 100u);
    ASSERT_TRUE(sink.close());
    // The file keeps frames that were taken but had not played at the time of closing: the first
    // 250 and whatever the cancelled write got in.
    EXPECT_EQ(250 + cancelledTake, readWavFile(path)->samples<std::int16_t>().size());
}

// The error text must name the device, so that a wrong setting can be recognised from the message.
TEST(AlsaAudioSink, AMissingDeviceIsRefusedWithItsReason) {
    std::string error;
    EXPECT_EQ(nullptr, AlsaAudioSink::open({AudioSampleFormat::S16, 44100, 2}, "mirovo_no_such_device", &error));
    EXPECT_NE(std::string::npos, error.find("mirovo_no_such_device"));
}

TEST(AlsaAudioSink, PlaysThroughALSAsNullDevice) {
    // ALSA's "null" device takes frames without a sound card.
    auto sink = AlsaAudioSink::open({AudioSampleFormat::Fixed8_24, 44100, 2}, "null");
    if (!sink) GTEST_SKIP() << "ALSA has no null device here";
    // A tenth of a second of stereo at half of full scale; as 8.24 input it also takes the path
    // that converts to float for the device.
    std::vector<std::int32_t> frames(2 * 4410, 1 << 23);
    EXPECT_EQ(4410u, sink->write(frames.data(), 4410));
    EXPECT_EQ(4410, sink->framesWritten());
    // How much has played depends on the device's own timing, so only the limits are checked.
    EXPECT_GE(sink->framesPlayed(), 0);
    EXPECT_LE(sink->framesPlayed(), 4410);
    sink->setPaused(true);
    EXPECT_FALSE(sink->timeUntilPlayed(4410).has_value());
    sink->setPaused(false);
    EXPECT_EQ(4410u, sink->write(frames.data(), 4410));
    sink->drop();
    // After a drop nothing is outstanding, which is also why the drain below can succeed without
    // new frames.
    EXPECT_EQ(sink->framesPlayed(), sink->framesWritten());
    EXPECT_TRUE(sink->drain(kSinkDeadline));
}

TEST(AudioOutput, TheSettingChoosesTheSink) {
    TemporaryHome home("audio_output");
    auto defaults = NSUserDefaults::standardUserDefaults();
    const AudioSinkFormat format{AudioSampleFormat::S16, 8000, 1};

    const std::string wavPath = home.path() + "/sound/out.wav";
    defaults->setObject(Value("wav"), AudioOutputSinkKey);
    defaults->setObject(Value(wavPath), AudioOutputWAVPathKey);
    {
        // The inner scope destroys the sink before the file is read, and no explicit close is
        // made.
        auto sink = makeDefaultAudioSink(format);
        ASSERT_NE(nullptr, dynamic_cast<WavFileAudioSink*>(sink.get()));
        EXPECT_EQ(wavPath, static_cast<WavFileAudioSink*>(sink.get())->path());
    }
    EXPECT_TRUE(readWavFile(wavPath).has_value());

    // Paced, the WAV sink plays on the sinks' clock instead of at once.
    auto clock = std::make_shared<AudioTestClock>();
    // Set before the sinks below are made, so that the paced WAV sink and the null sink both run
    // on it.
    setDefaultAudioSinkTestClock(clock);
    std::int16_t sample = 0;
    for (const bool paced : {false, true}) {
        defaults->setBool(paced, AudioOutputWAVRealTimeKey);
        auto wav = makeDefaultAudioSink(format);
        ASSERT_NE(nullptr, dynamic_cast<WavFileAudioSink*>(wav.get()));
        wav->write(&sample, 1);
        // Unpaced, the frame counts as played at once; paced, it waits for the clock. One second
        // would cover 8000 frames, but the position stops at the single frame written.
        EXPECT_EQ(paced ? 0 : 1, wav->framesPlayed()) << paced;
        clock->advance(1.0);
        EXPECT_EQ(1, wav->framesPlayed()) << paced;
    }
    defaults->removeObjectForKey(AudioOutputWAVRealTimeKey);

    defaults->setObject(Value("null"), AudioOutputSinkKey);
    auto null = makeDefaultAudioSink(format);
    ASSERT_NE(nullptr, dynamic_cast<NullAudioSink*>(null.get()));
    null->write(&sample, 1);
    clock->advance(1.0);
    EXPECT_EQ(1, null->framesPlayed());
    // The clock setting outlives this test's local variables, so it is cleared once the null sink
    // has been checked.
    setDefaultAudioSinkTestClock(nullptr);

    // A device that cannot be opened still gives a sink, one that plays into nothing.
    defaults->setObject(Value("alsa"), AudioOutputSinkKey);
    defaults->setObject(Value("mirovo_no_such_device"), AudioOutputDeviceKey);
    EXPECT_NE(nullptr, dynamic_cast<NullAudioSink*>(makeDefaultAudioSink(format).get()));

    std::shared_ptr<AudioSink> made;
    setAudioSinkFactory([&](const AudioSinkFormat& f) { return made = std::make_shared<NullAudioSink>(f); });
    // The settings still ask for the missing ALSA device, so getting this very object back shows
    // that a factory takes precedence over them.
    EXPECT_EQ(made, makeDefaultAudioSink(format));
    EXPECT_EQ(format, made->format());
    // The factory holds a reference to the local pointer and must be removed before that goes out
    // of scope.
    setAudioSinkFactory(nullptr);
}
