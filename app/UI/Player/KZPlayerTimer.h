#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/ns_timer.h"

// One of the player screen's purpose timers on the main run loop. Scheduling does nothing while the
// timer is held; a one-shot timer that fired stays held (and blocks a new schedule) until it is
// invalidated.
class KZPlayerTimer {
public:
    KZPlayerTimer() = default;
    KZPlayerTimer(const KZPlayerTimer&) = delete;
    KZPlayerTimer& operator=(const KZPlayerTimer&) = delete;
    ~KZPlayerTimer() { invalidate(); }

    bool isHeld() const { return timer_ != nullptr; }
    // Answers whether it scheduled.
    bool schedule(double seconds, bool repeats, std::function<void()> fire) {
        if (timer_) return false;
        timer_ = NSTimer::scheduledTimerWithTimeInterval(seconds, repeats, [fire = std::move(fire)](NSTimer&) { fire(); });
        return true;
    }
    void invalidate() {
        if (!timer_) return;
        auto timer = std::move(timer_);
        timer->invalidate();
    }

private:
    std::shared_ptr<NSTimer> timer_;
};
