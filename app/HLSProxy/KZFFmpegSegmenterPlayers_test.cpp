// Clients that behave like players read the FFmpeg segmenter's segments through the proxy over
// loopback: slow and paused readers get whole segments, ffmpeg copies every frame through the playlist
// (fetching ahead on several connections), each segment played alone opens with its key frame, names
// past the playlist are 404, and the proxy takes its fixed port, or a free one when that is taken.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/HLSProxy/KZFFmpegSegmenterTestSupport.h"
#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/curl_client.h"

namespace {

using namespace std::chrono_literals;

class KZFFmpegSegmenterPlayersTest : public HLSProxyTest {
protected:
    // The large B-frame movie proxied with a fresh segmenter; its playlist URL.
    NSURL proxyMovie() {
        const auto folder = std::filesystem::path(home.path()) / "Documents";
        std::filesystem::create_directories(folder);
        const auto target = folder / "bframes.mkv";
        std::filesystem::copy_file(segmenterFixturePath(SegmenterFixture::MKVBFramesLarge), target,
                                   std::filesystem::copy_options::overwrite_existing);
        const NSURL url = NSURL::fileURLWithPath(target.string());
        segmenter_ = std::make_shared<KZFFmpegHLSSegmenter>(url, 10.0);
        return proxy(url, segmenter_);
    }

    // A reader of an HTTP/1.0 request (the body then runs to the close) with a small receive buffer
    // that stops taking bytes once it has `before` of them, until it is told to read on.
    class PausingReader {
    public:
        PausingReader(int port, const std::string& token, const std::string& name, std::size_t before)
            : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
            const int small = 128 * 1024;
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
            const std::string request = "GET /" + token + "/" + name + " HTTP/1.0\r\n\r\n";
            if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return;
            readWhile([&] { return received_.size() < before; });
        }
        ~PausingReader() { ::close(fd_); }
        // Reads on to the close; the body after the head.
        std::string finish() {
            readWhile([] { return true; });
            const auto headEnd = received_.find("\r\n\r\n");
            return headEnd == std::string::npos ? std::string() : received_.substr(headEnd + 4);
        }

    private:
        template <class Condition>
        void readWhile(const Condition& more) {
            char buffer[64 * 1024];
            while (more()) {
                const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                received_.append(buffer, static_cast<std::size_t>(got));
            }
        }
        const int fd_;
        std::string received_;
    };

    // The reader paused for `pause` after its first `before` bytes; what came after the head.
    std::string pausedRead(const std::string& name, std::size_t before, std::chrono::milliseconds pause) const {
        PausingReader reader(port(), server()->token(), name, before);
        std::this_thread::sleep_for(pause);  // the player's pause is what is tested
        return reader.finish();
    }

    std::shared_ptr<KZFFmpegHLSSegmenter> segmenter_;
};

// A reader that pauses longer than the producer used to wait, and one limited to a slow rate, get the
// same bytes as a fast one.
TEST_F(KZFFmpegSegmenterPlayersTest, SlowAndPausedReadersGetWholeSegments) {
    const NSURL playlist = proxyMovie();
    ASSERT_EQ(runCurl({playlist.absoluteString()}).status, 200);
    const CurlAnswer whole = runCurl({urlFor("bframes_0.ts")});
    ASSERT_EQ(whole.status, 200);
    ASSERT_GT(whole.body.size(), 8u * 1024 * 1024) << "more than the socket buffers hold";

    const std::string paused = pausedRead("bframes_0.ts", 1024 * 1024, 2500ms);
    EXPECT_EQ(paused.size(), whole.body.size());
    EXPECT_TRUE(paused == whole.body);

    const CurlAnswer slow = runCurl({"--limit-rate", "16M", urlFor("bframes_0.ts")});
    EXPECT_EQ(slow.exitCode, 0);
    EXPECT_EQ(slow.body.size(), whole.body.size());
    EXPECT_TRUE(slow.body == whole.body);
}

