/*
 * Compares the playlist text with a separately written model, then exercises the response itself.
 * Two fixture tests send real HTTP requests through the local proxy, one from each segmenter state
 * and one through three kinds of failure. The last creates a response directly and reads it in
 * pieces. Scripted fake segmenters supply the durations, states and errors, so no media file has
 * to be segmented.
 */
#include "app/HLSProxy/KZHLSPlaylistDataResponse.h"

#include <gtest/gtest.h>

#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/curl_client.h"

namespace {

// The playlist a segmenter with these durations and target gives, as an independent model writes it.
std::string expectedPlaylist(const std::vector<std::string>& extinf, int target, const std::string& baseName, int digits) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-ALLOW-CACHE:NO\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:" +
                       std::to_string(target) + "\n#EXT-X-MEDIA-SEQUENCE:0\n\n";
    for (std::size_t i = 0; i < extinf.size(); ++i) {
        char name[64];
        // The width comes from digits, so index 3 with two digits gives _03.ts. The base name is
        // appended as plain text and never passes through the format, which keeps its percent
        // signs intact.
        std::snprintf(name, sizeof name, "_%0*zu.ts\n", digits, i);
        text += "#EXTINF:" + extinf[i] + ",\n" + baseName + name;
    }
    return text + "#EXT-X-ENDLIST\n";
}

TEST(KZHLSPlaylistTextTest, PlaylistsOfOneNineTenAndAHundredTwentySegments) {
    struct Case {
        const char* name;
        std::size_t count;
        double duration, target;
        // Each segment's line: its length to the millisecond, rounded up.
        const char* extinf;
        int targetLine, digits;
        std::string baseName;
        // The base name as the playlist writes it: a relative URL, escaped, never a format.
        std::string listedName;
    };
    // The counts sit around the change of number width: nine segments need one digit, ten need two
    // although the last index is 9, and 120 need three. A target of 10.5 has to be listed as 11,
    // and each percent sign in the last name becomes %25.
    const Case cases[] = {
        {"one segment", 1, 0.2, 10.0, "0.200", 10, 1, "holiday", "holiday"},
        {"nine segments", 9, 10.0, 10.0, "10.000", 10, 1, "holiday", "holiday"},
        {"ten segments", 10, 9.04, 10.5, "9.040", 11, 2, "holiday", "holiday"},
        {"a hundred and twenty", 120, 10.001, 11.0, "10.001", 11, 3, "holiday", "holiday"},
        {"a base name with format signs", 2, 1.5, 2.0, "1.500", 2, 1, "50%_off%d%s", "50%25_off%25d%25s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSegmenterScript script;
        // Every segment gets the same length, which is why one expected line can be repeated count
        // times below.
        script.durations.assign(c.count, c.duration);
        script.segmentedTargetDuration = c.target;
        FakeHLSSegmenter segmenter(NSURL(), 10.0, script);
        segmenter.scriptState(KZHLSSegmenterStateSegmented);
        EXPECT_EQ(KZHLSPlaylistDataResponse::playlistText(segmenter, c.baseName),
                  expectedPlaylist(std::vector<std::string>(c.count, c.extinf), c.targetLine, c.listedName, c.digits));
    }
    FakeSegmenterScript script;
    // Mixed lengths show that each segment gets its own line and that rounding up leaves exact
    // values alone: 3.0 stays 3.000, while 3.0101 becomes 3.011.
    script.durations = {0.5, 3.0, 3.0101};
    FakeHLSSegmenter segmenter(NSURL(), 10.0, script);
    segmenter.scriptState(KZHLSSegmenterStateSegmented);
    const std::string text = KZHLSPlaylistDataResponse::playlistText(segmenter, "a");
    EXPECT_NE(text.find("#EXTINF:0.500,\na_0.ts\n#EXTINF:3.000,\na_1.ts\n#EXTINF:3.011,\na_2.ts\n"), std::string::npos) << text;
}

using KZHLSPlaylistDataResponseTest = HLSProxyTest;

// Whatever state the segmenter is in, the playlist request ends with the playlist (state 2 included:
// it asks for a segmentation, which completes once the running one is done).
TEST_F(KZHLSPlaylistDataResponseTest, EveryStateEndsWithThePlaylist) {
    struct Case {
        KZHLSSegmenterState state;
        // The first call the segmenter should receive; null means it should receive none.
        const char* firstCall;
    };
    const Case cases[] = {{KZHLSSegmenterStateNone, "retrieveMediaInfo"},
                          {KZHLSSegmenterStateMediaInfo, "segmentWithCompletion"},
                          {KZHLSSegmenterStateSegmenting, "segmentWithCompletion"},
                          {KZHLSSegmenterStateSegmented, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto segmenter = fakeSegmenter(FakeSegmentDelivery::Whole, c.state);
        // The state number keeps the document names apart. The body expected below also checks the
        // derived base name: "Clip 2.avi" has to be listed as clip_2.
        const NSURL url = proxy(documentURL("Clip " + std::to_string(c.state) + ".avi"), segmenter);
        const CurlAnswer answer = runCurl({"http://127.0.0.1:" + std::to_string(port()) + url.percentEncodedPath() + "?" + *url.query()});
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("Content-Type"), "application/x-mpegURL");
        // The expected text is built after the answer has arrived, when the segmenter has reached
        // the segmented state that playlistText needs.
        EXPECT_EQ(answer.body, KZHLSPlaylistDataResponse::playlistText(*segmenter, "clip_" + std::to_string(c.state)));
        const auto calls = segmenter->calls();
        if (c.firstCall) {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front(), c.firstCall);
            EXPECT_TRUE(segmenter->wasCalled("segmentWithCompletion"));
        } else {
            // An already segmented file is listed without asking for media info or another
            // segmentation.
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(segmenter->state(), KZHLSSegmenterStateSegmented);
    }
}

// A failure releases the headers with 500 and an empty body.
TEST_F(KZHLSPlaylistDataResponseTest, FailuresAnswer500WithAnEmptyBody) {
    struct Case {
        const char* name;
        KZHLSSegmenterState state;
        bool mediaInfoFails, segmentationFails, outOfRange;
    };
    // Each case fails at a different point: in start before any segmentation, in the
    // segmentation's completion, and by an exception while the text is being built. All three have
    // to give the same answer.
    const Case cases[] = {
        {"the media cannot be read", KZHLSSegmenterStateNone, true, false, false},
        {"segmentation fails", KZHLSSegmenterStateMediaInfo, false, true, false},
        {"the segmenter refuses an index", KZHLSSegmenterStateSegmented, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSegmenterScript script = fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Whole);
        if (c.mediaInfoFails) script.mediaInfoError = NSError::errorWithDomain("test", 1);
        if (c.segmentationFails) script.segmentationError = NSError::errorWithDomain("test", 2);
        script.durationsOutOfRange = c.outOfRange;
        auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, script);
        segmenter->scriptState(c.state);
        const NSURL url = proxy(documentURL("broken.avi"), segmenter);
        const CurlAnswer answer = runCurl({urlFor("index.m3u8?" + *url.query())});
        // A zero exit code shows that curl received a complete HTTP answer and not a dropped
        // connection.
        EXPECT_EQ(answer.exitCode, 0);
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.header("Content-Length"), "0");
        EXPECT_TRUE(answer.body.empty());
        // Every round proxies the same document, so this round's proxying ends before the next
        // segmenter is registered.
        KZHLSProxyServer::stopProxyingTargetURL(NSURL(), url);
    }
}

