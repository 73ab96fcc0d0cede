// One RTSP control connection over a framework TCP socket, or tunnelled through HTTP: requests
// go out numbered by "CSeq" with the session's identifier; responses, server requests and
// interleaved frames come back to the sink in the order they arrive. Runs on the engine
// thread, where the socket's reports arrive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/net/network_services_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/rtsp_http_tunnel.h"
#include "framework/sources/rtsp_message.h"

using QZRTSPHeaders = std::vector<std::pair<std::string, std::string>>;

class IQZRTSPConnectionSink {
public:
    virtual void OnConnected(QZRESULT status) = 0;
    virtual void OnMessage(const QZRTSPMessage& message) = 0;
    virtual void OnFrame(const QZInterleavedFrame& frame) = 0;
    // The connection ended: closed by the peer, failed, or a stream that could not be read.
    virtual void OnClosed(QZRESULT status) = 0;

protected:
    ~IQZRTSPConnectionSink() = default;
};

class QZRTSPConnection final : public IQZTCPResponse, private IQZTunnelPostSink {
public:
    QZRTSPConnection(IQZNetworkServices* pServices, IQZRTSPConnectionSink* pSink);
    virtual ~QZRTSPConnection();
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Connect(const char* pszAddress, uint16_t unPort);
    // The same conversation through an HTTP tunnel: the sink hears OnConnected once the GET
    // was answered with 200 and the POST's connection is up; a refused GET is a failed connect.
    QZRESULT ConnectTunnelled(const QZTunnelTarget& tunnel);
    // Sends the request and answers its CSeq (0 when it could not be sent).
    uint32_t Send(const std::string& method, const std::string& url, const QZRTSPHeaders& headers,
                  const std::string& body = std::string(), const std::string& contentType = std::string());
    QZRESULT SendFrame(uint8_t channel, const std::string& data);
    // A "200 OK" answer to a request of the server.
    QZRESULT SendOK(uint32_t ulCSeq);
    void SetSession(const std::string& session) { m_session = session; }
    const std::string& Session() const { return m_session; }
    // Lets go of the socket; the sink hears nothing more.
    void Close();

    QZRESULT ConnectDone(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteReady(QZRESULT) override { return QZR_OK; }
    QZRESULT Closed(QZRESULT status) override;

private:
    enum class Tunnel { kNone, kAwaitingReply, kPostConnecting, kOpen };
    QZRESULT Write(const std::string& bytes);
    void Ended(QZRESULT status);
    void OnPostConnected(QZRESULT status) override;
    // Reads the head of the GET's answer; when complete, the POST's connection follows.
    void ReadTunnelAnswer(const char* pData, uint32_t ulSize);
    void TunnelFailed(QZRESULT status);
    // Hands the messages and frames read so far to the sink.
    void Deliver();

    IQZNetworkServices* m_pServices;
    IQZRTSPConnectionSink* m_pSink;
    IQZTCPSocket* m_pSocket = nullptr;
    QZRTSPStreamReader m_reader;
    uint32_t m_ulNextCSeq = 1;
    std::string m_session;
    bool m_bEnded = false;
    Tunnel m_tunnel = Tunnel::kNone;
    QZTunnelTarget m_tunnelTarget;
    std::string m_tunnelReply;
    QZTunnelPost* m_pPost = nullptr;
};