// A player paused on a segment far larger than the socket buffers hold stalls nobody: while it does
// not read, another reader gets that segment whole, the same player's next request (a seek) gets the
// next segment, and ffmpeg copies the whole movie; resumed, the paused reader gets its segment whole.
TEST_F(KZFFmpegSegmenterPlayersTest, APausedReaderHoldsUpNoOtherRequest) {
    const NSURL playlist = proxyMovie();
    ASSERT_EQ(runCurl({playlist.absoluteString()}).status, 200);
    const CurlAnswer whole = runCurl({urlFor("bframes_0.ts")});
    ASSERT_EQ(whole.status, 200);
    ASSERT_GT(whole.body.size(), 8u * 1024 * 1024) << "more than the socket buffers hold";

    PausingReader paused(port(), server()->token(), "bframes_0.ts", 1024 * 1024);
    for (const char* name : {"bframes_0.ts", "bframes_1.ts"}) {
        SCOPED_TRACE(name);
        const CurlAnswer other = runCurl({"--max-time", "60", urlFor(name)});
        EXPECT_EQ(other.exitCode, 0) << "finished while the paused reader does not read";
        EXPECT_EQ(other.status, 200);
        EXPECT_GT(other.body.size(), 8u * 1024 * 1024);
    }
    const std::string output = home.path() + "/copy.ts";
    const auto copy = runHLSProxyTool("timeout 60 ffmpeg -nostdin -v error -y -i '" + playlist.absoluteString() +
                                      "' -c copy '" + output + "'");
    EXPECT_EQ(copy.exitCode, 0) << copy.output;

    const std::string rest = paused.finish();
    EXPECT_EQ(rest.size(), whole.body.size());
    EXPECT_TRUE(rest == whole.body);
}

// ffmpeg reads the playlist and fetches segments ahead on connections of their own: every frame of
// the source arrives.
TEST_F(KZFFmpegSegmenterPlayersTest, FFmpegCopiesEveryFrameThroughThePlaylist) {
    const NSURL playlist = proxyMovie();
    const std::string output = home.path() + "/copy.ts";
    const auto copy = runHLSProxyTool("ffmpeg -nostdin -v error -y -i '" + playlist.absoluteString() + "' -c copy '" + output + "'");
    ASSERT_EQ(copy.exitCode, 0) << copy.output;
    // The stream's packet count (a transport stream lists its streams once more under its programme).
    const auto count = [](const std::string& file, const char* stream) {
        const std::string output = runHLSProxyTool(std::string("ffprobe -v error -count_packets -select_streams ") + stream +
                                                   " -show_entries stream=nb_read_packets -of csv=p=0 '" + file + "'")
                                       .output;
        return output.substr(0, output.find('\n') + 1);
    };
    const std::string source = segmenterFixturePath(SegmenterFixture::MKVBFramesLarge);
    EXPECT_EQ(count(output, "v"), count(source, "v"));
    EXPECT_EQ(count(output, "v"), "675\n");
    EXPECT_EQ(count(output, "a"), count(source, "a"));
}