// The headers wait for the segmentation: a response asked before it ends is told when it is ready.
TEST_F(KZHLSPlaylistDataResponseTest, HeadersWaitForTheSegmentation) {
    const auto segmenter = fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateMediaInfo);
    // Held here for the whole test, because the response keeps just a weak reference to its
    // listener.
    auto listener = std::make_shared<RecordingResponseListener>();
    const auto response = KZHLSPlaylistDataResponse::create(segmenter, listener, "clip");
    // The loop has to run for the segmentation to complete. Polling holdsHeadersBack also counts
    // as asking for the headers, so a finish after the first poll notifies the listener.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !response->holdsHeadersBack() && segmenter->state() == KZHLSSegmenterStateSegmented; }));
    const std::string text = KZHLSPlaylistDataResponse::playlistText(*segmenter, "clip");
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(response->responseLength(), text.size());
    // The first line with its newline is 8 bytes long, so reading starts at the second line. Seven
    // bytes from there move the offset to 15, where the next read has to continue.
    response->setReadOffset(8);
    const NSData piece = response->readBytesOfLength(7);
    EXPECT_EQ(std::string(piece.begin(), piece.end()), text.substr(8, 7));
    // Asking for far more than remains returns just the rest and leaves the response finished.
    const NSData rest = response->readBytesOfLength(1 << 20);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), text.substr(15));
    EXPECT_TRUE(response->isFinishedReading());
    EXPECT_EQ(listener->aborted, 0);
}

}  // namespace
