// Sources for tests of the player's presentation road: a file-kind or network-kind source
// whose set-up keeps its URL and whose headers and packets come from a script. The headers
// arrive at the source's first turn of work (or when the test says), a header can be made
// to fail, and GetEvent hands out each stream's scripted packets in order as events, counted
// towards the stream's buffering, then the end of the stream. Every subclass call is written
// to the source's log and to a shared log when one is given ("<name>.Setup <url>",
// "<name>.DoSeek 5000" ...). When the script says so, the content is read as the file source
// reads it: through a scripted file format with the velocity proxy in front of it, whose
// IQZPlaybackVelocity and back channel become the source's, so the player's velocity reaches
// it. Header-only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/playback_velocity_proxy_ff.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_kinds.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_url.h"
#include "tests/support/engine/fake_file_format.h"
#include "tests/support/engine/scripted_format_link.h"
#include "tests/support/engine/scripted_test_source.h"

namespace engine_test {

struct PlayerSourceScript {
    SourceScript content;
    // The headers wait for DeliverHeaders instead of the source's first turn of work.
    bool bHoldHeaders = false;
    // The stream header of this index arrives with a failure.
    int iFailingStreamHeader = -1;
    QZRESULT headerFailure = QZR_FAIL;
    QZRESULT setupResult = QZR_OK;
    // After a stream's last packet: its end (QZR_AT_END), else no data yet.
    bool bEndAfterPackets = true;
    // What the source was sent to: a redirect, a stream description.
    std::string redirectURL;
    std::string sdpURL;
    // The source's status answer (code 4 ready, 2 buffering with the percent).
    uint16_t unStatus = 4;
    uint16_t unPercent = 100;
    // A live source (its end open).
    bool bLive = false;
    // Whether a prefetch of the source is over (a source still prefetching runs ahead).
    bool bPrefetchDone = true;
    // The content comes from a file format behind the velocity proxy.
    bool bThroughFileFormat = false;
};

template <class Base>
class ScriptedPlayerSource : public Base, public ScriptedFormatConsumer {
public:
    ScriptedPlayerSource(std::string name, PlayerSourceScript script, std::vector<std::string>* pSharedLog)
        : m_name(std::move(name)), m_script(std::move(script)), m_pSharedLog(pSharedLog)
    {
    }
    ~ScriptedPlayerSource() override { CloseFileFormat(); }

    // Hands the file header and every stream header to the base, as a file format does (or
    // asks the file format for them); once all stream headers are in, the source is
    // initialised with its clip times applied.
    void DeliverHeaders()
    {
        m_bHeadersDelivered = true;
        if (m_script.bLive)
            this->m_ulSourceState |= QZSource::STATE_LIVE;
        m_iHeaderIndex = 0;
        if (m_pFileFormat) {
            m_pFileFormat->GetFileHeader();
            for (uint16_t i = 0; i < m_script.content.streamHeaders.size(); ++i)
                m_pFileFormat->GetStreamHeader(i);
        } else {
            IQZValues* fileHeader = MakeScriptedValues(this->m_pContext, m_script.content.fileHeader);
            TakeFileHeader(fileHeader ? QZR_OK : QZR_OUTOFMEMORY, fileHeader);
            QZReleaseAndNull(fileHeader);
            for (const auto& properties : m_script.content.streamHeaders) {
                IQZValues* header = MakeScriptedValues(this->m_pContext, properties);
                TakeStreamHeader(header ? QZR_OK : QZR_OUTOFMEMORY, header);
                QZReleaseAndNull(header);
            }
        }
        if (this->m_unStreamHeaderCount != m_script.content.streamHeaders.size())
            return;
        this->m_unStreamCountCopy = this->m_unStreamHeaderCount;
        this->m_ulSourceState |= QZSource::STATE_INITIALIZED;
        this->AdjustClipTime(false);
    }

    // The file format behind the proxy (null unless the content comes through one).
    FakeFileFormat* Format() const { return m_pFormat; }
    IQZFileFormatObject* FileFormat() const { return m_pFileFormat; }

