#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/foundation/ns_run_loop.h"
#include "platform/network/http_connection.h"
#include "platform/network/http_server.h"
#include "tests/support/process_temporary_paths.h"

// The server's answers to clients that half-close, stay silent, trickle, or send what cannot be
// accepted, seen through raw sockets on 127.0.0.1 with short time-outs.
namespace {

using namespace std::chrono_literals;

std::string limitsTestFile() {
    static const std::string path = [] {
        const std::string file = processTemporaryFolder("http-server-limits-test").string() + "/small.txt";
        std::ofstream(file) << "small file";
        return file;
    }();
    return path;
}

// Holds its headers back until a thread of its own made the body.
class LimitsTestLateResponse : public HTTPDataResponse {
public:
    explicit LimitsTestLateResponse(HTTPResponseListener* listener) : HTTPDataResponse(NSData{'l', 'a', 't', 'e'}) {
        worker_ = std::thread([this, listener] {
            std::this_thread::yield();
            ready_ = true;
            listener->notifyDataAvailable(this);
        });
    }
    ~LimitsTestLateResponse() override { worker_.join(); }
    bool holdsHeadersBack() override { return !ready_; }

private:
    std::atomic<bool> ready_{false};
    std::thread worker_;
};

// Only GET and POST are accepted; "/private" is refused; a POST is answered with its body.
class LimitsTestConnection : public HTTPConnection {
public:
    using HTTPConnection::HTTPConnection;
    bool acceptsMethod(const std::string& method, const std::string&) override { return method == "GET" || method == "POST"; }
    bool requiresAuthenticationForPath(const std::string& path) override { return path == "/private"; }
    bool isAuthenticatedWithCause(std::optional<std::string>&) override { return false; }
    void receiveBodyPiece(const NSData& piece) override { body_.insert(body_.end(), piece.begin(), piece.end()); }
    HTTPResponsePtr responseForMethod(const std::string& method, const std::string& path) override {
        if (method == "POST") return std::make_shared<HTTPDataResponse>(std::exchange(body_, {}));
        if (path == "/late") return std::make_shared<LimitsTestLateResponse>(this);
        if (path == "/small.txt") return std::make_shared<HTTPFileResponse>(limitsTestFile());
        return nullptr;
    }

private:
    NSData body_;
};

HTTPServerLimits shortLimits() {
    HTTPServerLimits limits;
    limits.headerTimeout = 300ms;
    limits.keepAliveTimeout = 300ms;
    limits.bodyTimeout = 300ms;
    limits.lingeringTimeout = 200ms;
    limits.lingeringTime = 1000ms;
    limits.maxHeaderBytes = 4096;
    limits.maxURIBytes = 2048;
    limits.maxBodyBytes = 1024 * 1024;
    return limits;
}

class HTTPServerLimitsTest : public testing::Test {
protected:
    void start(const HTTPServerLimits& limits) {
        server_.setInterface("127.0.0.1");
        server_.setLimits(limits);
        server_.setConnectionFactory([](const HTTPConnectionContext& context) { return std::make_shared<LimitsTestConnection>(context); });
        NSErrorPtr error;
        ASSERT_TRUE(server_.start(&error));
    }

    int connectToServer() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server_.boundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    static void sendText(int fd, const std::string& text) {
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the server may close early: what it answered is read below
            sent += static_cast<std::size_t>(n);
        }
    }

