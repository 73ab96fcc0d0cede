/*
 * Starts the real server on a loopback address and checks its answers from outside, through curl,
 * ffprobe and plain sockets. The connection factory builds a test connection that picks a response
 * by method and path. The special responses report back to that connection as their listener, from
 * threads of their own or from inside a read. The tests of one process share the served folder and
 * the counter of closes, so a test compares that counter with a value taken at its start. The
 * expected ranges rest on the numbers file being 5000 bytes long.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/ns_run_loop.h"
#include "platform/network/http_connection.h"
#include "platform/network/http_server.h"
#include "tests/support/curl_client.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

// The embedded server on 127.0.0.1 with a connection that serves the files of one folder by name.
namespace {

// The folder and its file are made once, on the first call. Should several threads arrive
// together, the language lets one run the initialiser while the others wait for it.
std::string httpServerTestFolder() {
    static const std::string folder = [] {
        const std::string path = processTemporaryFolder("http-server-test").string();
        std::ofstream out(path + "/numbers.bin", std::ios::binary);
        // Byte i is i * 7 cut to eight bits, so neighbours differ and the pattern repeats only
        // after 256 bytes. Byte 1000 is 7000 mod 256 = 88, byte 1001 is 95, and a slice that
        // starts one byte off cannot match.
        for (int i = 0; i < 5000; ++i) out.put(static_cast<char>(i * 7));
        return path;
    }();
    return folder;
}

// A file that cannot be opened gives an empty string, not an error. The stream-buffer iterator
// keeps whitespace bytes, which formatted reading would skip.
std::string httpServerTestFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An answer that holds its headers back until a thread of its own has made the body.
class HTTPServerTestLateResponse : public HTTPDataResponse {
public:
    // The thread starts in the constructor's body, once the base and the flag exist. Its notice
    // may therefore reach the listener before the code that creates the response has the pointer
    // in hand.
    HTTPServerTestLateResponse(HTTPResponseListener* listener) : HTTPDataResponse(NSData{'l', 'a', 't', 'e'}) {
        worker_ = std::thread([this, listener] {
            // The flag is set before the notice, so a listener that asks holdsHeadersBack on being
            // told already gets false. The other order could leave it waiting with no second
            // notice to come.
            ready_ = true;
            listener->notifyDataAvailable(this);
        });
    }
    // Destroying a thread that was not joined ends the process, and the worker still uses this
    // object. The last owner must let go on some other thread, as a thread cannot join itself.
    ~HTTPServerTestLateResponse() override { worker_.join(); }
    bool holdsHeadersBack() override { return !ready_; }
    int statusCode() override { return 202; }

private:
    std::atomic<bool> ready_{false};
    std::thread worker_;
};

// A body of unknown length in three pieces; each piece is made on a thread of its own once the one
// before it was read, and announced with the data-available notice.
class HTTPServerTestChunkedResponse : public HTTPResponse {
public:
    explicit HTTPServerTestChunkedResponse(HTTPResponseListener* listener) : listener_(listener) {}
    // The joins happen without the mutex: a worker needs it to raise ready_, so holding it here
    // would block both sides.
    ~HTTPServerTestChunkedResponse() override {
        for (auto& worker : workers_) worker.join();
    }
    // The zero is not the size of the body, which comes to 13 bytes. The end is told by
    // isFinishedReading alone.
    std::uint64_t responseLength() override { return 0; }
    std::uint64_t readOffset() override { return 0; }
    void setReadOffset(std::uint64_t) override {}
    // The counters keep handed_ <= ready_ <= made_ <= 3. The first read finds all at 0, sets made_
    // to 1, starts a worker and returns nothing. The worker raises ready_ to 1 and gives notice,
    // and the next read hands over "one,". The read after that starts the second piece. The wanted
    // length is ignored, so the caller must accept a piece of up to five bytes.
    NSData readBytesOfLength(std::size_t) override {
        std::lock_guard lock(mutex_);
        if (ready_ > handed_) {
            const std::string piece = pieces_[handed_++];
            return NSData(piece.begin(), piece.end());
        }
        // Equal counters mean that no piece is in the making. A read that comes too early finds
        // made_ ahead of handed_ and starts no second thread for the same piece.
        if (made_ == handed_ && made_ < 3) {
            ++made_;
            workers_.emplace_back([this] {
                {
                    // The lock ends with this inner block, before the notice. A listener may read
                    // at once on the same thread, and that read takes the same mutex, which is not
                    // recursive.
                    std::lock_guard lock(mutex_);
                    ++ready_;
                }
                listener_->notifyDataAvailable(this);
            });
        }
        return {};
    }
    // Turns true with the read that hands over the third piece, so no further empty read is needed
    // to learn of the end.
    bool isFinishedReading() override {
        std::lock_guard lock(mutex_);
        return handed_ == 3;
    }
    bool usesChunkedTransfer() override { return true; }

private:
    HTTPResponseListener* listener_;
    const std::string pieces_[3] = {"one,", "two,", "three"};
    std::mutex mutex_;
    // Read and changed only under mutex_, as is workers_ until the destructor.
    int made_ = 0, ready_ = 0, handed_ = 0;
    std::vector<std::thread> workers_;
};

// Gives up after its headers: the abort notice, then nothing.
class HTTPServerTestAbortingResponse : public HTTPDataResponse {
public:
    // The base gets ten bytes, so the head can promise a body that never arrives. The curl exit
    // code the test expects depends on this being more than zero.
    explicit HTTPServerTestAbortingResponse(HTTPResponseListener* listener) : HTTPDataResponse(NSData(10, 'x')), listener_(listener) {}
    NSData readBytesOfLength(std::size_t) override {
        // The notice is given while the caller still waits for the bytes of this very read, so the
        // listener has to cope with being told in the middle of a read.
        listener_->notifyResponseAborted(this);
        return {};
    }

private:
    HTTPResponseListener* listener_;
};

// Holds its headers back for ever and counts the closes it is told of.
class HTTPServerTestWaitingResponse : public HTTPDataResponse {
public:
    explicit HTTPServerTestWaitingResponse(std::atomic<int>& closes) : HTTPDataResponse({}), closes_(closes) {}
    bool holdsHeadersBack() override { return true; }
    void connectionClosed() override { ++closes_; }

private:
    std::atomic<int>& closes_;
};

// It outlives every fixture and is never set back to zero. The responses hold a reference to it,
// so a close told late still finds a valid counter.
std::atomic<int> httpServerTestWaitingCloses{0};

// The factory makes one of these for each connection, and the object stays for all requests that a
// kept-alive connection carries. Whatever it stores must therefore be put back between requests.
class HTTPServerTestConnection : public HTTPConnection {
public:
    using HTTPConnection::HTTPConnection;
    bool acceptsMethod(const std::string& method, const std::string&) override {
        return method == "GET" || method == "POST" || method == "HEAD";
    }
    // Searching backwards from position 0 makes this a prefix test, so "/private/a" and
    // "/privately" match as well.
    bool requiresAuthenticationForPath(const std::string& path) override { return path.rfind("/private", 0) == 0; }
    // Refuses whoever asks, so paths under the prefix end in a 401. With an X-Cause header the
    // cause becomes the JSON body of the refusal; without it the cause stays untouched and the
    // body is empty.
    bool isAuthenticatedWithCause(std::optional<std::string>& cause) override {
        if (requestHeader("X-Cause")) cause = *requestHeader("X-Cause");
        return false;
    }
    // Only the sizes are added up, as the POST answer needs the count and not the content. A body
    // may arrive in several pieces.
    void receiveBodyPiece(const NSData& piece) override { received_ += piece.size(); }
    HTTPResponsePtr responseForMethod(const std::string& method, const std::string& path) override {
        // A POST is answered before the path is looked at, so any path does. Ten posted bytes give
        // the text "10".
        if (method == "POST") {
            const std::string text = std::to_string(received_);
            // A second POST on the same connection would otherwise answer with the sum of both, 20
            // instead of 10.
            received_ = 0;
            return std::make_shared<HTTPDataResponse>(NSData(text.begin(), text.end()));
        }
        if (path == "/late") return std::make_shared<HTTPServerTestLateResponse>(this);
        if (path == "/chunked") return std::make_shared<HTTPServerTestChunkedResponse>(this);
        if (path == "/aborting") return std::make_shared<HTTPServerTestAbortingResponse>(this);
        if (path == "/waiting") return std::make_shared<HTTPServerTestWaitingResponse>(httpServerTestWaitingCloses);
        // The path must have at least one character, since substr(1) throws on an empty string. A
        // bare "/" gives an empty name, which is refused below.
        const std::string name = path.substr(1);
        // Only plain names of the folder are served.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
        // The null pointer returned for an invalid file is what the client sees as a 404.
        auto file = std::make_shared<HTTPFileResponse>(httpServerTestFolder() + "/" + name);
        return file->isValid() ? file : nullptr;
    }

private:
    std::size_t received_ = 0;
};

// GoogleTest builds a new fixture object for each test, so the server, its port and the connection
// count start afresh.
class HTTPServerTest : public testing::Test {
protected:
    void SetUp() override {
        server_.setInterface("127.0.0.1");
        // The factory is set before the start, so even the first connection gets it. Inside it
        // only EXPECT checks work: the ASSERT forms return without a value, and this lambda must
        // return a connection.
        server_.setConnectionFactory([this](const HTTPConnectionContext& context) {
            ++connections_;
            EXPECT_EQ(context.peerAddress, "127.0.0.1");
            return std::make_shared<HTTPServerTestConnection>(context);
        });
        NSErrorPtr error;
        // A fatal failure here keeps the test body from running against a server that is not up.
        ASSERT_TRUE(server_.start(&error));
    }
    // The port is read at each call and is 0 after a stop, so URLs must be built while the server
    // listens.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.boundPort()) + path; }

    // Sends raw bytes and returns what comes back until the server closes. With `halfClose` the
    // sending side is shut at once; a response still waiting then ends as the peer's close.
    std::string rawExchange(const std::string& request, bool halfClose = true) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server_.boundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        // A failed connect or a short write leaves the answer empty, and the caller's comparison
        // then reports it.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            if (halfClose) ::shutdown(fd, SHUT_WR);
            char buffer[4096];
            // The loop ends at the close or at an error. Without the half close, the request must
            // itself make the server close, by "Connection: close" or HTTP/1.0, or this read goes
            // on waiting.
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return answer;
    }

    HTTPServer server_;
    // Atomic because the factory may count on another thread than the one that runs the test.
    std::atomic<int> connections_{0};
};

TEST_F(HTTPServerTest, ByteRangesOfAFile) {
    const std::string whole = httpServerTestFileBytes(httpServerTestFolder() + "/numbers.bin");
    struct Case {
        const char* range;
        int status;
        std::string contentRange;
        std::string body;
    };
    // Both ends of a range are inclusive, so 0-99 is 100 bytes. The suffix -500 starts at 5000 -
    // 500 = 4500, and 4990-6000 is cut to the last byte, 4999. A start at 5000 or later has
    // nothing to give and gets 416, even when the number is too large for 64 bits. Two ranges in
    // one header get the whole file.
    const Case cases[] = {
        {"", 200, "", whole},
        {"0-99", 206, "bytes 0-99/5000", whole.substr(0, 100)},
        {"1000-", 206, "bytes 1000-4999/5000", whole.substr(1000)},
        {"-500", 206, "bytes 4500-4999/5000", whole.substr(4500)},
        {"4990-6000", 206, "bytes 4990-4999/5000", whole.substr(4990)},
        {"5000-5100", 416, "bytes */5000", ""},
        {"0-1,5-9", 200, "", whole},
        // Not of the range form: the whole body.
        {"abc", 200, "", whole},
        {"9-5", 200, "", whole},
        {"5-x", 200, "", whole},
        {"-0", 416, "bytes */5000", ""},
        {"99999999999999999999-", 416, "bytes */5000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<std::string> arguments;
        // The empty range stands for a request with no Range header at all.
        if (*c.range) arguments = {"-r", c.range};
        arguments.push_back(url("/numbers.bin"));
        const CurlAnswer answer = runCurl(arguments);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.header("Content-Range"), c.contentRange);
        EXPECT_EQ(answer.body, c.body);
        // Expected for each row, the 416 answers included.
        EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    }
}

