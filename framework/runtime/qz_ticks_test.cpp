/*
 * Checks tick scaling and wrap with a settable fake clock, and the generator against hand-computed
 * values.
 */
#include "framework/runtime/qz_ticks.h"

#include <gtest/gtest.h>

namespace {

uint64_t g_tickClockMicroseconds = 0;

uint64_t FakeClock()
{
    return g_tickClockMicroseconds;
}

TEST(QZTicksTest, TickCountsFollowTheClockAndWrap)
{
    QZSetTickClock(&FakeClock);
    g_tickClockMicroseconds = 12345678;
    EXPECT_EQ(12345u, GetTickCount());
    EXPECT_EQ(12345678u, GetTickCountInUSec());
    // This is 2^32 + 5 milliseconds, so the millisecond count wraps to 5.
    g_tickClockMicroseconds = (uint64_t{1} << 32) * 1000 + 5000;
    EXPECT_EQ(5u, GetTickCount());
    EXPECT_EQ(static_cast<uint32_t>(g_tickClockMicroseconds), GetTickCountInUSec());
    // The clock is global, so the fake must not outlive this test.
    QZSetTickClock(nullptr);

    const uint32_t a = GetTickCountInUSec();
    const uint32_t b = GetTickCountInUSec();
    EXPECT_LT(b - a, 1000000u);
}

TEST(CMultiplePrimeRandomTest, Sequence)
{
    CMultiplePrimeRandom random(0);
    // First call: a = 978, b = 13020, c = 178261, and 978 * 4181 + 13020 + 178261 = 4280299.
    EXPECT_EQ(4280299u, random.GetRandomNumber());
    // Second call: a = 985, b = 14927, c = 178261 - 22294 (the sum would pass 224728).
    const uint32_t second = 985u * 4280299u + 14927u + (178261u - 22294u);
    EXPECT_EQ(second, random.GetRandomNumber());
}

} // namespace
