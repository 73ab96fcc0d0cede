// A loopback https server of one file, for clients that must check its certificate, and the tests'
// authority made the trust store of the process while a scope lives (SSL_CERT_FILE, as OpenSSL
// programs are told of one). Header-only.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/loopback_scripted_server.h"
#include "tests/support/loopback_tls_layer.h"

namespace tls_test {

// The file over TLS with the identity: 206 from the first byte of a "Range: bytes=N-", 200 without one.
class TLSFileServer {
public:
    TLSFileServer(const std::string& path, const TLSIdentity& identity)
        : m_file(ReadAll(path)),
          m_server([this](LoopbackScriptedServer::Connection& connection, int) { Serve(connection); },
                   TLSLayer(identity)) {}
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
            head += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(m_file.size() - from) + "\r\n\r\n";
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
        setenv("SSL_CERT_FILE", TestCertificates().caFile.c_str(), 1);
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

}  // namespace tls_test
