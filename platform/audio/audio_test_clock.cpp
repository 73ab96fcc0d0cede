/*
 * Keeps a hand-moved time in nanoseconds and calls the observers, on the advancing thread, after
 * each advance.
 */
#include "platform/audio/audio_test_clock.h"

#include <cmath>
#include <vector>

double AudioTestClock::now() const {
    return static_cast<double>(nowNanoseconds()) / 1e9;
}

std::int64_t AudioTestClock::nowNanoseconds() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void AudioTestClock::advance(double seconds) {
    // Held through the calls, so an observer must not call advance or removeObserver, which lock
    // it again. mutex_ is released before the copied list runs, so observers can call now or
    // addObserver.
    std::lock_guard delivering(delivering_);
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        if (seconds > 0) now_ += std::llround(seconds * 1e9);
        for (const auto& [token, observer] : observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer();
}

int AudioTestClock::addObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void AudioTestClock::removeObserver(int token) {
    std::lock_guard delivering(delivering_);
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}
