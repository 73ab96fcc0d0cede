// A scripted RTSP client for the tests of the RTSP adapter and the network source: every call
// is written to a shared list, the session's adapter is kept so that the test can answer for
// the server, and packets the test queues are handed out in order. Header-only.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/interfaces/connection_bw_interfaces.h"
#include "framework/engine/statistics_interface.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_source_stats_interfaces.h"
#include "framework/sources/rtsp_client_interfaces.h"

namespace sources_test {

// Header values of the texts and numbers, one reference for the caller.
inline IQZValues* Values(std::initializer_list<std::pair<const char*, std::string>> texts,
                         std::initializer_list<std::pair<const char*, uint32_t>> numbers = {})
{
    IUnknown* pUnknown = nullptr;
    CQZHeader::CreateInstance(nullptr, &pUnknown);
    IQZValues* pValues = QZQueryAs<IQZValues>(pUnknown, IID_IQZValues);
    pUnknown->Release();
    for (const auto& [name, text] : texts) {
        auto* pBuffer = new CQZBuffer;
        pBuffer->AddRef();
        pBuffer->Set(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1));
        pValues->SetPropertyCString(name, pBuffer);
        pBuffer->Release();
    }
    for (const auto& [name, number] : numbers)
        pValues->SetPropertyULONG32(name, number);
    return pValues;
}

// Whether the values hold a buffer of this name.
inline bool HasBuffer(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyBuffer(pszName, pBuffer)) || !pBuffer)
        return false;
    pBuffer->Release();
    return true;
}

