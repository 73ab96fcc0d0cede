/*
 * Exercises the CPU control in three layers: the frame window with its sums, the health figure
 * taken from the queue, and whole control passes that move the budget, the switches and the skip
 * level. Frames go in through UpdateScalabilityInfo; the control tests set the public fields and
 * fill the window first, then call CpuScalability, because a pass judges the state it finds at
 * that moment. Leaving framesPastStart at 0 keeps the control unengaged, while the value 11 lets a
 * pass engage it.
 */
#include "framework/video/vistrel/cpu_scalability.h"

#include <gtest/gtest.h>

namespace {

// The window's span limit is inclusive: times 0 to 1000 keep three frames, while 1001 pushes out
// the frame at 0 and leaves 500 as the oldest.
TEST(CpuScalabilityWindowTest, KeepsOneSecondOfAtMostThirtyFrames)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> times;
        uint32_t notesOfLast;
        size_t size;
        uint32_t oldest;
    } rows[] = {
        {"Span1000Kept", {0, 500, 1000}, 0, 3, 0},
        {"Span1001Dropped", {0, 500, 1001}, 0, 2, 500},
        {"InterpolatedLeavesItUnchanged", {0, 10, 20}, kTWNoteInterpolated, 2, 0},
        {"ThirtyFirstDropsTheOldest", [] {
             // Times run from 0 to 300, far below one second, so only the limit of 30 entries can
             // drop the frame at 0 and make 10 the oldest.
             std::vector<uint32_t> t;
             for (uint32_t i = 0; i < 31; ++i) {
                 t.push_back(i * 10);
             }
             return t;
         }(), 0, 30, 10},
    };
    for (const Row& row : rows) {
        TWCpuScalability control;
        for (size_t i = 0; i < row.times.size(); ++i) {
            // The row's notes go to the last frame alone, so in the interpolated row the two
            // frames before it are what remains.
            const uint32_t notes = i + 1 == row.times.size() ? row.notesOfLast : 0;
            control.UpdateScalabilityInfo(5, notes, 0, 1, row.times[i]);
        }
        EXPECT_EQ(control.Window().size(), row.size) << row.name;
        EXPECT_EQ(control.Window().front().timestamp, row.oldest) << row.name;
    }
}

TEST(CpuScalabilityWindowTest, SumsSplitDecodedAndSkippedFrames)
{
    TWCpuScalability control;
    // Decoded frames cost 10 + 12 = 22. Both frames without a picture count as skipped, but only
    // the one costing 7 counts as skipped with cost. The span is 100 - 0.
    control.UpdateScalabilityInfo(10, 0, 1, 2, 0);
    control.UpdateScalabilityInfo(0, kTWNoteNoPicture, 0, 0, 33);
    control.UpdateScalabilityInfo(7, kTWNoteNoPicture, 0, 0, 66);
    control.UpdateScalabilityInfo(12, 0, 2, 3, 100);
    const TWScalabilitySums& s = control.Sums();
    EXPECT_EQ(s.span, 100u);
    EXPECT_EQ(s.decoded, 2u);
    EXPECT_EQ(s.skipped, 2u);
    EXPECT_EQ(s.skippedWithCost, 1u);
    EXPECT_EQ(s.interpolated, 3u);
    EXPECT_EQ(s.decodeTime, 22u);
    EXPECT_EQ(s.skipTime, 7u);
    EXPECT_EQ(s.postTime, 5u);
}

TEST(CpuScalabilityHealthTest, FromTheQueueAndTheLead)
{
    // Rows sit on both sides of the lead thresholds: at capacity 4 a lead of 31 gives health 1 and
    // 30 gives 0; at capacity 12 the steps lie between 150 and 151 and between 66 and 67.
    struct Row {
        uint32_t waiting;
        uint32_t capacity;
        uint32_t lastDecoded;
        uint32_t playback;
        uint32_t health;
    } rows[] = {
        {3, 4, 0, 0, 4},        {2, 4, 0, 0, 2},         {1, 4, 1031, 1000, 1},   {1, 4, 1030, 1000, 0},
        {10, 12, 0, 0, 4},      {9, 12, 1151, 1000, 3},  {9, 12, 1150, 1000, 2},  {4, 12, 1067, 1000, 2},
        {4, 12, 1066, 1000, 1}, {0, 12, 5000, 1000, 0},
        // Behind playback: no lead at all, the lowest health for the queue.
        {1, 4, 1000, 5000, 0},  {9, 12, 1000, 5000, 1},
    };
    for (const Row& row : rows) {
        TWCpuScalability control;
        control.queue = {row.waiting, row.capacity, 0, row.lastDecoded, row.playback};
        // The signed cast prints a decoder behind playback as a negative lead, such as -4000.
        EXPECT_EQ(control.QueueHealth(), row.health) << row.waiting << "/" << row.capacity << " lead "
                                                     << int32_t(row.lastDecoded - row.playback);
    }
}

