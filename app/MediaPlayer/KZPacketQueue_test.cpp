/*
 * Pins down what a demuxer and a decoder rely on in the packet queue: order, byte count, who owns
 * a packet, and the answers 1, 0 and -1. Each test builds its own queue, feeds it packets from one
 * helper and takes them out into a holder that frees itself. Up to the last test everything runs
 * on one thread, so a waiting call is made there only when the queue can answer at once. The last
 * test starts real consumer threads.
 */
#include "app/MediaPlayer/KZPacketQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// A packet owning `size` bytes of value `fill`.
AVPacket* queuedPacket(int size, std::uint8_t fill = 0) {
    AVPacket* packet = av_packet_alloc();
    // An EXPECT and not an ASSERT: the ASSERT macros return without a value, which does not
    // compile in a function that returns a pointer.
    EXPECT_EQ(0, av_new_packet(packet, size));
    for (int i = 0; i < size; ++i) packet->data[i] = fill;
    return packet;
}

// Frees its packet even when a failed ASSERT leaves the test early; av_packet_free also drops data
// still referenced.
struct PacketHolder {
    AVPacket* packet = av_packet_alloc();
    ~PacketHolder() { av_packet_free(&packet); }
};

TEST(KZPacketQueue, PacketsComeOutInOrderWithTheirDataAndTheByteCount) {
    KZPacketQueue queue;
    for (int i = 1; i <= 3; ++i) {
        AVPacket* packet = queuedPacket(10 * i, static_cast<std::uint8_t>(i));
        ASSERT_EQ(0, queue.addPacket(packet, false));
        EXPECT_EQ(nullptr, packet->data) << "the queue takes the packet over";
        av_packet_free(&packet);
    }
    // 10 + 20 + 30 bytes: the count sums payload sizes, not packets.
    EXPECT_EQ(60u, queue.byteSize());
    EXPECT_FALSE(queue.isEmpty());
    PacketHolder out;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(1, queue.getFirstPacket(out.packet, false));
        ASSERT_EQ(10 * i, out.packet->size);
        EXPECT_EQ(i, out.packet->data[0]);
        EXPECT_EQ(i, out.packet->data[out.packet->size - 1]);
        av_packet_unref(out.packet);
    }
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(0u, queue.byteSize());
    EXPECT_EQ(0, queue.getFirstPacket(out.packet, false)) << "empty and not waiting";
}

TEST(KZPacketQueue, PacketNotOwningItsDataIsCopiedInAndByReferenceTheCallerKeepsItsPacket) {
    KZPacketQueue queue;
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    AVPacket* borrowed = av_packet_alloc();
    // Data without a buf: the packet owns nothing, so moving it into the queue would leave the
    // queue pointing at this stack array.
    borrowed->data = bytes;
    borrowed->size = 4;
    ASSERT_EQ(0, queue.addPacket(borrowed, false));
    // Changed after queueing: a queue that kept the pointer would hand out 9 instead of 1.
    bytes[0] = 9;

    AVPacket* kept = queuedPacket(2, 7);
    kept->pts = 42;
    ASSERT_EQ(0, queue.addPacket(kept, true));
    EXPECT_EQ(2, kept->size);
    EXPECT_EQ(7, kept->data[0]);

    PacketHolder out;
    ASSERT_EQ(1, queue.getFirstPacket(out.packet, false));
    EXPECT_EQ(1, out.packet->data[0]) << "the queue holds its own copy of borrowed data";
    av_packet_unref(out.packet);
    ASSERT_EQ(1, queue.getFirstPacket(out.packet, false));
    EXPECT_EQ(42, out.packet->pts);
    EXPECT_EQ(7, out.packet->data[1]);
    av_packet_free(&borrowed);
    av_packet_free(&kept);
}

