/*
 * Checks filling, refusal, wrap-around and draining on a ring of three.
 */
#include "framework/engine/ring_buffer.h"

#include <gtest/gtest.h>

TEST(RingBufferTest, HoldsAtMostItsLimitAndWrapsAround)
{
    CRingBuffer ring(3);
    ASSERT_TRUE(ring.IsValid());
    EXPECT_FALSE(ring.Pop());
    for (uint32_t value : {10u, 20u, 30u})
        EXPECT_TRUE(ring.Push(value));
    EXPECT_TRUE(ring.IsFull());
    EXPECT_FALSE(ring.Push(40)) << "a full ring writes nothing";
    // The rounds push 40 to 80 through four slots, so both positions wrap and the last three
    // values, 60, 70 and 80, remain.
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(ring.Pop());
        EXPECT_TRUE(ring.Push(40 + 10 * round));
    }
    EXPECT_EQ(ring.GetCount(), 3u);
    EXPECT_EQ(ring.Oldest(), 60u);
    EXPECT_EQ(ring.At(1), 70u);
    EXPECT_EQ(ring.Newest(), 80u);
    while (ring.Pop())
        continue;
    EXPECT_TRUE(ring.IsEmpty());
}
