#pragma once

// A counting semaphore with timed waits.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class DispatchSemaphore {
    class Token {
        friend class DispatchSemaphore;
        Token() = default;
    };

public:
    static std::shared_ptr<DispatchSemaphore> create(long value = 0);
    DispatchSemaphore(Token, long value);

    // Takes one count, waiting up to the timeout (nullopt: forever; zero or negative: only
    // tests). True when obtained.
    bool wait(std::optional<std::chrono::nanoseconds> timeout = std::nullopt);
    // Adds one count; true when a waiting thread was woken.
    bool signal();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long value_;
    long waiters_ = 0;
    long wakeups_ = 0;  // signals handed to waiters that have not taken them yet
};

using DispatchSemaphorePtr = std::shared_ptr<DispatchSemaphore>;
