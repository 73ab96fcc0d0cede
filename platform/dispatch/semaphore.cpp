/*
 * Keeps free counts in value_ apart from wakeups_, the signals meant for threads already waiting,
 * with both guarded by one mutex.
 */
#include "platform/dispatch/semaphore.h"

#include "platform/dispatch/deadline.h"
#include "platform/dispatch/worker_pool.h"

std::shared_ptr<DispatchSemaphore> DispatchSemaphore::create(long value) {
    return std::make_shared<DispatchSemaphore>(Token{}, value);
}

DispatchSemaphore::DispatchSemaphore(Token, long value) : value_(value) {}

bool DispatchSemaphore::wait(std::optional<std::chrono::nanoseconds> timeout) {
    std::unique_lock lock(mutex_);
    if (value_ > 0) {
        --value_;
        return true;
    }
    if (timeout && *timeout <= std::chrono::nanoseconds::zero()) return false;
    BlockingRegion blocking;
    ++waiters_;
    const auto woken = [this] { return wakeups_ > 0; };
    bool obtained = true;
    if (timeout) {
        obtained = available_.wait_until(lock, dispatchDeadline(*timeout), woken);
    } else {
        available_.wait(lock, woken);
    }
    --waiters_;
    // A signal that arrives just as the timeout ends still counts: wait_until returns the
    // predicate's last result.
    if (obtained) --wakeups_;
    return obtained;
}

bool DispatchSemaphore::signal() {
    std::lock_guard lock(mutex_);
    // With two waiters and one wakeup pending, a signal makes it two; the next finds 2 > 2 false
    // and raises value_.
    if (waiters_ > wakeups_) {
        ++wakeups_;
        available_.notify_one();
        return true;
    }
    ++value_;
    return false;
}
