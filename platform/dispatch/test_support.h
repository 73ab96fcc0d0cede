#pragma once

// Waiting helpers for the dispatch tests: every wait has a generous deadline.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"

inline constexpr std::chrono::seconds kDeadline{10};

// Waits for one signal of the semaphore, up to the deadline.
inline bool waitFor(const DispatchSemaphorePtr& semaphore) {
    return semaphore->wait(kDeadline);
}

// Drains the main queue until the condition holds or the deadline passes (main thread only).
inline bool drainMainUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (DispatchQueue::drainMainQueue() == 0) std::this_thread::yield();
    }
    return true;
}