TEST_F(HTTPServerTest, FFprobeReadsAServedMovie) {
    const std::string movie = mediaFixturePath(MediaFixture::MP4WithTags);
    ASSERT_FALSE(movie.empty());
    // The folder is shared within the process, so a repeated run of this test finds the copy
    // already there. Without overwriting, copy_file would report an error.
    std::filesystem::copy_file(movie, httpServerTestFolder() + "/movie.mp4", std::filesystem::copy_options::overwrite_existing);
    std::string command = "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + url("/movie.mp4") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The output was read to its end first; a child with a full pipe could otherwise never exit.
    // Zero means that ffprobe itself succeeded.
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_NE(output.find("video"), std::string::npos);
    EXPECT_NE(output.find("audio"), std::string::npos);
}

TEST_F(HTTPServerTest, StatusAnswersOfTheBase) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string body;
    };
    // The --path-as-is option stops curl from resolving the dots itself, so the server really
    // receives them. The 404 then comes from the name check in responseForMethod.
    const Case cases[] = {
        {"unknown file", {url("/missing.bin")}, 404, ""},
        {"escape attempt", {"--path-as-is", url("/../../etc/passwd")}, 404, ""},
        {"unsupported method", {"-X", "PATCH", url("/numbers.bin")}, 405, ""},
        {"refused with a cause", {"-H", "X-Cause: Nope", url("/private")}, 401, "{\"cause\":\"Nope\"}"},
        {"refused bare", {url("/private")}, 401, ""},
        {"late answer", {url("/late")}, 202, "late"},
        {"body counted", {"--data-binary", "0123456789", url("/count")}, 200, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlAnswer answer = runCurl(c.arguments);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // Both refusals, with and without a cause, must carry the digest challenge.
        if (c.status == 401) {
            EXPECT_NE(answer.header("WWW-Authenticate").find("qop=\"auth\""), std::string::npos);
        }
    }
    for (const char* version : {"HTTP/2.0", "HTTP/1.2", "HTTP/0.9"}) {
        // These go out raw to put the exact version text on the request line. A find at position 0
        // means that the answer starts with the 505 status line.
        const std::string answer = rawExchange(std::string("GET /numbers.bin ") + version + "\r\nHost: x\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 505", 0), 0u) << version << ": " << answer;
    }
    // Two nonces are never the same.
    EXPECT_NE(HTTPConnection::digestChallengeHeaderValue(), HTTPConnection::digestChallengeHeaderValue());
}

