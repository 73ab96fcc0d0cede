#pragma once

// A timer that runs an event handler on a queue, once or repeatedly. It starts suspended.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/handler_gate.h"
#include "platform/dispatch/queue.h"

class DispatchTimerSource : public std::enable_shared_from_this<DispatchTimerSource> {
    class Token {
        friend class DispatchTimerSource;
        Token() = default;
    };

public:
    static std::shared_ptr<DispatchTimerSource> create(DispatchQueuePtr queue);
    DispatchTimerSource(Token, DispatchQueuePtr queue);
    ~DispatchTimerSource();

    // First fire `start` after this call, then every `interval` (zero: once). Fires that fall
    // due while the handler still runs, or while suspended, are merged into one. The leeway is
    // accepted and not used: fires are never early and as little late as the queue allows.
    void setTimer(std::chrono::nanoseconds start, std::chrono::nanoseconds interval,
                  std::chrono::nanoseconds leeway);
    void setEventHandler(std::function<void()> handler);
    // Runs once on the queue after cancel(), when no event handler runs any more.
    void setCancelHandler(std::function<void()> handler);
    // Counted like a queue's suspend; a new source needs one resume().
    void resume();
    void suspend();
    // After cancel() returns no event handler runs or starts; called from inside the handler, the
    // handler itself finishes after the return. Dropping the last reference also stops the source.
    void cancel();
    bool isCancelled() const;

private:
    using Clock = std::chrono::steady_clock;

    void armLocked();
    void disarmLocked();
    void timerFired(std::uint64_t generation);
    void runEvent();
    std::function<void()> takeCancelHandlerLocked();

    const DispatchQueuePtr queue_;
    mutable std::mutex mutex_;
    std::function<void()> eventHandler_;
    std::function<void()> cancelHandler_;
    int suspendCount_ = 1;
    bool cancelled_ = false;
    bool cancelDispatched_ = false;
    bool hasTimer_ = false;
    bool eventQueued_ = false;  // an event is queued or its handler runs
    bool missedEvent_ = false;  // an event met the source suspended
    Clock::time_point nextFire_;
    std::chrono::nanoseconds interval_{0};
    std::uint64_t generation_ = 0;  // a timer callback of another generation is stale
    std::uint64_t timerId_ = 0;
    DispatchHandlerGate gate_;
};

using DispatchTimerSourcePtr = std::shared_ptr<DispatchTimerSource>;
