#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/network/http_connection.h"
#include "platform/network/http_server.h"
#include "tests/support/curl_client.h"
#include "tests/support/media_fixtures.h"

// The embedded server on 127.0.0.1 with a connection that serves the files of one folder by name.
namespace {

std::string httpServerTestFolder() {
    static const std::string folder = [] {
        const std::string path = testing::TempDir() + "http-server-test-" + std::to_string(::getpid());
        std::filesystem::create_directories(path);
        std::ofstream out(path + "/numbers.bin", std::ios::binary);
        for (int i = 0; i < 5000; ++i) out.put(static_cast<char>(i * 7));
        return path;
    }();
    return folder;
}

std::string httpServerTestFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An answer that holds its headers back until a thread of its own has made the body.
class HTTPServerTestLateResponse : public HTTPDataResponse {
public:
    HTTPServerTestLateResponse(HTTPResponseListener* listener) : HTTPDataResponse(NSData{'l', 'a', 't', 'e'}) {
        worker_ = std::thread([this, listener] {
            ready_ = true;
            listener->notifyDataAvailable(this);
        });
    }
    ~HTTPServerTestLateResponse() override { worker_.join(); }
    bool holdsHeadersBack() override { return !ready_; }
    int statusCode() override { return 202; }

private:
    std::atomic<bool> ready_{false};
    std::thread worker_;
};

class HTTPServerTestConnection : public HTTPConnection {
public:
    using HTTPConnection::HTTPConnection;
    bool acceptsMethod(const std::string& method, const std::string&) override { return method == "GET" || method == "POST"; }
    bool requiresAuthenticationForPath(const std::string& path) override { return path.rfind("/private", 0) == 0; }
    bool isAuthenticatedWithCause(std::optional<std::string>& cause) override {
        if (requestHeader("X-Cause")) cause = *requestHeader("X-Cause");
        return false;
    }
    void receiveBodyPiece(const NSData& piece) override { received_ += piece.size(); }
    HTTPResponsePtr responseForMethod(const std::string& method, const std::string& path) override {
        if (method == "POST") {
            const std::string text = std::to_string(received_);
            received_ = 0;
            return std::make_shared<HTTPDataResponse>(NSData(text.begin(), text.end()));
        }
        if (path == "/late") return std::make_shared<HTTPServerTestLateResponse>(this);
        const std::string name = path.substr(1);
        // Only plain names of the folder are served.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
        auto file = std::make_shared<HTTPFileResponse>(httpServerTestFolder() + "/" + name);
        return file->isValid() ? file : nullptr;
    }

private:
    std::size_t received_ = 0;
};

class HTTPServerTest : public testing::Test {
protected:
    void SetUp() override {
        server_.setInterface("127.0.0.1");
        server_.setConnectionFactory([this](const HTTPConnectionContext& context) {
            ++connections_;
            EXPECT_EQ(context.peerAddress, "127.0.0.1");
            return std::make_shared<HTTPServerTestConnection>(context);
        });
        NSErrorPtr error;
        ASSERT_TRUE(server_.start(&error));
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.boundPort()) + path; }

    // Sends raw bytes and returns what comes back until the server closes.
    std::string rawExchange(const std::string& request) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server_.boundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            ::shutdown(fd, SHUT_WR);
            char buffer[4096];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return answer;
    }

    HTTPServer server_;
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
    const Case cases[] = {
        {"", 200, "", whole},
        {"0-99", 206, "bytes 0-99/5000", whole.substr(0, 100)},
        {"1000-", 206, "bytes 1000-4999/5000", whole.substr(1000)},
        {"-500", 206, "bytes 4500-4999/5000", whole.substr(4500)},
        {"4990-6000", 206, "bytes 4990-4999/5000", whole.substr(4990)},
        {"5000-5100", 416, "bytes */5000", ""},
        {"0-1,5-9", 200, "", whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<std::string> arguments;
        if (*c.range) arguments = {"-r", c.range};
        arguments.push_back(url("/numbers.bin"));
        const CurlAnswer answer = runCurl(arguments);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.header("Content-Range"), c.contentRange);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    }
}

TEST_F(HTTPServerTest, FFprobeReadsAServedMovie) {
    const std::string movie = mediaFixturePath(MediaFixture::MP4WithTags);
    ASSERT_FALSE(movie.empty());
    std::filesystem::copy_file(movie, httpServerTestFolder() + "/movie.mp4", std::filesystem::copy_options::overwrite_existing);
    std::string command = "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + url("/movie.mp4") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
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
        if (c.status == 401) {
            EXPECT_NE(answer.header("WWW-Authenticate").find("qop=\"auth\""), std::string::npos);
        }
    }
    for (const char* version : {"HTTP/2.0", "HTTP/1.2", "HTTP/0.9"}) {
        const std::string answer = rawExchange(std::string("GET /numbers.bin ") + version + "\r\nHost: x\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 505", 0), 0u) << version << ": " << answer;
    }
    // Two nonces are never the same.
    EXPECT_NE(HTTPConnection::digestChallengeHeaderValue(), HTTPConnection::digestChallengeHeaderValue());
}

TEST_F(HTTPServerTest, KeepAliveCarriesSeveralRequestsAndStopClosesAll) {
    const int before = connections_;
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
    EXPECT_LE(::read(fd, &byte, 1), 0);
    ::close(fd);
}

}  // namespace