    // The scripted packets not yet handed out.
    size_t PacketsLeft() const
    {
        size_t left = 0;
        for (size_t i = 0; i < m_script.content.packets.size(); ++i)
            left += m_given.count(i) ? 0 : 1;
        return left;
    }
    PlayerSourceScript& Script() { return m_script; }
    const std::vector<std::string>& Log() const { return log; }

    // What the source does not answer itself is asked of its player, then its context, as the
    // file source does: the renderers given the source as their context find the platform's
    // services so.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return QZR_POINTER;
        if (Base::QueryInterface(iid, out) == QZR_OK)
            return QZR_OK;
        for (IUnknown* pNext : {static_cast<IUnknown*>(this->m_pPlayer), static_cast<IUnknown*>(this->m_pContext)}) {
            if (pNext && pNext->QueryInterface(iid, out) == QZR_OK)
                return QZR_OK;
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }

    // The base's operations a subclass supplies.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override
    {
        pStatusDesc = nullptr;
        unStatusCode = m_script.unStatus;
        unPercentDone = m_script.unPercent;
        return QZR_OK;
    }
    QZRESULT GetID(uint32_t& ulRegistryId) override
    {
        ulRegistryId = this->m_ulRegistryId;
        return QZR_OK;
    }
    QZRESULT LogInformation(const char* pszType, const char* pszData) override
    {
        return Note(std::string(pszType ? pszType : "") + (pszData ? std::string(" ") + pszData : ""));
    }
    QZRESULT UpdateRegistry(uint32_t ulRegistryId) override
    {
        this->m_ulRegistryId = ulRegistryId;
        return QZR_OK;
    }
    QZRESULT DoSeek(uint32_t ulSeekTime) override
    {
        // Each stream goes on with its first packet at or after the time.
        m_given.clear();
        for (size_t i = 0; i < m_script.content.packets.size(); ++i) {
            if (m_script.content.packets[i].ulTime < ulSeekTime)
                m_given.insert(i);
        }
        Note("DoSeek " + std::to_string(ulSeekTime));
        if (m_pFileFormat) {
            ForgetFormatPackets();
            m_pFileFormat->Seek(ulSeekTime);
        }
        return QZR_OK;
    }
    QZRESULT DoPause() override
    {
        this->m_ulSourceState |= QZSource::STATE_PAUSED;
        return Note("DoPause");
    }
    QZRESULT DoResume(uint32_t, uint32_t) override
    {
        this->m_ulSourceState &= ~(QZSource::STATE_PAUSED | QZSource::STATE_NOT_RESUMED);
        return Note("DoResume");
    }
    QZRESULT StartInitialization() override { return Note("StartInitialization"); }
    QZRESULT StopInitialization() override { return Note("StopInitialization"); }
    uint16_t GetNumStreams() override { return this->m_unStreamHeaderCount; }
    QZRESULT GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pStreamInfo) override
    {
        pStreamInfo = this->LookupStreamInfo(unStreamNumber);
        return pStreamInfo ? QZR_OK : QZR_FAIL;
    }
    QZRESULT GetEvent(uint16_t unStreamNumber, CQZEvent*& pEvent, uint32_t, uint32_t) override
    {
        pEvent = nullptr;
        if (m_pFileFormat)
            return GetFormatEvent(unStreamNumber, pEvent);
        const auto& packets = m_script.content.packets;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (packets[i].unStreamNumber != unStreamNumber || m_given.count(i))
                continue;
            m_given.insert(i);
            IQZPacket* packet = MakePacket(packets[i]);
            if (!packet)
                return QZR_OUTOFMEMORY;
            STREAM_INFO* record = this->LookupStreamInfo(unStreamNumber);
            const int32_t velocity = this->m_pPlayer ? this->m_pPlayer->GetVelocity() : 100;
            pEvent = new CQZEvent(packet, this->CalcEventTime(record, packets[i].ulTime, true, velocity),
                                  static_cast<int32_t>(this->m_ulStartTime - this->m_ulDelay));
            packet->Release();
            CountTaken(pEvent);
            return QZR_OK;
        }
        return m_script.bEndAfterPackets ? QZR_AT_END : QZR_NO_DATA;
    }
    QZRESULT UpdateStatistics() override { return QZR_OK; }
    bool IsSourceDone() override
    {
        if (!m_script.bEndAfterPackets)
            return false;
        if (!m_pFileFormat)
            return PacketsLeft() == 0;
        for (const auto& [stream, queue] : m_formatQueues) {
            if (!queue.empty())
                return false;
        }
        return m_formatDone.size() == m_script.content.streamHeaders.size();
    }
    QZRESULT SetEndOfClip(bool bEndOfClip) override { return Note(bEndOfClip ? "SetEndOfClip 1" : "SetEndOfClip 0"); }
    QZRESULT AdjustClipBandwidthStats(bool bOn) override
    {
        m_bClipBandwidthStats = bOn;
        return QZR_OK;
    }
    bool IsClipBandwidthStatsOn() override { return m_bClipBandwidthStats; }
    bool CanBeResumed() override { return true; }
    bool IsPrefetchDone() override { return m_script.bPrefetchDone; }
    // Set up anew: the headers come again at the next turn of work and the packets from the
    // start.
    QZRESULT ReSetup() override
    {
        m_bHeadersDelivered = false;
        this->m_unStreamHeaderCount = 0;
        this->m_ulSourceState &= ~QZSource::STATE_INITIALIZED;
        m_given.clear();
        if (m_pFileFormat) {
            ForgetFormatPackets();
            m_pFileFormat->Seek(0);
        }
        return Note("ReSetup");
    }
    QZRESULT DoCleanup(uint32_t ulEndCode) override
    {
        CloseFileFormat();
        return Base::DoCleanup(ulEndCode);
    }
    QZRESULT FillRecordControl(uint32_t) override { return QZR_OK; }
    QZRESULT _ProcessIdle(bool, uint32_t, uint32_t) override
    {
        ++turns;
        if (!m_bHeadersDelivered && !m_script.bHoldHeaders && m_bSetUp)
            DeliverHeaders();
        return QZR_OK;
    }
    QZRESULT ReBuffer(uint32_t, uint32_t) override { return Note("ReBuffer"); }
    QZRESULT Stop() override
    {
        Note("Stop");
        return Base::Stop();
    }
    const char* GetRedirectURL() override
    {
        return m_script.redirectURL.empty() ? nullptr : m_script.redirectURL.c_str();
    }
    const char* GetSDPURL() override { return m_script.sdpURL.empty() ? nullptr : m_script.sdpURL.c_str(); }

