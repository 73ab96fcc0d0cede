#include "framework/pipeline/ff_driver_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FFDriverPacerTest, WaitsSoThatMediaTimeRunsAtThePace)
{
    struct Step {
        uint32_t packetTime;
        uint32_t now;
        uint32_t delay;
    };
    struct Case {
        uint32_t pace;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // No pacing: every request at once.
        {0, {{0, 5000, 0}, {1000, 5000, 0}}},
        // Wall-clock speed, packets 1000 ms apart: each request waits what is left to its time.
        {100, {{0, 5000, 0}, {1000, 5000, 1000}, {2000, 6000, 1000}, {3000, 6500, 1500}}},
        // Double speed: a packet 1000 ms after the base is due 500 ms after the base tick, and
        // each wait is half of the time still left.
        {200, {{0, 5000, 0}, {1000, 5000, 250}, {1000, 5250, 125}, {1000, 5600, 0}}},
        // Late packets go at once; a jump of 2^24 ms either way starts a new base.
        {100, {{0, 5000, 0}, {1000, 7000, 0}, {20000000, 7000, 0}, {20001000, 7000, 1000}}},
        {100, {{50000000, 5000, 0}, {0, 5000, 0}, {1000, 5000, 1000}}},
        // Times wrap at 32 bits.
        {100, {{0xFFFFFE0C, 5000, 0}, {0x000001F4, 5000, 1000}}},
        // 42949673 % and above is no pacing.
        {42949673, {{0, 5000, 0}, {1000, 5000, 0}}},
    };
    for (const Case& c : cases) {
        CFFDriverPacer pacer;
        pacer.SetPace(c.pace);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::to_string(c.pace) + "% at " + std::to_string(step.packetTime));
            EXPECT_EQ(pacer.Delay(step.packetTime, step.now), step.delay);
        }
    }
}

TEST(FFDriverPacerTest, AResetStartsTheClockAgain)
{
    CFFDriverPacer pacer;
    pacer.SetPace(100);
    EXPECT_EQ(pacer.Delay(0, 1000), 0u);
    pacer.Reset();
    EXPECT_EQ(pacer.Delay(9000, 1000), 0u);
    EXPECT_EQ(pacer.Delay(10000, 1000), 1000u);
}

}  // namespace
