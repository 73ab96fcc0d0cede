/*
 * Counts members in and out under one mutex. The leave that brings the count to zero wakes the
 * waiters and submits the stored notifications to their queues. async() enters before it submits
 * its block and leaves after the block returns.
 */
#include "platform/dispatch/group.h"

#include <cassert>

#include "platform/dispatch/deadline.h"
#include "platform/dispatch/worker_pool.h"

std::shared_ptr<DispatchGroup> DispatchGroup::create() {
    return std::make_shared<DispatchGroup>(Token{});
}

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> due;
    {
        std::lock_guard lock(mutex_);
        assert(count_ > 0 && "leave without a matching enter");
        if (count_ == 0 || --count_ > 0) return;
        ++emptyings_;
        // Taken out under the lock but submitted after it is released, so no queue is called while
        // the mutex is held.
        due.swap(notifications_);
        emptied_.notify_all();
    }
    for (auto& [queue, block] : due) queue->async(std::move(block));
}

void DispatchGroup::async(DispatchQueuePtr queue, std::function<void()> block) {
    // Entered before the submission, so a wait() right after async() already counts a block that
    // has not started.
    enter();
    queue->async([self = shared_from_this(), block = std::move(block)] {
        block();
        self->leave();
    });
}

bool DispatchGroup::wait(std::optional<std::chrono::nanoseconds> timeout) {
    std::unique_lock lock(mutex_);
    if (count_ == 0) return true;
    if (timeout && *timeout <= std::chrono::nanoseconds::zero()) return false;
    BlockingRegion blocking;
    // Waiters watch the number of emptyings, not the count: if the count goes 1, 0, 1 before a
    // waiter wakes, emptyings_ has still moved on and the wait succeeds.
    const std::uint64_t seen = emptyings_;
    const auto done = [this, seen] { return emptyings_ != seen; };
    if (!timeout) {
        emptied_.wait(lock, done);
        return true;
    }
    return emptied_.wait_until(lock, dispatchDeadline(*timeout), done);
}

void DispatchGroup::notify(DispatchQueuePtr queue, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(std::move(queue), std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}
