/*
 * Checks the time functions at their edges: special times, rounding, and values near the 64-bit
 * limit. Expected values are exact, since the chosen fractions have exact doubles.
 */
#include "platform/avfoundation/cm_time.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CMTime, SecondsOfNumericAndSpecialTimes) {
    EXPECT_EQ(1.5, CMTimeGetSeconds(CMTimeMake(3, 2)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
    EXPECT_EQ(INFINITY, CMTimeGetSeconds(kCMTimePositiveInfinity));
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMake(1, 0)));
    // 0.25 * 10 = 2.5 lies between two steps and goes up to 3; 0.5 * 10 = 5 is exact and stays
    // unmarked.
    const CMTime rounded = CMTimeMakeWithSeconds(0.25, 10);
    EXPECT_EQ(3, rounded.value);
    EXPECT_FALSE(CMTimeMakeWithSeconds(0.5, 10).flags & kCMTimeFlags_HasBeenRounded);
    EXPECT_TRUE(rounded.flags & kCMTimeFlags_HasBeenRounded);
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMakeWithSeconds(NAN, 600)));
}

TEST(CMTime, ComparisonOrdersInvalidInfinitiesAndIndefinite) {
    struct Case {
        CMTime left;
        CMTime right;
        int expected;
    };
    // 1/3 against 333/1000 compares 1000 with 999, a difference that coarse rounding would lose.
    // The last row needs products wider than 64 bits.
    const Case cases[] = {
        {CMTimeMake(1, 2), CMTimeMake(500, 1000), 0},
        {CMTimeMake(1, 3), CMTimeMake(333, 1000), 1},
        {CMTimeMake(-5, 1), kCMTimeNegativeInfinity, 1},
        {kCMTimePositiveInfinity, CMTimeMake(INT64_MAX, 1), 1},
        {kCMTimeIndefinite, kCMTimePositiveInfinity, 1},
        {kCMTimeInvalid, kCMTimeNegativeInfinity, -1},
        {kCMTimeInvalid, kCMTimeInvalid, 0},
        {CMTimeMake(INT64_MAX, 1), CMTimeMake(INT64_MAX, 2), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, CMTimeCompare(c.left, c.right));
        // Swapping the sides must flip the sign, so each row checks both directions.
        EXPECT_EQ(-c.expected, CMTimeCompare(c.right, c.left));
    }
}

TEST(CMTime, SumsAndRangeEnds) {
    const CMTime sum = CMTimeAdd(CMTimeMake(1, 2), CMTimeMake(1, 3));
    EXPECT_EQ(5, sum.value);
    EXPECT_EQ(6, sum.timescale);
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeAdd(kCMTimeInvalid, kCMTimeZero)));
    // Indefinite wins over infinity, whichever is tested for afterwards.
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeAdd(kCMTimeIndefinite, kCMTimePositiveInfinity)));
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeAdd(kCMTimePositiveInfinity, kCMTimeNegativeInfinity)));
    // One more than the largest int64 value becomes positive infinity.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAdd(CMTimeMake(INT64_MAX, 1), CMTimeMake(1, 1))));
    const CMTimeRange range = CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(3, 2));
    // 2/1 + 3/2 is 4/2 + 3/2 = 7/2.
    EXPECT_EQ(3.5, CMTimeGetSeconds(CMTimeRangeGetEnd(range)));
    EXPECT_TRUE(CMTIMERANGE_IS_VALID(range));
    // Both times are valid on their own; only the negative duration makes the range invalid.
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(CMTimeRangeMake(kCMTimeZero, CMTimeMake(-1, 1))));
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(kCMTimeRangeInvalid));
}
