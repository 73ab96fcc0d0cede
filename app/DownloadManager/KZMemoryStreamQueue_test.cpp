#include "app/DownloadManager/KZMemoryStreamQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZStreamDownload.h"
#include "app/DownloadManager/download_test_support.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/loopback_file_server.h"

using namespace download_test;

namespace {

struct Marks : KZMemoryStreamQueueDelegate {
    std::atomic<int> above{0};
    std::atomic<int> below{0};
    std::function<void(bool)> onCrossing;
    void memoryStreamQueueWentAboveHighWaterMark(KZMemoryStreamQueue&) override {
        ++above;
        if (onCrossing) onCrossing(true);
    }
    void memoryStreamQueueWentBelowLowWaterMark(KZMemoryStreamQueue&) override {
        ++below;
        if (onCrossing) onCrossing(false);
    }
};

// The writing end's events: a writer that writes on its own schedule.
struct QuietWriter : NSStreamDelegate {
    void streamHandleEvent(NSStream&, NSStreamEvent) override {}
};

// Reads the pair's reading end on the main thread in small pieces until its end.
struct Consumer : NSStreamDelegate {
    std::string bytes;
    bool ended = false;
    void streamHandleEvent(NSStream& stream, NSStreamEvent event) override {
        if (event == NSStreamEventEndEncountered) ended = true;
        if (event != NSStreamEventHasBytesAvailable) return;
        auto& in = static_cast<KZDataInputStream&>(stream);
        std::uint8_t buffer[16384];
        const long n = in.read(buffer, sizeof buffer);
        if (n > 0) bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        if (in.streamStatus() == NSStreamStatusAtEnd) ended = true;
    }
};

std::shared_ptr<Consumer> readOnTheMainThread(KZMemoryStreamQueue& queue) {
    auto consumer = std::make_shared<Consumer>();
    queue.inputStream()->setDelegate(consumer);
    queue.inputStream()->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    queue.inputStream()->open();
    return consumer;
}

long writeText(KZDataOutputStream& stream, const std::string& text) {
    return stream.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string readUpTo(KZDataInputStream& stream, std::size_t max, long* result = nullptr) {
    std::string buffer(max, '\0');
    const long n = stream.read(reinterpret_cast<std::uint8_t*>(buffer.data()), max);
    if (result) *result = n;
    return n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string();
}

TEST(KZMemoryStreamQueue, ReadsBlocksInOrderAndReachesTheEndOnlyAfterTheLastByte) {
    auto queue = KZMemoryStreamQueue::initWithHighWaterBytes(100, 10);
    auto& in = *queue->inputStream();
    auto& out = *queue->outputStream();
    in.open();
    out.open();
    long n = 0;
    readUpTo(in, 8, &n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(in.streamStatus(), NSStreamStatusOpen);
    EXPECT_EQ(out.write(nullptr, 5), -1);
    EXPECT_EQ(writeText(out, ""), -1);
    EXPECT_EQ(writeText(out, "abcde"), 5);
    EXPECT_EQ(writeText(out, "fgh"), 3);
    EXPECT_EQ(out.streamStatus(), NSStreamStatusWriting);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return queue->numberOfBytesEnqueued() == 8; }));
    EXPECT_EQ(readUpTo(in, 3), "abc");
    EXPECT_EQ(readUpTo(in, 10), "de");  // never into the next block
    EXPECT_EQ(queue->numberOfBytesEnqueued(), 3u);
    EXPECT_EQ(writeText(out, "ij"), 2);
    out.close();  // moves what waits at once
    EXPECT_EQ(out.streamStatus(), NSStreamStatusClosed);
    EXPECT_EQ(readUpTo(in, 10), "fgh");
    EXPECT_EQ(in.streamStatus(), NSStreamStatusOpen);
    EXPECT_EQ(readUpTo(in, 10), "ij");
    EXPECT_EQ(in.streamStatus(), NSStreamStatusAtEnd);
    EXPECT_EQ(readUpTo(in, 10, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(in.propertyForKey(NSStreamFileCurrentOffsetKey).integerValue(), 10);
    EXPECT_EQ(out.propertyForKey(NSStreamFileCurrentOffsetKey).integerValue(), 10);
    in.setStreamLength(4);
    EXPECT_EQ(in.bytesLeftInStream(), 0u);

    auto empty = KZMemoryStreamQueue::initWithHighWaterBytes(100, 10);
    empty->inputStream()->open();
    empty->outputStream()->open();
    empty->outputStream()->close();
    readUpTo(*empty->inputStream(), 4, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(empty->inputStream()->streamStatus(), NSStreamStatusAtEnd);
}

TEST(KZMemoryStreamQueue, ReportsEachCrossingOnceAndNothingBetweenTheMarks) {
    struct Case {
        std::vector<std::uint32_t> counts;
        int above, below;
    };
    const Case cases[] = {
        {{5, 50, 99, 100, 150, 100}, 1, 0},
        {{150, 60, 20, 9}, 1, 1},
        {{150, 5}, 1, 1},      // a fall past both marks: only the low one
        {{5, 150}, 1, 0},      // a jump past both marks: only the high one
        {{50, 60, 50}, 0, 0},  // between the marks
        {{150, 5, 150, 5}, 2, 2},
    };
    for (const auto& c : cases) {
        auto queue = KZMemoryStreamQueue::initWithHighWaterBytes(100, 10);
        auto marks = std::make_shared<Marks>();
        queue->setDelegate(marks);
        for (auto count : c.counts) queue->setNumberOfBytesEnqueued(count);
        EXPECT_EQ(marks->above, c.above);
        EXPECT_EQ(marks->below, c.below);
    }

    // Two threads changing the count: every crossing comes once.
    auto queue = KZMemoryStreamQueue::initWithHighWaterBytes(100, 10);
    auto marks = std::make_shared<Marks>();
    queue->setDelegate(marks);
    std::atomic<int> rounds{0};
    auto flip = [&](std::uint32_t high, std::uint32_t low) {
        for (int i = 0; i < 20000; ++i) {
            queue->setNumberOfBytesEnqueued(high);
            queue->setNumberOfBytesEnqueued(low);
        }
        ++rounds;
    };
    std::thread a(flip, 200, 0);
    std::thread b(flip, 300, 1);
    a.join();
    b.join();
    EXPECT_LE(std::abs(marks->above - marks->below), 1);
    EXPECT_GT(marks->above.load(), 0);
}

// A writer on its own thread holds back from the high mark until the reader, draining the pair on the main
// thread, lets it go at the low mark. The writer is told of the rise slowly, only once the reader has
// drained the pair: the fall the reader made meanwhile must still reach the owner after the rise, or the
// writer stays held with nothing left to read.
TEST(KZMemoryStreamQueue, AWriterHeldAtTheHighMarkIsAlwaysLetGoAgain) {
    struct HoldBack : KZMemoryStreamQueueDelegate {
        explicit HoldBack(NSRunLoop& loop) : writerLoop(&loop) {}
        void memoryStreamQueueWentAboveHighWaterMark(KZMemoryStreamQueue& queue) override {
            // Told on the reader's thread (it was telling its own crossing), there is no one to wait for.
            if (DispatchQueue::isMainThread()) {
                held = true;
                return;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (queue.numberOfBytesEnqueued() >= queue.lowWaterNumberOfBytes() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            held = true;
        }
        void memoryStreamQueueWentBelowLowWaterMark(KZMemoryStreamQueue&) override {
            held = false;
            std::lock_guard lock(mutex);
            if (writerLoop) writerLoop->performBlock([] {});
        }
        // The writer's loop goes with its thread; the reader may still cross the low mark after that.
        void writerEnded() {
            std::lock_guard lock(mutex);
            writerLoop = nullptr;
        }
        std::mutex mutex;
        NSRunLoop* writerLoop;
        std::atomic<bool> held{false};
    };
    struct Drain : NSStreamDelegate {
        std::size_t bytes = 0;
        bool ended = false;
        void streamHandleEvent(NSStream& stream, NSStreamEvent event) override {
            if (event == NSStreamEventEndEncountered) ended = true;
            if (event != NSStreamEventHasBytesAvailable) return;
            auto& in = static_cast<KZDataInputStream&>(stream);
            std::uint8_t buffer[65536];
            for (long n; (n = in.read(buffer, sizeof buffer)) > 0;) bytes += static_cast<std::size_t>(n);
            if (in.streamStatus() == NSStreamStatusAtEnd) ended = true;
        }
    };
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kTotal = kBlock * 1000;
    std::shared_ptr<KZMemoryStreamQueue> queue;
    std::atomic<bool> made{false};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        auto& loop = NSRunLoop::currentRunLoop();
        queue = KZMemoryStreamQueue::initWithHighWaterBytes(3 * kBlock, kBlock);
        auto holdBack = std::make_shared<HoldBack>(loop);
        queue->setDelegate(holdBack);
        made = true;
        auto& out = *queue->outputStream();
        auto quiet = std::make_shared<QuietWriter>();
        out.setDelegate(quiet);
        out.open();
        const std::vector<std::uint8_t> block(kBlock, 5);
        for (std::size_t sent = 0; sent < kTotal && !stop;) {
            if (holdBack->held) {
                loop.runOnce(NSRunLoop::now() + std::chrono::milliseconds(100));
                continue;
            }
            sent += static_cast<std::size_t>(out.write(block.data(), block.size()));
            loop.runOnce(NSRunLoop::now());
        }
        out.close();
        holdBack->writerEnded();
    });
    while (!made) std::this_thread::yield();
    auto drain = std::make_shared<Drain>();
    queue->inputStream()->setDelegate(drain);
    queue->inputStream()->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    queue->inputStream()->open();
    const bool ended = runMainRunLoopUntil([&] { return drain->ended; }, std::chrono::seconds(20));
    stop = true;
    writer.join();
    queue->inputStream()->close();
    EXPECT_TRUE(ended) << "the writer stayed held with " << queue->numberOfBytesEnqueued() << " bytes waiting";
    EXPECT_EQ(drain->bytes, kTotal);
    EXPECT_EQ(queue->numberOfBytesEnqueued(), 0u);
}

// A stream download of 20 MiB feeds the pair on its own thread; the consumer reads on the main thread
// in small pieces, the download pauses above the high mark and resumes below the low one.
TEST(KZMemoryStreamQueue, CarriesAStreamDownloadToAConsumerWithoutTheDisk) {
    ScratchFolder folder("memory-pair");
    const std::string whole = patternBytes(20 << 20);
    writeFile(folder.file("big.bin"), whole);
    LoopbackFileServer files(folder.path());

    auto queue = KZMemoryStreamQueue::initWithHighWaterBytes(1536000, 512000);
    auto download = KZStreamDownload::initWithName("big", NSURL::URLWithString(files.urlFor("big.bin")), queue->outputStream());
    auto marks = std::make_shared<Marks>();
    marks->onCrossing = [download](bool above) {
        if (above) {
            download->pause();
        } else {
            download->resume();
        }
    };
    queue->setDelegate(marks);

    auto consumer = readOnTheMainThread(*queue);

    KZDownloadManager manager;
    manager.queueDownload(download);
    // The download closes the stream before it takes its final state, on its own thread.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return consumer->ended && !download->isActive(); }, std::chrono::seconds(60)));
    EXPECT_EQ(download->state(), KZDownloadStateFinished) << (download->error() ? download->error()->description() : "");
    EXPECT_EQ(consumer->bytes.size(), whole.size());
    EXPECT_TRUE(consumer->bytes == whole);
    EXPECT_GT(marks->above.load(), 0);
    EXPECT_GT(marks->below.load(), 0);
    queue->inputStream()->close();
}

// The pause comes only once the whole body is in the pair, so nothing is left to fetch: the resume finishes
// the download instead of asking the server for the range past the end.
TEST(KZMemoryStreamQueue, AResumeAfterTheWholeBodyCameFinishesWithoutAskingAgain) {
    ScratchFolder folder("memory-pair-whole");
    const std::string whole = patternBytes(1 << 20);
    writeFile(folder.file("whole.bin"), whole);
    LoopbackFileServer files(folder.path());

    auto queue = KZMemoryStreamQueue::initWithHighWaterBytes(static_cast<std::uint32_t>(whole.size()), 1);
    auto download = KZStreamDownload::initWithName("whole", NSURL::URLWithString(files.urlFor("whole.bin")), queue->outputStream());
    auto marks = std::make_shared<Marks>();
    marks->onCrossing = [download](bool above) {
        if (above) {
            download->pause();
        } else {
            download->resume();
        }
    };
    queue->setDelegate(marks);

    KZDownloadManager manager;
    manager.queueDownload(download);
    // Nothing is read until every byte is in the pair and the download paused for it.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return marks->above > 0; }, std::chrono::seconds(60)));
    auto consumer = readOnTheMainThread(*queue);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return consumer->ended && !download->isActive(); }, std::chrono::seconds(60)));
    EXPECT_EQ(download->state(), KZDownloadStateFinished) << (download->error() ? download->error()->description() : "");
    EXPECT_TRUE(consumer->bytes == whole);
    EXPECT_EQ(marks->above.load(), 1);
    queue->inputStream()->close();
}

}  // namespace