class ScriptedClient final : public IQZRTSPClientProtocol,
                             public IQZRTSPClientProtocol2,
                             public IQZSourceBufferingStats3,
                             public IQZAutoBWDetection,
                             public IQZStatistics {
public:
    explicit ScriptedClient(std::vector<std::string>* pCalls) : calls(*pCalls) {}
    virtual ~ScriptedClient()
    {
        for (IQZPacket* pPacket : packets)
            pPacket->Release();
        QZReleaseAndNull(describedWith);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IQZRTSPClientProtocol*>(this)},
            {&IID_IQZRTSPClientProtocol, static_cast<IQZRTSPClientProtocol*>(this)},
            {&IID_IQZRTSPClientProtocol2, static_cast<IQZRTSPClientProtocol2*>(this)},
            {&IID_IQZSourceBufferingStats3, offersBufferingStats ? static_cast<IQZSourceBufferingStats3*>(this) : nullptr},
            {&IID_IQZAutoBWDetection, offersDetection ? static_cast<IQZAutoBWDetection*>(this) : nullptr},
            {&IID_IQZStatistics, offersStatistics ? static_cast<IQZStatistics*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetClientVersion(const char* pszVersion) override
    {
        version = pszVersion;
        return Log("SetClientVersion");
    }
    QZRESULT OpenSession(IUnknown*, const char*, uint16_t, IQZRTSPResponseSink* pSink, bool,
                         IQZValues* pSessionHeaders, IQZValues* pInfo, bool, uint16_t, uint32_t,
                         const char* pszPath) override
    {
        sink = pSink;
        path = pszPath;
        pragma = HasBuffer(pSessionHeaders, "Pragma");
        guid = HasBuffer(pSessionHeaders, "GUID");
        IQZBuffer* pSDP = nullptr;
        sdpInInfo = pInfo && QZ_SUCCEEDED(pInfo->GetPropertyCString("vortane-sdp", pSDP));
        QZReleaseAndNull(pSDP);
        return Log("OpenSession");
    }
    QZRESULT Shutdown() override { return Log("Shutdown"); }
    QZRESULT RequestStreamDescription(const char*, IQZValues* pHeaders) override
    {
        QZReleaseAndNull(describedWith);
        describedWith = QZHeld(pHeaders);
        return Log("RequestStreamDescription");
    }
    QZRESULT RequestSetup(const RTSPTransportEntry* pEntries, uint32_t ulCount, IQZValues*) override
    {
        std::string list;
        for (uint32_t i = 0; i < ulCount; ++i)
            list += (i ? "," : "") + std::to_string(pEntries[i].type);
        return Log("RequestSetup " + list);
    }
    QZRESULT RequestSetParameter(const char* pszName, const char* pszValue, const char* pszMimeType,
                                 const char* pszContent) override
    {
        return Log(std::string("RequestSetParameter ") + pszName + " " + pszValue + " " + pszMimeType + " " +
                   pszContent);
    }
    QZRESULT RequestPlay(uint32_t ulFrom, uint32_t ulTo, uint32_t) override
    {
        return Log("RequestPlay " + std::to_string(ulFrom) + " " + std::to_string(ulTo));
    }
    QZRESULT RequestPause() override { return Log("RequestPause"); }
    QZRESULT RequestResume() override { return Log("RequestResume"); }
    QZRESULT RequestTeardown() override { return Log("RequestTeardown"); }
    QZRESULT SendStatisticsReport(const char* pszReport) override
    {
        report = pszReport;
        return QZR_OK;
    }
    // The packets queued by the test, in order.
    QZRESULT TakePacket(uint16_t, IQZPacket*& pPacket) override
    {
        pPacket = nullptr;
        if (packets.empty())
            return QZR_NO_DATA;
        pPacket = packets.front();
        packets.pop_front();
        return QZR_OK;
    }
    QZRESULT SetProxyServer(const char*, uint16_t) override { return Log("SetProxyServer"); }
    QZRESULT CreateSockets() override { return Log("CreateSockets"); }
    // The queued packets' figures.
    QZRESULT GetBufferingFigures(uint16_t, uint32_t& ulLowest, uint32_t& ulHighest, uint32_t& ulBytes,
                                 bool& bDone) override
    {
        ulLowest = packets.empty() ? 0 : packets.front()->GetTime();
        ulHighest = packets.empty() ? 0 : packets.back()->GetTime();
        ulBytes = 0;
        for (IQZPacket* pPacket : packets) {
            if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
                ulBytes += pBuffer->GetSize();
                pBuffer->Release();
            }
        }
        bDone = false;
        return QZR_OK;
    }
    // Queues a packet of the stream at the time, with the number of bytes.
    void Queue(uint16_t unStream, uint32_t ulTime, uint32_t ulBytes = 100)
    {
        auto* pBuffer = new CQZBuffer;
        pBuffer->AddRef();
        pBuffer->SetSize(ulBytes);
        auto* pPacket = new CQZPacket;
        pPacket->AddRef();
        pPacket->Set(pBuffer, ulTime, unStream, 0, 0);
        pBuffer->Release();
        packets.push_back(pPacket);
    }
    // The buffering figures of the queued packets, when the test offers them.
    QZRESULT GetCurrentBuffering(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest, uint32_t& ulBytes,
                                 bool& bDone) override
    {
        return GetBufferingFigures(unStream, ulLowest, ulHighest, ulBytes, bDone);
    }
    QZRESULT GetTotalBuffering(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest, uint32_t& ulBytes,
                               bool& bDone) override
    {
        return GetBufferingFigures(unStream, ulLowest, ulHighest, ulBytes, bDone);
    }
    QZRESULT Close() override { return QZR_OK; }
    QZRESULT DiscardForSeek() override { return Log("DiscardForSeek"); }
    bool HasReceivedData() override { return !packets.empty(); }
    // With offersStatistics the client is its own held object and statistics, and says when asked.
    IUnknown* GetHeldObject() override { return offersStatistics ? (Log("GetHeldObject"), Self()) : nullptr; }
    IUnknown* GetClientStatistics() override
    {
        return offersStatistics ? (Log("GetClientStatistics"), Self()) : nullptr;
    }
    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override
    {
        return Log("InitializeStatistics " + std::to_string(ulRegistryId));
    }
    QZRESULT UpdateStatistics() override { return Log("UpdateStatistics"); }
    bool RequiresTCP() override { return requiresTCP; }
    QZRESULT SubscribeRules(CQZSimpleList* pRules) override { return Log("SubscribeRules" + RuleText(pRules)); }
    QZRESULT UnsubscribeRules(CQZSimpleList* pRules) override { return Log("UnsubscribeRules" + RuleText(pRules)); }
    QZRESULT ChangeRules(CQZSimpleList* pRules) override { return Log("ChangeRules" + RuleText(pRules)); }
    QZRESULT SendBackChannelPacket(IQZPacket*) override { return Log("SendBackChannelPacket"); }
    uint32_t GetAcceptedTransport() override { return Log("GetAcceptedTransport"), accepted; }
    // The filter is kept (not held) for the test to feed.
    QZRESULT InstallPacketFilter(RawPacketFilter* pFilter) override
    {
        packetFilter = pFilter;
        return Log(pFilter ? "InstallPacketFilter" : "InstallPacketFilter none");
    }
    uint32_t GetTransportFeatureLevel() override { return featureLevel; }
    QZRESULT BeginPrefetch() override { return Log("BeginPrefetch"); }
    QZRESULT EndPrefetch() override { return Log("EndPrefetch"); }
    QZRESULT BeginFastStart() override { return Log("BeginFastStart"); }
    QZRESULT EndFastStart() override { return Log("EndFastStart"); }
    QZRESULT SetCloakInfo(const uint16_t*, uint8_t, IQZValues*) override { return QZR_OK; }
    QZRESULT BindStreamStatistics(uint16_t unStream, STREAM_STATS*) override
    {
        return Log("BindStreamStatistics " + std::to_string(unStream));
    }
    bool UsesRateAdaptation() override { return rateAdaptation; }
    QZRESULT EnableAutoBWDetection(bool) override { return QZR_OK; }
    QZRESULT AddAutoBWDetectionSink(IQZAutoBWDetectionAdviseSink*) override { return QZR_OK; }
    QZRESULT RemoveAutoBWDetectionSink(IQZAutoBWDetectionAdviseSink*) override { return QZR_OK; }

    // " stream:rule:on" per rule of the list.
    static std::string RuleText(CQZSimpleList* pRules)
    {
        std::string text;
        for (CQZSimpleList::Position pos = pRules ? pRules->GetHeadPosition() : nullptr; pos;) {
            const auto* pRule = static_cast<const RTSPRuleSubscription*>(pRules->GetNext(pos));
            text += " " + std::to_string(pRule->unStreamNumber) + ":" + std::to_string(pRule->unRuleNumber) + ":" +
                    std::to_string(pRule->bSubscribe);
        }
        return text;
    }
    IUnknown* Self()
    {
        AddRef();
        return static_cast<IQZRTSPClientProtocol*>(this);
    }
    QZRESULT Log(const std::string& call)
    {
        calls.push_back(call);
        return QZR_OK;
    }
    std::vector<std::string>& calls;
    // The adapter the session reports to (not held).
    IQZRTSPResponseSink* sink = nullptr;
    std::deque<IQZPacket*> packets;
    // The request headers of the last description asked (held).
    IQZValues* describedWith = nullptr;
    RawPacketFilter* packetFilter = nullptr;
    std::string version;
    std::string path;
    std::string report;
    bool pragma = false;
    bool guid = false;
    bool sdpInInfo = false;
    bool requiresTCP = false;
    bool offersBufferingStats = false;
    // The client measures the connection bandwidth (IQZAutoBWDetection).
    bool offersDetection = false;
    bool offersStatistics = false;
    bool rateAdaptation = false;
    uint32_t featureLevel = 0;
    uint32_t accepted = kAcceptedTCP;
};

}  // namespace sources_test
