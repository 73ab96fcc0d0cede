/*
 * Keeps callbacks in a map sorted by due time and lets one detached thread sleep until the first
 * is due. dueById_ finds an entry's key from its id, and both maps change together under mutex_.
 */
#include "platform/dispatch/timer_thread.h"

#include <pthread.h>

#include <thread>

TimerThread& TimerThread::shared() {
    // Never destroyed: the detached thread may still use it while the process exits.
    static TimerThread* timer = new TimerThread;
    return *timer;
}

TimerThread::TimerThread() {
    std::thread([this] { run(); }).detach();
}

std::uint64_t TimerThread::schedule(Clock::time_point when, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    if (closed_) return id;
    // The id in the key keeps equal due times apart and runs them in the order scheduled.
    entries_.emplace(Key{when, id}, std::move(fire));
    dueById_.emplace(id, when);
    // A later entry needs no wake-up, as the thread already wakes for an earlier one.
    if (entries_.begin()->first.second == id) changed_.notify_one();
    return id;
}

void TimerThread::cancel(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto found = dueById_.find(id);
    if (found == dueById_.end()) return;
    entries_.erase(Key{found->second, id});
    dueById_.erase(found);
}

void TimerThread::close() {
    std::map<Key, std::function<void()>> dropped;
    {
        std::unique_lock lock(mutex_);
        closed_ = true;
        // Swapped out so that the dropped callbacks are destroyed after the lock is released.
        dropped.swap(entries_);
        dueById_.clear();
        changed_.notify_all();
        changed_.wait(lock, [this] { return !firing_; });
    }
}

void TimerThread::run() {
    pthread_setname_np(pthread_self(), "dispatch-timer");
    std::unique_lock lock(mutex_);
    for (;;) {
        if (entries_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto first = entries_.begin();
        const Clock::time_point due = first->first.first;
        if (Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        std::function<void()> fire = std::move(first->second);
        dueById_.erase(first->first.second);
        entries_.erase(first);
        firing_ = true;
        lock.unlock();
        // Run and destroyed without the lock, so a callback may call schedule() or cancel();
        // firing_ stays set until its captures are gone, and close() waits for that.
        fire();
        fire = nullptr;
        lock.lock();
        firing_ = false;
        changed_.notify_all();
    }
}