    // Everything the server sends until it closes, waiting at most `limit` in all.
    static std::string readUntilClose(int fd, std::chrono::milliseconds limit = 5000ms) {
        std::string answer;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd watched{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
                answer += "<still open>";
                return answer;
            }
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return answer;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::string exchange(const std::string& request, bool halfClose) const {
        const int fd = connectToServer();
        sendText(fd, request);
        if (halfClose) ::shutdown(fd, SHUT_WR);
        std::string answer = readUntilClose(fd);
        ::close(fd);
        return answer;
    }

    HTTPServer server_;
};

// A client that ends its sending side after the request (nc -N) gets the whole answer, also one
// prepared late, and then the close.
TEST_F(HTTPServerLimitsTest, AHalfClosedRequestIsAnsweredThenClosed) {
    start(HTTPServerLimits{});
    for (const char* path : {"/late", "/small.txt"}) {
        SCOPED_TRACE(path);
        const std::string answer = exchange(std::string("GET ") + path + " HTTP/1.1\r\nHost: a\r\n\r\n", true);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        const std::string body = std::string(path) == "/late" ? "late" : "small file";
        EXPECT_EQ(answer.substr(answer.size() - body.size()), body) << answer;
    }
}

// HEAD is answered as GET without the body, by a connection that accepts only GET, and the
// kept-alive connection goes on with the next request.
TEST_F(HTTPServerLimitsTest, HeadIsAnsweredAsGetWithoutTheBody) {
    start(HTTPServerLimits{});
    const std::string answer = exchange(
        "HEAD /small.txt HTTP/1.1\r\nHost: a\r\n\r\nGET /small.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false);
    const auto second = answer.find("HTTP/1.1 200 OK", 1);
    ASSERT_NE(second, std::string::npos) << answer;
    const std::string head = answer.substr(0, second);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(head.find("Content-Length: 10\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << head;
    EXPECT_EQ(answer.substr(answer.size() - 10), "small file");
}

// What cannot be accepted gets its status at once, before any body is read, and then the close.
TEST_F(HTTPServerLimitsTest, RequestsThatCannotBeAcceptedGetTheirStatus) {
    start(shortLimits());
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    const std::string longHeader = "X-Long: " + std::string(5000, 'a') + "\r\n";
    const Case cases[] = {
        {"headers too large", "GET /small.txt HTTP/1.1\r\nHost: a\r\n" + longHeader + "\r\n", "431"},
        {"a header past one read", "GET /small.txt HTTP/1.1\r\nHost: a\r\nX-Long: " + std::string(256 * 1024, 'a') + "\r\n\r\n",
         "431"},
        {"a head that never ends", "GET /small.txt HTTP/1.1\r\nHost: a\r\n" + std::string(256 * 1024, 'a'), "431"},
        {"target cut by the header limit", "GET /" + std::string(1024 * 1024, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", "414"},
        {"target over its own limit", "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", "414"},
        {"negative length", "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", "400"},
        {"two lengths", "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", "400"},
        {"not a request line", "HELLO\r\n\r\n", "400"},
        {"body too large", "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 104857600\r\n\r\n0123456789", "413"},
        {"refused with a large body", "POST /private HTTP/1.1\r\nHost: a\r\nContent-Length: 104857600\r\n\r\n0123456789", "401"},
        {"unsupported method", "PATCH /small.txt HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\n", "405"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = exchange(c.request, false);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer.substr(0, 200);
    }
    // A body within the limit is read and answered as usual.
    const std::string accepted = exchange("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", false);
    EXPECT_EQ(accepted.rfind("HTTP/1.1 200 OK", 0), 0u) << accepted;
}

// Silent, trickling and stalled clients are given up after their time-outs.
TEST_F(HTTPServerLimitsTest, SilentAndStalledClientsAreClosedAfterTheirTimeOuts) {
    start(shortLimits());
    struct Case {
        const char* name;
        std::string sent;
        std::string answerStart;
    };
    const Case cases[] = {
        {"never sends", "", ""},
        {"head never ends", "GET /small.txt HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 408 "},
        {"body stalls", "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n0123456789", "HTTP/1.1 408 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connectToServer();
        sendText(fd, c.sent);
        const std::string answer = readUntilClose(fd);
        ::close(fd);
        if (c.answerStart.empty())
            EXPECT_EQ(answer, "");
        else
            EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << answer;
    }
    // A kept-alive connection idle after its answer is closed too.
    const int fd = connectToServer();
    sendText(fd, "GET /small.txt HTTP/1.1\r\nHost: a\r\n\r\n");
    const std::string answer = readUntilClose(fd);
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 10), "small file");
    EXPECT_TRUE(runMainRunLoopUntil([&] { return server_.numberOfConnections() == 0; }));
}

// A body that keeps coming, but slower than the minimum rate, is given up once its grace has passed,
// although no single read waits as long as the body time-out.
TEST_F(HTTPServerLimitsTest, ABodyTrickledBelowTheMinimumRateIsGivenUp) {
    HTTPServerLimits limits = shortLimits();
    limits.minimumBodyRate = 100;
    start(limits);
    const int fd = connectToServer();
    sendText(fd, "POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\n");
    const auto started = std::chrono::steady_clock::now();
    std::string answer;
    for (int sent = 0; sent < 1000 && answer.empty(); ++sent) {
        sendText(fd, "x");
        // One byte each 100 ms: a tenth of the rate, and well within the 300 ms between two reads.
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, 100) > 0) answer = readUntilClose(fd);
    }
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// What HTTP/1.1 lets a server accept is accepted: lines ended by a bare LF, and a target in absolute
// form, which stands for its path.
TEST_F(HTTPServerLimitsTest, BareLineFeedsAndAbsoluteTargetsAreAccepted) {
    start(HTTPServerLimits{});
    const char* const requests[] = {
        "GET /small.txt HTTP/1.1\nHost: a\nConnection: close\n\n",
        "GET /small.txt HTTP/1.1\r\nHost: a\nConnection: close\r\n\n",
        "GET http://a/small.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
        "GET HTTP://127.0.0.1:80/small.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        const std::string answer = exchange(request, false);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        EXPECT_EQ(answer.substr(answer.size() - 10), "small file");
    }
    // A body after bare-LF headers arrives as sent, its own line feeds untouched.
    const std::string posted = exchange("POST /upload HTTP/1.1\nHost: a\nContent-Length: 4\nConnection: close\n\na\nb\n", false);
    EXPECT_EQ(posted.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << posted;
    EXPECT_EQ(posted.substr(posted.size() - 4), "a\nb\n");
}

// The connection over the cap is told 503 and closed; once one closes, the next is served.
TEST_F(HTTPServerLimitsTest, TheConnectionCapRefusesTheNextConnection) {
    HTTPServerLimits limits;
    limits.maxConnections = 2;
    start(limits);
    const int first = connectToServer(), second = connectToServer();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server_.numberOfConnections() == 2; }));
    const int third = connectToServer();
    const std::string refused = readUntilClose(third);
    ::close(third);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused;
    ::close(first);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server_.numberOfConnections() == 1; }));
    const std::string served = exchange("GET /small.txt HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false);
    EXPECT_EQ(served.rfind("HTTP/1.1 200 OK", 0), 0u) << served;
    ::close(second);
}

}  // namespace
