#pragma once

// A completion of the media-API client as a test sees it: the values it was called with, how often,
// and where it ran; wait() pumps the main run loop until it was called.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <tuple>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"

template <class... Args>
class RecordedCompletion {
public:
    std::function<void(const Args&...)> completion() {
        return [this](const Args&... args) {
            std::lock_guard lock(mutex_);
            values_ = std::make_tuple(args...);
            onMainThread_ = DispatchQueue::isMainThread();
            queue_ = DispatchQueue::current();
            ++calls_;
        };
    }
    bool wait() {
        return runMainRunLoopUntil([this] { return calls_.load() > 0; });
    }
    int calls() const { return calls_; }
    bool ranOnMainThread() const {
        std::lock_guard lock(mutex_);
        return onMainThread_;
    }
    // The queue the completion ran on (null outside any queue).
    DispatchQueuePtr queue() const {
        std::lock_guard lock(mutex_);
        return queue_;
    }
    template <std::size_t I>
    auto get() const {
        std::lock_guard lock(mutex_);
        return std::get<I>(*values_);
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::tuple<Args...>> values_;
    bool onMainThread_ = false;
    DispatchQueuePtr queue_;
    std::atomic<int> calls_{0};
};
