// The RTSP client protocol object and the response interface through which it reports
// every answer and received packet to its protocol adapter. The client is the project's own
// RTSP client engine, made through the class factory under IID_IQZRTSPClientProtocol.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/data_revert_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZRTSPClientProtocol = {0x8C0F3A51, 0x6B2E, 0x4D07, {0x9E, 0x14, 0x3A, 0x5C, 0x77, 0x02, 0xB1, 0x4D}};
inline constexpr GUID IID_IQZRTSPClientProtocol2 = {0x8C0F3A52, 0x6B2E, 0x4D07, {0x9E, 0x14, 0x3A, 0x5C, 0x77, 0x02, 0xB1, 0x4D}};
inline constexpr GUID IID_IQZRTSPResponseSink = {0x8C0F3A53, 0x6B2E, 0x4D07, {0x9E, 0x14, 0x3A, 0x5C, 0x77, 0x02, 0xB1, 0x4D}};
inline constexpr GUID IID_IQZRTSPTunnelInfo = {0x8C0F3A54, 0x6B2E, 0x4D07, {0x9E, 0x14, 0x3A, 0x5C, 0x77, 0x02, 0xB1, 0x4D}};

// Transport types of a set-up request: 1 multicast, 2 and 4 UDP, 7 RTP over UDP, 3 and 5
// TCP, 9 RTP over TCP (interleaved).
struct RTSPTransportEntry {
    int32_t type = 0;
    uint32_t reserved0 = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2[3] = {0, 0, 0};
    IUnknown* pInterface = nullptr;
};
static_assert(sizeof(RTSPTransportEntry) == 24);

// One rule of a rule list (rule number, stream number, 1 subscribe or 0 unsubscribe): the
// record of the engine's rule changes, so that a change list passes on as it is.
using RTSPRuleSubscription = QZRuleChangeRecord;

// Accepted transports of GetAcceptedTransport.
inline constexpr uint32_t kAcceptedMulticast = 1;
inline constexpr uint32_t kAcceptedUDP = 2;
inline constexpr uint32_t kAcceptedTCP = 3;

// Of a client that tries several HTTP cloaking ports: the one its tunnel was made on (0 while
// none is), for the host's transport memory.
class IQZRTSPTunnelInfo : public IUnknown {
public:
    virtual uint16_t GetTunnelPort() = 0;

protected:
    ~IQZRTSPTunnelInfo() = default;
};

class IQZRTSPResponseSink : public IUnknown {
public:
    virtual QZRESULT InitDone(QZRESULT status) = 0;
    virtual QZRESULT HandleOptionsResponse(QZRESULT status, IQZValues* pHeaders) = 0;
    virtual QZRESULT HandleWWWAuthentication(QZRESULT status, IQZValues* pHeaders) = 0;
    virtual QZRESULT HandleStreamDescriptionResponse(QZRESULT status, IQZValues* pFileHeader,
                                                     const std::vector<IQZValues*>* pStreamHeaders,
                                                     IQZValues* pResponseHeaders) = 0;
    virtual QZRESULT HandleSetupResponse(QZRESULT status) = 0;
    virtual QZRESULT HandlePlayResponse(QZRESULT status) = 0;
    virtual QZRESULT HandleTeardownResponse(QZRESULT status) = 0;
    // A set-parameter request of the server: the parameter with its value as a buffer, or
    // with its value and content as texts.
    virtual QZRESULT HandleSetParameterRequest(uint32_t ulNumber, const char* pszName, IQZBuffer* pBuffer) = 0;
    virtual QZRESULT HandleSetParameterRequest(const char* pszName, const char* pszValue, const char* pszContent) = 0;
    virtual QZRESULT HandleSetParameterResponse(QZRESULT status) = 0;
    virtual QZRESULT HandleSetParameterResponseWithValues(QZRESULT status, IQZValues* pValues) = 0;
    virtual QZRESULT HandleRedirectRequest(const char* pszURL, uint32_t ulMsFromNow) = 0;
    virtual QZRESULT HandleUseProxyRequest(const char* pszURL) = 0;
    virtual QZRESULT HandleAlertRequest(QZRESULT status, int32_t lCode, const char* pszText) = 0;
    // A packet pushed by the client; a null packet only marks that the connection is alive.
    virtual QZRESULT HandlePacket(QZRESULT status, const char* pszSession, IQZPacket* pPacket) = 0;
    virtual QZRESULT HandleProtocolError(QZRESULT status) = 0;
    virtual QZRESULT HandleStreamDone(QZRESULT status, uint16_t unStream) = 0;
    virtual QZRESULT HandleSourceDone() = 0;
    virtual QZRESULT HandlePrerollChange(uint32_t ulType, uint32_t ulValue) = 0;

protected:
    ~IQZRTSPResponseSink() = default;
};

