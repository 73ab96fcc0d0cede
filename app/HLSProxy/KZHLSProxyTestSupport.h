#pragma once

// What the HLS proxy's tests share: a fresh home with the proxy on a system-chosen port, targets
// proxied with test segmenters, a listener that records a response's notices, a raw loopback client
// and the command-line tools' output.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/HLSProxy/KZHLSProxyServer.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/http_response.h"
#include "tests/support/hls/fake_hls_segmenter.h"
#include "tests/support/hls/hls_test_segments.h"
#include "tests/support/temporary_home.h"

inline std::string hlsBytesText(const NSData& data) { return std::string(data.begin(), data.end()); }

struct HLSProxyToolOutput {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command; its exit code and what it wrote (stdout and stderr).
inline HLSProxyToolOutput runHLSProxyTool(const std::string& command) {
    HLSProxyToolOutput result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Records the notices a response sends, as a connection would get them.
class RecordingResponseListener : public HTTPResponseListener {
public:
    void notifyDataAvailable(HTTPResponse*) override { ++dataAvailable; }
    void notifyResponseAborted(HTTPResponse*) override { ++aborted; }
    std::atomic<int> dataAvailable{0};
    std::atomic<int> aborted{0};
};

// A loopback client speaking HTTP by hand, for clients that stop reading or close midway.
class RawHTTPClient {
public:
    explicit RawHTTPClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawHTTPClient() { close(); }
    bool connected() const { return connected_; }
    bool send(const std::string& text) { return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size()); }
    // Reads until the text holds `needle` or the peer closes; what was read.
    std::string readUntil(const std::string& needle) {
        char buffer[4096];
        while (received_.find(needle) == std::string::npos) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        return received_;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_ = false;
    std::string received_;
};

class HLSProxyTest : public testing::Test {
protected:
    void SetUp() override { NSUserDefaults::standardUserDefaults()->setInteger(0, KZHLSProxyServerPortKey); }
    void TearDown() override {
        for (const auto& url : proxied_) KZHLSProxyServer::stopProxyingTargetURL(NSURL(), url);
        KZHLSProxyServer::closeSharedProxyServerIfUnused();
    }

    // A file of that name in the home's Documents folder (the test segmenter never reads it).
    NSURL documentURL(const std::string& name) {
        const auto folder = std::filesystem::path(home.path()) / "Documents";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << "media";
        return NSURL::fileURLWithPath((folder / name).string());
    }
    // Proxies the target with the segmenter; its proxy URL, or null when that failed.
    NSURL proxy(const NSURL& target, const KZHLSSegmenterPtr& segmenter) {
        std::optional<NSURL> url;
        NSErrorPtr error;
        EXPECT_TRUE(KZHLSProxyServer::startProxyingTargetURL(target, segmenter, &url, &error))
            << (error ? error->localizedDescription() : "");
        if (!url) return NSURL();
        proxied_.push_back(*url);
        return *url;
    }
    std::shared_ptr<FakeHLSSegmenter> fakeSegmenter(FakeSegmentDelivery delivery, KZHLSSegmenterState state = KZHLSSegmenterStateNone) {
        auto segmenter = std::make_shared<FakeHLSSegmenter>(NSURL(), 10.0, fakeSegmenterScriptFromTestSegments(delivery));
        segmenter->scriptState(state);
        return segmenter;
    }
    std::shared_ptr<KZHLSProxyServer> server() const { return KZHLSProxyServer::existingSharedHLSProxyServer(); }
    int port() const { return server() ? server()->boundPort() : 0; }
    // The URL of a name below the running server's token.
    std::string urlFor(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port()) + "/" + server()->token() + "/" + name;
    }

    TemporaryHome home{"hls_proxy"};

private:
    std::vector<NSURL> proxied_;
};
