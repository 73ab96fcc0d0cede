/*
 * Checks the producer's wait against real time, then the error texts and the segmenter's transfer
 * IDs. The timing tests use waits of a few hundred milliseconds and compare the elapsed time with
 * the slice or the whole wait, which tells an immediate return from a wait that ran on.
 */
#include "app/HLSProxy/KZFFmpegSegmentTransferSynchronizer.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/HLSProxy/KZFFmpegSegmenterError.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The short default wait is four slices long, leaving room for a consumer that is late but still
// in time.
KZFFmpegSegmentTransferSynchronizerPtr synchronizer(std::chrono::milliseconds wait = 400ms, std::chrono::milliseconds slice = 100ms) {
    return KZFFmpegSegmentTransferSynchronizer::initWithTransferID(1, 0, nullptr, wait, slice);
}

std::chrono::milliseconds timeOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(KZFFmpegSegmentTransferSynchronizerTest, ASignalWithinTheWaitKeepsTheTransferGoing) {
    const auto sync = synchronizer();
    // The semaphore has to remember this signal: if it were lost, the wait below would run for its
    // full 400 ms.
    sync->signal();
    EXPECT_LT(timeOf([&] { sync->wait(); }), 100ms) << "a signal given before the wait";
    // A consumer slower than two slices but within the whole wait: slices without a signal are no time-out.
    std::thread consumer([&] {
        // 250 ms lies past two slices of 100 ms and inside the whole wait of 400 ms.
        std::this_thread::sleep_for(250ms);
        sync->signal();
    });
    // The consumer's sleep began before this clock did: past two slices is what shows the wait held on.
    EXPECT_GE(timeOf([&] { sync->wait(); }), 200ms);
    consumer.join();
    EXPECT_FALSE(sync->timeoutExpired());
    EXPECT_TRUE(sync->shouldContinueTransfer());
}

TEST(KZFFmpegSegmentTransferSynchronizerTest, AWaitWithoutASignalTimesOut) {
    const auto sync = synchronizer(300ms, 100ms);
    // The lower bound is exact: wait() gives up only after 300 full milliseconds on the same kind
    // of clock, started after this one.
    EXPECT_GE(timeOf([&] { sync->wait(); }), 300ms);
    EXPECT_TRUE(sync->timeoutExpired());
    EXPECT_TRUE(sync->interrupted());
    EXPECT_FALSE(sync->isCanceled());
    EXPECT_FALSE(sync->shouldContinueTransfer());
}

TEST(KZFFmpegSegmentTransferSynchronizerTest, AWaitOnAFinishedTransferReturnsAtOnce) {
    // The third case finishes the transfer by letting its own wait of 200 ms run out.
    const std::pair<const char*, std::function<void(KZFFmpegSegmentTransferSynchronizer&)>> cases[] = {
        {"completed", [](auto& s) { s.complete(); }},
        {"cancelled", [](auto& s) { s.cancel(); }},
        {"timed out", [](auto& s) { s.wait(); }},
    };
    for (const auto& [name, finish] : cases) {
        SCOPED_TRACE(name);
        const auto sync = synchronizer(200ms, 50ms);
        finish(*sync);
        EXPECT_FALSE(sync->shouldContinueTransfer());
        // Less than one slice, so the second wait cannot have started over.
        EXPECT_LT(timeOf([&] { sync->wait(); }), 50ms);
    }
    const auto cancelled = synchronizer();
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCanceled());
    EXPECT_TRUE(cancelled->interrupted());
    EXPECT_FALSE(cancelled->timeoutExpired());
}

TEST(KZFFmpegSegmentTransferSynchronizerTest, ErrorsCarryTheirCodeAndFFmpegsText) {
    // A null error pointer must be accepted; the failure is then simply not reported.
    KZEmitError(nullptr, KZFFmpegSegmenterErrorFFmpeg, "av_read_frame failed", AVERROR_EOF);
    NSErrorPtr error;
    // With the internal code the message stays as given, and the -1 does not show up in it.
    KZEmitError(&error, KZFFmpegSegmenterErrorInternal, "No packets in the segment", -1);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 190);
    EXPECT_EQ(error->localizedDescription(), "No packets in the segment");
    // The same pointer is used again, so the new error has to replace the old one. The FFmpeg code
    // adds the number and FFmpeg's own text.
    KZEmitError(&error, KZFFmpegSegmenterErrorFFmpeg, "av_read_frame failed", AVERROR_EOF);
    EXPECT_EQ(error->code(), 191);
    EXPECT_EQ(error->localizedDescription(), "av_read_frame failed: FFmpegError=[" + std::to_string(AVERROR_EOF) + ", End of file]");
}

// Transfer IDs start at 1 and never become 0: after the largest the next is 1.
TEST(KZFFmpegSegmentTransferSynchronizerTest, TransferIDsStartAtOneAndSkipZeroAtTheWrap) {
    // The file does not exist, which does not matter here: synchronizers are made without reading
    // the source.
    const auto segmenter = std::make_shared<KZFFmpegHLSSegmenter>(NSURL::fileURLWithPath("/nonexistent/a.mkv"), 10.0);
    EXPECT_EQ(segmenter->createTransferSynchronizerForSegment(0, nullptr)->transferID(), 1u);
    EXPECT_EQ(segmenter->createTransferSynchronizerForSegment(3, nullptr)->transferID(), 2u);
    // The next synchronizer gets exactly this ID, and the one after it has to step over 0 to 1.
    segmenter->setNextTransferID(std::numeric_limits<std::uint64_t>::max());
    const auto last = segmenter->createTransferSynchronizerForSegment(1, nullptr);
    EXPECT_EQ(last->transferID(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(last->segmentIndex(), 1u);
    EXPECT_EQ(segmenter->createTransferSynchronizerForSegment(1, nullptr)->transferID(), 1u);
    // Releasing completes a transfer; cancelling all cancels those still registered.
    segmenter->releaseTransferSynchronizerForTransferID(last->transferID());
    // Not continuing while not cancelled is what tells completion from cancellation.
    EXPECT_FALSE(last->shouldContinueTransfer());
    EXPECT_FALSE(last->isCanceled());
    // Made after the release above, so it is still registered when everything is cancelled.
    const auto open = segmenter->createTransferSynchronizerForSegment(2, nullptr);
    segmenter->cancelAllDataTransfers();
    EXPECT_TRUE(open->isCanceled());
}

}  // namespace
