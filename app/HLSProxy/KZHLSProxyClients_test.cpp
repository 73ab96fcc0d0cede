// Real clients read what the proxy serves over loopback HTTP: ffprobe and ffmpeg through the playlist,
// curl at the segments; and the road of the player, from the registry to the end of the stream.

#include <gtest/gtest.h>

#include <cmath>

#include "app/HLSProxy/KZHLSPlaylistDataResponse.h"
#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "app/HLSProxy/KZHLSSegmenterRegistry.h"
#include "app/MediaPlayer/KZAsset.h"
#include "tests/support/curl_client.h"

namespace {

using KZHLSProxyClientsTest = HLSProxyTest;

// The playlist as ffmpeg's readers see it: HLS whose duration is the sum of its EXTINF values.
TEST_F(KZHLSProxyClientsTest, FFprobeReadsThePlaylist) {
    const NSURL url = proxy(documentURL("Probe Me.mkv"), fakeSegmenter(FakeSegmentDelivery::Chunked));
    const auto probe = runHLSProxyTool("ffprobe -v error -show_entries format=format_name,duration -of default=nw=1 '" +
                                       url.absoluteString() + "'");
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_NE(probe.output.find("format_name=hls"), std::string::npos) << probe.output;
    double sum = 0;
    for (const double d : hlsTestSegments().durations) sum += d;
    const auto at = probe.output.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.output;
    EXPECT_NEAR(std::stod(probe.output.substr(at + 9)), sum, 0.001 * static_cast<double>(hlsTestSegments().durations.size()));
}

// ffmpeg copies every segment of the stream, in each of the three ways a segmenter delivers them.
TEST_F(KZHLSProxyClientsTest, FFmpegReadsEverySegmentWholeChunkedAndFromFiles) {
    const std::pair<FakeSegmentDelivery, const char*> deliveries[] = {
        {FakeSegmentDelivery::Whole, "whole"}, {FakeSegmentDelivery::Chunked, "chunked"}, {FakeSegmentDelivery::Files, "files"}};
    const std::size_t count = hlsTestSegments().segments.size();
    for (const auto& [delivery, name] : deliveries) {
        SCOPED_TRACE(name);
        const auto segmenter = fakeSegmenter(delivery);
        const NSURL url = proxy(documentURL(std::string(name) + ".mkv"), segmenter);
        const auto copy = runHLSProxyTool("ffmpeg -nostdin -v error -i '" + url.absoluteString() + "' -c copy -f null -");
        EXPECT_EQ(copy.exitCode, 0);
        EXPECT_EQ(copy.output, "");
        const std::string call = delivery == FakeSegmentDelivery::Chunked ? "chunksForSegment " : "dataForSegment ";
        for (std::size_t i = 0; i < count; ++i) EXPECT_TRUE(segmenter->wasCalled(call + std::to_string(i))) << i;
        EXPECT_FALSE(segmenter->wasCalled(call + std::to_string(count)));
        KZHLSProxyServer::stopProxyingTargetURL(NSURL(), url);
    }
}

TEST_F(KZHLSProxyClientsTest, CurlSeesChunkedTransportStreamSegments) {
    proxy(documentURL("clip.mkv"), fakeSegmenter(FakeSegmentDelivery::Chunked, KZHLSSegmenterStateSegmented));
    const CurlAnswer answer = runCurl({urlFor("clip_0.ts")});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(answer.header("Content-Type"), "video/MP2T");
    EXPECT_EQ(answer.header("Content-Length"), "");
    const NSData& bytes = hlsTestSegments().segments[0];
    EXPECT_EQ(answer.body, std::string(bytes.begin(), bytes.end()));
    // A transport stream: sync bytes every 188 bytes.
    ASSERT_EQ(answer.body.size() % 188, 0u);
    for (std::size_t i = 0; i < answer.body.size(); i += 188) ASSERT_EQ(answer.body[i], 0x47) << i;
}

// The player's road: the registry picks the test class, the proxy serves its segmenter's stream to
// ffmpeg, and stopping the target stops the server.
TEST_F(KZHLSProxyClientsTest, FromTheRegistryToTheEndOfTheStream) {
    SegmenterClassesSetAside builtIn;
    auto made = std::make_shared<FakeHLSSegmenter::Made>();
    KZHLSSegmenterRegistry::registerSegmenterClass(
        FakeHLSSegmenter::segmenterClass("end-to-end", fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Chunked), nullptr, made));
    const NSURL target = documentURL("Road Movie.mkv");
    const auto asset = std::make_shared<KZAsset>(target, std::nullopt, std::nullopt);
    KZHLSSegmenterPtr segmenter;
    ASSERT_TRUE(KZHLSSegmenterRegistry::canSegmentAsset(*asset, true, &segmenter));
    KZHLSSegmenterRegistry::unregisterSegmenterClass("end-to-end");
    ASSERT_EQ(made->segmenters.size(), 1u);
    EXPECT_DOUBLE_EQ(segmenter->targetDuration(), 10.0);

    std::optional<NSURL> url;
    NSErrorPtr error;
    ASSERT_TRUE(KZHLSProxyServer::startProxyingTargetURL(target, segmenter, &url, &error));
    ASSERT_TRUE(url.has_value());
    const auto running = server();
    const std::string output = home.path() + "/road.ts";
    const auto copy = runHLSProxyTool("ffmpeg -nostdin -v error -y -i '" + url->absoluteString() + "' -c copy '" + output + "'");
    EXPECT_EQ(copy.exitCode, 0) << copy.output;
    const auto probe = runHLSProxyTool("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + output + "'");
    EXPECT_NE(probe.output.find("h264"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("aac"), std::string::npos) << probe.output;
    EXPECT_EQ(made->segmenters[0]->state(), KZHLSSegmenterStateSegmented);

    KZHLSProxyServer::stopProxyingTargetURL(target, *url);
    EXPECT_EQ(server(), nullptr);
    EXPECT_FALSE(running->isListening());
}

}  // namespace
