// A source for tests on the source base: its file header, stream headers and packets come
// from a script (a table of properties per header and of packets), in a local or a network
// flavour, with a status, CanBeResumed and IsSourceDone the test sets. It plays the
// subclass's part of the contract: it counts the stream headers, marks itself initialised
// when all are in and applies the clip times; it makes the stream objects of its records,
// counts every packet in the buffer manager and turns it into an event; GetEvent hands out
// each stream's scripted packets as events in order; its rule subscription and every
// subclass call are written to its log. Like the file source it answers
// IQZSourceBandwidthInfo without ever reporting. A property may carry binary bytes and a
// packet its payload; when the test says, GetEvent hands out only the packets whose rule is
// subscribed. Header-only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/asm/bandwidth_manager_interfaces.h"
#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

// One property of a scripted header: a number, or a text when pszText is set (stored as a
// C string, or as a buffer when bAsBuffer is set), or a buffer of bytes when bytes is not
// empty.
struct ScriptedProperty {
    const char* pszName;
    uint32_t ulNumber = 0;
    const char* pszText = nullptr;
    bool bAsBuffer = false;
    std::vector<uint8_t> bytes = {};
};

struct ScriptedPacket {
    uint16_t unStreamNumber;
    uint32_t ulTime;
    uint32_t ulSize;
    uint16_t unRuleNumber = 0;
    uint8_t unASMFlags = 0;
    // The packet's bytes (ulSize of them); when empty the packet is ulSize bytes of 0x5A.
    std::vector<uint8_t> payload = {};
};

// A scripted packet as the framework's packet, its buffer made in the context; null on failure.
inline IQZPacket* MakeScriptedPacket(const ScriptedPacket& scripted, IUnknown* pContext)
{
    IQZBuffer* buffer = nullptr;
    if (!scripted.payload.empty()) {
        if (QZ_FAILED(CreateAndSetBufferCCF(buffer, scripted.payload.data(), uint32_t(scripted.payload.size()), pContext)))
            return nullptr;
    } else if (QZ_FAILED(CreateSizedBufferCCF(buffer, pContext, scripted.ulSize ? scripted.ulSize : 1, true, 0x5A))) {
        return nullptr;
    }
    auto* packet = new CQZPacket;
    packet->AddRef();
    packet->Set(buffer, scripted.ulTime, scripted.unStreamNumber, scripted.unASMFlags, scripted.unRuleNumber);
    buffer->Release();
    return packet;
}

struct SourceScript {
    std::vector<ScriptedProperty> fileHeader;
    std::vector<std::vector<ScriptedProperty>> streamHeaders;
    std::vector<ScriptedPacket> packets;
    // A network source: not local.
    bool bNetwork = false;
};

// A property set made through the context's class factory (one reference for the caller).
inline IQZValues* MakeScriptedValues(IUnknown* pContext, const std::vector<ScriptedProperty>& properties)
{
    IQZValues* values = nullptr;
    if (QZ_FAILED(CreateValuesCCF(values, pContext)) || !values)
        return nullptr;
    for (const ScriptedProperty& property : properties) {
        if (!property.bytes.empty()) {
            IQZBuffer* buffer = nullptr;
            if (QZ_SUCCEEDED(CreateAndSetBufferCCF(buffer, property.bytes.data(), uint32_t(property.bytes.size()),
                                                   pContext)))
                values->SetPropertyBuffer(property.pszName, buffer);
            QZReleaseAndNull(buffer);
        } else if (property.pszText)
            SetCStringPropertyCCF(values, property.pszName, property.pszText, pContext, property.bAsBuffer);
        else
            values->SetPropertyULONG32(property.pszName, property.ulNumber);
    }
    return values;
}

