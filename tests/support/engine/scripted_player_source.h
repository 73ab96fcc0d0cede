// Sources for tests of the player's presentation road: a file-kind or network-kind source
// whose set-up keeps its URL and whose headers and packets come from a script. The headers
// arrive at the source's first turn of work (or when the test says), a header can be made
// to fail, and GetEvent hands out each stream's scripted packets in order as events, then
// the end of the stream. Every subclass call is written to the source's log and to a shared
// log when one is given ("<name>.Setup <url>", "<name>.DoSeek 5000" ...). Header-only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_kinds.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_url.h"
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
};

template <class Base>
class ScriptedPlayerSource : public Base {
public:
    ScriptedPlayerSource(std::string name, PlayerSourceScript script, std::vector<std::string>* pSharedLog)
        : m_name(std::move(name)), m_script(std::move(script)), m_pSharedLog(pSharedLog)
    {
    }

    // Hands the file header and every stream header to the base, as a file format does;
    // once all stream headers are in, the source is initialised with its clip times applied.
    void DeliverHeaders()
    {
        m_bHeadersDelivered = true;
        if (m_script.bLive)
            this->m_ulSourceState |= QZSource::STATE_LIVE;
        IQZValues* fileHeader = MakeScriptedValues(this->m_pContext, m_script.content.fileHeader);
        this->OnFileHeader(fileHeader ? QZR_OK : QZR_OUTOFMEMORY, fileHeader);
        QZReleaseAndNull(fileHeader);
        int index = 0;
        for (const auto& properties : m_script.content.streamHeaders) {
            IQZValues* header = MakeScriptedValues(this->m_pContext, properties);
            const QZRESULT status = index++ == m_script.iFailingStreamHeader ? m_script.headerFailure : QZR_OK;
            const QZRESULT before = this->m_lastError;
            this->OnStreamHeader(header ? status : QZR_OUTOFMEMORY, header);
            if (QZ_SUCCEEDED(status) && this->m_lastError == before)
                ++this->m_unStreamHeaderCount;
            QZReleaseAndNull(header);
        }
        if (this->m_unStreamHeaderCount != m_script.content.streamHeaders.size())
            return;
        this->m_unStreamCountCopy = this->m_unStreamHeaderCount;
        this->m_ulSourceState |= QZSource::STATE_INITIALIZED;
        this->AdjustClipTime(false);
    }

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
        return Note("DoSeek " + std::to_string(ulSeekTime));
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
            return QZR_OK;
        }
        return m_script.bEndAfterPackets ? QZR_AT_END : QZR_NO_DATA;
    }
    QZRESULT UpdateStatistics() override { return QZR_OK; }
    bool IsSourceDone() override { return m_script.bEndAfterPackets && PacketsLeft() == 0; }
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
        return Note("ReSetup");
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
        return QZR_OK;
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
    IQZPacket* MakePacket(const ScriptedPacket& scripted)
    {
        IQZBuffer* buffer = nullptr;
        if (QZ_FAILED(CreateSizedBufferCCF(buffer, this->m_pContext, scripted.ulSize ? scripted.ulSize : 1, true, 0x5A)))
            return nullptr;
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, scripted.ulTime, scripted.unStreamNumber, 0, scripted.unRuleNumber);
        buffer->Release();
        return packet;
    }

    std::string m_name;
    PlayerSourceScript m_script;
    std::vector<std::string>* m_pSharedLog;
    std::set<size_t> m_given;
    bool m_bHeadersDelivered = false;
    bool m_bSetUp = false;
    bool m_bClipBandwidthStats = true;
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
