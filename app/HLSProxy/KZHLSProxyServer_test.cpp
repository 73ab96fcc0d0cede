/*
 * Drives the proxy through its class operations with scripted segmenters, then reads it back over
 * HTTP with curl and through the lookups of the running server. Registering a target starts the
 * shared server, so that comes before any use of the port, the token or a segment URL. Together
 * the tests follow a target from its URL and base name to routing, shared names and shutdown, and
 * then check the port, the Host header and the addresses of the listener.
 */
#include "app/HLSProxy/KZHLSProxyServer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/curl_client.h"

namespace {

using KZHLSProxyServerTest = HLSProxyTest;

// The targets pile up on one server, since none is stopped in the loop, so each lookup must also
// pick its own entry out of several.
TEST_F(KZHLSProxyServerTest, ProxyURLsOfLocalAndRemoteTargets) {
    struct Case {
        const char* name;
        NSURL target;
        std::string pathParameter;
        std::string baseName;
    };
    // A local path keeps its slashes and question mark while a number sign becomes "%23"; a remote
    // URL is unescaped and then escaped whole, so "%20" stays "%20" and a slash becomes "%2F".
    const Case cases[] = {
        {"a file in Documents", documentURL("My Movie.avi"), "/Documents/My%20Movie.avi", "my_movie"},
        {"a name with a number sign and a question mark", documentURL("Episode #1?.mkv"), "/Documents/Episode%20%231?.mkv",
         "episode_#1?"},
        {"a remote URL with an id", NSURL::URLWithString("http://127.0.0.1:9/media/get?id=Holiday%20Clip.flv&x=1"),
         "http%3A%2F%2F127.0.0.1%3A9%2Fmedia%2Fget%3Fid%3DHoliday%20Clip.flv%26x%3D1", "holiday_clip"},
        {"a remote URL without one", NSURL::URLWithString("https://127.0.0.1:9/a/Big%20File.MKV?sig=a+b"),
         "https%3A%2F%2F127.0.0.1%3A9%2Fa%2FBig%20File.MKV%3Fsig%3Da%2Bb", "big_file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NSURL url = proxy(c.target, fakeSegmenter(FakeSegmentDelivery::Whole));
        ASSERT_NE(server(), nullptr);
        EXPECT_EQ(url.absoluteString(), "http://localhost:" + std::to_string(port()) + "/" + server()->token() +
                                            "/index.m3u8?path=" + c.pathParameter);
        EXPECT_EQ(server()->segmentBaseNameForProxyURL(url), c.baseName);
        EXPECT_EQ(server()->urlFromProxyURLPath(url.percentEncodedPath() + "?" + *url.query()), c.target);
        // What a player asks for with the proxy URL is this target's playlist.
        EXPECT_EQ(runCurl({url.absoluteString()}).status, 200);
    }
    EXPECT_EQ(server()->token().size(), 32u);
}

// A file outside the home folder cannot be proxied: false with the reason, and no server is left.
TEST_F(KZHLSProxyServerTest, ATargetOutsideTheHomeFolderFailsAndClosesTheServer) {
    // "/" is shorter than the home path, which the prefix check must refuse before it looks past
    // the end of the text.
    for (const char* path : {"/media/outside.mkv", "/tmp", "/"}) {
        SCOPED_TRACE(path);
        // Starts out filled, to show that the failure clears the caller's URL.
        std::optional<NSURL> url = NSURL::URLWithString("http://127.0.0.1:9/left");
        NSErrorPtr error;
        EXPECT_FALSE(KZHLSProxyServer::startProxyingTargetURL(NSURL::fileURLWithPath(path), fakeSegmenter(FakeSegmentDelivery::Whole),
                                                              &url, &error));
        EXPECT_FALSE(url.has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), EINVAL);
        EXPECT_NE(error->localizedDescription().find("outside the app's home folder"), std::string::npos);
        // No other target is registered, so the server started for this call must be gone again.
        EXPECT_EQ(server(), nullptr);
    }
    // A folder whose name only begins like the home folder's is outside it too.
    std::optional<NSURL> url;
    // The null error pointer also checks that a caller may decline the reason.
    EXPECT_FALSE(KZHLSProxyServer::startProxyingTargetURL(NSURL::fileURLWithPath(home.path() + "-other/a.mkv"),
                                                          fakeSegmenter(FakeSegmentDelivery::Whole), &url, nullptr));
}

// No server is needed: the name comes from the URL alone. The cases fix that only the last
// extension is cut, that an id takes the place of the path, and that an escaped slash inside the
// id still separates folders.
TEST_F(KZHLSProxyServerTest, SegmentBaseNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"file:///home/u/Documents/My%20Movie.avi", "my_movie"},
        {"file:///home/u/Holiday.Part.2.MKV", "holiday.part.2"},
        {"file:///home/u/noextension", "noextension"},
        {"http://127.0.0.1:9/path/To%20Clip.webm", "to_clip"},
        {"http://127.0.0.1:9/stream?id=Some%20Thing.flv", "some_thing"},
        {"http://127.0.0.1:9/stream?id=dir%2FInner.flv", "inner"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(KZHLSProxyServer::segmentBaseNameForURL(NSURL::URLWithString(url)), name) << url;
}

// Segment names route to their segmenter by base name and index within the playlist; anything else is 404.
TEST_F(KZHLSProxyServerTest, SegmentNamesRouteByBaseNameAndIndex) {
    // Set to segmented because the server compares the index with the number of segments in that
    // state only.
    const auto segmenter = fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented);
    proxy(documentURL("My Movie.avi"), segmenter);
    // A token of the right length and alphabet that is not this server's, so only the comparison
    // itself can refuse it.
    const std::string other = "http://127.0.0.1:" + std::to_string(port()) + "/0123456789abcdef0123456789abcdef/my_movie_1.ts";
    struct Case {
        std::string url;
        int status;
        const char* call;
    };
    // "02" is read as 2. "99999999999" is cut to the largest 32-bit index, still beyond the end.
    // "my_movie.ts" splits at its last underscore into "my" and "movie", and "movie" is no number.
    // The extension check is case-sensitive, so "TS" fails.
    const Case cases[] = {
        {urlFor("my_movie_02.ts"), 200, "dataForSegment 2"},
        {urlFor("my_movie_1.ts"), 200, "dataForSegment 1"},
        // Past the three segments of the playlist, or not a number: no segment.
        {urlFor("my_movie_3.ts"), 404, nullptr},
        {urlFor("my_movie_-1.ts"), 404, nullptr},
        {urlFor("my_movie_99999999999.ts"), 404, nullptr},
        {urlFor("my_movie_x.ts"), 404, nullptr},
        {urlFor("my_movie_.ts"), 404, nullptr},
        {urlFor("my_movie_07.TS"), 404, nullptr},
        {urlFor("my_movie.ts"), 404, nullptr},
        {urlFor("other_1.ts"), 404, nullptr},
        {urlFor("index.m3u8?path=/Documents/Other.avi"), 404, nullptr},
        {other, 404, nullptr},
        {"http://127.0.0.1:" + std::to_string(port()) + "/my_movie_1.ts", 404, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const CurlAnswer answer = runCurl({c.url});
        EXPECT_EQ(answer.status, c.status);
        if (c.call) {
            EXPECT_TRUE(segmenter->wasCalled(c.call));
        }
    }
    EXPECT_EQ(runCurl({"-X", "POST", urlFor("my_movie_1.ts")}).status, 405);
    // curl -I sends HEAD: the length of the whole segment is announced, yet no body follows.
    const CurlAnswer head = runCurl({"-I", urlFor("my_movie_1.ts")});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), std::to_string(hlsTestSegments().segments[1].size()));
    EXPECT_TRUE(head.body.empty());
}

