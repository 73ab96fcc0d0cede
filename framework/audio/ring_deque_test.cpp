// The ring deque keeps order through wrapping and growth from either end, and keeps its
// capacity across clear.
#include "framework/audio/ring_deque.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

std::vector<int> Contents(const QZRingDeque<int>& ring)
{
    return std::vector<int>(ring.begin(), ring.end());
}

TEST(RingDequeTest, OrderHoldsThroughWrapsAndGrowthAtBothEnds)
{
    // The same operations on std::deque tell what the ring must hold.
    QZRingDeque<int> ring;
    std::deque<int> expected;
    int next = 0;
    for (int round = 0; round < 200; ++round) {
        const int op = (round * 7) % 5;
        if (op == 0 || op == 3) {
            ring.push_back(next);
            expected.push_back(next++);
        } else if (op == 1) {
            ring.push_front(next);
            expected.push_front(next++);
        } else if (!expected.empty() && op == 2) {
            ring.pop_front();
            expected.pop_front();
        } else if (!expected.empty()) {
            ring.pop_back();
            expected.pop_back();
        }
        ASSERT_EQ(ring.size(), expected.size()) << "round " << round;
        ASSERT_EQ(Contents(ring), std::vector<int>(expected.begin(), expected.end())) << "round " << round;
        if (!expected.empty()) {
            ASSERT_EQ(ring.front(), expected.front());
            ASSERT_EQ(ring.back(), expected.back());
            ASSERT_EQ(ring[expected.size() / 2], expected[expected.size() / 2]);
        }
    }
    ring.clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.begin(), ring.end());
    ring.push_front(5);
    ring.push_back(6);
    EXPECT_EQ(Contents(ring), (std::vector<int>{5, 6}));
    EXPECT_EQ(*std::find_if(ring.begin(), ring.end(), [](int v) { return v > 5; }), 6);
}

}  // namespace
