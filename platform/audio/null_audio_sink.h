#pragma once

#include <memory>

#include "platform/audio/audio_playhead.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/audio_test_clock.h"

// Plays into nothing at the format's rate: on real time, or on a test clock that the test advances.
// It holds up to a capacity of frames not yet played; a write waits for room.
class NullAudioSink : public AudioSink {
public:
    // Capacity 0 takes a tenth of a second of frames.
    explicit NullAudioSink(AudioSinkFormat format, std::shared_ptr<AudioTestClock> clock = nullptr,
                           std::int64_t capacityFrames = 0);

    std::int64_t framesPlayed() override { return playhead_.played(); }
    void setPaused(bool paused) override { playhead_.setPaused(paused); }
    std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t position) override {
        return playhead_.timeUntilPlayed(position);
    }
    std::int64_t capacityFrames() const { return playhead_.capacityFrames(); }

protected:
    std::size_t writeStoredFrames(const void* frames, std::size_t count) override;
    void dropFrames() override { playhead_.drop(); }
    void wakeWriter() override { playhead_.wake(); }

private:
    AudioPlayhead playhead_;
};
