#pragma once

#include <cstdint>

// A millisecond stopwatch record, usually on its user's stack.
struct KZPerformanceTimer {
    bool running = false;
    std::uint64_t start = 0;    // machine time at the last restart
    std::uint32_t elapsed = 0;  // milliseconds measured by the last stop
};

// Reads the machine time base once; call before any stop.
void KZPerformanceTimer_Initialize();
void KZPerformanceTimer_Restart(KZPerformanceTimer* timer);
// Stores the low 32 bits of the elapsed milliseconds in the record and returns all 64.
std::uint64_t KZPerformanceTimer_Stop(KZPerformanceTimer* timer);
