/*
 * Tests the segment response in two ways: over HTTP through the running proxy, and directly
 * through create() with a listener that counts notices. A fake segmenter, given its state and
 * failures beforehand, logs the calls it gets, and the tests compare that log with the bytes and
 * status served. Where work finishes later, a test runs the main run loop until a condition holds
 * and checks after that. Segment numbers in URLs start at 0, so clip_1.ts is the second segment.
 */
#include "app/HLSProxy/KZHLSSegmentDataResponse.h"

#include <gtest/gtest.h>

#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/curl_client.h"

namespace {


using KZHLSSegmentDataResponseTest = HLSProxyTest;

// Segments are served once the segmenter has segmented; while it segments for another request, 500 at once.
TEST_F(KZHLSSegmentDataResponseTest, SegmenterStatesWholeAndChunked) {
    // firstCall is the call that must stand first in the segmenter's log; null leaves the order
    // unchecked.
    struct Case {
        KZHLSSegmenterState state;
        int status;
        const char* firstCall;
    };
    // A request joins the work where the state stands: None starts with the media info, MediaInfo
    // goes straight to segmentation, Segmented to the transfer. With two deliveries this makes
    // eight requests.
    const Case cases[] = {{KZHLSSegmenterStateNone, 200, "retrieveMediaInfo"},
                          {KZHLSSegmenterStateMediaInfo, 200, "segmentWithCompletion"},
                          {KZHLSSegmenterStateSegmenting, 500, nullptr},
                          {KZHLSSegmenterStateSegmented, 200, nullptr}};
    for (const FakeSegmentDelivery delivery : {FakeSegmentDelivery::Whole, FakeSegmentDelivery::Chunked}) {
        for (const Case& c : cases) {
            const bool chunked = delivery == FakeSegmentDelivery::Chunked;
            SCOPED_TRACE(std::string(chunked ? "chunked, state " : "whole, state ") + std::to_string(c.state));
            // A new segmenter for each case starts with its own log, which the check of position 0
            // relies on.
            const auto segmenter = fakeSegmenter(delivery, c.state);
            const NSURL url = proxy(documentURL("clip.avi"), segmenter);
            const CurlAnswer answer = runCurl({urlFor("clip_1.ts")});
            EXPECT_EQ(answer.status, c.status);
            if (c.status == 200) {
                EXPECT_EQ(answer.body, hlsBytesText(hlsTestSegments().segments[1]));
                EXPECT_EQ(answer.header("Content-Type"), "video/MP2T");
                EXPECT_EQ(answer.header("Transfer-Encoding"), chunked ? "chunked" : "");
                EXPECT_EQ(segmenter->wasCalled(chunked ? "chunksForSegment 1" : "dataForSegment 1"), true);
            } else {
                EXPECT_TRUE(answer.body.empty());
                EXPECT_EQ(answer.header("Content-Length"), "0");
                // A refused request must not start a second segmentation beside the one under way.
                EXPECT_FALSE(segmenter->wasCalled("segmentWithCompletion"));
            }
            if (c.firstCall) {
                EXPECT_EQ(segmenter->positionOf(c.firstCall), 0);
            }
            // Stopped here and not left to TearDown, because the next case proxies clip.avi again
            // with another segmenter.
            KZHLSProxyServer::stopProxyingTargetURL(NSURL(), url);
        }
    }
}

// Failures before any data: 500 (an empty body when the media or its segmentation failed), and the
// abort notice when no transfer could be started or a whole segment came empty.
TEST_F(KZHLSSegmentDataResponseTest, FailuresGive500AndAbortWhereNoSegmentCanCome) {
    // The four flags set up the failure; aborts is the expected outcome, telling failAndAbort()
    // from fail().
    struct Case {
        const char* name;
        FakeSegmentDelivery delivery;
        KZHLSSegmenterState state;
        bool mediaInfoFails, segmentationFails, noTransfer, emptySegment;
        bool aborts;
    };
    // The first two rows fail before a transfer is asked for and end in fail(). The other three
    // get as far as the transfer: an ID of 0 reaches prepared(), and empty data reaches
    // receivedSegment().
    const Case cases[] = {
        {"the media cannot be read", FakeSegmentDelivery::Whole, KZHLSSegmenterStateNone, true, false, false, false, false},
        {"segmentation fails", FakeSegmentDelivery::Chunked, KZHLSSegmenterStateMediaInfo, false, true, false, false, false},
        {"no transfer, whole", FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented, false, false, true, false, true},
        {"no transfer, chunked", FakeSegmentDelivery::Chunked, KZHLSSegmenterStateSegmented, false, false, true, false, true},
        {"an empty segment", FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSegmenterScript script = fakeSegmenterScriptFromTestSegments(c.delivery);
        if (c.mediaInfoFails) script.mediaInfoError = NSError::errorWithDomain("test", 1);
        if (c.segmentationFails) script.segmentationError = NSError::errorWithDomain("test", 2);
        script.startsNoTransfer = c.noTransfer;
        script.deliversEmptySegments = c.emptySegment;
        auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, script);
        segmenter->scriptState(c.state);
        auto listener = std::make_shared<RecordingResponseListener>();
        const auto response = KZHLSSegmentDataResponse::create(segmenter, 0, listener);
        // The status alone is not enough to wait for when an abort is due: failAndAbort() sets 500
        // under the lock and sends the notice after releasing it.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return response->statusCode() == 500 && (!c.aborts || listener->aborted > 0); }));
        // Checked just for the cases without an abort, since fail() releases the headers and
        // failAndAbort() does not touch them.
        if (!c.aborts) {
            EXPECT_FALSE(response->holdsHeadersBack());
            EXPECT_TRUE(response->isFinishedReading());
            EXPECT_EQ(response->responseLength(), 0u);
        }
        EXPECT_EQ(listener->aborted, c.aborts ? 1 : 0);
        // Over HTTP an abort closes the connection without an answer.
        const NSURL url = proxy(documentURL("clip.avi"), segmenter);
        const CurlAnswer answer = runCurl({urlFor("clip_0.ts")});
        if (c.aborts) {
            EXPECT_EQ(answer.exitCode, 52);  // empty reply
        } else {
            EXPECT_EQ(answer.status, 500);
            EXPECT_TRUE(answer.body.empty());
        }
        KZHLSProxyServer::stopProxyingTargetURL(NSURL(), url);
    }
}

// A whole segment honours a range: the offset is set before the first byte is read.
TEST_F(KZHLSSegmentDataResponseTest, AWholeSegmentServesARange) {
    proxy(documentURL("clip.avi"), fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented));
    const NSData& bytes = hlsTestSegments().segments[2];
    // Both ends of a range are inclusive: 188 to 1127 is 1127 - 188 + 1 = 940 bytes, the count
    // compared below.
    const CurlAnswer answer = runCurl({"-r", "188-1127", urlFor("clip_2.ts")});
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.header("Content-Range"), "bytes 188-1127/" + std::to_string(bytes.size()));
    EXPECT_EQ(answer.body, hlsBytesText(bytes).substr(188, 940));
}