TEST_F(HTTPServerTest, KeepAliveCarriesSeveralRequestsAndStopClosesAll) {
    const int before = connections_;
    // One curl run with three URLs reuses its connection where the server allows it. The 404 in
    // the middle shows that an error answer does not end the connection either.
    const CurlAnswer answer = runCurl({url("/numbers.bin"), url("/missing.bin"), url("/numbers.bin")});
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_EQ(connections_ - before, 1);
    // An idle kept-alive connection is closed by the stop.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server_.boundPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    server_.stop();
    EXPECT_FALSE(server_.isListening());
    EXPECT_EQ(server_.boundPort(), 0);
    char byte;
    // Zero is an orderly close and -1 a reset; both prove that the server let go. A byte received
    // would fail the check.
    EXPECT_LE(::read(fd, &byte, 1), 0);
    ::close(fd);
}

// A body of unknown length goes out in chunks to HTTP/1.1 and until the close to HTTP/1.0; HEAD gets
// the head alone.
TEST_F(HTTPServerTest, ChunkedBodiesAndHeadRequests) {
    const CurlAnswer chunked = runCurl({url("/chunked")});
    EXPECT_EQ(chunked.status, 200);
    EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked.header("Content-Length"), "");
    EXPECT_EQ(chunked.body, "one,two,three");
    // Raw, the chunks as they go out, and the connection kept for the next request.
    const std::string raw = rawExchange("GET /chunked HTTP/1.1\r\nHost: a\r\n\r\nGET /numbers.bin HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false);
    // Each size line counts the piece after it: 4 for "one,", 4 for "two,", 5 for "three". The
    // zero chunk ends the body, and the next status line follows directly on the same connection.
    EXPECT_NE(raw.find("\r\n\r\n4\r\none,\r\n4\r\ntwo,\r\n5\r\nthree\r\n0\r\n\r\nHTTP/1.1 200 OK"), std::string::npos) << raw;
    const std::string old = rawExchange("GET /chunked HTTP/1.0\r\n\r\n", false);
    EXPECT_EQ(old.find("Transfer-Encoding"), std::string::npos) << old;
    // The body starts right after the empty line, with no size lines, as HTTP/1.0 has no chunks
    // and the close marks the end.
    EXPECT_NE(old.find("Connection: close\r\n\r\none,two,three"), std::string::npos) << old;
    EXPECT_EQ(old.substr(old.size() - 5), "three");

    for (const char* path : {"/numbers.bin", "/chunked"}) {
        SCOPED_TRACE(path);
        const CurlAnswer head = runCurl({"-I", url(path)});
        EXPECT_EQ(head.status, 200);
        EXPECT_TRUE(head.body.empty());
    }
    // HEAD still tells the length that a GET would deliver.
    EXPECT_EQ(runCurl({"-I", url("/numbers.bin")}).header("Content-Length"), "5000");
}

