#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/audio/audio_test_clock.h"

// The position of a sink that plays at its format's rate without a device to tell it: on real time,
// or on a test clock that the test advances. It holds up to a capacity of frames not yet played;
// taking more waits for room. Thread-safe.
class AudioPlayhead {
public:
    // Capacity 0 takes a tenth of a second of frames. The advance handler runs, on the advancing
    // thread and with no lock held, after every advance of the test clock.
    AudioPlayhead(int sampleRate, std::shared_ptr<AudioTestClock> clock, std::int64_t capacityFrames,
                  std::function<void()> clockAdvanced);
    ~AudioPlayhead();
    AudioPlayhead(const AudioPlayhead&) = delete;
    AudioPlayhead& operator=(const AudioPlayhead&) = delete;

    std::int64_t capacityFrames() const { return capacity_; }
    // Frames played so far; an underrun plays nothing meanwhile.
    std::int64_t played();
    // Paused, the position stands still.
    void setPaused(bool paused);
    // How long until the position reaches the frame count on real time; nothing on a test clock or
    // while paused.
    std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t position);
    // Takes frames as room allows, waiting for it until all are taken or stop() answers true (checked
    // before each wait, and again after wake()). Answers the frames taken.
    std::size_t take(std::size_t count, const std::function<bool()>& stop);
    // Forgets the frames taken but not played.
    void drop();
    // Wakes a take() that waits, so that it checks its stop condition.
    void wake();

private:
    std::int64_t nowNanoseconds() const;
    void advanceLocked();

    const int sampleRate_;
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
