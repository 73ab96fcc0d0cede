// Sound output into a WAV file paced on a test host clock, for end-to-end tests of the platform
// device: every sink the output unit opens writes the file, the host clock stands still until
// Run moves it, and Run waits after each step until the render thread has written the periods
// due by then. UseNullSink sends the sound into a null sink on the same clock instead.
// SoundingRuns reads the file back as runs of levels. Header-only.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_output_unit.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/audio/wav_test_reader.h"

namespace audio_test {

class PacedWavOutput {
public:
    // The file is named after the test and the process, in the temporary folder.
    explicit PacedWavOutput(const std::string& name)
        : path((std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".wav")).string())
    {
        clock = std::make_shared<AudioTestClock>();
        setAudioHostTestClock(clock);
        setAudioSinkFactory([this](const AudioSinkFormat& f) {
            sink = std::make_shared<WavFileAudioSink>(f, path);
            return sink;
        });
    }
    ~PacedWavOutput()
    {
        sink.reset();
        setAudioSinkFactory(nullptr);
        setAudioHostTestClock(nullptr);
        std::filesystem::remove(path);
    }
    PacedWavOutput(const PacedWavOutput&) = delete;
    PacedWavOutput& operator=(const PacedWavOutput&) = delete;

    // From the next sink on, sound goes into a null sink on the clock holding the frames (at
    // least a period): it plays as the clock moves, and the render thread waits for its room.
    void UseNullSink(int64_t capacityFrames)
    {
        setAudioSinkFactory([this, capacityFrames](const AudioSinkFormat& f) {
            sink = std::make_shared<NullAudioSink>(f, clock, capacityFrames);
            return sink;
        });
    }

    // Moves the clocks on by the milliseconds in steps of 5: pumpFiveMs moves the scheduler's
    // clocks and runs what is due, then the host clock follows. While devicePlays says the device
    // plays, waits after each step for the render thread: it renders its first period when the
    // device starts, then one a period apart on the host clock.
    // Once the render thread has failed to keep up (the sink stopped taking frames, say on a full
    // disk), later calls return at once: the failure is recorded, and waiting again at every step
    // would hold a test for many minutes.
    void Run(uint32_t ms, const std::function<void()>& pumpFiveMs, const std::function<bool()>& devicePlays)
    {
        if (stalled)
            return;
        for (uint32_t t = 0; t < ms; t += 5) {
            FollowDevice(devicePlays());
            pumpFiveMs();
            FollowDevice(devicePlays());
            clock->advance(0.005);
            if (!rendering)
                continue;
            const double rate = sink->format().sampleRate;
            const double elapsed = static_cast<double>(clock->nowNanoseconds() - startNs) * 1e-9;
            // One just on the step may or may not be out yet.
            const int64_t due = static_cast<int64_t>((elapsed - 1e-6) * rate / kOutputUnitPeriodFrames) + 1;
            const int64_t target = startFrames + due * kOutputUnitPeriodFrames;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (sink->framesWritten() < target && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            stalled = sink->framesWritten() < target;
            ASSERT_GE(sink->framesWritten(), target);
        }
    }
    // Milliseconds since the device last started.
    double SinceStartMs() const { return static_cast<double>(clock->nowNanoseconds() - startNs) / 1e6; }
    // Closes the file (after the device let go of it) and reads it back.
    WavContents CloseAndRead()
    {
        if (auto file = std::dynamic_pointer_cast<WavFileAudioSink>(sink))
            file->close();
        return readWavFile(path).value_or(WavContents{});
    }

    const std::string path;
    std::shared_ptr<AudioTestClock> clock;
    std::shared_ptr<AudioSink> sink;

private:
    // Notes when the device starts (the clock has not moved since the last step) or stops.
    void FollowDevice(bool bPlaying)
    {
        if (bPlaying && !rendering) {
            startNs = clock->nowNanoseconds();
            startFrames = idleFrames;
        }
        rendering = bPlaying;
        if (!rendering && sink)
            idleFrames = sink->framesWritten();
    }

    int64_t startNs = 0;
    int64_t startFrames = 0;
    int64_t idleFrames = 0;
    bool rendering = false;
    bool stalled = false;
};

// The file's stereo frames as runs of one value, silence left out; both channels are expected equal.
inline std::vector<std::pair<int16_t, size_t>> SoundingRuns(const WavContents& wav)
{
    std::vector<std::pair<int16_t, size_t>> runs;
    const std::vector<int16_t> samples = wav.samples<int16_t>();
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << "frame " << i / 2;
        if (samples[i] == 0)
            continue;
        if (runs.empty() || runs.back().first != samples[i])
            runs.emplace_back(samples[i], 0);
        ++runs.back().second;
    }
    return runs;
}

} // namespace audio_test
