// A movie asked of a server that refuses it, does not have it, fails, or is not there: the asset's
// loading and the player item fail with a text that says what the server did, not the general one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_error.h"
#include "platform/avfoundation/av_player_item.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/wav_file_audio_sink.h"
#include "platform/avfoundation/av_test_fixtures.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/loopback_scripted_server.h"

namespace {

// A loopback port nobody listens on: a connect to it is refused.
int RefusingPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

struct ServerFailure {
    const char* name;
    const char* answer;  // nullptr: nobody listens
    const char* text;
};

const ServerFailure kFailures[] = {
    {"access refused", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", "The server refused access to this media."},
    {"a password asked", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"m\"\r\nContent-Length: 0\r\n\r\n",
     "The server refused access to this media."},
    {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "The media was not found on the server."},
    {"the server's own error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
     "The server answered with an error."},
    {"nobody listening", nullptr, "Could not connect to the server."},
};

// Runs the check for each failure with the address of a server that answers so.
template <typename Check>
void ForEachFailure(Check check) {
    for (const ServerFailure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            while (!connection.ReadRequest().empty() && connection.Send(failure.answer)) {
            }
        });
        const std::string url = failure.answer ? server.urlFor("/clip.mp4")
                                               : "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/clip.mp4";
        check(NSURL::URLWithString(url), failure.text);
    }
}

TEST(AVNetworkFailures, TheAssetsLoadingSaysWhatTheServerDid) {
    ForEachFailure([](const NSURL& url, const std::string& text) {
        auto asset = AVURLAsset::URLAssetWithURL(url);
        auto done = DispatchSemaphore::create(0);
        asset->loadValuesAsynchronouslyForKeys({"tracks"}, [done] { done->signal(); });
        ASSERT_TRUE(done->wait(std::chrono::seconds(30)));
        NSErrorPtr error;
        EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), AVKeyValueStatusFailed);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->localizedDescription(), text);
    });
}

TEST(AVNetworkFailures, ThePlayerItemSaysWhatTheServerDid) {
    DispatchQueue::markMainThread();
    ForEachFailure([](const NSURL& url, const std::string& text) {
        auto item = AVPlayerItem::playerItemWithURL(url);
        auto player = AVQueuePlayer::queuePlayerWithItems({item});
        ASSERT_TRUE(runMainRunLoopUntil([&] { return item->status() != AVPlayerItemStatusUnknown; }, std::chrono::seconds(30)));
        EXPECT_EQ(item->status(), AVPlayerItemStatusFailed);
        ASSERT_NE(item->error(), nullptr);
        EXPECT_EQ(item->error()->localizedDescription(), text);
    });
}

