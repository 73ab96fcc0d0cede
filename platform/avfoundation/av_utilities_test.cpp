/*
 * Checks fits limited by the width, limited by the height, and without area.
 */
#include "platform/avfoundation/av_utilities.h"

#include <gtest/gtest.h>

namespace {

TEST(AVUtilities, FitsTheAspectRatioCentredInsideTheRectangle) {
    // The scale is min(100 / 600, 600 / 600) = 1/6, giving 100 x 100 at y = (600 - 100) / 2 = 250.
    EXPECT_EQ(AVMakeRectWithAspectRatioInsideRect({600, 600}, CGRectMake(0, 0, 100, 600)), CGRectMake(0, 250, 100, 100));
    EXPECT_EQ(AVMakeRectWithAspectRatioInsideRect({4, 3}, CGRectMake(10, 10, 200, 100)),
              CGRectMake(10 + (200 - 400.0 / 3) / 2, 10, 400.0 / 3, 100));
    EXPECT_EQ(AVMakeRectWithAspectRatioInsideRect({0, 3}, CGRectMake(1, 2, 3, 4)), CGRectMake(1, 2, 3, 4));
}

}  // namespace
