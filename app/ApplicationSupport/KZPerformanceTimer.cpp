#include "app/ApplicationSupport/KZPerformanceTimer.h"

#include <time.h>

namespace {

// Machine time is in nanoseconds here: the time base is 1/1, the denominator kept multiplied by
// 1,000,000 so one division yields milliseconds.
std::uint64_t timeBaseNumerator = 1;
std::uint64_t timeBaseDenominator = 1000000;

std::uint64_t machineAbsoluteTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

void KZPerformanceTimer_Initialize() {
    // The monotonic clock counts nanoseconds: numerator 1, denominator 1 (times 1,000,000).
    timeBaseNumerator = 1;
    timeBaseDenominator = 1000000ull;
}

void KZPerformanceTimer_Restart(KZPerformanceTimer* timer) {
    timer->running = true;
    timer->start = machineAbsoluteTime();
}

std::uint64_t KZPerformanceTimer_Stop(KZPerformanceTimer* timer) {
    std::uint64_t milliseconds = (machineAbsoluteTime() - timer->start) * timeBaseNumerator / timeBaseDenominator;
    timer->elapsed = static_cast<std::uint32_t>(milliseconds);
    timer->running = false;
    return milliseconds;
}
