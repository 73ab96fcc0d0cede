#include "framework/video/time_sync_smoother.h"

#include <gtest/gtest.h>

#include "framework/runtime/platform_context_test_fakes.h"

namespace {

// A smoother with the renderer's limits and one sample: tick 10000 at sync 1000 (average 9000).
class TimeSyncSmootherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        smoother.maxBadSeqSamples = 50;
        smoother.OnTimeSyncTick(1000, 10000);
    }
    CQZTimeSyncSmoother smoother;
};

TEST_F(TimeSyncSmootherTest, FirstSampleSetsTheAverageAndSteadySyncsKeepIt)
{
    EXPECT_EQ(smoother.offset, 9000u);
    EXPECT_EQ(smoother.lastSmoothedTick, 10000u);
    for (uint32_t i = 1; i <= 40; ++i)
        smoother.OnTimeSyncTick(1000 + i * 100, 10000 + i * 100);
    EXPECT_EQ(smoother.offset, 9000u);
    EXPECT_EQ(smoother.sampleCount, 30u);
}

TEST_F(TimeSyncSmootherTest, JumpsAreRejectedBeyondOneSixteenthMore)
{
    struct Case {
        uint32_t tickStep;
        bool accepted;
    };
    for (const Case c : {Case{120, false}, Case{107, false}, Case{106, true}, Case{90, true}}) {
        CQZTimeSyncSmoother s;
        s.maxBadSeqSamples = 50;
        s.OnTimeSyncTick(1000, 10000);
        s.OnTimeSyncTick(1100, 10000 + c.tickStep);
        EXPECT_EQ(s.lastSampleAccepted, c.accepted) << c.tickStep;
        EXPECT_EQ(s.sampleCount, c.accepted ? 2u : 1u);
        EXPECT_EQ(s.lastSyncTime, c.accepted ? 1100u : 1000u);
    }
}

TEST_F(TimeSyncSmootherTest, The52ndJumpInARowRestartsTheAverage)
{
    for (int i = 0; i < 51; ++i)
        smoother.OnTimeSyncTick(1100, 10500);
    EXPECT_EQ(smoother.badSeqCount, 51u);
    EXPECT_EQ(smoother.offset, 9000u);
    smoother.OnTimeSyncTick(1100, 10500);
    EXPECT_TRUE(smoother.lastSampleAccepted);
    EXPECT_EQ(smoother.offset, 9400u);
    EXPECT_EQ(smoother.sampleCount, 1u);
    EXPECT_EQ(smoother.badSeqCount, 0u);
}

TEST_F(TimeSyncSmootherTest, SlowingDownWeighsByAllSamplesCatchingUpBySpeedupSamples)
{
    struct Case {
        int32_t delta;
        double moved;
    };
    for (const Case c : {Case{60, 60.0 / 31}, Case{-60, -60.0 / 9}}) {
        CQZTimeSyncSmoother s;
        for (uint32_t i = 0; i < 30; ++i)
            s.OnTimeSyncTick(1000 + i * 100, 10000 + i * 100);
        ASSERT_EQ(s.sampleCount, 30u);
        // A long enough gap since the last sync that the +60 ms sample is no jump.
        s.OnTimeSyncTick(5000, 14000 + c.delta);
        EXPECT_NEAR(s.average, 9000.0 + c.moved, 1e-9) << c.delta;
    }
}

TEST_F(TimeSyncSmootherTest, VelocityScalesTheTick)
{
    CQZTimeSyncSmoother s;
    s.velocity = 200;
    s.OnTimeSyncTick(0, 5000);
    EXPECT_EQ(s.offset, 10000u);
    s.OnTimeSyncTick(200, 5100);
    EXPECT_TRUE(s.lastSampleAccepted);
    EXPECT_EQ(s.offset, 10000u);
}

TEST_F(TimeSyncSmootherTest, SetVelocityRestartsFromTheCurrentPlaybackTimeOnlyWhenItChanges)
{
    ManualClocks clocks;
    CQZTimeSyncSmoother s;
    s.OnTimeSyncTick(1000, GetTickCount() - 500);
    const uint32_t playback = GetTickCount() - s.offset;
    s.SetVelocity(100);
    EXPECT_EQ(s.sampleCount, 1u);
    s.SetVelocity(200);
    EXPECT_EQ(s.velocity, 200);
    EXPECT_EQ(s.lastSyncTime, playback);
    EXPECT_EQ(s.ScaledTick(GetTickCount()) - s.offset, playback);
}

// The tick count wraps at 2^32; the average wraps by 2^32 too, so the clock does not slip.
TEST_F(TimeSyncSmootherTest, TheAverageWrapsBy2To32)
{
    CQZTimeSyncSmoother s;
    s.OnTimeSyncTick(1000, 1002);
    const uint32_t expected[] = {0, 0, 0xFFFFFFFFu};
    for (uint32_t i = 1; i <= 3; ++i) {
        s.OnTimeSyncTick(1000 + i * 100, 999 + i * 100);
        ASSERT_TRUE(s.lastSampleAccepted);
        EXPECT_EQ(s.offset, expected[i - 1]) << i;
    }
    CQZTimeSyncSmoother across;
    across.OnTimeSyncTick(5000, 0xFFFFFF00u);
    const uint32_t start = across.offset;
    for (uint32_t i = 1; i <= 10; ++i)
        across.OnTimeSyncTick(5000 + i * 100, 0xFFFFFF00u + i * 100);
    EXPECT_EQ(across.offset, start);
}

TEST_F(TimeSyncSmootherTest, ResetOffsetUsesTheCurrentPacketOffset)
{
    smoother.packetTimeOffset = 40;
    smoother.ResetOffset();
    EXPECT_EQ(smoother.offset, 8960u);
    smoother.ResetSampleCounts();
    smoother.OnTimeSyncTick(2000, 12000);
    EXPECT_EQ(smoother.offset, 10000u - 40u);
}

}  // namespace
