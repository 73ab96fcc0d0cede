#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/ns_date.h"

// The platform's locks: plain, recursive, and a condition lock (a mutex with a condition).
class NSLock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

class NSRecursiveLock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

class NSCondition {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    // Waits for a signal; call with the lock held. May wake without one, as conditions do.
    void wait() {
        std::unique_lock lock(mutex_, std::adopt_lock);
        condition_.wait(lock);
        lock.release();
    }
    // Waits for a signal or the date; false when the date passed.
    bool waitUntilDate(const NSDate& limit) {
        std::unique_lock lock(mutex_, std::adopt_lock);
        auto timeout = std::chrono::duration<double>(std::max(0.0, limit.timeIntervalSinceNow()));
        bool signalled = condition_.wait_for(lock, timeout) == std::cv_status::no_timeout;
        lock.release();
        return signalled;
    }
    void signal() { condition_.notify_one(); }
    void broadcast() { condition_.notify_all(); }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
};
