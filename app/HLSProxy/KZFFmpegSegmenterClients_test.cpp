// Real clients read the FFmpeg segmenter's segments through the proxy over loopback: ffmpeg reads each
// container's stream without warnings and decodes the source's frames; curl gets a segment again after
// a dropped connection byte for byte.

#include <gtest/gtest.h>

#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/HLSProxy/KZFFmpegSegmenterTestSupport.h"
#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/curl_client.h"

namespace {

using KZFFmpegSegmenterClientsTest = HLSProxyTest;

// A copy of the fixture in the home's Documents folder (the proxy serves files from there).
NSURL documentCopy(const TemporaryHome& home, SegmenterFixture fixture, const std::string& name) {
    const auto folder = std::filesystem::path(home.path()) / "Documents";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(segmenterFixturePath(fixture), folder / name, std::filesystem::copy_options::overwrite_existing);
    return NSURL::fileURLWithPath((folder / name).string());
}

TEST_F(KZFFmpegSegmenterClientsTest, FFmpegReadsEveryContainerWithoutWarningsAndDecodesTheSourcesFrames) {
    const std::pair<SegmenterFixture, const char*> cases[] = {{SegmenterFixture::MKVH264AAC, "movie.mkv"},
                                                              {SegmenterFixture::FLVH264AAC, "movie.flv"},
                                                              {SegmenterFixture::AVIH264MP3, "movie.avi"},
                                                              {SegmenterFixture::MPEGPSH264MP3, "movie.mpg"}};
    for (const auto& [fixture, name] : cases) {
        SCOPED_TRACE(name);
        const NSURL target = documentCopy(home, fixture, name);
        const NSURL url = proxy(target, std::make_shared<KZFFmpegHLSSegmenter>(target, 10.0));
        const auto read = runHLSProxyTool("ffmpeg -nostdin -v warning -i '" + url.absoluteString() + "' -f null -");
        EXPECT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.output, "") << "no continuity or non-monotonic DTS warnings";
        EXPECT_EQ(decodedFrameChecksums(url.absoluteString(), "v"), decodedFrameChecksums(target.path(), "v"));
        KZHLSProxyServer::stopProxyingTargetURL(NSURL(), url);
    }
}

// Segment 1 comes once in full, then a client drops its connection midway, then the segment comes again:
// both full copies are the same bytes.
TEST_F(KZFFmpegSegmenterClientsTest, ASegmentFetchedAgainAfterADroppedConnectionIsIdentical) {
    const NSURL target = documentCopy(home, SegmenterFixture::MKVHighRate, "high rate.mkv");
    const auto segmenter = std::make_shared<KZFFmpegHLSSegmenter>(target, 10.0);
    const NSURL url = proxy(target, segmenter);
    ASSERT_EQ(runCurl({url.absoluteString()}).status, 200);
    ASSERT_EQ(runCurl({urlFor("high_rate_0.ts")}).status, 200);
    const CurlAnswer first = runCurl({urlFor("high_rate_1.ts")});
    ASSERT_EQ(first.status, 200);
    ASSERT_GT(first.body.size(), KZFFmpegRAMTransferOutputContext::kChunkLimit) << "more than one chunk";

    RawHTTPClient dropped(port());
    ASSERT_TRUE(dropped.connected());
    ASSERT_TRUE(dropped.send("GET /" + server()->token() + "/high_rate_1.ts HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_NE(dropped.readUntil("\r\n\r\n").find("200"), std::string::npos);
    dropped.close();

    const CurlAnswer again = runCurl({urlFor("high_rate_1.ts")});
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body.size(), first.body.size());
    EXPECT_TRUE(again.body == first.body);
    EXPECT_TRUE(segmenter->transmuxer()->lastTransmuxSought()) << "rebuilt from the saved state";
}

}  // namespace
