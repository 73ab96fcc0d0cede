#include "platform/audio/null_audio_sink.h"

#include <algorithm>
#include <cmath>

NullAudioSink::NullAudioSink(AudioSinkFormat format, std::shared_ptr<AudioTestClock> clock, std::int64_t capacityFrames)
    : AudioSink(format),
      clock_(std::move(clock)),
      capacity_(capacityFrames > 0 ? capacityFrames : std::max<std::int64_t>(1, format.sampleRate / 10)) {
    last_ = nowSeconds();
    if (clock_) {
        clockToken_ = clock_->addObserver([this] {
            {
                std::lock_guard lock(mutex_);
                advanceLocked();
            }
            room_.notify_all();
            notifyProgress();
        });
    }
}

NullAudioSink::~NullAudioSink() {
    if (clock_) clock_->removeObserver(clockToken_);
}

double NullAudioSink::nowSeconds() const {
    if (clock_) return clock_->now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

void NullAudioSink::advanceLocked() {
    const double now = nowSeconds();
    if (!paused_ && now > last_) {
        played_ = std::min(static_cast<double>(held_), played_ + (now - last_) * format_.sampleRate);
    }
    last_ = now;
}

std::int64_t NullAudioSink::framesPlayed() {
    std::lock_guard lock(mutex_);
    advanceLocked();
    return static_cast<std::int64_t>(std::floor(played_));
}

void NullAudioSink::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        advanceLocked();
        paused_ = paused;
    }
    room_.notify_all();
}

std::optional<std::chrono::nanoseconds> NullAudioSink::timeUntilPlayed(std::int64_t position) {
    std::lock_guard lock(mutex_);
    advanceLocked();
    if (clock_ || paused_) return std::nullopt;
    const double remaining = std::max(0.0, static_cast<double>(position) - played_);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(remaining * 1e9 / format_.sampleRate)));
}

std::size_t NullAudioSink::writeStoredFrames(const void*, std::size_t count) {
    std::unique_lock lock(mutex_);
    std::size_t taken = 0;
    while (taken < count) {
        advanceLocked();
        const std::int64_t room = capacity_ - (held_ - static_cast<std::int64_t>(std::floor(played_)));
        if (room > 0) {
            const auto step = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(count - taken)));
            held_ += static_cast<std::int64_t>(step);
            taken += step;
            continue;
        }
        if (writesCancelled()) break;
        if (clock_ || paused_) {
            room_.wait(lock);
        } else {
            const double seconds = static_cast<double>(1 - room) / format_.sampleRate;
            room_.wait_for(lock, std::chrono::duration<double>(seconds));
        }
    }
    return taken;
}

void NullAudioSink::dropFrames() {
    std::lock_guard lock(mutex_);
    advanceLocked();
    played_ = std::floor(played_);
    held_ = static_cast<std::int64_t>(played_);
}

void NullAudioSink::wakeWriter() {
    { std::lock_guard lock(mutex_); }
    room_.notify_all();
}
