/*
 * Checks sweeps and wipes by counting covered pixels and by comparing the border segments left in
 * the list. Regions may reach past the tile, so areas are counted within given bounds. Exact areas
 * are expected where edges follow the axes, and tolerances or limits are used where a slanted edge
 * decides which pixels count.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/site/transitions/clock_sweeps.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_test_pixels.h"

namespace {

TEST(ClockSweeps, TwelveOClockSweepAtAnEighthReachesFarOutside)
{
    tranLines lines;
    // At 0 the tip lies straight above the centre, so the polygon folds into a line with no area.
    TransitionTestRegion none(InternalRotatingTopRadial(0, 0, 100, 100, 0, &lines));
    EXPECT_EQ(TransitionAreaIn(none.get(), 0, 0, 100, 100), 0);

    TransitionTestRegion eighth(InternalRotatingTopRadial(0, 0, 100, 100, 125, &lines));
    // Still one segment after two calls with the same list: the sweep replaces the contents.
    ASSERT_EQ(lines.count, 1);
    // The hand is 200 long; at 45 degrees that is 141 each way after truncation, so 50 + 141 = 191
    // and 50 - 141 = -91.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 50, 50, 191, -91));
    EXPECT_TRUE(QZPointInRegion(eighth.get(), 60, 10));
    EXPECT_TRUE(QZPointInRegion(eighth.get(), 95, 2));
    EXPECT_FALSE(QZPointInRegion(eighth.get(), 40, 10));
    EXPECT_FALSE(QZPointInRegion(eighth.get(), 95, 40));
    EXPECT_NEAR(TransitionAreaIn(eighth.get(), 0, 0, 100, 100), 1250, 60);

    TransitionTestRegion turn(InternalRotatingTopRadial(0, 0, 100, 100, 1000, &lines));
    EXPECT_EQ(TransitionAreaIn(turn.get(), 0, 0, 100, 100), 100 * 100);
}

TEST(ClockWipes, NineOClockQuarterAndTheStepPastTwelve)
{
    tranLines lines;
    // 250 is the last value from nine o'clock that does not wrap. The two equal areas show that
    // nothing outside the upper left quadrant is covered.
    TransitionTestRegion quarter(RotatingLeftRadial(0, 0, 100, 100, 250, nullptr, &lines));
    EXPECT_EQ(TransitionAreaIn(quarter.get(), 0, 0, 50, 50), 50 * 50);
    EXPECT_EQ(TransitionAreaIn(quarter.get(), 0, 0, 100, 100), 50 * 50);
    ASSERT_EQ(lines.count, 2);
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 50, 50, 50, -150));
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[1], 50, 50, 0, 50));

    // One step past twelve is 0.36 degrees: 200 times the sine truncates to 1 and 200 times the
    // cosine to 199, which gives the tip (51, -149).
    TransitionTestRegion past(RotatingLeftRadial(0, 0, 100, 100, 251, nullptr, &lines));
    ASSERT_EQ(lines.count, 2);
    // The border is the hand of the twelve o'clock sweep at 1.
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[0], 50, 50, 51, -149));
    // This pixel lies right of the centre line, outside the first quarter, so only the wrapped
    // piece can cover it.
    EXPECT_TRUE(QZPointInRegion(past.get(), 50, 0));
    EXPECT_GT(TransitionAreaIn(past.get(), 0, 0, 100, 100), 50 * 50);
}

TEST(ClockWipes, TopLeftCornerSweepEndsPointingStraightDown)
{
    tranLines lines;
    TransitionTestRegion end(RotatingTopLeftRadial(0, 0, 100, 80, 1000, nullptr, &lines));
    EXPECT_EQ(TransitionAreaIn(end.get(), 0, 0, 100, 80), 100 * 80);
    ASSERT_EQ(lines.count, 1);
    EXPECT_EQ(lines.segments[0].x1, 0);
    EXPECT_EQ(lines.segments[0].y1, 0);
    // The sweep ends at six o'clock, where the sine is only a rounding residue and truncates to 0.
    EXPECT_EQ(lines.segments[0].x2, 0);
    EXPECT_GT(lines.segments[0].y2, 80);
}

TEST(ClockWipes, UnionTurnsToIntersectionWithoutAJump)
{
    struct Case {
        TransitionFunc generator;
        int switchAt;
    };
    const Case cases[] = {{&DoubleRotatingTopBottomRadial, 500},   {&DoubleRotatingLeftRightRadial, 500},
                          {&RotatingDoubleCenterRightRadial, 750}, {&RotatingDoubleCenterTopRadial, 750},
                          {&RotatingDoubleCenterTopBottomRadial, 750}, {&RotatingDoubleCenterLeftRightRadial, 750}};
    for (const Case& c : cases) {
        TransitionTestRegion before(c.generator(0, 0, 200, 100, c.switchAt, nullptr, nullptr));
        TransitionTestRegion after(c.generator(0, 0, 200, 100, c.switchAt + 1, nullptr, nullptr));
        const long a = TransitionAreaIn(before.get(), 0, 0, 200, 100);
        const long b = TransitionAreaIn(after.get(), 0, 0, 200, 100);
        // The limit is 200 pixels, one percent of the tile, for a step of one thousandth.
        EXPECT_LT(std::labs(a - b), 200 * 100 / 100) << c.switchAt << " " << a << " " << b;
    }
    TransitionTestRegion half(DoubleRotatingTopBottomRadial(0, 0, 200, 100, 500, nullptr, nullptr));
    EXPECT_EQ(TransitionAreaIn(half.get(), 100, 0, 200, 100), 100 * 100);
    EXPECT_LT(TransitionAreaIn(half.get(), 0, 0, 100, 100), 200);
}

TEST(ClockWipes, DoubleSweepBordersStayInTheirHalves)
{
    tranLines lines;
    TransitionTestRegion r(DoubleRotatingTopBottomRadial(0, 0, 200, 100, 300, nullptr, &lines));
    ASSERT_EQ(lines.count, 2);
    EXPECT_GE(lines.segments[0].y1, 50);
    EXPECT_GE(lines.segments[0].y2, 50);
    EXPECT_LE(lines.segments[1].y1, 50);
    EXPECT_LE(lines.segments[1].y2, 50);

    // The list still holds two segments from the call above; a count of 4 shows they were
    // replaced.
    TransitionTestRegion w(RotatingDoubleCenterTopBottomRadial(0, 0, 200, 100, 400, nullptr, &lines));
    ASSERT_EQ(lines.count, 4);  // the hand, its mirror in y, then both mirrored in x
    EXPECT_EQ(lines.segments[1].y1, 100 - lines.segments[0].y1);
    EXPECT_EQ(lines.segments[2].x1, 200 - lines.segments[0].x1);
    EXPECT_EQ(lines.segments[3].x2, 200 - lines.segments[1].x2);
}

TEST(ClockWipes, ParallelDiagonalsAppendTheirBorders)
{
    tranLines lines;
    // Seeds the list: a count of 3 afterwards shows that this generator keeps existing segments,
    // unlike the wipes that clear first.
    lines += LineSegment{1, 1, 2, 2};
    TransitionTestRegion r(RotatingTopLeftBottomRightRadial(0, 0, 200, 100, 500, nullptr, &lines));
    ASSERT_EQ(lines.count, 3);
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[1], 0, 0, 200, 50));
    EXPECT_TRUE(TransitionSegmentIs(lines.segments[2], 200, 100, 0, 50));
}

}  // namespace