// The fixture movie with its index first, as a server's movies are.
std::string IndexedMovie() {
    const std::string indexed = processTemporaryPath("av_framing_indexed", ".mp4").string();
    if (std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + avTestFixturePath(AVTestFixture::TaggedMP4) +
                     "' -c copy -movflags +faststart '" + indexed + "'").c_str()) != 0)
        return {};
    std::ifstream in(indexed, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A movie behind a chain of redirects, each hop to the next path: twenty are followed, as the
// framework's sources follow them, and the asset's loading and the player item open the movie; one
// more fails both with the redirects' text.
TEST(AVNetworkFailures, TwentyRedirectsAreFollowedAndOneMoreIsRefused) {
    DispatchQueue::markMainThread();
    const std::string file = IndexedMovie();
    ASSERT_FALSE(file.empty());
    const struct {
        int hops;
        const char* text;  // nullptr: the movie opens
    } rows[] = {{20, nullptr}, {21, "The server redirected the request too many times."}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hops);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            for (std::string request; !(request = connection.ReadRequest()).empty();) {
                const int hop = std::atoi(request.c_str() + request.find(' ') + 2);
                const bool sent = hop < row.hops ? connection.Send("HTTP/1.1 302 Found\r\nLocation: /" + std::to_string(hop + 1) +
                                                                   "/clip.mp4\r\nContent-Length: 0\r\n\r\n")
                                                 : connection.Send("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                                                                   std::to_string(file.size()) + "\r\n\r\n" + file);
                if (!sent) return;
            }
        });
        const NSURL url = NSURL::URLWithString(server.urlFor("/0/clip.mp4"));
        auto asset = AVURLAsset::URLAssetWithURL(url);
        auto done = DispatchSemaphore::create(0);
        asset->loadValuesAsynchronouslyForKeys({"tracks"}, [done] { done->signal(); });
        ASSERT_TRUE(done->wait(std::chrono::seconds(30)));
        NSErrorPtr error;
        const int loaded = asset->statusOfValueForKey("tracks", &error);
        auto item = AVPlayerItem::playerItemWithURL(url);
        auto player = AVQueuePlayer::queuePlayerWithItems({item});
        ASSERT_TRUE(runMainRunLoopUntil([&] { return item->status() != AVPlayerItemStatusUnknown; }, std::chrono::seconds(30)));
        if (!row.text) {
            EXPECT_EQ(loaded, AVKeyValueStatusLoaded) << (error ? error->localizedDescription() : "");
            EXPECT_EQ(item->status(), AVPlayerItemStatusReadyToPlay)
                << (item->error() ? item->error()->localizedDescription() : "");
            continue;
        }
        EXPECT_EQ(loaded, AVKeyValueStatusFailed);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->localizedDescription(), row.text);
        EXPECT_EQ(item->status(), AVPlayerItemStatusFailed);
        ASSERT_NE(item->error(), nullptr);
        EXPECT_EQ(item->error()->localizedDescription(), row.text);
    }
}

// The movie's bytes as an honest server answers a request: whole, or the range asked from its offset.
std::string MovieAnswer(const std::string& file, const std::string& request) {
    const size_t range = request.find("Range: bytes=");
    const size_t from = range == std::string::npos ? 0 : std::min<size_t>(std::strtoull(request.c_str() + range + 13, nullptr, 10), file.size());
    const std::string head = range == std::string::npos
                                 ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size())
                                 : "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(file.size() - from) +
                                       "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(file.size() - 1) + "/" +
                                       std::to_string(file.size());
    return head + "\r\nAccept-Ranges: bytes\r\nContent-Type: video/mp4\r\n\r\n" + file.substr(from);
}

// An address of 8,000 characters (a long query) is asked for whole: the asset's loading and the player
// item open the movie, which plays to its end, and every request the server got names the whole address.
TEST(AVNetworkFailures, AnAddressOfEightThousandCharactersIsAskedForWhole) {
    DispatchQueue::markMainThread();
    setAudioSinkFactory([](const AudioSinkFormat& format) {
        return std::make_shared<WavFileAudioSink>(format, processTemporaryPath("av_long_address", ".wav").string());
    });
    const std::string file = IndexedMovie();
    ASSERT_FALSE(file.empty());
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        for (std::string request; !(request = connection.ReadRequest()).empty();)
            if (!connection.Send(MovieAnswer(file, request))) return;
    });
    const std::string path = "/clip.mp4?token=" + std::string(8000, 'k') + "-end";
    const NSURL url = NSURL::URLWithString(server.urlFor(path));
    auto asset = AVURLAsset::URLAssetWithURL(url);
    auto done = DispatchSemaphore::create(0);
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [done] { done->signal(); });
    ASSERT_TRUE(done->wait(std::chrono::seconds(30)));
    NSErrorPtr error;
    EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), AVKeyValueStatusLoaded) << (error ? error->localizedDescription() : "");
    auto item = AVPlayerItem::playerItemWithURL(url);
    std::atomic<bool> ended{false};
    NSNotificationCenter::defaultCenter().addObserver(&ended, AVPlayerItemDidPlayToEndTimeNotification, Value(item),
                                                      [&](const NSNotification&) { ended = true; });
    auto player = AVQueuePlayer::queuePlayerWithItems({item});
    player->play();
    EXPECT_TRUE(runMainRunLoopUntil([&] { return ended || item->status() == AVPlayerItemStatusFailed; }, std::chrono::seconds(20)))
        << (item->error() ? item->error()->localizedDescription() : "");
    EXPECT_TRUE(ended) << (item->error() ? item->error()->localizedDescription() : "");
    NSNotificationCenter::defaultCenter().removeObserver(&ended);
    player.reset();
    setAudioSinkFactory(nullptr);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    for (const std::string& request : requests) EXPECT_EQ(request.rfind("GET " + path + " HTTP/1.1\r\n", 0), 0u) << request.substr(0, 80);
}

