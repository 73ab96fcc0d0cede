// https inputs of the asset's loading and of the image generator: a server whose certificate the
// trust store vouches for is read; one signed by an unknown authority, an expired one and one made
// out to another name are refused before a byte of media is read. The tests' own authority is the
// trust store, named to the program as OpenSSL programs are told of one (SSL_CERT_FILE).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_image_generator.h"
#include "platform/dispatch/semaphore.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/loopback_tls_layer.h"
#include "tests/support/numbered_video.h"

namespace {

// The file over TLS with the identity: 206 from the first byte of a "Range: bytes=N-", 200 without one.
class TLSFileServer {
public:
    TLSFileServer(const std::string& path, const tls_test::TLSIdentity& identity)
        : m_file(ReadAll(path)),
          m_server([this](LoopbackScriptedServer::Connection& connection, int) { Serve(connection); },
                   tls_test::TLSLayer(identity)) {}
    std::string urlFor(const std::string& name) const { return m_server.urlFor("/" + name); }
    // Requests that reached the script (past the handshake).
    size_t Requests() { return m_server.Requests().size(); }

private:
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Serve(LoopbackScriptedServer::Connection& connection) {
        for (std::string request; !(request = connection.ReadRequest()).empty();) {
            const size_t range = request.find("\r\nRange: bytes=");
            const size_t from = range == std::string::npos ? 0 : std::min<size_t>(std::strtoull(request.c_str() + range + 15, nullptr, 10), m_file.size());
            std::string head = range == std::string::npos ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
            if (range != std::string::npos)
                head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(m_file.size() - 1) + "/" +
                        std::to_string(m_file.size()) + "\r\n";
            head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(m_file.size() - from) + "\r\n\r\n";
            if (!connection.Send(head + m_file.substr(from))) return;
        }
    }

    std::string m_file;
    LoopbackScriptedServer m_server;
};

// The tests' authority as the trust store while it lives.
class TrustedAuthority {
public:
    TrustedAuthority() {
        if (const char* before = std::getenv("SSL_CERT_FILE")) m_before = before;
        setenv("SSL_CERT_FILE", tls_test::TestCertificates().caFile.c_str(), 1);
    }
    ~TrustedAuthority() {
        if (m_before)
            setenv("SSL_CERT_FILE", m_before->c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
    }
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;

private:
    std::optional<std::string> m_before;
};

struct ServerIdentity {
    const char* name;
    const tls_test::TLSIdentity& (*identity)();
    bool trusted;
};

class AVHTTPSInputs : public testing::TestWithParam<ServerIdentity> {
protected:
    TrustedAuthority authority;
    TLSFileServer server{numberedVideoPath(), GetParam().identity()};
};

INSTANTIATE_TEST_SUITE_P(
    Identities, AVHTTPSInputs,
    testing::Values(ServerIdentity{"Trusted", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().server; }, true},
                    ServerIdentity{"UnknownAuthority", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().unknownCA; }, false},
                    ServerIdentity{"Expired", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().expired; }, false},
                    ServerIdentity{"AnotherName", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().wrongName; }, false}),
    [](const testing::TestParamInfo<ServerIdentity>& info) { return std::string(info.param.name); });

TEST_P(AVHTTPSInputs, TheAssetLoadsOnlyFromAServerTheTrustStoreVouchesFor) {
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor("numbered.mp4")));
    auto done = DispatchSemaphore::create(0);
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [done] { done->signal(); });
    ASSERT_TRUE(done->wait(std::chrono::seconds(30)));
    NSErrorPtr error;
    const int status = asset->statusOfValueForKey("tracks", &error);
    EXPECT_EQ(status, GetParam().trusted ? AVKeyValueStatusLoaded : AVKeyValueStatusFailed);
    if (!GetParam().trusted) {
        EXPECT_NE(error, nullptr);
        EXPECT_EQ(server.Requests(), 0u);
    }
}

TEST_P(AVHTTPSInputs, TheImageGeneratorReadsOnlyFromAServerTheTrustStoreVouchesFor) {
    const auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor("numbered.mp4"))));
    NSErrorPtr error;
    const CGImageRef image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(0.6, 1000), nullptr, &error);
    EXPECT_EQ(image != nullptr, GetParam().trusted) << (error ? error->localizedDescription() : "");
    if (!GetParam().trusted) EXPECT_EQ(server.Requests(), 0u);
}

}  // namespace
