/*
 * Feeds made-up ticks to the sleep pacing and checks the returned microseconds, without a thread
 * or real waiting.
 */
#include "framework/runtime/scheduler_timer.h"

#include <gtest/gtest.h>

namespace {

// Runs of 2 ms spaced by the given period; the sleep after the last.
uint32_t AfterPeriods(QZSchedulerTimer& timer, uint32_t& tick, uint32_t period, int count)
{
    uint32_t sleep = 0;
    for (int i = 0; i < count; ++i) {
        tick += period;
        sleep = timer.AddSample(tick - 2, tick);
    }
    return sleep;
}

TEST(SchedulerTimerTest, SleepsShortenWhileRecentPeriodsOverrun)
{
    QZSchedulerTimer timer(10);
    uint32_t tick = 1000;
    EXPECT_EQ(timer.AddSample(tick - 2, tick), 1u);
    EXPECT_EQ(AfterPeriods(timer, tick, 10, 5), 10000u);
    // Five periods of 15 replace the older samples, so the sleep is 2 * 10 - 15 = 5 ms.
    EXPECT_EQ(AfterPeriods(timer, tick, 15, 5), 5000u);
    EXPECT_EQ(AfterPeriods(timer, tick, 20, 5), 0u);
    EXPECT_EQ(AfterPeriods(timer, tick, 25, 5), 10000u);
    tick += 25;
    // The run itself took 12 ms, longer than the granularity.
    EXPECT_EQ(timer.AddSample(tick - 12, tick), 0u);
}

} // namespace
