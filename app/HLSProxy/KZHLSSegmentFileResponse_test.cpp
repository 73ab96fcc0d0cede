/*
 * Exercises the file response at two levels: directly, with a fake segmenter and a recording
 * listener, and through the proxy with curl. The direct tests first wait until the headers are
 * released, since the path, length and status are settled only then, and then pull the body with
 * readAll. Between them they cover piecewise reading, offsets, cancellation, a missing file and a
 * file that shrinks.
 */
#include "app/HLSProxy/KZHLSSegmentFileResponse.h"

#include <gtest/gtest.h>

#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/curl_client.h"

namespace {


using KZHLSSegmentFileResponseTest = HLSProxyTest;

// Reads the response in pieces of `length` through its read source until it is done.
std::string readAll(KZHLSSegmentFileResponse& response, RecordingResponseListener& listener, std::size_t length) {
    std::string served;
    while (!response.isFinishedReading()) {
        // Counted before the read is requested, so a notice that arrives before the wait begins
        // still ends it.
        const int notices = listener.dataAvailable;
        const NSData piece = response.readBytesOfLength(length);
        if (!piece.empty()) {
            EXPECT_LE(piece.size(), length);
            served += hlsBytesText(piece);
            continue;
        }
        // A failed wait or an abort leaves the loop, and the caller then compares the partial
        // text. A stray notice only costs another pass.
        if (!runMainRunLoopUntil([&] { return listener.dataAvailable > notices || listener.aborted > 0; }) || listener.aborted > 0) break;
    }
    return served;
}

TEST_F(KZHLSSegmentFileResponseTest, TheFileIsReadInSmallPiecesAndFromAnOffset) {
    const auto segmenter = fakeSegmenter(FakeSegmentDelivery::Files);
    const NSData& bytes = hlsTestSegments().segments[1];
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{5000}}) {
        SCOPED_TRACE(offset);
        auto listener = std::make_shared<RecordingResponseListener>();
        const auto response = KZHLSSegmentFileResponse::create(segmenter, 1, listener);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !response->holdsHeadersBack(); }));
        EXPECT_EQ(response->statusCode(), 200);
        EXPECT_EQ(response->filePath(), hlsTestSegments().files[1]);
        EXPECT_EQ(response->responseLength(), bytes.size());
        // Offset 0 skips the seek on purpose of coverage: the file is then opened by the first
        // readBytesOfLength instead of by setReadOffset.
        if (offset) response->setReadOffset(offset);
        EXPECT_EQ(response->readOffset(), offset);
        EXPECT_EQ(readAll(*response, *listener, 1000), hlsBytesText(bytes).substr(offset));
        EXPECT_EQ(listener->aborted, 0);
        response->connectionClosed();
    }
    // The file response does not look at the state: the segmenter was never asked to segment.
    EXPECT_FALSE(segmenter->wasCalled("segmentWithCompletion"));
}

// Closing the connection in the middle of the file cancels the segment's transfer; closing after
// the last byte cancels nothing.
TEST_F(KZHLSSegmentFileResponseTest, ClosingTheConnectionEarlyCancelsTheTransfer) {
    // Both rounds share this segmenter, so the first response is expected to hold transfer 1 and
    // the second transfer 2.
    const auto segmenter = fakeSegmenter(FakeSegmentDelivery::Files);
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early);
        auto listener = std::make_shared<RecordingResponseListener>();
        const auto response = KZHLSSegmentFileResponse::create(segmenter, 1, listener);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !response->holdsHeadersBack(); }));
        const std::string id = early ? "1" : "2";
        if (early) {
            // The first calls return nothing and only arm the read. The loop stops after one piece
            // of at most 1000 bytes, well before the end of a segment that the previous test reads
            // from offset 5000.
            ASSERT_TRUE(runMainRunLoopUntil([&] { return !response->readBytesOfLength(1000).empty(); }));
        } else {
            EXPECT_EQ(readAll(*response, *listener, 4096), hlsBytesText(hlsTestSegments().segments[1]));
        }
        response->connectionClosed();
        EXPECT_EQ(segmenter->wasCalled("cancel " + id), early);
    }
}

// A segment file that is gone (or never was) answers 404 with an empty body.
TEST_F(KZHLSSegmentFileResponseTest, AMissingFileAnswers404) {
    const std::string vanished = home.path() + "/vanished.ts";
    std::ofstream(vanished) << "bytes";
    // The path stays well formed but stat fails on it, so initWithFileURL returns false and
    // segmentArrived sets the 404.
    std::filesystem::remove(vanished);
    FakeSegmenterScript script = fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Files);
    script.files = {vanished};
    auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, script);
    proxy(documentURL("clip.avi"), segmenter);
    const CurlAnswer answer = runCurl({urlFor("clip_0.ts")});
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.header("Content-Length"), "0");
    EXPECT_TRUE(answer.body.empty());
}

// A file that shrinks after it was announced aborts the response instead of waiting for bytes.
TEST_F(KZHLSSegmentFileResponseTest, AFileCutShortAborts) {
    const std::string file = home.path() + "/cut.ts";
    const NSData& bytes = hlsTestSegments().segments[0];
    // The test works on its own copy because it truncates the file, and the shared segment must
    // stay intact for other tests.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    FakeSegmenterScript script;
    script.delivery = FakeSegmentDelivery::Files;
    script.files = {file};
    auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, script);
    auto listener = std::make_shared<RecordingResponseListener>();
    const auto response = KZHLSSegmentFileResponse::create(segmenter, 0, listener);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !response->holdsHeadersBack(); }));
    // Cut after the length was recorded but before the first read opens the file, so the announced
    // length is now too large.
    std::filesystem::resize_file(file, 1000);
    // The first event finds 1000 readable bytes and delivers them although 4096 were asked for.
    // The second finds none while bytes are still due, and aborts.
    EXPECT_EQ(readAll(*response, *listener, 4096), hlsBytesText(bytes).substr(0, 1000));
    EXPECT_EQ(listener->aborted, 1);
}

TEST_F(KZHLSSegmentFileResponseTest, FilesAreServedWholeAndInRanges) {
    proxy(documentURL("clip.avi"), fakeSegmenter(FakeSegmentDelivery::Files));
    const std::string bytes = hlsBytesText(hlsTestSegments().segments[2]);
    const CurlAnswer whole = runCurl({urlFor("clip_2.ts")});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Content-Type"), "video/MP2T");
    EXPECT_EQ(whole.body, bytes);
    // The open-ended range asks for everything from byte 4000 on, so the expected body is the tail
    // of the same segment.
    const CurlAnswer range = runCurl({"-r", "4000-", urlFor("clip_2.ts")});
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, bytes.substr(4000));
}

}  // namespace
