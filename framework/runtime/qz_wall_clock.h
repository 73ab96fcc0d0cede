// The wall clock (seconds and microseconds since 1970 UTC) behind a seam that tests can
// replace, as the tick counts of qz_ticks.h are.
#pragma once

#include <cstdint>

// A clock answering microseconds since 1970-01-01 00:00:00 UTC.
using QZWallClock = int64_t (*)();

// Replaces the wall clock; null restores the system's.
void QZSetWallClock(QZWallClock clock);

// The current wall-clock time, microseconds in 0..999999.
void QZGetWallClockTime(int32_t& lSeconds, int32_t& lMicroseconds);
