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

TEST(KZZozOzivazChunkBuffers, AChunkOutlivingItsUploadIsFreed) {
    auto buffers = KZZozOzivazChunkBuffers::make();
    auto chunk = buffers->share(NSData(100, 'b'));
    buffers.reset();
    EXPECT_EQ(chunk->size(), 100u);
    chunk.reset();
}

}  // namespace
