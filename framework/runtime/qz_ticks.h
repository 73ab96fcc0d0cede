// Millisecond and microsecond tick counts from the monotonic clock (only differences are
// meaningful; both wrap at 32 bits), behind a clock seam that tests can replace, and the
// pseudo-random generator behind identifier creation.
#pragma once

#include <cstdint>

// A clock answering microseconds; differences between readings are what counts.
using QZTickClock = uint64_t (*)();

// Replaces the clock behind the tick counts; null restores the monotonic clock.
void QZSetTickClock(QZTickClock clock);

uint32_t GetTickCount();
uint32_t GetTickCountInUSec();

class CMultiplePrimeRandom {
public:
    explicit CMultiplePrimeRandom(uint32_t seed) : m_d(seed + 4181) {}
    uint32_t GetRandomNumber();

private:
    uint32_t m_a = 971;
    uint32_t m_b = 11113;
    uint32_t m_c = 104322;
    uint32_t m_d;
};
