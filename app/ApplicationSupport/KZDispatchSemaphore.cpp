/*
 * Passes waits and signals on to the platform semaphore, turning seconds into nanoseconds.
 */
#include "app/ApplicationSupport/KZDispatchSemaphore.h"

#include <chrono>
#include <cmath>

void KZDispatchSemaphore::waitForever() {
    semaphore_->wait(std::nullopt);
}

bool KZDispatchSemaphore::waitWithTimeoutInSeconds(double seconds) {
    // Written as a negation so that NaN also only tests.
    if (!(seconds > 0)) return semaphore_->wait(std::chrono::nanoseconds(0));
    double nanoseconds = std::trunc(seconds * 1e9);
    // Longer waits, infinity included, are capped just below the int64 limit of about 9.22e18,
    // beyond which the cast is undefined.
    if (nanoseconds > 9.2e18) nanoseconds = 9.2e18;
    return semaphore_->wait(std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds)));
}

bool KZDispatchSemaphore::signal() {
    return semaphore_->signal();
}
