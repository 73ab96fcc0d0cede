/*
 * Turns due times on the shared timer thread into handler runs on the source's queue. Arming
 * schedules a callback that carries the current generation; when it comes due it queues an event,
 * unless one is still pending, and the event runs the handler through the gate. Suspending and
 * resuming disarm and rearm without losing the due time, and cancelling hands the cancel handler
 * to the queue once. mutex_ guards the state and is released before a handler runs or a block is
 * queued.
 */
#include "platform/dispatch/timer_source.h"

#include <algorithm>
#include <cassert>

#include "platform/dispatch/deadline.h"
#include "platform/dispatch/timer_thread.h"

std::shared_ptr<DispatchTimerSource> DispatchTimerSource::create(DispatchQueuePtr queue) {
    // The source must be owned by a shared_ptr, since arming and queueing use weak_from_this() and
    // shared_from_this(); the private Token type keeps callers on this path.
    return std::make_shared<DispatchTimerSource>(Token{}, std::move(queue));
}

DispatchTimerSource::DispatchTimerSource(Token, DispatchQueuePtr queue) : queue_(std::move(queue)) {}

DispatchTimerSource::~DispatchTimerSource() {
    std::lock_guard lock(mutex_);
    disarmLocked();
}

void DispatchTimerSource::setTimer(std::chrono::nanoseconds start, std::chrono::nanoseconds interval,
                                   std::chrono::nanoseconds) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    // An event already queued under the old setting still runs; disarming stops just the fires to
    // come.
    disarmLocked();
    nextFire_ = dispatchDeadline(start);
    interval_ = cappedTimeout(interval);
    hasTimer_ = true;
    // Does nothing while suspended, but nextFire_ counts from this call, so a later resume() may
    // find it already overdue.
    armLocked();
}

void DispatchTimerSource::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    eventHandler_ = std::move(handler);
}

void DispatchTimerSource::setCancelHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    cancelHandler_ = std::move(handler);
}

void DispatchTimerSource::resume() {
    bool queueEvent = false;
    {
        std::lock_guard lock(mutex_);
        assert(suspendCount_ > 0 && "resume without a matching suspend");
        if (suspendCount_ == 0 || --suspendCount_ > 0) return;
        // A one-shot has cleared hasTimer_ by now, so arming below would not bring its fire back;
        // the missed event has to be queued here.
        if (missedEvent_ && !cancelled_ && !eventQueued_) {
            eventQueued_ = true;
            queueEvent = true;
        }
        missedEvent_ = false;
        armLocked();
    }
    if (queueEvent) queue_->async([self = shared_from_this()] { self->runEvent(); });
}

void DispatchTimerSource::suspend() {
    std::lock_guard lock(mutex_);
    if (suspendCount_++ == 0) disarmLocked();
}

void DispatchTimerSource::cancel() {
    std::function<void()> cancelHandler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        disarmLocked();
        // With an event queued or running, runEvent() takes the cancel handler at its end, which
        // keeps it behind the event handler.
        if (!eventQueued_) cancelHandler = takeCancelHandlerLocked();
    }
    // Closed without mutex_, because a running handler may call isCancelled() or cancel(), which
    // lock it.
    gate_.close();
    if (cancelHandler) queue_->async(std::move(cancelHandler));
}

bool DispatchTimerSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Asks the timer thread for the next fire when the source is active.
void DispatchTimerSource::armLocked() {
    if (cancelled_ || suspendCount_ > 0 || !hasTimer_) return;
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<DispatchTimerSource> weak = weak_from_this();
    // If the callback comes due at once, timerFired() waits for mutex_ until timerId_ is stored.
    // The weak pointer lets the source die while a fire is pending.
    timerId_ = TimerThread::shared().schedule(nextFire_, [weak, generation] {
        if (auto self = weak.lock()) self->timerFired(generation);
    });
}

void DispatchTimerSource::disarmLocked() {
    // The timer thread cannot take back a callback it has started, so the new generation makes
    // that one return without effect.
    ++generation_;
    if (timerId_ != 0) TimerThread::shared().cancel(timerId_);
    timerId_ = 0;
}

// Runs on the timer thread: queues one event unless one is still queued or running.
void DispatchTimerSource::timerFired(std::uint64_t generation) {
    bool queueEvent = false;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || cancelled_ || suspendCount_ > 0) return;
        timerId_ = 0;
        queueEvent = !eventQueued_;
        eventQueued_ = true;
        if (interval_ == std::chrono::nanoseconds::zero()) {
            hasTimer_ = false;
        } else {
            // The next due time after now on the timer's grid; missed ones are merged.
            const Clock::time_point now = Clock::now();
            // With nextFire_ at 10 ms, an interval of 10 ms and now at 35 ms, this adds (25 / 10 +
            // 1) * 10 = 30 ms and gives 40 ms.
            if (nextFire_ <= now) nextFire_ += ((now - nextFire_) / interval_ + 1) * interval_;
            armLocked();
        }
    }
    if (queueEvent) queue_->async([self = shared_from_this()] { self->runEvent(); });
}

void DispatchTimerSource::runEvent() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (suspendCount_ > 0 && !cancelled_) {
            // Suspended after the event was queued: deliver it on resume.
            eventQueued_ = false;
            missedEvent_ = true;
            return;
        }
        // A copy, so that the handler can be replaced or released while it runs.
        if (!cancelled_) handler = eventHandler_;
    }
    if (handler) gate_.run(handler);
    std::function<void()> cancelHandler;
    {
        std::lock_guard lock(mutex_);
        // Cleared after the handler returns, so fires due during the run queue nothing more.
        eventQueued_ = false;
        if (cancelled_) cancelHandler = takeCancelHandlerLocked();
    }
    if (cancelHandler) queue_->async(std::move(cancelHandler));
}

// The cancel handler, the first time it is asked for; the handlers are released with it.
std::function<void()> DispatchTimerSource::takeCancelHandlerLocked() {
    if (cancelDispatched_) return nullptr;
    cancelDispatched_ = true;
    // A handler that captures a shared_ptr to its own source would otherwise keep the source
    // alive.
    eventHandler_ = nullptr;
    return std::move(cancelHandler_);
}
