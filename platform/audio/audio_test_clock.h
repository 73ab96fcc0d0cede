#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// A clock that stands still until its owner advances it, so that tests move sound output's time by
// hand. Observers learn of every advance.
class AudioTestClock {
public:
    // Seconds since the clock was made; the clock counts whole nanoseconds.
    double now() const;
    std::int64_t nowNanoseconds() const;
    // Moves the clock forward by the seconds rounded to nanoseconds (negative steps are ignored) and
    // tells every observer.
    void advance(double seconds);

    // The observer is called on the advancing thread; removeObserver waits for a call in progress.
    int addObserver(std::function<void()> observer);
    void removeObserver(int token);

private:
    mutable std::mutex mutex_;
    std::mutex delivering_;
    std::int64_t now_ = 0;
    int nextToken_ = 1;
    std::map<int, std::function<void()>> observers_;
};
