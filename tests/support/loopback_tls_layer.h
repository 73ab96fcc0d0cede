// TLS for the loopback scripted server, over OpenSSL: each connection answers the handshake
// with the identity given (one of the test certificates). Header-only.
#pragma once

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "tests/support/loopback_scripted_server.h"
#include "tests/support/tls_test_certificates.h"

namespace tls_test {

class TLSServerLayer final : public LoopbackConnectionLayer {
public:
    explicit TLSServerLayer(const TLSIdentity& identity) : m_context(SSL_CTX_new(TLS_server_method()))
    {
        SSL_CTX_use_certificate_file(m_context, identity.certificateFile.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_context, identity.keyFile.c_str(), SSL_FILETYPE_PEM);
    }
    ~TLSServerLayer() override
    {
        if (m_ssl)
            SSL_free(m_ssl);
        SSL_CTX_free(m_context);
    }
    TLSServerLayer(const TLSServerLayer&) = delete;
    TLSServerLayer& operator=(const TLSServerLayer&) = delete;

    bool Open(int fd) override
    {
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, fd);
        // A client that never answers does not hold the server's thread for long.
        timeval limit{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return SSL_accept(m_ssl) == 1;
    }
    long Receive(char* pBuffer, size_t size) override
    {
        const int got = SSL_read(m_ssl, pBuffer, static_cast<int>(size));
        return got > 0 ? got : (SSL_get_error(m_ssl, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    bool Send(const std::string& bytes) override
    {
        return bytes.empty() || SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) ==
                                    static_cast<int>(bytes.size());
    }
    bool Buffered() override { return SSL_pending(m_ssl) > 0; }
    void Finish() override { SSL_shutdown(m_ssl); }

private:
    SSL_CTX* m_context;
    SSL* m_ssl = nullptr;
};

// The layer maker for a scripted server that speaks TLS with the identity.
inline LoopbackScriptedServer::LayerMaker TLSLayer(const TLSIdentity& identity)
{
    return [&identity] { return std::make_unique<TLSServerLayer>(identity); };
}

}  // namespace tls_test