// Each chunk is asked for as soon as the one before arrives, whether or not anybody reads: a reader that
// stops reading never holds up the producer. What arrived waits for the reader and comes out in order.
TEST_F(KZHLSSegmentDataResponseTest, EachChunkIsAskedForAsItArrivesAndWaitsForItsReader) {
    const auto segmenter = fakeSegmenter(FakeSegmentDelivery::Chunked, KZHLSSegmenterStateSegmented);
    auto listener = std::make_shared<RecordingResponseListener>();
    const auto response = KZHLSSegmentDataResponse::create(segmenter, 1, listener);
    EXPECT_TRUE(response->usesChunkedTransfer());
    // Nothing has been read from the response up to here, so the requests in the log cannot have
    // been caused by a reader.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return segmenter->wasCalled("chunk 2 of transfer 1"); }));
    // Three chunks take two requests: the first chunk comes with the transfer itself, and the last
    // one, marked as the end, is not followed by a request.
    EXPECT_EQ(segmenter->calls(), (std::vector<std::string>{"chunksForSegment 1", "chunk 0 of transfer 1", "requestNextChunk 1",
                                                             "chunk 1 of transfer 1", "requestNextChunk 1", "chunk 2 of transfer 1"}));
    EXPECT_FALSE(response->holdsHeadersBack());
    std::string served;
    // Stopping at the first empty piece is right because the last chunk has already arrived;
    // earlier, an empty piece could also mean that the next chunk is still to come.
    for (NSData piece; !(piece = response->readBytesOfLength(1000)).empty();) served += hlsBytesText(piece);
    EXPECT_EQ(served, hlsBytesText(hlsTestSegments().segments[1]));
    EXPECT_TRUE(response->isFinishedReading());
    // The segment has been read to its end, so closing finds no unfinished transfer to cancel.
    response->connectionClosed();
    EXPECT_FALSE(segmenter->wasCalled("cancel 1"));
    EXPECT_EQ(listener->aborted, 0);
}

