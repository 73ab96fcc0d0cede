/*
 * Derives a play position from elapsed time instead of running a thread: the methods that read or
 * change the position first bring it up to the clock. Taking frames raises held_, time raises
 * played_ up to held_ at most, and the gap between them is what counts against the capacity.
 * Waiting takers sleep on room_, which clock advances, pause changes and wake() notify.
 */
#include "platform/audio/audio_playhead.h"

#include <algorithm>

AudioPlayhead::AudioPlayhead(int sampleRate, std::shared_ptr<AudioTestClock> clock, std::int64_t capacityFrames,
                             std::function<void()> clockAdvanced)
    : sampleRate_(sampleRate),
      clock_(std::move(clock)),
      capacity_(capacityFrames > 0 ? capacityFrames : std::max<std::int64_t>(1, sampleRate / 10)) {
    last_ = nowNanoseconds();
    if (clock_) {
        clockToken_ = clock_->addObserver([this, clockAdvanced = std::move(clockAdvanced)] {
            {
                std::lock_guard lock(mutex_);
                advanceLocked();
            }
            room_.notify_all();
            if (clockAdvanced) clockAdvanced();
        });
    }
}

AudioPlayhead::~AudioPlayhead() {
    if (clock_) clock_->removeObserver(clockToken_);
}

std::int64_t AudioPlayhead::nowNanoseconds() const {
    if (clock_) return clock_->nowNanoseconds();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count();
}

// Plays the frames that the time since the last update covers, in whole-number arithmetic so that
// a clock moved by exact steps plays exact frame counts; an underrun plays nothing meanwhile.
void AudioPlayhead::advanceLocked() {
    constexpr std::int64_t kFrameUnits = 1000000000;
    const std::int64_t now = nowNanoseconds();
    if (!paused_ && now > last_) {
        // 1 ms at 44100 Hz is 44100000000 units: 44 frames, with 100000000 carried, so ten such
        // steps give 441 frames. The product can outgrow 64 bits after a long gap.
        const __int128 units = static_cast<__int128>(now - last_) * sampleRate_ + carry_;
        const __int128 frames = units / kFrameUnits;
        if (frames >= held_ - played_) {
            played_ = held_;
            // Time beyond the last held frame is lost, not credited to frames taken later.
            carry_ = 0;
        } else {
            played_ += static_cast<std::int64_t>(frames);
            carry_ = static_cast<std::int64_t>(units % kFrameUnits);
        }
    }
    // Moves on while paused too, so paused time is never played.
    last_ = now;
}

std::int64_t AudioPlayhead::played() {
    std::lock_guard lock(mutex_);
    advanceLocked();
    return played_;
}

void AudioPlayhead::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        // Time up to the switch counts under the old state.
        advanceLocked();
        paused_ = paused;
    }
    room_.notify_all();
}

std::optional<std::chrono::nanoseconds> AudioPlayhead::timeUntilPlayed(std::int64_t position) {
    std::lock_guard lock(mutex_);
    advanceLocked();
    if (clock_ || paused_) return std::nullopt;
    const std::int64_t remaining = position - played_;
    if (remaining <= 0) return std::chrono::nanoseconds(0);
    // Rounded up so the frame is complete by then: one frame at 44100 Hz gives 22676 ns, not
    // 22675.
    return std::chrono::nanoseconds((static_cast<__int128>(remaining) * 1000000000 - carry_ + sampleRate_ - 1) / sampleRate_);
}

std::size_t AudioPlayhead::take(std::size_t count, const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    std::size_t taken = 0;
    while (taken < count) {
        advanceLocked();
        const std::int64_t room = capacity_ - (held_ - played_);
        if (room > 0) {
            const auto step = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(count - taken)));
            held_ += static_cast<std::int64_t>(step);
            taken += step;
            continue;
        }
        // Asked only when there is no room, and with mutex_ held, so stop must not call back into
        // this object.
        if (stop && stop()) break;
        if (clock_ || paused_) {
            room_.wait(lock);
        } else {
            // With no room this is the time of one frame.
            const double seconds = static_cast<double>(1 - room) / sampleRate_;
            room_.wait_for(lock, std::chrono::duration<double>(seconds));
        }
    }
    return taken;
}

void AudioPlayhead::drop() {
    std::lock_guard lock(mutex_);
    // Frames whose time has passed still count as played; only the rest are forgotten.
    advanceLocked();
    carry_ = 0;
    held_ = played_;
}

void AudioPlayhead::wake() {
    { std::lock_guard lock(mutex_); }
    room_.notify_all();
}
