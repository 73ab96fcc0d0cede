// The TLS engine over OpenSSL 3: TLS 1.2 or later as a client, the peer's chain verified
// against the system's trust store and the CA file of the preference "SSLCAFile" when there
// is one, and the peer's name (or address) checked against its certificate. Encrypted bytes
// move through memory buffers and the installed transport functions, so the engine never
// waits on a socket. No setting turns verification off.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "framework/net/ssl_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZOpenSSLEngine final : public IQZSSL {
public:
    // Reads the CA file preference of the context (which may be null).
    explicit QZOpenSSLEngine(IUnknown* pContext);
    virtual ~QZOpenSSLEngine();
    QZOpenSSLEngine(const QZOpenSSLEngine&) = delete;
    QZOpenSSLEngine& operator=(const QZOpenSSLEngine&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Startup() override;
    QZRESULT Shutdown() override;
    QZRESULT Handshake(uint32_t ulConnection) override;
    int32_t SecureRead(uint32_t ulConnection, void* pBuffer, uint32_t ulLength) override;
    int32_t SecureWrite(uint32_t ulConnection, const void* pBuffer, uint32_t ulLength) override;
    QZRESULT CloseConnection(uint32_t ulConnection) override;
    QZRESULT SetTransportCallbacks(QZSSLReadFunction pfRead, QZSSLWriteFunction pfWrite,
                                   QZSSLCloseFunction pfClose) override;
    QZRESULT SetPeerName(uint32_t ulConnection, const char* pszHost) override;

    // A new engine through its interface iid, with one reference; the class factory's maker.
    static QZRESULT Create(const GUID& iid, IUnknown* pContext, void** ppObject);
    // Makes the class factories hand out this engine for IID_IQZSSL; the first call counts.
    static void AddToClassFactory();

private:
    struct Session {
        SSL* ssl = nullptr;
        // Network to engine, engine to network.
        BIO* incoming = nullptr;
        BIO* outgoing = nullptr;
        std::string unsent;
        std::string peerName;
        QZRESULT handshake = QZR_WOULD_BLOCK;
        bool bPeerClosed = false;
        bool bTransportFailed = false;
    };

    Session* Find(uint32_t ulConnection);
    Session* Open(uint32_t ulConnection);
    // Moves what the transport has into the session; false when the transport failed.
    bool Pull(uint32_t ulConnection, Session& session);
    // Sends what the session wrote; false when the transport failed.
    bool Flush(uint32_t ulConnection, Session& session);
    void Free(Session& session);

    std::recursive_mutex m_mutex;
    SSL_CTX* m_pContextTLS = nullptr;
    std::string m_caFile;
    QZSSLReadFunction m_pfRead = nullptr;
    QZSSLWriteFunction m_pfWrite = nullptr;
    QZSSLCloseFunction m_pfClose = nullptr;
    std::map<uint32_t, Session> m_sessions;
};