// The rule subscription of the scripted file format: records every call.
class ScriptedASMSource final : public IQZASMSource {
public:
    virtual ~ScriptedASMSource() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZASMSource), QZ_QI_ENTRY(IQZASMSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Subscribe(uint16_t unStream, uint16_t unRule) override
    {
        calls.push_back("Subscribe " + std::to_string(unStream) + " " + std::to_string(unRule));
        if (QZ_SUCCEEDED(result))
            subscribed.insert({unStream, unRule});
        return result;
    }
    QZRESULT Unsubscribe(uint16_t unStream, uint16_t unRule) override
    {
        calls.push_back("Unsubscribe " + std::to_string(unStream) + " " + std::to_string(unRule));
        if (QZ_SUCCEEDED(result))
            subscribed.erase({unStream, unRule});
        return result;
    }
    bool IsSubscribed(uint16_t unStream, uint16_t unRule) const { return subscribed.count({unStream, unRule}) != 0; }
    std::vector<std::string> calls;
    // The (stream, rule) pairs subscribed and not unsubscribed since.
    std::set<std::pair<uint16_t, uint16_t>> subscribed;
    QZRESULT result = QZR_OK;
};

// The bandwidth information of a source whose transport reports nothing, as the file
// source's: the bandwidth manager registers the source and only chooses its rules.
class ScriptedBandwidthInfo final : public IQZSourceBandwidthInfo {
public:
    virtual ~ScriptedBandwidthInfo() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceBandwidthInfo), QZ_QI_ENTRY(IQZSourceBandwidthInfo)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitBw(IQZBandwidthManagerInput*) override { return QZR_OK; }
};

