#include "app/UploadManager/KZZozOzivazChunkBuffers.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(KZZozOzivazChunkBuffers, AChunkLetGoOnAnyThreadIsTheNextBufferTaken) {
    auto buffers = KZZozOzivazChunkBuffers::make();
    NSData first = buffers->take(4096);
    first.assign(4096, 'a');
    const std::uint8_t* bytes = first.data();
    auto chunk = buffers->share(std::move(first));
    EXPECT_EQ(chunk->data(), bytes);  // shared where it was read, not copied
    std::thread([chunk = std::move(chunk)]() mutable { chunk.reset(); }).join();
    NSData again = buffers->take(4096);
    EXPECT_EQ(again.data(), bytes);
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), 4096u);
}

TEST(KZZozOzivazChunkBuffers, AChunkStillReadOutsideThePoolIsComingBackAndItsReturnIsTold) {
    auto buffers = KZZozOzivazChunkBuffers::make();
    int returns = 0;
    buffers->setReturnHandler([&returns] { ++returns; });
    auto pooled = buffers->share(NSData(10, 'p'));
    EXPECT_FALSE(buffers->isBufferComingBack(1));  // the one chunk out is the pool's own
    auto accepted = buffers->share(NSData(10, 'a'));
    EXPECT_TRUE(buffers->isBufferComingBack(1));  // one more is still held by its request
    accepted.reset();
    EXPECT_EQ(returns, 1);
    EXPECT_FALSE(buffers->isBufferComingBack(1));  // back, and waiting to be taken
    buffers->take(10);
    EXPECT_FALSE(buffers->isBufferComingBack(1));
}

TEST(KZZozOzivazChunkBuffers, AChunkOutlivingItsUploadIsFreed) {
    auto buffers = KZZozOzivazChunkBuffers::make();
    auto chunk = buffers->share(NSData(100, 'b'));
    buffers.reset();
    EXPECT_EQ(chunk->size(), 100u);
    chunk.reset();
}

}  // namespace