// A player takes the stream's length from the playlist: the movie's own length, not one rounded up segment by
// segment (its 27 s would read 28).
TEST_F(KZFFmpegSegmenterPlayersTest, ThePlaylistsLengthIsTheMoviesLength) {
    const NSURL playlist = proxyMovie();
    const auto seconds = [](const std::string& input) {
        const auto probe = runHLSProxyTool("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + input + "'");
        EXPECT_EQ(probe.exitCode, 0) << probe.output;
        return std::atof(probe.output.c_str());
    };
    const double movie = seconds(segmenterFixturePath(SegmenterFixture::MKVBFramesLarge));
    const double listed = seconds(playlist.absoluteString());
    EXPECT_NEAR(listed, movie, 0.1);
    EXPECT_EQ(static_cast<int>(listed), static_cast<int>(movie)) << "the whole seconds a player shows";
}

// Each segment after the first, played alone, opens with the key frame shown at its cut (whose DTS
// lies before the cut's position) and decodes without an error.
TEST_F(KZFFmpegSegmenterPlayersTest, EverySegmentPlayedAloneOpensWithItsKeyFrame) {
    const NSURL playlist = proxyMovie();
    ASSERT_EQ(runCurl({playlist.absoluteString()}).status, 200);
    ASSERT_EQ(segmenter_->numberOfSegments(), 3u);
    for (const char* name : {"bframes_1.ts", "bframes_2.ts"}) {
        SCOPED_TRACE(name);
        const std::string file = home.path() + "/" + name;
        const CurlAnswer segment = runCurl({urlFor(name)});
        ASSERT_EQ(segment.status, 200);
        std::ofstream(file, std::ios::binary) << segment.body;
        const auto first = runHLSProxyTool("ffprobe -v error -select_streams v -read_intervals %+#1 -show_entries packet=flags "
                                           "-of csv=p=0 '" + file + "'");
        EXPECT_EQ(first.output.substr(0, 1), "K") << first.output;
        const auto decode = runHLSProxyTool("ffmpeg -nostdin -v error -i '" + file + "' -f null -");
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(decode.output, "") << "no missing PPS or reference errors";
    }
}

// Names past the playlist's end, or whose index is no number, are 404, also before the playlist
// was read; the whole movie is never served as a segment.
TEST_F(KZFFmpegSegmenterPlayersTest, NamesPastThePlaylistAreNotFound) {
    proxyMovie();
    for (const char* name : {"bframes_7.ts", "bframes_3.ts", "bframes_abc.ts", "bframes_-1.ts", "bframes_99999999999.ts"}) {
        SCOPED_TRACE(name);
        const CurlAnswer answer = runCurl({urlFor(name)});
        EXPECT_EQ(answer.status, 404);
        EXPECT_TRUE(answer.body.empty());
    }
    EXPECT_EQ(segmenter_->numberOfSegments(), 3u);
    EXPECT_EQ(runCurl({urlFor("bframes_2.ts")}).status, 200);
}

// Without a port setting the proxy listens on 12345; when another program holds that port, it takes a free
// one and the movie plays through it all the same.
TEST_F(KZFFmpegSegmenterPlayersTest, TheProxyTakesItsFixedPortOrAFreeOne) {
    NSUserDefaults::standardUserDefaults()->setObject(Value(), KZHLSProxyServerPortKey);
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(KZHLSProxyServerDefaultPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(holder, 1) != 0) {
        ::close(holder);
        GTEST_SKIP() << "port 12345 is in use on this machine";
    }
    const NSURL playlist = proxyMovie();
    ASSERT_NE(server(), nullptr);
    EXPECT_NE(server()->boundPort(), KZHLSProxyServerDefaultPort);
    EXPECT_EQ(playlist.port(), server()->boundPort());
    const std::string output = home.path() + "/copy.ts";
    const auto copy = runHLSProxyTool("ffmpeg -nostdin -v error -y -i '" + playlist.absoluteString() + "' -c copy '" + output + "'");
    EXPECT_EQ(copy.exitCode, 0) << copy.output;
    const auto probe = runHLSProxyTool("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + output + "'");
    EXPECT_NE(probe.output.find("video"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("audio"), std::string::npos) << probe.output;
    ::close(holder);
    KZHLSProxyServer::stopProxyingTargetURL(NSURL(), playlist);
    KZHLSProxyServer::closeSharedProxyServerIfUnused();

    const NSURL proxied = proxy(documentURL("Fixed.mkv"), fakeSegmenter(FakeSegmentDelivery::Whole));
    ASSERT_NE(server(), nullptr);
    EXPECT_EQ(server()->boundPort(), KZHLSProxyServerDefaultPort);
    EXPECT_EQ(proxied.port(), KZHLSProxyServerDefaultPort);
    EXPECT_EQ(runCurl({proxied.absoluteString()}).status, 200);
}

}  // namespace
