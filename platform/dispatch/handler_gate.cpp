/*
 * Lists the thread of each handler run in progress, so that close() can refuse new runs and wait
 * for those on other threads. The flag and the list share one mutex: a run either enters before
 * the close and is waited for, or is refused.
 */
#include "platform/dispatch/handler_gate.h"

#include <algorithm>

#include "platform/dispatch/worker_pool.h"

bool DispatchHandlerGate::enter() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    running_.push_back(std::this_thread::get_id());
    return true;
}

void DispatchHandlerGate::leave() {
    {
        std::lock_guard lock(mutex_);
        // Removes a single entry, since a thread with nested runs is listed once for each.
        running_.erase(std::find(running_.begin(), running_.end(), std::this_thread::get_id()));
    }
    left_.notify_all();
}

void DispatchHandlerGate::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    const auto self = std::this_thread::get_id();
    const auto onlyOwnRuns = [&] {
        return std::all_of(running_.begin(), running_.end(), [&](std::thread::id run) { return run == self; });
    };
    // The caller's own runs cannot leave before close() returns, so waiting for them would never
    // end.
    if (onlyOwnRuns()) return;
    BlockingRegion blocking;
    left_.wait(lock, onlyOwnRuns);
}

bool DispatchHandlerGate::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}