TEST(KZPacketQueue, ClosedQueueAnswersEndAtOnceTakesNothingAndIsAtHighwater) {
    KZPacketQueue queue;
    AVPacket* packet = queuedPacket(8);
    ASSERT_EQ(0, queue.addPacket(packet, false));
    // A limit of 0 means no limit, so the 8 queued bytes do not reach it; closing turns the same
    // question true.
    EXPECT_FALSE(queue.hasReachedHighwaterByteCount(0));
    queue.close();
    PacketHolder out;
    EXPECT_EQ(-1, queue.getFirstPacket(out.packet, true)) << "closed, though a packet is queued";
    EXPECT_TRUE(queue.hasReachedHighwaterByteCount(0));
    EXPECT_TRUE(queue.hasReachedHighwaterByteCount(1000));
    AVPacket* late = queuedPacket(8);
    EXPECT_EQ(0, queue.addPacket(late, false));
    EXPECT_EQ(8u, queue.byteSize()) << "nothing queued after close";
    queue.flush();
    EXPECT_EQ(-1, queue.getFirstPacket(out.packet, false)) << "flush leaves the queue closed";
    av_packet_free(&packet);
    av_packet_free(&late);
}

TEST(KZPacketQueue, EndOfStreamMarkStaysUntilAFlush) {
    KZPacketQueue queue;
    AVPacket* packet = queuedPacket(4);
    ASSERT_EQ(0, queue.addPacket(packet, false));
    ASSERT_EQ(0, queue.addPacket(nullptr, false));
    EXPECT_EQ(4u, queue.byteSize());
    PacketHolder out;
    EXPECT_EQ(1, queue.getFirstPacket(out.packet, true));
    EXPECT_TRUE(queue.isEmpty()) << "a mark alone counts as empty";
    EXPECT_EQ(-1, queue.getFirstPacket(out.packet, true));
    EXPECT_EQ(-1, queue.getFirstPacket(out.packet, false)) << "the mark stays";
    queue.flush();
    // 0 and no longer -1: the mark is gone and the queue is merely empty.
    EXPECT_EQ(0, queue.getFirstPacket(out.packet, false));
    AVPacket* next = queuedPacket(4);
    ASSERT_EQ(0, queue.addPacket(next, false));
    EXPECT_EQ(1, queue.getFirstPacket(out.packet, false));
    av_packet_free(&packet);
    av_packet_free(&next);
}

TEST(KZPacketQueue, HighwaterIsStrictlyAboveALimitOtherThanZero) {
    struct Case {
        std::uint32_t limit;
        bool reached;
    };
    KZPacketQueue queue;
    AVPacket* packet = queuedPacket(100);
    ASSERT_EQ(0, queue.addPacket(packet, false));
    // With 100 bytes queued, 99 is exceeded and 100 is not.
    for (const Case& c : {Case{0, false}, Case{99, true}, Case{100, false}, Case{101, false}})
        EXPECT_EQ(c.reached, queue.hasReachedHighwaterByteCount(c.limit)) << c.limit;
    av_packet_free(&packet);
}

TEST(KZPacketQueue, WaitingConsumerWakesForAPacketAndForClose) {
    KZPacketQueue queue;
    queue.setName("pcm_s16le");
    EXPECT_EQ("pcm_s16le", queue.name());
    auto waitOnce = [&queue] {
        PacketHolder out;
        const int result = queue.getFirstPacket(out.packet, true);
        return std::make_pair(result, out.packet->size);
    };
    // The explicit launch policy forces a thread; a deferred task would make wait_for answer
    // deferred, not ready. The packet may arrive before or after the consumer starts waiting, and
    // both orders must give (1, 5).
    auto first = std::async(std::launch::async, waitOnce);
    AVPacket* packet = queuedPacket(5);
    ASSERT_EQ(0, queue.addPacket(packet, false));
    ASSERT_EQ(std::future_status::ready, first.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(std::make_pair(1, 5), first.get());

    auto second = std::async(std::launch::async, waitOnce);
    queue.close();
    ASSERT_EQ(std::future_status::ready, second.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(-1, second.get().first);
    av_packet_free(&packet);
}

}  // namespace
