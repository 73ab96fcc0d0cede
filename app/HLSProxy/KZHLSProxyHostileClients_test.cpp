// The HLS proxy against clients that leave at each phase of an exchange, stop reading until its writes
// block, or send garbage: the playlist and a segment delivered whole, in chunks and from a file. After each
// the proxy lives, its connections end, and the next client gets every byte rightly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/hostile_http_client.h"

namespace {

// Larger than every buffer between the two ends, so that a client that stops reading blocks the proxy.
constexpr std::size_t hostileProxySegmentSize = 8 * 1024 * 1024;

using KZHLSProxyHostileClientsTest = HLSProxyTest;

TEST_F(KZHLSProxyHostileClientsTest, ClientsThatLeaveAtEachPhaseLeaveTheProxyServing) {
    NSData segment(hostileProxySegmentSize);
    for (std::size_t i = 0; i < segment.size(); ++i) segment[i] = static_cast<std::uint8_t>((i * 193) ^ (i >> 13));
    const std::string file = home.path() + "/segment.ts";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(segment.data()), static_cast<std::streamsize>(segment.size()));
    auto segmenterFor = [&](FakeSegmentDelivery delivery) {
        FakeSegmenterScript script;
        script.delivery = delivery;
        script.durations = {10, 10};
        script.segmentedTargetDuration = 10;
        script.segments = {segment};
        script.files = {file};
        auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, script);
        segmenter->scriptState(KZHLSSegmenterStateSegmented);
        return segmenter;
    };
    // A proxy URL's path and query.
    auto target = [](const NSURL& url) {
        const std::string text = url.absoluteString();
        return text.substr(text.find('/', text.find("//") + 2));
    };
    const std::string playlist = target(proxy(documentURL("whole.mkv"), segmenterFor(FakeSegmentDelivery::Whole)));
    proxy(documentURL("chunked.mkv"), segmenterFor(FakeSegmentDelivery::Chunked));
    const std::string filesPlaylist = target(proxy(documentURL("files.mkv"), segmenterFor(FakeSegmentDelivery::Files)));
    auto get = [](const std::string& name, const std::string& uri) { return HostileRequest{name, "GET " + uri + " HTTP/1.1", ""}; };
    auto segmentOf = [&](const std::string& name) { return get(name, "/" + server()->token() + "/" + name); };
    const std::vector<HostileRequest> requests{get("the playlist", playlist), segmentOf("whole_0.ts"), segmentOf("chunked_0.ts"),
                                               segmentOf("files_0.ts")};
    const std::string bytes(segment.begin(), segment.end());
    forEachHostileCase(requests.size(), [&](const HostileCase& hostile) {
        const std::string seen = playHostileCase(port(), requests, hostile);
        SCOPED_TRACE("the hostile client saw: " + seen);
        const HostileAnswer listed = fetchPolitely(port(), get("the files' playlist", filesPlaylist));
        ASSERT_EQ(listed.status, 200);
        ASSERT_NE(listed.body.find("files_1.ts"), std::string::npos) << listed.body;
        // The segment the hostile client asked for, from its start to its end.
        const HostileAnswer again = fetchPolitely(port(), requests[std::max<std::size_t>(hostile.request, 1)]);
        ASSERT_EQ(again.status, 200);
        ASSERT_TRUE(again.complete);
        ASSERT_TRUE(again.body == bytes) << again.body.size() << " bytes";
        ASSERT_TRUE(runMainRunLoopUntil([&] { return server()->numberOfConnections() == 0; }));
    });
}

}  // namespace
