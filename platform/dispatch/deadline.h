#pragma once

// Deadlines for the dispatch waits and timers. Timeouts are capped at a hundred years, so
// that a huge timeout (meant as "forever") cannot overflow the clock and expire at once.

#include <algorithm>
#include <chrono>

inline std::chrono::nanoseconds cappedTimeout(std::chrono::nanoseconds timeout) {
    constexpr std::chrono::nanoseconds kLongest = std::chrono::hours(24 * 365 * 100);
    return std::clamp(timeout, std::chrono::nanoseconds::zero(), kLongest);
}

inline std::chrono::steady_clock::time_point dispatchDeadline(std::chrono::nanoseconds timeout) {
    return std::chrono::steady_clock::now() + cappedTimeout(timeout);
}