// A name with characters that end a URL's path (a number sign, a question mark) or begin an escape is
// escaped in the playlist, so the player asks for exactly the segments it lists.
TEST_F(KZHLSProxyServerTest, SegmentNamesOfAnyFileNameAreFetchedFromThePlaylist) {
    const auto segmenter = fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented);
    const NSURL playlistURL = proxy(documentURL("Episode #1? 100%.mkv"), segmenter);
    const CurlAnswer playlist = runCurl({playlistURL.absoluteString()});
    ASSERT_EQ(playlist.status, 200);
    std::vector<std::string> names;
    std::istringstream lines(playlist.body);
    // In an HLS playlist, lines that begin with "#" are tags or comments and the other non-empty
    // ones are URIs; a name's own number sign is escaped and cannot be mistaken for one.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line);
    ASSERT_EQ(names.size(), 3u);
    // "#" becomes "%23", "?" becomes "%3F" and "%" becomes "%25"; the final "_0" is the index.
    EXPECT_EQ(names[0], "episode_%231%3F_100%25_0.ts");
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(runCurl({urlFor(names[i])}).status, 200);
        EXPECT_TRUE(segmenter->wasCalled("dataForSegment " + std::to_string(i)));
    }
}

// Two targets of one name keep their own segments; stopping one leaves the other's tables whole.
TEST_F(KZHLSProxyServerTest, TheSameBaseNameTwiceKeepsEachFilesSegments) {
    auto first = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Whole));
    FakeSegmenterScript secondScript = fakeSegmenterScriptFromTestSegments(FakeSegmentDelivery::Whole);
    // With the order reversed, index 0 gives different bytes for the two files, so a mix-up of
    // segmenters would show.
    std::reverse(secondScript.segments.begin(), secondScript.segments.end());
    auto second = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, secondScript);
    first->scriptState(KZHLSSegmenterStateSegmented);
    second->scriptState(KZHLSSegmenterStateSegmented);
    std::filesystem::create_directories(home.path() + "/Documents/Other");
    std::ofstream(home.path() + "/Documents/Other/clip.avi") << "media";
    const NSURL firstURL = proxy(documentURL("clip.avi"), first);
    const NSURL secondURL = proxy(NSURL::fileURLWithPath(home.path() + "/Documents/Other/clip.avi"), second);
    EXPECT_EQ(server()->segmentBaseNameForProxyURL(firstURL), "clip");
    EXPECT_EQ(server()->segmentBaseNameForProxyURL(secondURL), "clip-2");
    const auto playlist = runCurl({urlFor("index.m3u8?path=/Documents/Other/clip.avi")});
    // The line breaks on both sides match a whole playlist line, not part of a longer name.
    EXPECT_NE(playlist.body.find("\nclip-2_0.ts\n"), std::string::npos);
    const auto& segments = hlsTestSegments().segments;
    const NSData& firstBytes = segments.front();
    const NSData& secondBytes = segments.back();
    EXPECT_EQ(runCurl({urlFor("clip_0.ts")}).body, std::string(firstBytes.begin(), firstBytes.end()));
    EXPECT_EQ(runCurl({urlFor("clip-2_0.ts")}).body, std::string(secondBytes.begin(), secondBytes.end()));

    const std::string token = server()->token();
    // An empty target will do, as only the proxy URL is looked up.
    KZHLSProxyServer::stopProxyingTargetURL(NSURL(), firstURL);
    ASSERT_NE(server(), nullptr);
    EXPECT_EQ(server()->token(), token);
    EXPECT_EQ(server()->segmentBaseNameForProxyURL(firstURL), "");
    EXPECT_EQ(runCurl({urlFor("clip_0.ts")}).status, 404);
    EXPECT_EQ(runCurl({urlFor("index.m3u8?path=/Documents/clip.avi")}).status, 404);
    EXPECT_EQ(runCurl({urlFor("clip-2_0.ts")}).status, 200);
}