// The abort notice closes the connection in the middle of the body.
TEST_F(HTTPServerTest, AnAbortedResponseClosesTheConnection) {
    const CurlAnswer answer = runCurl({url("/aborting")});
    EXPECT_EQ(answer.exitCode, 18);  // transfer closed with bytes outstanding
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.empty());
    // The next connection is served as usual.
    EXPECT_EQ(runCurl({url("/numbers.bin")}).status, 200);
}

// A peer that resets its connection while its response waits ends the response at once; so does
// the stop. (A peer that only ends its sending side still gets its answer.)
TEST_F(HTTPServerTest, APeerResettingWhileItsResponseWaitsEndsTheResponse) {
    const int before = httpServerTestWaitingCloses;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server_.boundPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /waiting HTTP/1.1\r\nHost: a\r\n\r\n";
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // Waiting for the count makes sure that the server has taken the connection before it is
    // reset.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server_.numberOfConnections() == 1; }));
    // Lingering switched on with zero seconds makes the close send a reset instead of an orderly
    // end.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return httpServerTestWaitingCloses == before + 1; }));
    // The count must be back at 0 first, or the wait for 1 below could be met by the old
    // connection.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server_.numberOfConnections() == 0; }));

    const int second = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(second, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(second, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server_.numberOfConnections() == 1; }));
    server_.stop();
    // Checked without any waiting: the response must have been told of the close by the time stop
    // returns.
    EXPECT_EQ(httpServerTestWaitingCloses, before + 2);
    ::close(second);
}

