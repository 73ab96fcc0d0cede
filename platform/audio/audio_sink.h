#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/audio_sample_format.h"

// What a sink is opened with: interleaved frames of one sample format, rate and channel count.
struct AudioSinkFormat {
    AudioSampleFormat sampleFormat = AudioSampleFormat::S16;
    int sampleRate = 44100;
    int channels = 2;

    std::size_t bytesPerFrame() const { return audioBytesPerSample(sampleFormat) * static_cast<std::size_t>(channels); }
    bool operator==(const AudioSinkFormat&) const = default;
};

// Where sound goes: a device, a file or nowhere. Takes interleaved frames in its format, applies its
// volume times the application's output volume, and answers how many frames have played. Safe to use
// from several threads: one writer, while others pause, drop, cancel or read the position.
class AudioSink {
public:
    explicit AudioSink(AudioSinkFormat format);
    virtual ~AudioSink() = default;
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    const AudioSinkFormat& format() const { return format_; }

    // The player's volume, 0 to 1 (clamped); multiplied by the application music player's volume.
    void setVolume(float volume);
    float volume() const;

    // Writes frames, blocking while the sink is full (a device or a timed null sink). Answers the frames
    // taken: all of them, or fewer when cancelWrites() was called or the sink failed.
    std::size_t write(const void* frames, std::size_t count);
    // Frames written since the sink was opened, less those dropped.
    std::int64_t framesWritten() const;
    // Frames that have played so far (no more than framesWritten(), but for the part of one write that a
    // drop overlapped).
    virtual std::int64_t framesPlayed() = 0;
    // Paused, a sink plays nothing and its position stands still.
    virtual void setPaused(bool paused) = 0;
    // Discards the frames written but not played yet.
    void drop();
    // Blocks until everything written has played, the sink is cancelled, or the timeout passes; answers
    // whether everything played.
    bool drain(std::chrono::milliseconds timeout);

    // Until resumeWrites(), every write (also one in progress) returns at once.
    void cancelWrites();
    void resumeWrites();

    // Called, from any thread and never under the sink's own lock, when the position moved in a way
    // that no timer could foresee (a test clock advanced, a file took frames).
    void setProgressHandler(std::function<void()> handler);
    // How long until the position reaches the given frame count, when the sink runs on real time;
    // nothing when only the progress handler will tell (or the sink stands paused).
    virtual std::optional<std::chrono::nanoseconds> timeUntilPlayed(std::int64_t position) = 0;

protected:
    // Hands frames in audioStoredSampleFormat() to the backend; blocks while it is full unless
    // writesCancelled(). Answers the frames taken.
    virtual std::size_t writeStoredFrames(const void* frames, std::size_t count) = 0;
    virtual void dropFrames() = 0;
    bool writesCancelled() const;
    // Wakes a backend blocked in writeStoredFrames() (cancel); called with no lock held.
    virtual void wakeWriter() {}
    void notifyProgress();

    const AudioSinkFormat format_;

private:
    mutable std::mutex mutex_;
    std::condition_variable progressed_;
    float volume_ = 1.0f;
    bool cancelled_ = false;
    std::int64_t written_ = 0;
    std::uint64_t drops_ = 0;  // drops so far: a write that a drop overlapped does not count its frames
    std::uint64_t progressCount_ = 0;
    std::function<void()> progressHandler_;
    std::vector<unsigned char> scratch_;
};