// A window of 20 frames: decoded ones costing decodeMs, and with skipMs every other one
// skipped at that cost.
void FillWindow(TWCpuScalability& control, uint32_t decodeMs, uint32_t skipMs = 0)
{
    // Twenty frames 33 ms apart span 627 ms, so neither window limit drops any of them.
    for (uint32_t i = 0; i < 20; ++i) {
        const bool skipped = skipMs && (i % 2);
        control.UpdateScalabilityInfo(skipped ? skipMs : decodeMs, skipped ? kTWNoteNoPicture : 0, 0, 0, i * 33);
    }
}

TEST(CpuScalabilityControlTest, BeforeEngagementACostlyStreamRaisesTheSkipLevelToThree)
{
    TWCpuScalability control;
    control.queue = {3, 4, 0, 0, 0};  // healthy, but not engaged
    // Ten decoded frames at 100 ms and ten skipped at 1 ms make 1010 ms of cost, above the budget
    // of 800.
    FillWindow(control, 100, 1);
    control.referenceTime = 1000;
    control.CpuScalability();
    EXPECT_FALSE(control.engaged);
    EXPECT_EQ(control.budget, kTWBudgetMax);
    EXPECT_EQ(control.skipLevel, 3u);
    EXPECT_FALSE(control.switches.upsampling);
    EXPECT_FALSE(control.switches.cpuStep2);
    EXPECT_EQ(control.lastSwitchChange, 1000u);
    // No switch changes again within 500 ms of reference time.
    const TWSwitches before = control.switches;
    // 1500 is exactly 500 after the change at 1000, so the hold still applies at its edge.
    control.referenceTime = 1500;
    control.CpuScalability();
    EXPECT_EQ(control.switches.cpuStep1, before.cpuStep1);
    EXPECT_EQ(control.skipLevel, 3u);
}

TEST(CpuScalabilityControlTest, BudgetMovesWithHealthWithinItsBounds)
{
    // Against the start value, an empty queue costs 20, which the lower bound cuts to 400 for a
    // start of 420. The other rows move by +2, -2, -10 and +1, and 800 cannot rise further.
    struct Row {
        uint32_t start;
        TWQueueStatus queue;
        uint32_t expected;
    } rows[] = {
        {400, {0, 4, 0, 0, 0}, 400},    {420, {0, 4, 0, 0, 0}, 400}, {800, {3, 4, 0, 0, 0}, 800},
        {600, {3, 4, 0, 0, 0}, 602},    {600, {2, 4, 0, 0, 0}, 598}, {600, {1, 4, 0, 100, 0}, 590},
        {600, {7, 12, 0, 200, 0}, 601},
    };
    for (const Row& row : rows) {
        TWCpuScalability control;
        control.budget = row.start;
        control.queue = row.queue;
        control.framesPastStart = 11;
        FillWindow(control, 1);
        control.CpuScalability();
        EXPECT_TRUE(control.engaged);
        EXPECT_EQ(control.budget, row.expected) << row.start;
    }
}

TEST(CpuScalabilityControlTest, ACheapHealthyStreamUpgradesAndForbiddenSwitchesStayOff)
{
    TWCpuScalability control;
    // In field order this leaves non-reference decoding as the one switch on, so every upgrade
    // seen below comes from the pass.
    control.switches = {false, false, true, false, false};
    control.forbidden.upsampling = true;
    control.queue = {3, 4, 0, 0, 0};
    control.framesPastStart = 11;
    FillWindow(control, 2);
    control.referenceTime = 2000;
    control.CpuScalability();
    EXPECT_TRUE(control.switches.cpuStep1);
    EXPECT_TRUE(control.switches.cpuStep2);
    EXPECT_TRUE(control.switches.postFilter);
    EXPECT_FALSE(control.switches.upsampling);
    EXPECT_EQ(control.lastSwitchChange, 2000u);
}

TEST(CpuScalabilityControlTest, AnOverloadedEngagedStreamDowngradesInOrder)
{
    TWCpuScalability control;
    control.switches = {true, true, true, true, true};
    control.queue = {0, 4, 0, 0, 0};
    control.framesPastStart = 11;
    FillWindow(control, 60);  // 1200 ms of cost in the window
    control.referenceTime = 1000;
    control.CpuScalability();
    EXPECT_FALSE(control.switches.upsampling);
    EXPECT_FALSE(control.switches.postFilter);
    EXPECT_FALSE(control.switches.cpuStep2);
    EXPECT_TRUE(control.switches.cpuStep1);  // step 1 goes only when step 2 did not
    // The empty queue takes 20 off the starting budget of 800.
    EXPECT_EQ(control.budget, 780u);
    // 600 ms after the first change the hold is over, and with step 2 already off it is step 1's
    // turn.
    control.referenceTime = 1600;
    control.CpuScalability();
    EXPECT_FALSE(control.switches.cpuStep1);
}

}  // namespace