// Holds the connection open, sending nothing, until the client closes it or the server stops.
void Hold(LoopbackScriptedServer::Connection& connection) {
    char chunk[4096];
    pollfd entry{connection.Socket(), POLLIN, 0};
    while (!connection.Stopping())
        if (poll(&entry, 1, 50) == 1 && recv(connection.Socket(), chunk, sizeof chunk, 0) <= 0) return;
}

// A server that frames the whole movie wrongly and holds each connection after its last byte: a
// Content-Length longer than the file, or a Content-Range whose total is larger or smaller than the
// file. The movie opens at once and plays to its end, at its end, instead of failing after a whole
// play, or waiting out the read's time limit at its end or in its opening (which then failed).
TEST(AVNetworkFailures, AWholeMovieAServerFramesWronglyPlaysToItsEnd) {
    DispatchQueue::markMainThread();
    setAudioSinkFactory([](const AudioSinkFormat& format) {
        return std::make_shared<WavFileAudioSink>(format, processTemporaryPath("av_framing", ".wav").string());
    });
    const std::string file = IndexedMovie();
    ASSERT_FALSE(file.empty());
    const struct {
        const char* name;
        long long lengthBeyond;  // added to the length of the file a 200 states; none: a 206
        long long totalBeyond;   // added to the file's length as a 206's total
    } rows[] = {{"a longer Content-Length", 1000000, 0}, {"a larger total", -1, 1000000}, {"a smaller total", -1, -1000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            const std::string request = connection.ReadRequest();
            if (request.empty()) return;
            const size_t range = request.find("Range: bytes=");
            const size_t from = row.lengthBeyond >= 0 || range == std::string::npos
                                    ? 0
                                    : std::min<size_t>(std::strtoull(request.c_str() + range + 13, nullptr, 10), file.size());
            const std::string head =
                row.lengthBeyond >= 0
                    ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size() + row.lengthBeyond)
                    : "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(file.size() - from) +
                          "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(file.size() - 1) + "/" +
                          std::to_string(file.size() + row.totalBeyond);
            if (connection.Send(head + "\r\nContent-Type: video/mp4\r\n\r\n" + file.substr(from))) Hold(connection);
        });
        auto item = AVPlayerItem::playerItemWithURL(NSURL::URLWithString(server.urlFor("/clip.mp4")));
        std::atomic<bool> ended{false}, failed{false};
        auto& center = NSNotificationCenter::defaultCenter();
        center.addObserver(&ended, AVPlayerItemDidPlayToEndTimeNotification, Value(item), [&](const NSNotification&) { ended = true; });
        center.addObserver(&failed, AVPlayerItemFailedToPlayToEndTimeNotification, Value(item), [&](const NSNotification&) { failed = true; });
        auto player = AVQueuePlayer::queuePlayerWithItems({item});
        ASSERT_TRUE(runMainRunLoopUntil([&] { return item->status() != AVPlayerItemStatusUnknown; }, std::chrono::seconds(10)));
        ASSERT_EQ(item->status(), AVPlayerItemStatusReadyToPlay) << (item->error() ? item->error()->localizedDescription() : "");
        const double duration = CMTimeGetSeconds(item->duration());
        const auto started = std::chrono::steady_clock::now();
        player->play();
        EXPECT_TRUE(runMainRunLoopUntil([&] { return ended || failed || item->status() == AVPlayerItemStatusFailed; },
                                        std::chrono::seconds(30)));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(failed) << (item->error() ? item->error()->localizedDescription() : "");
        EXPECT_LT(took, duration + 2) << "a movie of " << duration << " s";
        center.removeObserver(&ended);
        center.removeObserver(&failed);
        player.reset();
    }
    setAudioSinkFactory(nullptr);
}

}  // namespace
