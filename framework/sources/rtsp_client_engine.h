// The project's RTSP client engine: one session with a server over an RTSP control
// connection. Opening connects and asks OPTIONS; then, as the caller asks, DESCRIBE (the SDP
// becomes the file and stream headers through the SDP stream description), SETUP of every
// stream (RTP over UDP ports of its own, or interleaved on the connection), PLAY with an npt range, PAUSE, PLAY from where it
// paused, SET_PARAMETER keep-alives and TEARDOWN.
// RTP packets become stream packets time-stamped in milliseconds from the stream's RTP clock
// and the PLAY answer's "RTP-Info"; the sequence bookkeeping counts order, loss and lateness,
// and every sender report is answered with a receiver report. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/sources/rtp_packets.h"
#include "framework/sources/rtsp_datagram_channel.h"
#include "framework/sources/rtsp_connection.h"

struct QZRTSPStreamPacket {
    uint16_t stream = 0;
    QZRTPHeader rtp;
    uint32_t timeMs = 0;
    // The RTP time counted from the start of the presentation, in the stream's clock.
    uint32_t rtpTime = 0;
    std::string payload;
};

class IQZRTSPClientEngineSink {
public:
    // The connection is up and OPTIONS answered.
    virtual void OnOptions(const QZRTSPMessage& response) = 0;
    // The file header and the stream headers (held by the engine until it ends).
    virtual void OnDescribed(IQZValues* pFileHeader, const std::vector<IQZValues*>& streamHeaders) = 0;
    // Every stream is set up; the transport is 1 (multicast), 2 (UDP) or 3 (TCP, interleaved).
    virtual void OnSetupDone(uint32_t ulAcceptedTransport) = 0;
    virtual void OnPlaying() = 0;
    virtual void OnPaused() {}
    virtual void OnPacket(const QZRTSPStreamPacket& packet) = 0;
    // A 3xx answer with its "Location".
    virtual void OnRedirect(const std::string& url) = 0;
    // The request failed (its response, when there was one), the connection could not be
    // made (method empty) or the server went away (QZR_UNEXPECTED_STREAM_END); nothing more
    // follows, except after a challenge to DESCRIBE (QZR_NOT_AUTHORIZED), which leaves the
    // session open for Describe with credentials.
    virtual void OnError(const std::string& method, QZRESULT status, const QZRTSPMessage* pResponse) = 0;
    // The server said goodbye on the stream.
    virtual void OnStreamEnd(uint16_t) {}
    // A request of the server itself (an alert, a set-parameter).
    virtual void OnServerRequest(const QZRTSPMessage&) {}

protected:
    ~IQZRTSPClientEngineSink() = default;
};

class QZRTSPClientEngine final : public IQZRTSPConnectionSink {
public:
    QZRTSPClientEngine(IUnknown* pContext, IQZNetworkServices* pServices, IQZRTSPClientEngineSink* pSink);
    ~QZRTSPClientEngine();
    QZRTSPClientEngine(const QZRTSPClientEngine&) = delete;
    QZRTSPClientEngine& operator=(const QZRTSPClientEngine&) = delete;

    // Connects to the numeric address (or to the proxy, when one is given, which is asked
    // for the server's URL) and asks OPTIONS.
    QZRESULT Open(const std::string& address, uint16_t unPort, const std::string& path,
                  const std::string& proxy = {}, uint16_t unProxyPort = 0);
    // The same through an HTTP tunnel (HTTP cloaking) to the server's address on the first of
    // the ports that takes it, or through the HTTP proxy when one is given.
    QZRESULT OpenTunnelled(const std::string& address, uint16_t unPort, const std::string& path,
                           std::vector<uint16_t> cloakPorts, const std::string& proxy = {},
                           uint16_t unProxyPort = 0);
    // The port the tunnel was made to (0 when not tunnelled).
    uint16_t TunnelPort() const { return m_cloakPorts.empty() ? 0 : m_cloakPorts[m_nextCloakPort - 1]; }
    QZRESULT Describe();
    // The Authorization header every later request carries (none when empty).
    void SetAuthorization(const std::string& value) { m_authorization = value; }
    // RTP over UDP for the SETUPs that follow: a datagram port pair per described stream.
    // QZR_NET_UDP when the ports cannot be had.
    QZRESULT CreateDatagramChannels();
    bool UsesUDP() const { return !m_channels.empty(); }
    // Back to interleaved SETUPs.
    void CloseDatagramChannels();
    // SETUP of every described stream, one after the other (over UDP once the datagram
    // channels exist, else interleaved on the connection). With multicast asked for, each
    // stream is first asked for as multicast; a server that refuses it sends the stream to
    // the client's own ports.
    QZRESULT Setup(bool bMulticast = false);
    // True when every stream was set up as multicast.
    bool UsesMulticast() const { return !m_streams.empty() && m_ulMulticastStreams == m_streams.size(); }
    // PLAY from the position to ulToMs, or to the end when ulToMs is 0xFFFFFFFF, 0 or not
    // past the position.
    QZRESULT Play(uint32_t ulFromMs, uint32_t ulToMs);
    QZRESULT Pause();
    // Packets still arriving from the earlier play position are dropped until the next PLAY
    // is answered (a seek's packets must not mix with those sent before it).
    void DiscardUntilPlayAnswer() { m_bDiscardUntilPlay = true; }
    // PLAY without a range: on from where the session paused.
    QZRESULT Resume();
    QZRESULT KeepAlive();
    // SET_PARAMETER naming the parameter in a header of its own, with the content as the body
    // of the MIME type; sent outside the request sequence like a keep-alive.
    QZRESULT SetParameter(const std::string& name, const std::string& value, const std::string& mimeType,
                          const std::string& content);
    // TEARDOWN and the connection's end; the sink hears nothing more.
    void Teardown();
    void SetClientVersion(const std::string& version) { m_userAgent = version; }