// The last target gone, the server stops; the next start is a fresh server with a new token.
TEST_F(KZHLSProxyServerTest, StoppingTheLastTargetStopsTheServer) {
    const NSURL target = documentURL("a.avi");
    const NSURL first = proxy(target, fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented));
    // The same target on the same server gives the same URL and one table entry, with the second
    // segmenter in place of the first; the single stop below therefore empties the tables.
    const NSURL again = proxy(target, fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented));
    EXPECT_EQ(first, again);
    // Holding the old server lets the test ask it after the shared pointer is dropped, and keeps
    // its address from being reused, which the comparison with the next server relies on.
    const auto running = server();
    ASSERT_NE(running, nullptr);
    const std::string oldToken = running->token();
    // Taken before the stop, while there is still a server to give the port and token.
    const std::string oldPlaylist = urlFor("index.m3u8?path=/Documents/a.avi");
    KZHLSProxyServer::stopProxyingTargetURL(target, first);
    EXPECT_EQ(server(), nullptr);
    EXPECT_FALSE(running->isListening());
    EXPECT_NE(runCurl({oldPlaylist}).exitCode, 0);

    const NSURL next = proxy(documentURL("b.avi"), fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented));
    ASSERT_NE(server(), nullptr);
    EXPECT_NE(server(), running);
    EXPECT_NE(server()->token(), oldToken);
    EXPECT_FALSE(server()->urlFromProxyURLPath(first.percentEncodedPath() + "?" + *first.query()).has_value());
    EXPECT_EQ(runCurl({urlFor("a_0.ts")}).status, 404);
    EXPECT_EQ(runCurl({urlFor("b_0.ts")}).status, 200);
    KZHLSProxyServer::stopProxyingTargetURL(NSURL(), next);
    EXPECT_EQ(server(), nullptr);
}

