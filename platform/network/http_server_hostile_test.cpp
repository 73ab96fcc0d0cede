// The embedded server against clients that leave at each phase of an exchange, stop reading until its
// writes block, or send garbage: each ends its own connection alone, and the next client is answered rightly.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/network/http_connection.h"
#include "platform/network/http_server.h"
#include "tests/support/hostile_http_client.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Larger than every buffer between the two ends, so that a client that stops reading blocks the server.
constexpr std::size_t hostileServerBodySize = 12 * 1024 * 1024;

char hostileServerByte(std::size_t i) { return static_cast<char>((i * 131) ^ (i >> 12)); }

const std::string& hostileServerBody() {
    static const std::string body = [] {
        std::string bytes(hostileServerBodySize, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = hostileServerByte(i);
        return bytes;
    }();
    return body;
}

const std::string& hostileServerFile() {
    static const std::string path = [] {
        const std::string file = (processTemporaryFolder("http-server-hostile") / "body.bin").string();
        std::ofstream(file, std::ios::binary) << hostileServerBody();
        return file;
    }();
    return path;
}

// The body in pieces of unknown length: chunked.
class HostileServerChunkedResponse : public HTTPResponse {
public:
    std::uint64_t responseLength() override { return 0; }
    std::uint64_t readOffset() override { return offset_; }
    void setReadOffset(std::uint64_t offset) override { offset_ = offset; }
    NSData readBytesOfLength(std::size_t length) override {
        const std::string& body = hostileServerBody();
        const std::size_t take = std::min<std::size_t>({length, 50000, body.size() - offset_});
        NSData piece(body.begin() + static_cast<std::ptrdiff_t>(offset_), body.begin() + static_cast<std::ptrdiff_t>(offset_ + take));
        offset_ += take;
        return piece;
    }
    bool isFinishedReading() override { return offset_ >= hostileServerBody().size(); }
    bool usesChunkedTransfer() override { return true; }

private:
    std::size_t offset_ = 0;
};

// An answer ready at once whose preparation still sends a notice later, when the test lets it: the way an
// answer made on another queue tells its connection after it has released its headers.
class HostileServerLateNoticeResponse : public HTTPDataResponse {
public:
    explicit HostileServerLateNoticeResponse(HTTPResponseListener* listener) : HTTPDataResponse(NSData{'o', 'k'}), listener_(listener) {}
    ~HostileServerLateNoticeResponse() override { release(); }
    void connectionClosed() override {
        std::lock_guard lock(mutex_);
        listener_ = nullptr;
        told_ = true;
    }
    bool toldOfTheClose() {
        std::lock_guard lock(mutex_);
        return told_;
    }
    // The late notice goes out, to the connection if it is still known.
    void release() {
        std::lock_guard lock(mutex_);
        if (listener_) listener_->notifyDataAvailable(this);
        listener_ = nullptr;
    }

private:
    std::mutex mutex_;
    HTTPResponseListener* listener_;
    bool told_ = false;
};

std::shared_ptr<HostileServerLateNoticeResponse> hostileServerLateNotice;

std::atomic<int> hostileServerConnectionsAlive{0};

// Serves the body from a file (sent from the page cache), from memory, chunked, and takes uploads,
// answering with the size received.
class HostileServerConnection : public HTTPConnection {
public:
    explicit HostileServerConnection(HTTPConnectionContext context) : HTTPConnection(std::move(context)) { ++hostileServerConnectionsAlive; }
    ~HostileServerConnection() override { --hostileServerConnectionsAlive; }
    bool acceptsMethod(const std::string& method, const std::string&) override { return method == "GET" || method == "POST"; }
    void willReceiveBodyOfSize(std::uint64_t) override { received_ = 0; }
    void receiveBodyPiece(const NSData& piece) override { received_ += piece.size(); }
    HTTPResponsePtr responseForMethod(const std::string& method, const std::string& path) override {
        if (method == "POST") {
            const std::string size = std::to_string(received_);
            return std::make_shared<HTTPDataResponse>(NSData(size.begin(), size.end()));
        }
        if (path == "/file") return std::make_shared<HTTPFileResponse>(hostileServerFile());
        if (path == "/memory") return std::make_shared<HTTPDataResponse>(NSData(hostileServerBody().begin(), hostileServerBody().end()));
        if (path == "/chunked") return std::make_shared<HostileServerChunkedResponse>();
        if (path == "/late-notice") return hostileServerLateNotice = std::make_shared<HostileServerLateNoticeResponse>(this);
        return nullptr;
    }

private:
    std::uint64_t received_ = 0;
};

TEST(HTTPServerHostileClients, EachClientThatLeavesEndsOnlyItsOwnConnection) {
    HTTPServer server;
    server.setInterface("127.0.0.1");
    // The server gives up an upload cut short at once rather than after its time-out.
    HTTPServerLimits limits;
    limits.maxBodyBytes = 4 * 1024 * 1024;
    server.setLimits(limits);
    server.setConnectionFactory([](const HTTPConnectionContext& context) { return std::make_shared<HostileServerConnection>(context); });
    NSErrorPtr error;
    ASSERT_TRUE(server.start(&error));
    const int port = server.boundPort();
    const std::vector<HostileRequest> requests{
        {"file", "GET /file HTTP/1.1", ""},
        {"memory", "GET /memory HTTP/1.1", ""},
        {"chunked", "GET /chunked HTTP/1.1", ""},
        {"upload", "POST /upload HTTP/1.1", std::string(1024 * 1024, 'u')},
    };
    const HostileRequest range{"a range of the file", "GET /file HTTP/1.1\r\nRange: bytes=5000000-5000099", ""};
    const HostileRequest upload{"an upload", "POST /upload HTTP/1.1", std::string(300000, 'v')};
    forEachHostileCase(requests.size(), [&](const HostileCase& hostile) {
        const std::string seen = playHostileCase(port, requests, hostile);
        SCOPED_TRACE("the hostile client saw: " + seen);
        const HostileAnswer part = fetchPolitely(port, range);
        ASSERT_EQ(part.status, 206);
        ASSERT_EQ(part.body, hostileServerBody().substr(5000000, 100));
        const HostileAnswer sent = fetchPolitely(port, upload);
        ASSERT_EQ(sent.status, 200);
        ASSERT_EQ(sent.body, "300000");
        // Every connection ends, the hostile one too.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return server.numberOfConnections() == 0; }));
    });
    // None is kept alive past the server's end.
    server.stop();
    EXPECT_EQ(hostileServerConnectionsAlive.load(), 0);
}

// A connection done with an answer tells it so, also after a whole answer on a kept-alive connection: a
// notice its preparation sends later then finds no connection, instead of one that is gone.
TEST(HTTPServerHostileClients, AnAnswerIsToldOfItsConnectionsEndBeforeTheConnectionGoes) {
    HTTPServer server;
    server.setInterface("127.0.0.1");
    server.setConnectionFactory([](const HTTPConnectionContext& context) { return std::make_shared<HostileServerConnection>(context); });
    NSErrorPtr error;
    ASSERT_TRUE(server.start(&error));
    const HostileAnswer answer = fetchPolitely(server.boundPort(), {"late notice", "GET /late-notice HTTP/1.1", ""});
    ASSERT_EQ(answer.body, "ok");
    ASSERT_TRUE(hostileServerLateNotice);
    // The next connection's accept lets the ended one go.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server.numberOfConnections() == 0; }));
    EXPECT_EQ(fetchPolitely(server.boundPort(), {"a missing file", "GET /missing HTTP/1.1", "", 404}).status, 404);
    EXPECT_TRUE(hostileServerLateNotice->toldOfTheClose());
    hostileServerLateNotice->release();
    hostileServerLateNotice.reset();
    server.stop();
}

}  // namespace