// A producer that gives up midway (its wait expired) ends the response: 500, the transfer cancelled,
// the abort notice.
TEST_F(KZHLSSegmentDataResponseTest, AProducerThatGivesUpMidwayAbortsTheResponse) {
    FakeSegmenterScript script = fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Chunked);
    // Chunk 0 still arrives, and the request for chunk 1 is answered with an error.
    script.failsAtChunk = 1;
    auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, script);
    segmenter->scriptState(KZHLSSegmenterStateSegmented);
    auto listener = std::make_shared<RecordingResponseListener>();
    const auto response = KZHLSSegmentDataResponse::create(segmenter, 0, listener);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return listener->aborted > 0; }));
    // The status changes although the headers were released when the transfer was asked for; it
    // also makes further reads return nothing.
    EXPECT_EQ(response->statusCode(), 500);
    // The closing cancel shows that the ID kept by prepared() is used, as the failed chunk's own
    // ID is discarded.
    EXPECT_EQ(segmenter->calls(), (std::vector<std::string>{"chunksForSegment 0", "chunk 0 of transfer 1", "requestNextChunk 1",
                                                             "timeout of transfer 1", "cancel 1"}));
}

// Closing after the last byte cancels nothing; closing in the middle of a segment cancels its transfer.
TEST_F(KZHLSSegmentDataResponseTest, ClosingTheConnectionCancelsOnlyAnUnfinishedTransfer) {
    FakeSegmenterScript script = fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Chunked);
    // Chunk 0 is delivered and chunk 1 is withheld, which leaves the transfer unfinished for as
    // long as the test needs.
    script.holdsChunk = 1;
    auto held = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, script);
    held->scriptState(KZHLSSegmenterStateSegmented);
    const auto whole = fakeSegmenter(FakeSegmentDelivery::Chunked, KZHLSSegmenterStateSegmented);
    proxy(documentURL("held.avi"), held);
    proxy(documentURL("whole.avi"), whole);

    const CurlAnswer answer = runCurl({urlFor("whole_0.ts")});
    EXPECT_EQ(answer.body, hlsBytesText(hlsTestSegments().segments[0]));
    // The connection has to be gone before the log is checked: until it closes, the absence of a
    // cancel would prove nothing.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server()->numberOfConnections() == 0; }));
    EXPECT_FALSE(whole->wasCalled("cancel 1"));

    // A raw socket lets the test hang up midway through a body that would not end by itself.
    RawHTTPClient client(port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("GET /" + server()->token() + "/held_0.ts HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    // The headers can be read although the segment is incomplete, because a chunked response does
    // not hold them back for its data.
    const std::string head = client.readUntil("\r\n\r\n");
    EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);
    // Waiting for this request makes sure that chunk 0 was taken in and the transfer is really
    // midway when the client closes.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return held->wasCalled("requestNextChunk 1"); }));
    client.close();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return held->wasCalled("cancel 1"); }));
    // The withheld chunk must not be delivered after the cancel either.
    EXPECT_FALSE(held->wasCalled("chunk 1 of transfer 1"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server()->numberOfConnections() == 0; }));
}

}  // namespace
