#include "platform/audio/audio_output_unit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Counts render calls, fills each period with its running frame number and keeps the host times.
struct OutputUnitRenderLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> hostTimes;
    std::int16_t next = 0;

    static OSStatus render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp* stamp, std::uint32_t,
                           std::uint32_t frames, AudioBufferList* list) {
        auto* log = static_cast<OutputUnitRenderLog*>(refCon);
        std::lock_guard lock(log->mutex);
        auto* out = static_cast<std::int16_t*>(list->mBuffers[0].mData);
        for (std::uint32_t f = 0; f < frames; ++f) {
            out[2 * f] = log->next;
            out[2 * f + 1] = static_cast<std::int16_t>(-log->next);
            ++log->next;
        }
        log->hostTimes.push_back(stamp->mHostTime);
        log->changed.notify_all();
        return noErr;
    }
    // Waits until the render thread has made that many calls (it runs on its own).
    void waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return hostTimes.size() >= count; });
    }
    std::size_t calls() {
        std::lock_guard lock(mutex);
        return hostTimes.size();
    }
};

AudioUnit openOutputUnit(OutputUnitRenderLog& log) {
    AudioComponentDescription description{kOutputUnitComponentType, kOutputUnitComponentSubType,
                                          kOutputUnitComponentManufacturer, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    EXPECT_NE(component, nullptr);
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    const std::uint32_t enable = 1;
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &enable,
                                   sizeof enable),
              noErr);
    AudioStreamBasicDescription format{44100, kAudioFormatLinearPCM,
                                       kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 4, 1, 4, 2, 16, 0};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                   sizeof format),
              noErr);
    AURenderCallbackStruct callback{&OutputUnitRenderLog::render, &log};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, &callback,
                                   sizeof callback),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    return unit;
}

TEST(AudioOutputUnit, TheLookupFindsOnlyTheOutputUnitAndFormatsMustBeSixteenBit) {
    AudioComponentDescription other{audioFourCharCode("aufx"), 0, 0, 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &other), nullptr);
    AudioComponentDescription any{0, 0, 0, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &any);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(AudioComponentFindNext(component, &any), nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    AudioStreamBasicDescription eight{44100, kAudioFormatLinearPCM, kAudioFormatFlagIsPacked, 2, 1, 2, 2, 8, 0};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &eight,
                                   sizeof eight),
              kOutputUnitErrFormat);
    EXPECT_EQ(AudioUnitInitialize(unit), kOutputUnitErrState);  // no format yet
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

// The host clock counts from boot, never from the process's start: the sound output's bookkeeping
// takes 0 for "no time", so a host time near 0 would lose the start-up silence of a device started
// early. A test clock reads from a fixed origin far from 0 in the same way.
TEST(AudioOutputUnit, TheHostTimeIsNeverNearZero) {
    const std::uint64_t first = AudioGetCurrentHostTime();
    EXPECT_GE(first, 1000000000u);
    EXPECT_GE(AudioGetCurrentHostTime(), first);
    auto clock = std::make_shared<AudioTestClock>();
    setAudioHostTestClock(clock);
    EXPECT_EQ(AudioGetCurrentHostTime(), kAudioHostTestClockOrigin);
    clock->advance(0.25);
    EXPECT_EQ(AudioGetCurrentHostTime(), kAudioHostTestClockOrigin + 250000000u);
    setAudioHostTestClock(nullptr);
    EXPECT_GE(AudioGetCurrentHostTime(), first);
}

TEST(AudioOutputUnit, RenderCallsFollowTheNullSinksTestClockAndStopEndsABlockedWrite) {
    auto clock = std::make_shared<AudioTestClock>();
    setAudioHostTestClock(clock);
    setAudioSinkFactory([clock](const AudioSinkFormat& f) {
        return std::make_shared<NullAudioSink>(f, clock, 2 * kOutputUnitPeriodFrames);
    });
    OutputUnitRenderLog log;
    AudioUnit unit = openOutputUnit(log);
    ASSERT_EQ(AudioOutputUnitStart(unit), noErr);
    // Two periods fill the sink; the third call waits for the clock.
    log.waitForCalls(3);
    // A microsecond over a period, so that each step plays the period's whole frames.
    const double period = kOutputUnitPeriodFrames / 44100.0 + 1e-6;
    // Each period the clock plays makes room for one more.
    for (std::size_t i = 0; i < 3; ++i) {
        clock->advance(period);
        log.waitForCalls(4 + i);
    }
    {
        std::lock_guard lock(log.mutex);
        // Host times past the test clock's origin.
        std::vector<double> sinceOrigin;
        for (std::uint64_t t : log.hostTimes) sinceOrigin.push_back(static_cast<double>(t - kAudioHostTestClockOrigin));
        EXPECT_EQ(log.hostTimes[0], kAudioHostTestClockOrigin);
        EXPECT_NEAR(sinceOrigin[1], period * 1e9, 2e3);
        EXPECT_NEAR(sinceOrigin[2], 2 * period * 1e9, 4e3);
        // Each period plays after the two the sink still holds.
        for (std::size_t i = 3; i < sinceOrigin.size(); ++i)
            EXPECT_NEAR(sinceOrigin[i], static_cast<double>(i) * period * 1e9, 1e4) << i;
    }
    // The render thread is blocked in the full sink: stopping returns, and the thread ends.
    EXPECT_EQ(AudioOutputUnitStop(unit), noErr);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    setAudioSinkFactory(nullptr);
    setAudioHostTestClock(nullptr);
}

TEST(AudioOutputUnit, AWavRunHoldsExactlyTheRenderedFrames) {
    const std::string path =
        processTemporaryPath("output-unit", ".wav").string();
    auto clock = std::make_shared<AudioTestClock>();
    setAudioHostTestClock(clock);
    std::shared_ptr<AudioSink> sink;
    setAudioSinkFactory([&path, &sink](const AudioSinkFormat& f) {
        sink = std::make_shared<WavFileAudioSink>(f, path);
        return sink;
    });
    OutputUnitRenderLog log;
    AudioUnit unit = openOutputUnit(log);
    ASSERT_EQ(AudioOutputUnitStart(unit), noErr);
    // The file takes frames at once, so periods are paced on the host clock.
    log.waitForCalls(1);
    for (int i = 0; i < 4; ++i) {
        clock->advance(kOutputUnitPeriodFrames / 44100.0 + 1e-6);
        log.waitForCalls(static_cast<std::size_t>(i) + 2);
    }
    // A period rendered but not yet written when the unit stops is dropped: wait for the fifth.
    while (sink->framesWritten() < static_cast<std::int64_t>(5 * kOutputUnitPeriodFrames)) std::this_thread::yield();
    ASSERT_EQ(AudioOutputUnitStop(unit), noErr);
    ASSERT_EQ(AudioComponentInstanceDispose(unit), noErr);
    setAudioSinkFactory(nullptr);
    setAudioHostTestClock(nullptr);
    sink.reset();

    const auto wav = readWavFile(path);
    ASSERT_TRUE(wav.has_value());
    const std::size_t calls = log.calls();
    EXPECT_GE(calls, 5u);
    EXPECT_EQ(wav->frames(), calls * kOutputUnitPeriodFrames);
    const auto samples = wav->samples<std::int16_t>();
    for (std::size_t f = 0; f < wav->frames(); ++f) {
        ASSERT_EQ(samples[2 * f], static_cast<std::int16_t>(f)) << f;
        ASSERT_EQ(samples[2 * f + 1], static_cast<std::int16_t>(-static_cast<std::int16_t>(f))) << f;
    }
    std::filesystem::remove(path);
}

}  // namespace
