// The TLS engine behind secure connections, reached by its interface id through the class
// factory. The engine speaks TLS for numbered connections and moves the encrypted bytes
// through the transport functions its user installs; it never touches a socket itself.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZSSL = {0x5C3A92E0, 0x7B14, 0x4E6F, {0xA1, 0x0D, 0x3E, 0x92, 0x51, 0xC4, 0x7F, 0x20}};

// Transport functions: a byte count (0 for a peer that closed), kSSLTransportRetry while the
// connection would block, kSSLTransportFailed otherwise.
using QZSSLReadFunction = int32_t (*)(uint32_t ulConnection, void* pBuffer, uint32_t ulLength);
using QZSSLWriteFunction = int32_t (*)(uint32_t ulConnection, const void* pBuffer, uint32_t ulLength);
using QZSSLCloseFunction = void (*)(uint32_t ulConnection);
inline constexpr int32_t kSSLTransportFailed = -1;
inline constexpr int32_t kSSLTransportRetry = -2;

class IQZSSL : public IUnknown {
public:
    virtual QZRESULT Startup() = 0;
    virtual QZRESULT Shutdown() = 0;
    // QZR_OK once the peer is verified and the session is up, QZR_WOULD_BLOCK while the
    // handshake waits for bytes, QZR_NET_CONNECT when it failed (a certificate refused
    // included); the result stays until the connection is forgotten.
    virtual QZRESULT Handshake(uint32_t ulConnection) = 0;
    // Plain bytes read, 0 when the peer closed the session cleanly, kSSLTransportRetry while
    // no whole record has arrived, kSSLTransportFailed on any failure.
    virtual int32_t SecureRead(uint32_t ulConnection, void* pBuffer, uint32_t ulLength) = 0;
    // Plain bytes taken, kSSLTransportRetry while the handshake or the transport holds
    // them back, kSSLTransportFailed on any failure.
    virtual int32_t SecureWrite(uint32_t ulConnection, const void* pBuffer, uint32_t ulLength) = 0;
    // Forgets everything of the connection.
    virtual QZRESULT CloseConnection(uint32_t ulConnection) = 0;
    virtual QZRESULT SetTransportCallbacks(QZSSLReadFunction pfRead, QZSSLWriteFunction pfWrite,
                                           QZSSLCloseFunction pfClose) = 0;
    // The name the peer must prove (sent as the server name when it is not an address).
    virtual QZRESULT SetPeerName(uint32_t ulConnection, const char* pszHost) = 0;

protected:
    ~IQZSSL() = default;
};
