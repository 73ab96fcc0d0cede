#pragma once

// One shared thread that runs short callbacks (which enqueue work) at their due time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

class TimerThread {
public:
    using Clock = std::chrono::steady_clock;

    static TimerThread& shared();
    // Runs `fire` on the timer thread at or after `when`; returns an id for cancel().
    std::uint64_t schedule(Clock::time_point when, std::function<void()> fire);
    // Drops a callback that has not started yet.
    void cancel(std::uint64_t id);
    // Drops every callback not started yet, and those scheduled later; returns once none runs.
    void close();

private:
    TimerThread();
    void run();

    using Key = std::pair<Clock::time_point, std::uint64_t>;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, std::function<void()>> entries_;
    std::unordered_map<std::uint64_t, Clock::time_point> dueById_;
    std::uint64_t nextId_ = 1;
    bool closed_ = false;
    bool firing_ = false;
};
