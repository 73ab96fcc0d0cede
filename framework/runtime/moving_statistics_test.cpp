/*
 * Feeds short sample sequences through both windows and checks the results before Init, while
 * filling, after wrapping, with the largest 32-bit values and after Reset.
 */
#include "framework/runtime/moving_statistics.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

TEST(MovingAverageTest, AveragesTheWindow)
{
    QZMovingAverage average;
    EXPECT_EQ(average.Average(), 0u);
    EXPECT_EQ(average.AddSample(9), QZR_OK);
    EXPECT_FALSE(average.Init(0));
    ASSERT_TRUE(average.Init(3));
    EXPECT_EQ(average.Average(), 0u);
    average.AddSample(1);
    average.AddSample(2);
    EXPECT_EQ(average.Average(), 1u);
    average.AddSample(3);
    average.AddSample(10);
    // The fourth sample pushed out the 1, leaving (2 + 3 + 10) / 3.
    EXPECT_EQ(average.Average(), 5u);
    average.AddSample(0xFFFFFFFF);
    average.AddSample(0xFFFFFFFF);
    // Two of the largest values beside the 10 make a sum beyond 32 bits, so a narrower sum would
    // fail here.
    EXPECT_EQ(average.Average(), (2ull * 0xFFFFFFFF + 10) / 3);
    average.Reset();
    EXPECT_EQ(average.Average(), 0u);
    average.AddSample(4);
    EXPECT_EQ(average.Average(), 4u);
}

TEST(MovingMedianTest, MiddleOrMeanOfTheMiddlePair)
{
    QZMovingMedian median;
    EXPECT_FALSE(median.AddSample(1));
    EXPECT_EQ(median.Median(), 0u);
    ASSERT_TRUE(median.Init(4));
    EXPECT_EQ(median.Median(), 0u);
    for (uint32_t s : {5u, 1u, 4u})
        median.AddSample(s);
    EXPECT_EQ(median.Median(), 4u);
    median.AddSample(2);
    // Sorted, the window is 1, 2, 4, 5 and the middle pair gives 3.
    EXPECT_EQ(median.Median(), 3u);
    median.AddSample(100);
    // 100 replaced the 5, the oldest sample; the middle pair is still 2 and 4.
    EXPECT_EQ(median.Median(), 3u);
    median.AddSample(0xFFFFFFFF);
    median.AddSample(0xFFFFFFFF);
    EXPECT_EQ(median.Median(), static_cast<uint32_t>((100ull + 0xFFFFFFFF) / 2));
    median.Reset();
    EXPECT_EQ(median.Median(), 0u);
}

} // namespace
