/*
 * Reads the tick counts through a replaceable clock pointer and steps a three-counter random
 * generator.
 */
#include "framework/runtime/qz_ticks.h"

#include <atomic>
#include <ctime>

namespace {

uint64_t MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// Never null, since QZSetTickClock swaps null for the default, so both readers call it unchecked.
std::atomic<QZTickClock> g_clock{&MonotonicMicroseconds};

} // namespace

void QZSetTickClock(QZTickClock clock)
{
    g_clock.store(clock ? clock : &MonotonicMicroseconds);
}

uint32_t GetTickCount()
{
    // Dividing before the cast lets the count run through all 32 bits before it wraps.
    return static_cast<uint32_t>(g_clock.load()() / 1000u);
}

uint32_t GetTickCountInUSec()
{
    return static_cast<uint32_t>(g_clock.load()());
}

uint32_t CMultiplePrimeRandom::GetRandomNumber()
{
    m_a = m_a + 7 > 9972 ? m_a - 9864 : m_a + 7;
    m_b = m_b + 1907 > 99990 ? m_b - 88082 : m_b + 1907;
    m_c = m_c + 73939 > 224728 ? m_c - 22294 : m_c + 73939;
    m_d = m_a * m_d + m_b + m_c;
    return m_d;
}