class ScriptedTestSource : public QZSource {
public:
    explicit ScriptedTestSource(SourceScript script) : m_script(std::move(script))
    {
        m_pScriptedASM = new ScriptedASMSource;
        m_pScriptedASM->AddRef();
        m_pBandwidthInfo = new ScriptedBandwidthInfo;
        m_pBandwidthInfo->AddRef();
    }
    ~ScriptedTestSource() override
    {
        m_pBandwidthInfo->Release();
        m_pScriptedASM->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZSourceBandwidthInfo))
            return m_pBandwidthInfo->QueryInterface(iid, out);
        return QZSource::QueryInterface(iid, out);
    }

    // Hands the file header and then every stream header to the base, as a file format
    // does; the rule subscription is set first. Counts the stream headers; once all are in
    // the source is initialised and its clip times applied (that result is returned).
    QZRESULT DeliverHeaders()
    {
        SetASMSource(m_pScriptedASM);
        IQZValues* fileHeader = MakeScriptedValues(m_pContext, m_script.fileHeader);
        OnFileHeader(fileHeader ? QZR_OK : QZR_OUTOFMEMORY, fileHeader);
        QZReleaseAndNull(fileHeader);
        for (const auto& properties : m_script.streamHeaders) {
            IQZValues* header = MakeScriptedValues(m_pContext, properties);
            STREAM_INFO* record = nullptr;
            const QZRESULT res = header ? ProcessStreamHeaders(header, record) : QZR_OUTOFMEMORY;
            if (QZ_SUCCEEDED(res))
                ++m_unStreamHeaderCount;
            else
                ReportFailure(res);
            QZReleaseAndNull(header);
        }
        if (m_unStreamHeaderCount != m_script.streamHeaders.size())
            return QZR_FAIL;
        m_unStreamCountCopy = m_unStreamHeaderCount;
        m_ulSourceState |= STATE_INITIALIZED;
        return AdjustClipTime(false);
    }

    // Makes one stream object per record, in table order, and adds it to the source (the
    // renderer, when given, is held by every stream). A failing Init is returned; what
    // AddQZStream answers (the rule stream's lock or unlock, refused without a rule book)
    // is kept per stream number in addResults.
    QZRESULT MakeStreams(IUnknown* pRenderer = nullptr)
    {
        for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
            auto* record = static_cast<STREAM_INFO*>(*it);
            auto* stream = new QZStream;
            stream->AddRef();
            const QZRESULT res = stream->Init(m_pPlayer, this, record->header, pRenderer);
            if (QZ_SUCCEEDED(res))
                addResults.emplace_back(record->streamNumber, AddQZStream(stream));
            stream->Release();
            if (QZ_FAILED(res))
                return res;
        }
        return QZR_OK;
    }

    // The stream object of a stream number, not add-ref'd, or null.
    QZStream* StreamObject(uint16_t unStreamNumber)
    {
        for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos;) {
            auto* stream = static_cast<QZStream*>(m_streams.GetNext(pos));
            if (stream->GetStreamNumber() == unStreamNumber)
                return stream;
        }
        return nullptr;
    }

    // Delivers the next scripted packets (all that are left by default): each is counted by
    // the buffer manager and becomes an event at CalcEventTime in the list.
    QZRESULT DeliverPackets(CQZEventList& events, size_t count = SIZE_MAX)
    {
        for (; count && m_nextPacket < m_script.packets.size(); --count, ++m_nextPacket) {
            const ScriptedPacket& scripted = m_script.packets[m_nextPacket];
            IQZPacket* packet = MakePacket(scripted);
            if (!packet)
                return QZR_OUTOFMEMORY;
            QZRESULT res = m_pBufferManager ? m_pBufferManager->UpdateCounters(packet, 0) : QZR_OK;
            if (QZ_SUCCEEDED(res)) {
                STREAM_INFO* record = LookupStreamInfo(scripted.unStreamNumber);
                const int32_t velocity = m_pPlayer ? m_pPlayer->GetVelocity() : 100;
                auto* event = new CQZEvent(packet, CalcEventTime(record, scripted.ulTime, true, velocity),
                                           static_cast<int32_t>(m_ulStartTime - m_ulDelay));
                res = events.InsertEvent(event);
                if (QZ_FAILED(res))
                    delete event;
            }
            packet->Release();
            if (QZ_FAILED(res))
                return res;
        }
        return QZR_OK;
    }

    ScriptedASMSource* ASM() const { return m_pScriptedASM; }

    // The subclass's operations.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override
    {
        pStatusDesc = nullptr;
        if (FastStartPrerequisitesFullfilled(unStatusCode, unPercentDone)) {
            m_unZinteraState = unStatusCode;
            FastStartUpdateInfo();
            return QZR_OK;
        }
        if (useScriptedStatus) {
            unStatusCode = scriptedStatus;
            unPercentDone = scriptedPercent;
            return QZR_OK;
        }
        if (!m_pBufferManager)
            return QZR_NOT_INITIALIZED;
        return m_pBufferManager->GetStatus(unStatusCode, pStatusDesc, unPercentDone);
    }
    QZRESULT GetID(uint32_t& ulRegistryId) override
    {
        ulRegistryId = m_ulRegistryId;
        return QZR_OK;
    }
    QZRESULT LogInformation(const char* pszType, const char* pszData) override
    {
        log.push_back(std::string(pszType ? pszType : "") + (pszData ? std::string(" ") + pszData : ""));
        return QZR_OK;
    }
    QZRESULT UpdateRegistry(uint32_t) override { return QZR_OK; }
    QZRESULT DoSeek(uint32_t ulSeekTime) override { return Note("DoSeek " + std::to_string(ulSeekTime)); }
    QZRESULT DoPause() override
    {
        m_ulSourceState |= STATE_PAUSED;
        return Note("DoPause");
    }
    QZRESULT DoResume(uint32_t, uint32_t) override
    {
        m_ulSourceState &= ~(STATE_PAUSED | STATE_NOT_RESUMED);
        return Note("DoResume");
    }
    QZRESULT StartInitialization() override { return Note("StartInitialization"); }
    QZRESULT StopInitialization() override { return Note("StopInitialization"); }
    uint16_t GetNumStreams() override { return m_unStreamHeaderCount; }
    QZRESULT GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pStreamInfo) override
    {
        pStreamInfo = LookupStreamInfo(unStreamNumber);
        return pStreamInfo ? QZR_OK : QZR_FAIL;
    }
    // The stream's next scripted packet as an event (at CalcEventTime, marked pre-seek when
    // the test says), once it has arrived (its time not after availableUntil): QZR_NO_DATA
    // until then, QZR_AT_END after the stream's last packet while endOfStreams is set. With
    // onlySubscribedRules, a packet whose rule is not subscribed when it is reached is passed
    // over, as a server leaves out the rules nobody asked for.
    QZRESULT GetEvent(uint16_t unStreamNumber, CQZEvent*& pEvent, uint32_t, uint32_t) override
    {
        pEvent = nullptr;
        ++getEventCalls[unStreamNumber];
        size_t& next = m_nextEventPacket[unStreamNumber];
        while (next < m_script.packets.size() &&
               (m_script.packets[next].unStreamNumber != unStreamNumber ||
                (onlySubscribedRules && m_script.packets[next].ulTime <= availableUntil &&
                 !m_pScriptedASM->IsSubscribed(unStreamNumber, m_script.packets[next].unRuleNumber))))
            ++next;
        if (next >= m_script.packets.size())
            return endOfStreams ? QZR_AT_END : QZR_NO_DATA;
        const ScriptedPacket& scripted = m_script.packets[next];
        if (scripted.ulTime > availableUntil)
            return QZR_NO_DATA;
        IQZPacket* packet = MakePacket(scripted);
        if (!packet)
            return QZR_OUTOFMEMORY;
        ++next;
        const int32_t velocity = m_pPlayer ? m_pPlayer->GetVelocity() : 100;
        pEvent = new CQZEvent(packet, CalcEventTime(LookupStreamInfo(unStreamNumber), scripted.ulTime, true, velocity),
                              static_cast<int32_t>(m_ulStartTime - m_ulDelay));
        pEvent->isPreSeek = preSeekEvents ? 1 : 0;
        packet->Release();
        return QZR_OK;
    }
    QZRESULT UpdateStatistics() override { return QZR_OK; }
    bool IsSourceDone() override { return sourceDone; }
    QZRESULT SetEndOfClip(bool bEndOfClip) override { return Note(bEndOfClip ? "SetEndOfClip 1" : "SetEndOfClip 0"); }
    QZRESULT AdjustClipBandwidthStats(bool bOn) override
    {
        m_bClipBandwidthStats = bOn;
        return Note(bOn ? "AdjustClipBandwidthStats 1" : "AdjustClipBandwidthStats 0");
    }
    bool IsClipBandwidthStatsOn() override { return m_bClipBandwidthStats; }
    bool CanBeResumed() override { return canBeResumed; }
    // Reads the script's headers again, as a source set up anew does.
    QZRESULT ReSetup() override
    {
        Note("ReSetup");
        m_unStreamHeaderCount = 0;
        m_ulSourceState &= ~STATE_INITIALIZED;
        return DeliverHeaders();
    }
    QZRESULT FillRecordControl(uint32_t) override { return QZR_OK; }
    QZRESULT _ProcessIdle(bool bFirst, uint32_t, uint32_t) override
    {
        return Note(bFirst ? "_ProcessIdle 1" : "_ProcessIdle 0");
    }
    QZRESULT ReBuffer(uint32_t, uint32_t) override
    {
        Note("ReBuffer");
        return m_pBufferManager ? m_pBufferManager->ReBuffer(0) : QZR_OK;
    }
    bool IsLocalSource() override { return !m_script.bNetwork; }
    bool IsPrefetchDone() override { return prefetchDone; }

    bool useScriptedStatus = false;
    uint16_t scriptedStatus = 4;
    uint16_t scriptedPercent = 100;
    bool canBeResumed = true;
    bool sourceDone = false;
    bool prefetchDone = true;
    uint32_t availableUntil = UINT32_MAX;
    bool endOfStreams = true;
    bool preSeekEvents = false;
    bool onlySubscribedRules = false;
    std::map<uint16_t, int> getEventCalls;
    std::vector<std::pair<uint16_t, QZRESULT>> addResults;
    // LogInformation lines and subclass calls, in order.
    std::vector<std::string> log;

private:
    QZRESULT Note(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
    IQZPacket* MakePacket(const ScriptedPacket& scripted) { return MakeScriptedPacket(scripted, m_pContext); }

    SourceScript m_script;
    size_t m_nextPacket = 0;
    std::map<uint16_t, size_t> m_nextEventPacket;
    ScriptedASMSource* m_pScriptedASM;
    ScriptedBandwidthInfo* m_pBandwidthInfo;
    bool m_bClipBandwidthStats = true;
};

} // namespace engine_test
