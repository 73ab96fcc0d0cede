#include "framework/video/media_packet.h"

#include <gtest/gtest.h>

#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/video/buffer_pool.h"
#include "framework/video/packet_ring_buffer.h"

namespace {

CMediaPacket* MediaPacketOfSize(uint32_t size)
{
    auto* frame = new CMediaPacket;
    frame->buffer = new uint8_t[size];
    frame->bufferSize = size;
    return frame;
}

TEST(PacketRingBufferTest, CapacityAndFillLimit)
{
    struct Case {
        uint32_t capacity;
        uint32_t limit;
        uint32_t holds;
    };
    const Case cases[] = {{12, 12, 12}, {12, 9, 9}, {3, 3, 3}, {1, 1, 1}};
    for (const Case& c : cases) {
        CQZRingBuffer ring(c.capacity);
        ring.SetFillLimit(c.limit);
        CMediaPacket frames[16];
        uint32_t pushed = 0;
        while (!ring.IsFull() && ring.Push(&frames[pushed]))
            ++pushed;
        EXPECT_EQ(pushed, c.holds) << c.capacity;
        EXPECT_EQ(ring.Count(), c.holds);
        // Past the fill limit the ring still takes frames up to its capacity, never more.
        while (ring.Push(&frames[pushed]))
            ++pushed;
        EXPECT_EQ(pushed, c.capacity);
        for (uint32_t i = 0; i < c.capacity; ++i)
            EXPECT_EQ(ring.Pop(), &frames[i]);
        EXPECT_EQ(ring.Pop(), nullptr);
        EXPECT_TRUE(ring.IsEmpty());
    }
}

TEST(PacketRingBufferTest, PositionsWrapAroundTheSlots)
{
    CQZRingBuffer ring(3);
    CMediaPacket frames[10];
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(ring.Push(&frames[i]));
        EXPECT_EQ(ring.Peek(), &frames[i]);
        EXPECT_EQ(ring.Count(), 1u);
        EXPECT_EQ(ring.Pop(), &frames[i]);
    }
    // Two in the ring at each step: the one behind the head is found across the wrap, none past the last.
    ASSERT_TRUE(ring.Push(&frames[0]));
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(ring.Push(&frames[i]));
        EXPECT_EQ(ring.Peek(1), &frames[i]);
        EXPECT_EQ(ring.Peek(2), nullptr);
        EXPECT_EQ(ring.Pop(), &frames[i - 1]);
    }
}

TEST(BufferPoolTest, GetDiscardsSmallerFramesAndReturnsTheFirstLargeEnough)
{
    FakePlatformFactory* factory = new FakePlatformFactory;
    factory->AddRef();
    {
        CQZBufferPool pool(factory);
        // Frames enter at the head, so the list reads 500, 2000, 800.
        pool.Put(MediaPacketOfSize(800));
        pool.Put(MediaPacketOfSize(2000));
        pool.Put(MediaPacketOfSize(500));
        CMediaPacket* got = pool.Get(1000);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->bufferSize, 2000u);
        CMediaPacket::DeletePacket(got);
        EXPECT_EQ(pool.Count(), 1u);
        EXPECT_EQ(pool.Get(1000), nullptr);
        EXPECT_EQ(pool.Count(), 0u);
    }
    factory->Release();
}

TEST(MediaPacketTest, SetBufferTreatsOnlyExactFlag0x80AsAnIQZBuffer)
{
    struct Case {
        uint32_t flags;
        bool referenced;
    };
    for (const Case c : {Case{0x80, true}, Case{0x81, false}}) {
        CMediaPacket frame;
        frame.time = 77;
        if (c.referenced) {
            auto* buffer = new CQZBuffer;
            buffer->AddRef();
            buffer->SetSize(16);
            frame.SetBuffer(buffer, buffer->GetBuffer(), 16, 10, c.flags);
            EXPECT_EQ(buffer->AddRef(), 3u);
            buffer->Release();
            frame.Clear();
            EXPECT_EQ(buffer->Release(), 0u);
        } else {
            auto* bytes = new uint8_t[16];
            frame.SetBuffer(bytes, bytes, 16, 10, c.flags);
            EXPECT_EQ(frame.flags & MDPCKT_USES_IQZBUFFER_FLAG, 0u);
            frame.Clear();
        }
        EXPECT_EQ(frame.time, 77u);
        EXPECT_EQ(frame.buffer, nullptr);
        EXPECT_EQ(frame.data, nullptr);
    }
}

TEST(MediaPacketTest, ClearCallsTheFreeCallbacksOnceAndTwiceDoesNothing)
{
    static int freedBuffers = 0;
    static int freedDescs = 0;
    freedBuffers = freedDescs = 0;
    CMediaPacket frame;
    static uint8_t bytes[4];
    static int desc;
    frame.buffer = bytes;
    frame.data = bytes;
    frame.freeBuffer = [](void*, void*) { ++freedBuffers; };
    frame.sampleDesc = &desc;
    frame.freeSampleDesc = [](void*, void*) { ++freedDescs; };
    frame.Clear();
    frame.Clear();
    EXPECT_EQ(freedBuffers, 1);
    EXPECT_EQ(freedDescs, 1);
    EXPECT_EQ(frame.sampleDesc, nullptr);
}

}  // namespace
