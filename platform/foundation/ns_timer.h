#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/foundation/ns_object.h"

class NSRunLoop;

// A timer that fires on the run loop it is scheduled on, once or repeatedly, in the run loop modes it
// was added to (scheduled timers: the default mode).
class NSTimer : public NSObject {
public:
    using Block = std::function<void(NSTimer&)>;

    // Made and added to the current thread's run loop.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, bool repeats, Block block);
    // Made but not scheduled; add it with NSRunLoop::addTimer.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double seconds, bool repeats, Block block);

    NSTimer(double seconds, bool repeats, Block block);

    // Stops the timer for good; it never fires again.
    void invalidate();
    bool isValid() const;
    // Fires now (a repeating timer keeps its schedule; a one-shot timer is invalidated).
    void fire();
    double timeInterval() const { return interval_; }
    // When it fires next, on the run-loop clock (NSRunLoop::now).
    std::chrono::steady_clock::time_point fireDate() const { return fireDate_; }

private:
    friend class NSRunLoop;
    double interval_;
    bool repeats_;
    Block block_;
    std::chrono::steady_clock::time_point fireDate_;
    bool valid_ = true;
};
