#pragma once

// The time source of the importers: "now", a monotonic reading for measuring work, and work
// run on a queue after a delay. The system clock serves the app; the stepped clock lets tests
// move time by hand.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/queue.h"

class KZImporterClock {
public:
    virtual ~KZImporterClock() = default;

    // Seconds since 1970.
    virtual double now() const = 0;
    // Milliseconds of a clock that never goes back.
    virtual std::int64_t monotonicMilliseconds() const = 0;
    // Submits the block to the queue once the delay (seconds; negative counts as 0) has passed.
    virtual void dispatchAfter(double delaySecs, DispatchQueuePtr queue, std::function<void()> block) = 0;

    // The system clock with dispatch timers, shared by the app.
    static std::shared_ptr<KZImporterClock> systemClock();
};

using KZImporterClockPtr = std::shared_ptr<KZImporterClock>;

// A clock that stands still until advance() moves it. Delayed work waits until stepping
// reaches its due time.
class KZSteppedImporterClock : public KZImporterClock {
public:
    explicit KZSteppedImporterClock(double startSecs = 1.0e9);

    double now() const override;
    std::int64_t monotonicMilliseconds() const override;
    void dispatchAfter(double delaySecs, DispatchQueuePtr queue, std::function<void()> block) override;

    // Moves time forward. Each block that falls due on the way runs in due-time order (equal
    // times in submission order): time is set to its due time, it is submitted to its queue and
    // waited for (at most blockWaitSecs; on the main thread
    // the main run loop runs meanwhile) before the next one; blocks it schedules within the
    // step run in the same step. Time ends at the old time plus the given seconds.
    void advance(double seconds);
    // Runs the blocks due at the current time, as advance(0).
    void runDue() { advance(0); }
    // Number of blocks not yet due.
    std::size_t pendingCount() const;
    // Due time of the earliest pending block; negative when none.
    double nextDueTime() const;
    // How long advance() waits for one block (default 10 s); a block that takes longer, or
    // whose queue is suspended, is left to run and stepping goes on.
    void setBlockWaitSecs(double seconds);

private:
    struct Pending {
        double due;
        std::uint64_t order;
        DispatchQueuePtr queue;
        std::function<void()> block;
    };

    mutable std::mutex mutex_;
    double now_;
    double blockWaitSecs_ = 10.0;
    std::uint64_t nextOrder_ = 0;
    std::vector<Pending> pending_;
};
