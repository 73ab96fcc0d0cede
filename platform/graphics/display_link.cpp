/*
 * Drives a per-frame action from a run loop, timed by a repeating timer in real time or by a test
 * clock's observers. Both sources merely prompt tick, which compares the time with the next frame
 * boundary and decides whether to call the action. Pausing, resuming and changing the rate work by
 * moving or ignoring that boundary. Invalidating cuts the link off from its source and cannot be
 * undone.
 */
#include "platform/graphics/display_link.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// A call within this of a frame boundary belongs to that frame (timers fire a hair early or late).
constexpr double kBoundaryTolerance = 1e-6;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double CADisplayLinkTestClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void CADisplayLinkTestClock::advance(double seconds) {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        if (seconds > 0) now_ += seconds;
        // The observers are copied under the lock and called after it is released, so one may read
        // the time or remove itself without deadlocking on the mutex. They are told even when the
        // step was not positive.
        for (const auto& [token, observer] : observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer();
}

int CADisplayLinkTestClock::addObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    observers_[nextToken_] = std::move(observer);
    // Tokens start at 1, which lets the display link use 0 for no observer.
    return nextToken_++;
}

void CADisplayLinkTestClock::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

CADisplayLink::CADisplayLink(Action action, std::shared_ptr<CADisplayLinkClock> clock, double rate)
    : action_(std::move(action)), clock_(std::move(clock)), rate_(rate) {}

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithAction(Action action,
                                                                    std::shared_ptr<CADisplayLinkClock> clock) {
    double rate = kDisplayLinkDefaultRate;
    // A missing or non-numeric setting leaves the default rate, as does a number that is not
    // positive.
    if (NSUserDefaults::standardUserDefaults()->objectForKey(DisplayRefreshRateKey).isNumber()) {
        const double configured = NSUserDefaults::standardUserDefaults()->doubleForKey(DisplayRefreshRateKey);
        if (configured > 0) rate = configured;
    }
    return std::make_shared<CADisplayLink>(std::move(action), std::move(clock), rate);
}

CADisplayLink::~CADisplayLink() { invalidate(); }

double CADisplayLink::now() const { return clock_ ? clock_->now() : steadySeconds(); }

void CADisplayLink::addToRunLoop(NSRunLoop& loop) {
    if (!valid_ || loop_ != nullptr) return;
    loop_ = &loop;
    nextFrame_ = now() + duration();
    if (auto* testClock = dynamic_cast<CADisplayLinkTestClock*>(clock_.get())) {
        // The clock and the queued blocks hold the link only weakly, so neither keeps it alive.
        // Getting this pointer requires the link to be owned by a shared_ptr already.
        std::weak_ptr<CADisplayLink> weak = std::static_pointer_cast<CADisplayLink>(shared_from_this());
        NSRunLoop* target = loop_;
        clockToken_ = testClock->addObserver([weak, target] {
            // The clock may be advanced on another thread; posting a block makes the tick run on
            // the loop.
            target->performBlock([weak] {
                if (auto link = weak.lock()) link->tick();
            });
        });
    } else {
        scheduleTimer();
    }
}

void CADisplayLink::scheduleTimer() {
    // A rate change comes here again, and the old timer must stop or both would prompt ticks.
    if (timer_) timer_->invalidate();
    std::weak_ptr<CADisplayLink> weak = std::static_pointer_cast<CADisplayLink>(shared_from_this());
    timer_ = NSTimer::timerWithTimeInterval(duration(), true, [weak](NSTimer&) {
        if (auto link = weak.lock()) link->tick();
    });
    loop_->addTimer(timer_);
}

void CADisplayLink::tick() {
    if (!valid_ || paused_) return;
    const double time = now();
    if (time + kBoundaryTolerance < nextFrame_) return;
    const double interval = duration();
    // Counts the further boundaries already passed. At 10 frames per second with the next frame at
    // 0.1 and the time 0.35, floor(0.25 / 0.1) = 2, so the timestamp is 0.3 and the next frame
    // 0.4.
    const double passed = std::floor((time + kBoundaryTolerance - nextFrame_) / interval);
    timestamp_ = nextFrame_ + passed * interval;
    nextFrame_ = timestamp_ + interval;
    // The action may invalidate the link or drop the last reference to it.
    auto keep = shared_from_this();
    // Invalidating clears action_, which would destroy the function while it runs; the copy keeps
    // it intact until the call returns.
    Action action = action_;
    action(*this);
}

void CADisplayLink::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    if (!paused_) nextFrame_ = now() + duration();
}

void CADisplayLink::setFrameRate(double framesPerSecond) {
    // Written as a negation so that NaN is refused as well.
    if (!(framesPerSecond > 0) || framesPerSecond == rate_) return;
    rate_ = framesPerSecond;
    nextFrame_ = now() + duration();
    // There is a timer only in real time and once the link is on a loop; with a test clock, moving
    // the boundary is enough.
    if (timer_ && valid_) scheduleTimer();
}

void CADisplayLink::invalidate() {
    if (!valid_) return;
    // Cleared first, so a block still waiting in the loop finds the link invalid and does nothing.
    valid_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (auto* testClock = dynamic_cast<CADisplayLinkTestClock*>(clock_.get()); testClock && clockToken_ != 0) {
        testClock->removeObserver(clockToken_);
    }
    // Releases whatever the action captured, even if others still hold the link.
    action_ = nullptr;
}
