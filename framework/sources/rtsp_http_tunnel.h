// RTSP tunnelled through HTTP (HTTP cloaking): the conversation rides on two HTTP requests
// that share a session cookie. The answer to a GET carries, unencoded, everything the server
// sends; the body of a POST carries, in base64, everything the client sends. The texts of both
// requests, the reading of the GET's answer, and the POST side as a socket of its own.
// Engine thread only.
#pragma once

#include <cstdint>
#include <string>

#include "framework/net/network_services_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

struct QZTunnelTarget {
    // Where the two requests go (the server, or an HTTP proxy).
    std::string address;
    uint16_t port = 0;
    // The request target: the path, or the whole http URL when asked through a proxy.
    std::string target;
    // The "Host" header.
    std::string host;
    std::string userAgent;
    std::string cookie;
};

// A fresh session cookie: 22 letters and digits.
std::string NewTunnelCookie();
std::string TunnelGetRequest(const QZTunnelTarget& tunnel);
std::string TunnelPostRequest(const QZTunnelTarget& tunnel);

// Writes the bytes on the socket in one buffer.
QZRESULT WriteSocketBytes(IQZTCPSocket* pSocket, const std::string& bytes);

enum class QZTunnelReply { kNeedMore, kAccepted, kRefused };
// Reads the head of the GET's answer from the front of the bytes received so far; once the
// head is complete it is removed, and what follows it is the server's RTSP.
QZTunnelReply ReadTunnelReply(std::string& received);

class IQZTunnelPostSink {
public:
    // The POST's connection is up and its head sent (or it could not be made).
    virtual void OnPostConnected(QZRESULT status) = 0;

protected:
    ~IQZTunnelPostSink() = default;
};

// The client's half: a TCP connection whose POST body is the base64 of every write. The
// server answers nothing on it, so it is never read: a connection the server dropped shows as
// a failed write.
class QZTunnelPost final : public IQZTCPResponse {
public:
    QZTunnelPost(IQZNetworkServices* pServices, IQZTunnelPostSink* pSink);
    virtual ~QZTunnelPost();
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Connect(const QZTunnelTarget& tunnel);
    // Sends the bytes, base64-encoded in one piece of whole groups.
    QZRESULT Write(const std::string& bytes);
    // Lets go of the socket; the sink hears nothing more.
    void Close();

    QZRESULT ConnectDone(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT, IQZBuffer*) override { return QZR_OK; }
    QZRESULT WriteReady(QZRESULT) override { return QZR_OK; }
    QZRESULT Closed(QZRESULT) override { return QZR_OK; }

private:
    IQZNetworkServices* m_pServices;
    IQZTunnelPostSink* m_pSink;
    IQZTCPSocket* m_pSocket = nullptr;
    std::string m_head;
    bool m_bOpen = false;
};