protected:
    // The set-up both kinds share: the URL is kept as the source's request and URL.
    QZRESULT SetUpWith(CQZURL* pURL, bool bAltURL, const std::string& entry)
    {
        Note(entry + (bAltURL ? " alt" : ""));
        if (QZ_FAILED(m_script.setupResult))
            return m_script.setupResult;
        if (pURL) {
            this->SetRequest(*pURL, bAltURL);
            this->SetURL(new CQZURL(*pURL));
        }
        // The source's statistics, as a source's set-up makes them.
        this->SetupRegistry();
        m_bSetUp = true;
        // A success other than QZR_OK is answered as the script gives it.
        return m_script.bThroughFileFormat ? InitializeFileFormat() : m_script.setupResult;
    }
    QZRESULT Note(const std::string& entry)
    {
        log.push_back(entry);
        if (m_pSharedLog)
            m_pSharedLog->push_back(m_name + "." + entry);
        return QZR_OK;
    }

public:
    std::vector<std::string> log;
    // The source's turns of work so far.
    int turns = 0;

private:
    IQZPacket* MakePacket(const ScriptedPacket& scripted) { return MakeScriptedPacket(scripted, this->m_pContext); }

    // The header handling both ways of delivery share: a failing scripted header index, and
    // the count of stream headers taken.
    void TakeFileHeader(QZRESULT status, IQZValues* pHeader) { this->OnFileHeader(status, pHeader); }
    void TakeStreamHeader(QZRESULT status, IQZValues* pHeader)
    {
        const bool bFailing = m_iHeaderIndex++ == m_script.iFailingStreamHeader;
        if (QZ_SUCCEEDED(status) && bFailing)
            status = m_script.headerFailure;
        const QZRESULT before = this->m_lastError;
        this->OnStreamHeader(pHeader ? status : QZR_OUTOFMEMORY, pHeader);
        if (QZ_SUCCEEDED(status) && this->m_lastError == before)
            ++this->m_unStreamHeaderCount;
    }

    // Wraps a format of the content in the velocity proxy and takes the proxy's velocity and
    // back channel as the source's, passing on a velocity response the source already holds.
    QZRESULT InitializeFileFormat()
    {
        CloseFileFormat();
        FormatScript format;
        format.fileHeader = m_script.content.fileHeader;
        for (const auto& properties : m_script.content.streamHeaders)
            format.streams.push_back({properties, {}});
        for (const ScriptedPacket& packet : m_script.content.packets)
            format.packets.push_back({packet.unStreamNumber, packet.ulTime, packet.unASMFlags, packet.unRuleNumber});
        m_pFormat = new FakeFileFormat(this->m_pContext, std::move(format));
        m_pFormat->AddRef();
        m_pLink = new ScriptedFormatLink(this);
        m_pLink->AddRef();
        auto* proxy = new CQZPlaybackVelocityProxyFF(m_pLink, m_pFormat);
        m_pFileFormat = proxy;
        m_pFileFormat->AddRef();
        QZRESULT res = m_pFileFormat->InitFileFormat(this->m_pRequest, m_pLink, nullptr);
        if (QZ_FAILED(res))
            return res;
        IQZPlaybackVelocity* velocity = nullptr;
        res = m_pFileFormat->QueryInterface(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&velocity));
        if (QZ_FAILED(res))
            return res;
        QZReleaseAndNull(this->m_pRecordVelocity);
        this->m_pRecordVelocity = velocity;
        if (this->m_pVelocityResponse) {
            res = velocity->InitVelocityControl(this->m_pVelocityResponse);
            QZReleaseAndNull(this->m_pVelocityResponse);
        }
        this->SetBackChannel(proxy);
        return res;
    }
    void CloseFileFormat()
    {
        ForgetFormatPackets();
        if (m_pFileFormat) {
            m_pFileFormat->Close();
            QZReleaseAndNull(m_pFileFormat);
        }
        QZReleaseAndNull(m_pFormat);
        if (m_pLink) {
            m_pLink->Detach();
            QZReleaseAndNull(m_pLink);
        }
    }
    void ForgetFormatPackets()
    {
        for (auto& [stream, queue] : m_formatQueues) {
            for (IQZPacket* packet : queue)
                packet->Release();
        }
        m_formatQueues.clear();
        m_formatRequested.clear();
        m_formatDone.clear();
    }
    // The stream's next packet from the format as an event: asked for when none is queued;
    // QZR_NO_DATA until it arrives, the end once the format said the stream is done.
    QZRESULT GetFormatEvent(uint16_t unStreamNumber, CQZEvent*& pEvent)
    {
        std::deque<IQZPacket*>& queue = m_formatQueues[unStreamNumber];
        if (queue.empty() && !m_formatDone.count(unStreamNumber) && m_formatRequested.insert(unStreamNumber).second &&
            QZ_FAILED(m_pFileFormat->GetPacket(unStreamNumber)))
            m_formatRequested.erase(unStreamNumber);
        if (queue.empty()) {
            const bool bEnd = m_formatDone.count(unStreamNumber) && m_script.bEndAfterPackets;
            return bEnd ? QZR_AT_END : QZR_NO_DATA;
        }
        IQZPacket* packet = queue.front();
        queue.pop_front();
        STREAM_INFO* record = this->LookupStreamInfo(unStreamNumber);
        const int32_t velocity = this->m_pPlayer ? this->m_pPlayer->GetVelocity() : 100;
        pEvent = new CQZEvent(packet, this->CalcEventTime(record, packet->GetTime(), true, velocity),
                              static_cast<int32_t>(this->m_ulStartTime - this->m_ulDelay));
        packet->Release();
        CountTaken(pEvent);
        return QZR_OK;
    }
    // A packet handed out counts towards its stream's buffering, as with the real sources.
    void CountTaken(CQZEvent* pEvent)
    {
        if (this->m_pBufferManager)
            this->m_pBufferManager->UpdateCounters(pEvent->packet, static_cast<uint32_t>(pEvent->timeOffset));
    }

    // ScriptedFormatConsumer: what the format answers through the link.
    QZRESULT OnFormatFileHeader(QZRESULT status, IQZValues* pHeader) override
    {
        TakeFileHeader(status, pHeader);
        return QZR_OK;
    }
    QZRESULT OnFormatStreamHeader(QZRESULT status, IQZValues* pHeader) override
    {
        TakeStreamHeader(status, pHeader);
        return QZR_OK;
    }
    QZRESULT OnFormatPacket(QZRESULT status, IQZPacket* pPacket) override
    {
        if (!pPacket)
            return QZR_UNEXPECTED;
        const uint16_t unStream = pPacket->GetStreamNumber();
        m_formatRequested.erase(unStream);
        if (QZ_SUCCEEDED(status)) {
            pPacket->AddRef();
            m_formatQueues[unStream].push_back(pPacket);
        }
        return QZR_OK;
    }
    QZRESULT OnFormatSeekDone(QZRESULT status) override
    {
        return Note(QZ_SUCCEEDED(status) ? "SeekDone" : "SeekDone failed");
    }
    QZRESULT OnFormatStreamDone(uint16_t unStreamNumber) override
    {
        m_formatRequested.erase(unStreamNumber);
        m_formatDone.insert(unStreamNumber);
        return QZR_OK;
    }
    QZRESULT FindFormatService(const GUID& iid, void** out) override
    {
        return this->QueryInterface(iid, out);
    }

    std::string m_name;
    PlayerSourceScript m_script;
    std::vector<std::string>* m_pSharedLog;
    std::set<size_t> m_given;
    bool m_bHeadersDelivered = false;
    bool m_bSetUp = false;
    bool m_bClipBandwidthStats = true;
    int m_iHeaderIndex = 0;
    FakeFileFormat* m_pFormat = nullptr;
    ScriptedFormatLink* m_pLink = nullptr;
    IQZFileFormatObject* m_pFileFormat = nullptr;
    std::map<uint16_t, std::deque<IQZPacket*>> m_formatQueues;
    std::set<uint16_t> m_formatRequested;
    std::set<uint16_t> m_formatDone;
};

class ScriptedFileSource final : public ScriptedPlayerSource<QZFileSource> {
public:
    using ScriptedPlayerSource::ScriptedPlayerSource;
    QZRESULT Setup(CQZURL* pURL, bool bAltURL) override
    {
        const std::string url = pURL ? static_cast<const char*>(pURL->GetPassedURL()) : "";
        return SetUpWith(pURL, bAltURL, "Setup " + url);
    }
    void SetSchemeExtensionPairClaimedEnumerator(IQZPluginSearchEnumerator*) override { Note("Claimed"); }
};

class ScriptedNetSource final : public ScriptedPlayerSource<QZNetSource> {
public:
    using ScriptedPlayerSource::ScriptedPlayerSource;
    QZRESULT Setup(const char* pszHost, const char* pszResource, uint16_t unPort, bool, CQZURL* pURL,
                   bool bAltURL) override
    {
        return SetUpWith(pURL, bAltURL,
                         std::string("Setup ") + (pszHost ? pszHost : "") + ":" + std::to_string(unPort) + "/" +
                             (pszResource ? pszResource : ""));
    }
};

} // namespace engine_test