// A port another program holds: the proxy takes a free one, and its URLs name it.
TEST_F(KZHLSProxyServerTest, APortInUseGivesWayToAFreeOne) {
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address asks for port 0, so the system picks a free one and getsockname reads back
    // which.
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const int held = ntohs(address.sin_port);
    // The server reads the setting when it starts, so it must be written before the first target
    // is proxied.
    NSUserDefaults::standardUserDefaults()->setInteger(held, KZHLSProxyServerPortKey);
    const NSURL url = proxy(documentURL("a.avi"), fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented));
    ASSERT_NE(server(), nullptr);
    EXPECT_NE(port(), held);
    EXPECT_EQ(url.port(), port());
    EXPECT_EQ(runCurl({"http://localhost:" + std::to_string(port()) + "/" + server()->token() + "/a_0.ts"}).status, 200);
    ::close(taken);
}

// Only requests naming this machine are answered: a page whose own name was pointed at 127.0.0.1 is not.
TEST_F(KZHLSProxyServerTest, AForeignHostIsRefused) {
    proxy(documentURL("a.avi"), fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented));
    // All three requests go to the same address and path; only the Host header differs. 421 is the
    // status for a request sent to a server that does not answer for that host.
    const std::string segment = "http://127.0.0.1:" + std::to_string(port()) + "/" + server()->token() + "/a_0.ts";
    EXPECT_EQ(runCurl({segment}).status, 200);
    EXPECT_EQ(runCurl({"-H", "Host: localhost:" + std::to_string(port()), segment}).status, 200);
    EXPECT_EQ(runCurl({"-H", "Host: rebound.example:" + std::to_string(port()), segment}).status, 421);
}

// The proxy listens on both loopback addresses, so "localhost" reaches it either way.
TEST_F(KZHLSProxyServerTest, BothLoopbackAddressesAnswer) {
    proxy(documentURL("a.avi"), fakeSegmenter(FakeSegmentDelivery::Whole, KZHLSSegmenterStateSegmented));
    const std::string path = "/" + server()->token() + "/a_0.ts";
    EXPECT_EQ(runCurl({"-4", "http://localhost:" + std::to_string(port()) + path}).status, 200);
    // The IPv4 half is already checked here, so a machine without ::1 skips only the rest.
    if (runHLSProxyTool("ip -6 addr show dev lo | grep -q ::1").exitCode != 0) GTEST_SKIP() << "no IPv6 loopback here";
    // -g stops curl from reading the brackets of the IPv6 address as a pattern.
    EXPECT_EQ(runCurl({"-g", "http://[::1]:" + std::to_string(port()) + path}).status, 200);
}

}  // namespace
