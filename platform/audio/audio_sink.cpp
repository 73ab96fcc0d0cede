/*
 * Feeds frames to a backend in bounded chunks and keeps the counts that tell drain() when playback
 * has caught up. Other threads may drop or cancel while a write is under way, and notifyProgress()
 * wakes a waiting drain. One mutex guards the counters, the volume, the cancel flag and the
 * handler, and it is released before calls into the backend or the handler. The scratch buffer is
 * outside that lock, so only one thread may write at a time.
 */
#include "platform/audio/audio_sink.h"

#include <algorithm>

#include "platform/device/mp_music_player_controller.h"

namespace {
// Bounds the scratch buffer and how much is handed over between two looks at the cancel flag; 4096
// frames last about 93 ms at 44100 Hz.
constexpr std::size_t kChunkFrames = 4096;
}

AudioSink::AudioSink(AudioSinkFormat format) : format_(format) {}

void AudioSink::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

float AudioSink::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

std::size_t AudioSink::write(const void* frames, std::size_t count) {
    // Read once per call, so a volume change during a blocked write is heard from the next write
    // on.
    const float gain = volume() * MPMusicPlayerController::applicationMusicPlayer()->volume();
    const AudioSampleFormat stored = audioStoredSampleFormat(format_.sampleFormat);
    const std::size_t inFrameBytes = format_.bytesPerFrame();
    const std::size_t outFrameBytes = audioBytesPerSample(stored) * static_cast<std::size_t>(format_.channels);
    const auto* in = static_cast<const unsigned char*>(frames);
    std::size_t done = 0;
    while (done < count && !writesCancelled()) {
        const std::size_t chunk = std::min(kChunkFrames, count - done);
        const unsigned char* data = in + done * inFrameBytes;
        if (gain != 1.0f || stored != format_.sampleFormat) {
            scratch_.resize(chunk * outFrameBytes);
            convertAudioSamples(data, format_.sampleFormat, scratch_.data(), stored,
                                chunk * static_cast<std::size_t>(format_.channels), gain);
            data = scratch_.data();
        }
        std::uint64_t dropsBefore;
        {
            std::lock_guard lock(mutex_);
            dropsBefore = drops_;
        }
        const std::size_t taken = writeStoredFrames(data, chunk);
        {
            // A drop while the frames went in forgot those held then and set the count to what had played;
            // counting them again would leave frames written that never play.
            std::lock_guard lock(mutex_);
            if (drops_ == dropsBefore) written_ += static_cast<std::int64_t>(taken);
        }
        done += taken;
        // A short take means the backend was cancelled or failed, so the rest is left to the
        // caller.
        if (taken < chunk) break;
    }
    return done;
}

std::int64_t AudioSink::framesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

// The backend discards first, so the position read afterwards is the one the written count must
// fall back to.
void AudioSink::drop() {
    dropFrames();
    const std::int64_t played = framesPlayed();
    std::lock_guard lock(mutex_);
    written_ = played;
    ++drops_;
}

bool AudioSink::drain(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint64_t seen;
        std::int64_t written;
        {
            std::lock_guard lock(mutex_);
            // Taken before the position is read: progress made in between changes the count, and
            // the wait below then ends at once instead of missing it. The target is also reread
            // each round, so a drop lowers it.
            seen = progressCount_;
            written = written_;
        }
        if (framesPlayed() >= written) return true;
        auto until = deadline;
        if (auto wait = timeUntilPlayed(written)) {
            until = std::min(deadline, std::chrono::steady_clock::now() +
                                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(*wait));
        }
        std::unique_lock lock(mutex_);
        if (cancelled_) return false;
        progressed_.wait_until(lock, until, [&] { return progressCount_ != seen || cancelled_; });
        if (std::chrono::steady_clock::now() >= deadline && progressCount_ == seen) {
            lock.unlock();
            return framesPlayed() >= written;
        }
    }
}

void AudioSink::cancelWrites() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    progressed_.notify_all();
    wakeWriter();
}

void AudioSink::resumeWrites() {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
}

bool AudioSink::writesCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void AudioSink::setProgressHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    progressHandler_ = std::move(handler);
}

void AudioSink::notifyProgress() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        ++progressCount_;
        // Runs from a copy after unlocking, so the handler may call back into the sink without a
        // deadlock.
        handler = progressHandler_;
    }
    progressed_.notify_all();
    if (handler) handler();
}
