#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio/audio_playhead.h"
#include "platform/audio/audio_sink.h"
#include "platform/audio/audio_test_clock.h"

// Writes what it is given to a RIFF/WAVE file: integer PCM for 8, 16 and 32-bit samples, IEEE float
// (with a fact chunk) for float and 8.24 samples. Unpaced, every frame counts as played once written,
// so playback runs as fast as it is fed; paced, frames play at the format's rate as on a device (on
// real time, or on a test clock) and a write waits for room. The sizes in the header are fixed up on close.
class WavFileAudioSink : public AudioSink {
public:
    struct Pacing {
        std::shared_ptr<AudioTestClock> clock;  // nullptr: real time
        std::int64_t capacityFrames = 0;        // 0: a tenth of a second
    };

    // Opens (truncates) the file; use isOpen() to learn whether that worked.
    WavFileAudioSink(AudioSinkFormat format, std::string path, std::optional<Pacing> pacing = std::nullopt);
    ~WavFileAudioSink() override;

    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // Fixes up the header and closes the file; later writes are refused. Answers whether every write
    // and the header reached the file.
    bool close();

    std::int64_t framesPlayed() override;
    void setPaused(bool paused) override;
    std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t position) override;

protected:
    std::size_t writeStoredFrames(const void* frames, std::size_t count) override;
    void dropFrames() override;
    void wakeWriter() override;

private:
    bool writeHeader();

    const std::string path_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::int64_t frames_ = 0;
    std::unique_ptr<AudioPlayhead> playhead_;
};
