// The RTSP client protocol object that the protocol adapter makes through the class factory:
// IQZRTSPClientProtocol and IQZRTSPClientProtocol2 over the project's RTSP client engine.
// Answers go to the adapter's response sink; received packets wait per stream until the
// adapter takes them, and their sequence counts go to the streams' bound statistics.
// Streams are carried as RTP over UDP when the transport list offers a UDP type and the
// datagram ports were made, else interleaved on the RTSP connection (TCP); set-up fails
// with QZR_NET_UDP when neither can be had. A list that offers the multicast type asks the
// server for multicast first, and takes the client's own UDP ports when the server refuses
// it. A session given an RTSP proxy connects to the
// proxy and asks it for the server's URL. A cloaked session is tunnelled through HTTP to the
// cloaking port it is given, then to the other ports of the cloaking list in turn while none
// takes it; given a proxy, it asks that HTTP proxy for the tunnel. A set-parameter request
// of the server goes to the adapter: a "text/parameters" body line by line, any other body
// as the content of the parameters its request headers name.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/net/network_services.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/rtsp_client_engine.h"
#include "framework/sources/rtsp_client_interfaces.h"

class CQZRTSPClientProtocol final : public IQZRTSPClientProtocol,
                                    public IQZRTSPClientProtocol2,
                                    public IQZRTSPTunnelInfo,
                                    public RawPacketFilter,
                                    public IQZRTSPClientEngineSink {
public:
    explicit CQZRTSPClientProtocol(IUnknown* pContext);
    virtual ~CQZRTSPClientProtocol();
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT SetClientVersion(const char* pszVersion) override;
    QZRESULT OpenSession(IUnknown* pContext, const char* pszHost, uint16_t unPort, IQZRTSPResponseSink* pSink, bool bProxy,
                         IQZValues* pSessionHeaders, IQZValues* pInfo, bool bCloaked, uint16_t unCloakPort,
                         uint32_t ulReserved, const char* pszPath) override;
    QZRESULT Shutdown() override;
    QZRESULT RequestStreamDescription(const char* pszPath, IQZValues* pRequestHeaders) override;
    QZRESULT RequestSetup(const RTSPTransportEntry* pEntries, uint32_t ulCount, IQZValues* pHeaders) override;
    QZRESULT RequestSetParameter(const char* pszName, const char* pszValue, const char* pszMimeType,
                                 const char* pszContent) override;
    QZRESULT RequestPlay(uint32_t ulFrom, uint32_t ulTo, uint32_t ulReserved) override;
    QZRESULT RequestPause() override;
    QZRESULT RequestResume() override;
    QZRESULT RequestTeardown() override;
    QZRESULT SendStatisticsReport(const char* pszReport) override;
    QZRESULT TakePacket(uint16_t unStream, IQZPacket*& pPacket) override;
    QZRESULT SetProxyServer(const char* pszHost, uint16_t unPort) override;
    // The datagram ports of RTP over UDP, one pair per stream.
    QZRESULT CreateSockets() override;
    QZRESULT GetBufferingFigures(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest, uint32_t& ulBytes,
                                 bool& bDone) override;
    QZRESULT DiscardForSeek() override;
    bool HasReceivedData() override { return m_bReceivedData; }
    IUnknown* GetHeldObject() override { return nullptr; }
    IUnknown* GetClientStatistics() override { return nullptr; }
    // The set-up picks the interleaved transport from the list it is given.
    bool RequiresTCP() override { return false; }
    // The servers this client speaks standard RTSP to send every packet of a set-up stream:
    // a rule subscription has nothing to ask of them, and they take no back-channel packets.
    QZRESULT SubscribeRules(CQZSimpleList*) override { return QZR_OK; }
    QZRESULT UnsubscribeRules(CQZSimpleList*) override { return QZR_OK; }
    QZRESULT ChangeRules(CQZSimpleList*) override { return QZR_OK; }
    QZRESULT SendBackChannelPacket(IQZPacket*) override { return QZR_NOTIMPL; }
    uint32_t GetAcceptedTransport() override { return m_ulAccepted; }
    QZRESULT InstallPacketFilter(RawPacketFilter* pFilter) override;

    // The last stage of the packet path: the packet waits in its stream's queue.
    QZRESULT FilterPacket(IQZPacket* pPacket) override;
    QZRESULT SetFilterResponse(RawPacketFilter*) override { return QZR_NOTIMPL; }

    uint32_t GetTransportFeatureLevel() override { return 0; }
    QZRESULT BeginPrefetch() override { return QZR_OK; }
    QZRESULT EndPrefetch() override { return QZR_OK; }
    QZRESULT BeginFastStart() override { return QZR_OK; }
    QZRESULT EndFastStart() override { return QZR_OK; }
    QZRESULT SetCloakInfo(const uint16_t* pPorts, uint8_t ucCount, IQZValues* pCloakValues) override;
    QZRESULT BindStreamStatistics(uint16_t unStream, STREAM_STATS* pStats) override;
    bool UsesRateAdaptation() override { return false; }

    uint16_t GetTunnelPort() override { return m_pEngine ? m_pEngine->TunnelPort() : 0; }

    void OnOptions(const QZRTSPMessage& response) override;
    void OnDescribed(IQZValues* pFileHeader, const std::vector<IQZValues*>& streamHeaders) override;
    void OnSetupDone(uint32_t ulAcceptedTransport) override;
    void OnPlaying() override;
    void OnPaused() override {}
    void OnPacket(const QZRTSPStreamPacket& packet) override;
    void OnRedirect(const std::string& url) override;
    void OnError(const std::string& method, QZRESULT status, const QZRTSPMessage* pResponse) override;
    void OnStreamEnd(uint16_t unStream) override;
    void OnServerRequest(const QZRTSPMessage& request) override;

private:
    struct StreamQueue {
        std::deque<IQZPacket*> packets;
        uint32_t bytes = 0;
        bool done = false;
        STREAM_STATS* pStats = nullptr;
    };
    void ClearQueues();

    IUnknown* m_pContext;
    QZNetworkServices* m_pServices = nullptr;
    IQZRTSPResponseSink* m_pSink = nullptr;
    // The filter received packets pass through first (held; none when null).
    RawPacketFilter* m_pPacketFilter = nullptr;
    std::unique_ptr<QZRTSPClientEngine> m_pEngine;
    std::string m_version;
    // The RTSP proxy the session is asked through (none when empty).
    std::string m_proxyHost;
    uint16_t m_unProxyPort = 0;
    // The HTTP cloaking ports to try.
    std::vector<uint16_t> m_cloakPorts;
    std::map<uint16_t, StreamQueue> m_queues;
    bool m_bReceivedData = false;
    uint32_t m_ulAccepted = 0;
};