    struct Stream {
        uint16_t number = 0;
        std::string control;
        uint32_t clockRate = 8000;
        uint32_t payloadType = 0;
        uint32_t rtpInfoTime = 0;
        bool hasRtpInfo = false;
        // The first sequence number the last PLAY answer named: datagrams before it were sent
        // before that PLAY (still queued at the socket after a seek) and are dropped, until
        // a packet at or after it arrives.
        uint16_t rtpInfoSeq = 0;
        bool awaitsRtpInfoSeq = false;
        uint32_t ssrc = 0;
        QZRTPSequenceTracker tracker;
        QZReceiverReportState reportState;
    };
    const std::vector<Stream>& Streams() const { return m_streams; }
    const std::string& ContentBase() const { return m_contentBase; }
    bool Playing() const { return m_step == Step::kPlaying; }

    void OnConnected(QZRESULT status) override;
    void OnMessage(const QZRTSPMessage& message) override;
    void OnFrame(const QZInterleavedFrame& frame) override;
    void OnClosed(QZRESULT status) override;

private:
    enum class Step { kIdle, kOptions, kDescribe, kSetup, kReady, kPlay, kPlaying, kPause, kPaused, kEnded };
    uint32_t Request(const std::string& method, const std::string& url, QZRTSPHeaders headers = {});
    void HandleResponse(const QZRTSPMessage& response);
    QZRESULT ReadDescription(const std::string& sdp);
    void Fail(QZRESULT status, const QZRTSPMessage* pResponse);
    std::string m_method;
    void SetupNext();
    void ReadRtpInfo(const std::string& value);
    std::string StreamURL(const Stream& stream) const;
    void ReleaseHeaders();
    void SendRtcp(size_t index, uint8_t channel, const std::string& data);
    // Opens the tunnel on the next cloaking port; false when none is left.
    bool TunnelToNextPort();

    IUnknown* m_pContext;
    IQZNetworkServices* m_pServices;
    IQZRTSPClientEngineSink* m_pSink;
    QZRTSPConnection* m_pConnection = nullptr;
    std::string m_url;
    std::string m_authorization;
    std::string m_address;
    std::string m_contentBase;
    std::string m_userAgent = "Kaldor Player VortaneClient/10.0.0.19915 (ios60-gcc42-gmake-armv7)";
    Step m_step = Step::kIdle;
    uint32_t m_ulPendingCSeq = 0;
    size_t m_nextSetup = 0;
    bool m_bAskMulticast = false;
    // Set while a stream's multicast SETUP awaits its answer.
    bool m_bMulticastAsked = false;
    size_t m_ulMulticastStreams = 0;
    uint32_t m_ulRangeStartMs = 0;
    bool m_bDiscardUntilPlay = false;
    std::vector<Stream> m_streams;
    std::vector<std::unique_ptr<QZRTSPDatagramChannel>> m_channels;
    IQZValues* m_pFileHeader = nullptr;
    std::vector<IQZValues*> m_streamHeaders;
    std::vector<uint16_t> m_cloakPorts;
    size_t m_nextCloakPort = 0;
    std::string m_tunnelProxy;
    uint16_t m_unTunnelProxyPort = 0;
    std::string m_path;
};

// The result code of an RTSP status that ends a request.
QZRESULT RTSPStatusResult(uint32_t ulStatus);