class IQZRTSPClientProtocol : public IUnknown {
public:
    virtual QZRESULT SetClientVersion(const char* pszVersion) = 0;
    // The answers come to the response sink, InitDone first. The info values may hold
    // "MulticastOnly" and "UnicastURL" afterwards.
    virtual QZRESULT OpenSession(IUnknown* pContext, const char* pszHost, uint16_t unPort, IQZRTSPResponseSink* pSink,
                                 bool bProxy, IQZValues* pSessionHeaders, IQZValues* pInfo, bool bCloaked,
                                 uint16_t unCloakPort, uint32_t ulReserved, const char* pszPath) = 0;
    virtual QZRESULT Shutdown() = 0;
    virtual QZRESULT RequestStreamDescription(const char* pszPath, IQZValues* pRequestHeaders) = 0;
    virtual QZRESULT RequestSetup(const RTSPTransportEntry* pEntries, uint32_t ulCount, IQZValues* pHeaders) = 0;
    virtual QZRESULT RequestSetParameter(const char* pszName, const char* pszValue, const char* pszMimeType,
                                         const char* pszContent) = 0;
    virtual QZRESULT RequestPlay(uint32_t ulFrom, uint32_t ulTo, uint32_t ulReserved) = 0;
    virtual QZRESULT RequestPause() = 0;
    virtual QZRESULT RequestResume() = 0;
    virtual QZRESULT RequestTeardown() = 0;
    virtual QZRESULT SendStatisticsReport(const char* pszReport) = 0;
    // The next packet of the stream with a reference for the caller; QZR_NO_DATA when none.
    virtual QZRESULT TakePacket(uint16_t unStream, IQZPacket*& pPacket) = 0;
    virtual QZRESULT SetProxyServer(const char* pszHost, uint16_t unPort) = 0;
    // QZR_WOULD_BLOCK while the sockets cannot be made yet.
    virtual QZRESULT CreateSockets() = 0;
    virtual QZRESULT GetBufferingFigures(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest,
                                         uint32_t& ulBytes, bool& bDone) = 0;
    virtual QZRESULT DiscardForSeek() = 0;
    virtual bool HasReceivedData() = 0;
    virtual IUnknown* GetHeldObject() = 0;
    virtual IUnknown* GetClientStatistics() = 0;
    virtual bool RequiresTCP() = 0;
    // Rule lists: CQZSimpleList items are RTSPRuleSubscription pointers, kept by the caller.
    virtual QZRESULT SubscribeRules(CQZSimpleList* pRules) = 0;
    virtual QZRESULT UnsubscribeRules(CQZSimpleList* pRules) = 0;
    virtual QZRESULT ChangeRules(CQZSimpleList* pRules) = 0;
    virtual QZRESULT SendBackChannelPacket(IQZPacket* pPacket) = 0;
    virtual uint32_t GetAcceptedTransport() = 0;
    // Received packets pass through the filter (held) before they are handed out; the
    // client is the filter's next stage. Null takes the filter away.
    virtual QZRESULT InstallPacketFilter(RawPacketFilter* pFilter) = 0;

protected:
    ~IQZRTSPClientProtocol() = default;
};

class IQZRTSPClientProtocol2 : public IUnknown {
public:
    virtual uint32_t GetTransportFeatureLevel() = 0;
    virtual QZRESULT BeginPrefetch() = 0;
    virtual QZRESULT EndPrefetch() = 0;
    virtual QZRESULT BeginFastStart() = 0;
    virtual QZRESULT EndFastStart() = 0;
    virtual QZRESULT SetCloakInfo(const uint16_t* pPorts, uint8_t ucCount, IQZValues* pCloakValues) = 0;
    // The stream's statistics receive the sequence counts (not held).
    virtual QZRESULT BindStreamStatistics(uint16_t unStream, STREAM_STATS* pStats) = 0;
    virtual bool UsesRateAdaptation() = 0;

protected:
    ~IQZRTSPClientProtocol2() = default;
};

// The project's RTSP client on the context, with no reference yet.
IUnknown* MakeRTSPClientProtocol(IUnknown* pContext);
