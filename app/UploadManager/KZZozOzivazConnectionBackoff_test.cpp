#include "app/UploadManager/KZZozOzivazConnectionBackoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KZZozOzivazConnectionBackoff, QuickFailuresBackOffAndAnAnswerResets) {
    KZZozOzivazConnectionBackoff backoff;
    std::vector<double> delays;
    for (int i = 0; i < 10; ++i) delays.push_back(backoff.delayAfterConnectionFailure(0.001));
    EXPECT_EQ(delays, (std::vector<double>{0.25, 0.5, 1, 2, 4, 8, 16, 30, 30, 30}));
    // A slow attempt (a time-out) goes again at once and leaves the back-off as it is.
    EXPECT_EQ(backoff.delayAfterConnectionFailure(60), 0);
    EXPECT_EQ(backoff.delayAfterConnectionFailure(0.05), 0);
    EXPECT_EQ(backoff.delayAfterConnectionFailure(0.01), 30);
    backoff.answerReceived();
    EXPECT_EQ(backoff.delayAfterConnectionFailure(0.01), 0.25);
}

}  // namespace