// "localhost" listens on both loopback addresses at one port.
TEST(HTTPServerLoopbackTest, LocalhostListensOnBothLoopbackAddresses) {
    HTTPServer server;
    server.setInterface("localhost");
    server.setConnectionFactory([](const HTTPConnectionContext& context) { return std::make_shared<HTTPServerTestConnection>(context); });
    NSErrorPtr error;
    ASSERT_TRUE(server.start(&error)) << error->localizedDescription();
    const std::string port = std::to_string(server.boundPort());
    EXPECT_EQ(runCurl({"http://127.0.0.1:" + port + "/numbers.bin"}).status, 200);
    EXPECT_EQ(runCurl({"http://localhost:" + port + "/numbers.bin"}).status, 200);
    // Not on the machine's other addresses.
    EXPECT_NE(runCurl({"--connect-timeout", "2", "http://127.0.0.2:" + port + "/numbers.bin"}).status, 200);
    // The IPv6 request is made only where the loopback interface has ::1. The -g option keeps curl
    // from reading the brackets as a pattern.
    if (std::system("ip -6 addr show dev lo 2>/dev/null | grep -q ::1") == 0) {
        EXPECT_EQ(runCurl({"-g", "http://[::1]:" + port + "/numbers.bin"}).status, 200);
    }
    // A second server cannot have the same port.
    HTTPServer other;
    other.setInterface("localhost");
    // The first server is still listening, so this port is surely taken.
    other.setPort(server.boundPort());
    EXPECT_FALSE(other.start(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), EADDRINUSE);
}

}  // namespace
