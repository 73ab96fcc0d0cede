#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/audio/audio_sink.h"
#include "platform/audio/audio_test_clock.h"

// Plays into nothing at the format's rate: on real time, or on a test clock that the test advances.
// It holds up to a capacity of frames not yet played; a write waits for room.
class NullAudioSink : public AudioSink {
public:
    // Capacity 0 takes a tenth of a second of frames.
    explicit NullAudioSink(AudioSinkFormat format, std::shared_ptr<AudioTestClock> clock = nullptr,
                           std::int64_t capacityFrames = 0);
    ~NullAudioSink() override;

    std::int64_t framesPlayed() override;
    void setPaused(bool paused) override;
    std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t position) override;
    std::int64_t capacityFrames() const { return capacity_; }

protected:
    std::size_t writeStoredFrames(const void* frames, std::size_t count) override;
    void dropFrames() override;
    void wakeWriter() override;

private:
    std::int64_t nowNanoseconds() const;
    void advanceLocked();

    std::shared_ptr<AudioTestClock> clock_;
    int clockToken_ = 0;
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    const std::int64_t capacity_;
    std::mutex mutex_;
    std::condition_variable room_;
    bool paused_ = false;
    std::int64_t held_ = 0;       // frames taken in all
    std::int64_t played_ = 0;     // frames played
    std::int64_t carry_ = 0;      // the part of the next frame played, in frame-nanoseconds (1e9 a frame)
    std::int64_t last_ = 0;       // clock reading of the last update, nanoseconds
};
