/*
 * Checks the ring queues through their public calls: sizes, all-or-nothing enqueues, wrap-around,
 * element counts and growth. Most data are rising byte values, so a lost, repeated or reordered
 * byte shows up when the output is compared with the expected run. The enqueue and dequeue results
 * are compared as byte counts, even where the argument counts elements.
 */
#include "framework/runtime/byte_queues.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<uint8_t> RampBytes(uint8_t first, size_t n)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Ten bytes of 4-byte elements round up to 12, plus the spare byte. At 65535 the spare byte would
// need 65536, so the size is cut and one byte less can be queued.
TEST(CByteQueueTest, SizeIsRoundedToElementsPlusSpare)
{
    EXPECT_EQ(13, CByteQueue(10, 4).GetSize());
    EXPECT_EQ(11, CByteQueue(10, 1).GetSize());
    EXPECT_EQ(65535, CByteQueue(65535, 1).GetSize());
    EXPECT_EQ(17u, CBigByteQueue(10, 8).GetSize());
    CByteQueue queue(10);
    EXPECT_TRUE(queue.IsQueueValid());
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(10, queue.GetFreeBytes());
}

TEST(CByteQueueTest, AllOrNothingAndWrapAround)
{
    CByteQueue queue(10);
    const auto data = RampBytes(1, 20);
    ASSERT_EQ(1, queue.EnQueue(data.data(), 1));
    // Nine bytes are free, so ten are refused whole and the one queued byte stays alone.
    EXPECT_EQ(0, queue.EnQueue(data.data(), 10));
    EXPECT_EQ(1, queue.GetQueuedBytes());
    EXPECT_EQ(9, queue.EnQueue(data.data() + 1, 9));
    EXPECT_EQ(0, queue.GetFreeBytes());
    EXPECT_EQ(0, queue.EnQueue(data.data(), 1));
    EXPECT_EQ(0, queue.EnQueue(data.data(), 0));

    CByteQueue ring(10);
    ASSERT_EQ(8, ring.EnQueue(data.data(), 8));
    std::vector<uint8_t> out(20);
    ASSERT_EQ(6, ring.DeQueue(out.data(), 6));
    EXPECT_EQ(RampBytes(1, 6), std::vector<uint8_t>(out.begin(), out.begin() + 6));
    // The tail stands at index 7 of 11, so three of these bytes go to the end of the buffer and
    // four to its start.
    ASSERT_EQ(7, ring.EnQueue(data.data() + 8, 7));
    uint8_t peek[3] = {};
    EXPECT_EQ(3, ring.Base_PeekBuff(peek, 3));
    EXPECT_EQ(7, peek[0]);
    EXPECT_EQ(9, ring.GetQueuedBytes());
    // Asking for more than is queued returns what there is, here across the wrap.
    EXPECT_EQ(9, ring.DeQueue(out.data(), 20));
    EXPECT_EQ(RampBytes(7, 9), std::vector<uint8_t>(out.begin(), out.begin() + 9));
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(0, ring.DeQueue(out.data(), 1));
    EXPECT_EQ(0, ring.Base_PeekBuff(out.data(), 1));
}

// A queue of 4-byte elements, as a subclass may define.
class CWordQueue : public CByteQueue {
public:
    // Both the constructor argument and the override are needed: the first rounds the storage, the
    // second scales the counts of EnQueue and DeQueue.
    CWordQueue(uint16_t size) : CByteQueue(size, 4) {}
    uint16_t GetElementSize() const override { return 4; }
};

TEST(CByteQueueTest, ElementCountsThatOverflowSixteenBitsQueueNothing)
{
    CWordQueue queue(40);
    std::vector<uint8_t> data(40, 7);
    EXPECT_EQ(40, queue.EnQueue(data.data(), 10));
    EXPECT_EQ(0, queue.GetAvailableElements());
    queue.FlushQueue();
    // 16385 x 4 wraps to 4 in 16 bits.
    EXPECT_EQ(0, queue.EnQueue(data.data(), 16385));
    EXPECT_TRUE(queue.IsEmpty());
    std::vector<uint8_t> out(8);
    EXPECT_EQ(0, queue.DeQueue(out.data(), 16385));
}

