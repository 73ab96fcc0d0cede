// Drains the main queue on the calling thread (the test's main thread) until a condition holds,
// yielding when nothing was queued; false when the guard passes first.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/dispatch/queue.h"

inline bool DrainMainQueueUntil(const std::function<bool()>& condition, std::chrono::seconds guard = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (DispatchQueue::drainMainQueue() == 0)
            std::this_thread::yield();
    }
    return true;
}
