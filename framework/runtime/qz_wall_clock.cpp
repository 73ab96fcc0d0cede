/*
 * Reads a replaceable microsecond clock and splits its value into whole seconds and a non-negative
 * remainder.
 */
#include "framework/runtime/qz_wall_clock.h"

#include <sys/time.h>

#include <atomic>

namespace {

int64_t SystemWallClock()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

std::atomic<QZWallClock> g_wallClock{&SystemWallClock};

} // namespace

void QZSetWallClock(QZWallClock clock)
{
    g_wallClock.store(clock ? clock : &SystemWallClock);
}

void QZGetWallClockTime(int32_t& lSeconds, int32_t& lMicroseconds)
{
    int64_t now = g_wallClock.load()();
    int64_t seconds = now / 1000000;
    int64_t micros = now % 1000000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 splits into 0 and -1,
    // then becomes -1 s and 999999 us.
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    lSeconds = static_cast<int32_t>(seconds);
    lMicroseconds = static_cast<int32_t>(micros);
}