// A maximum of 0 sets no limit. Fifteen bytes and the spare need 16, which gives 31, or 20 under
// that maximum. A queue of 11 already at its maximum cannot grow, so the second enqueue adds
// nothing and ten bytes remain.
TEST(CByteGrowingQueueTest, GrowsToPowerOfTwoMinusOneWithinTheMaximum)
{
    struct Case {
        uint16_t max;
        uint16_t size;
        uint16_t queued;
    } cases[] = {{0, 31, 15}, {20, 20, 15}, {11, 11, 10}};
    const auto data = RampBytes(0, 15);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        CByteGrowingQueue queue(10);
        queue.SetMaxSize(c.max);
        ASSERT_EQ(10, queue.EnQueue(data.data(), 10));
        queue.EnQueue(data.data() + 10, 5);
        EXPECT_EQ(c.size, queue.GetSize());
        EXPECT_EQ(c.queued, queue.GetQueuedBytes());
        EXPECT_TRUE(queue.IsQueueValid());
        std::vector<uint8_t> out(c.queued);
        EXPECT_EQ(c.queued, queue.DeQueue(out.data(), c.queued));
        EXPECT_EQ(RampBytes(0, c.queued), out);
    }
}

TEST(CByteGrowingQueueTest, GrowKeepsWrappedBytesInOrder)
{
    CByteGrowingQueue queue(10);
    const auto data = RampBytes(1, 40);
    std::vector<uint8_t> out(40);
    queue.EnQueue(data.data(), 8);
    queue.DeQueue(out.data(), 6);
    queue.EnQueue(data.data() + 8, 7);
    EXPECT_EQ(9, queue.GetQueuedBytes());
    // The nine queued bytes lie across the wrap when the buffer is replaced. Nine, twenty and the
    // spare need 30, so the new size is 31 and the values 7 to 35 must come out in order.
    queue.EnQueue(data.data() + 15, 20);
    EXPECT_EQ(31, queue.GetSize());
    EXPECT_EQ(29, queue.DeQueue(out.data(), 40));
    EXPECT_EQ(RampBytes(7, 29), std::vector<uint8_t>(out.begin(), out.begin() + 29));
}

TEST(CByteGrowingQueueTest, RefusesWhatSixteenBitsCannotHold)
{
    CByteGrowingQueue queue(10);
    // One byte already fits in the empty queue, so Grow has nothing to do and answers false.
    EXPECT_FALSE(queue.Grow(1));
    std::vector<uint8_t> data(65535);
    // With the spare byte this needs 65536, one more than the size can hold; 60000 bytes fit, and
    // the size becomes 65535.
    EXPECT_EQ(0, queue.EnQueue(data.data(), 65535));
    EXPECT_EQ(11, queue.GetSize());
    EXPECT_EQ(60000, queue.EnQueue(data.data(), 60000));
    EXPECT_EQ(65535, queue.GetSize());
}

TEST(CBigByteGrowingQueueTest, GrowsByDoubling)
{
    CBigByteGrowingQueue queue(3);
    EXPECT_EQ(4u, queue.GetSize());
    const auto data = RampBytes(1, 8);
    EXPECT_EQ(8u, queue.EnQueue(data.data(), 8));
    EXPECT_EQ(16u, queue.GetSize());
    std::vector<uint8_t> out(8);
    EXPECT_EQ(8u, queue.DeQueue(out.data(), 100));
    EXPECT_EQ(data, out);

    CBigByteGrowingQueue limited(3);
    limited.SetMaxSize(12);
    EXPECT_EQ(8u, limited.EnQueue(data.data(), 8));
    EXPECT_EQ(12u, limited.GetSize());
    limited.SetMaxSize(12);
    // Eight of the eleven usable bytes are taken and the size equals the maximum, so growth is
    // refused and nothing is queued.
    EXPECT_EQ(0u, limited.EnQueue(data.data(), 8));

    CBigByteQueue fixed(3);
    EXPECT_EQ(0u, fixed.EnQueue(data.data(), 4));
    EXPECT_EQ(3u, fixed.EnQueue(data.data(), 3));
}

TEST(CBigByteQueueTest, CountsAreElements)
{
    CBigByteQueue queue(16, 4);
    std::vector<uint8_t> data(16, 9);
    // Four elements of 4 bytes fill all 16 usable bytes, so not even one more element fits.
    EXPECT_EQ(16u, queue.EnQueue(data.data(), 4));
    EXPECT_EQ(4u, queue.GetQueuedItemCount());
    EXPECT_EQ(0u, queue.EnQueue(data.data(), 1));
    std::vector<uint8_t> out(8);
    EXPECT_EQ(8u, queue.DeQueue(out.data(), 2));
    EXPECT_EQ(2u, queue.GetAvailableElements());
}

} // namespace
