// Test stand-ins for the stream object and its rule stream: a player whose registry,
// scheduler and class factory are the fake media platform's and whose registry id names a
// key the test makes, and a source as the stream sees it (local or network flavour, rule
// delivery and an optional all-at-once rule change), every call written to a log. Header-only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/engine/stream_records.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/fake_media_platform.h"

namespace stream_test {

// The playback calls answer QZR_NOTIMPL and the object getters fail with a null pointer; the parts
// that do work are QueryInterface and GetID. The reference count starts at zero, so whoever makes
// a player adds the first reference.
class FakeStreamPlayer final : public IQZPlayer, public IQZRegistryID {
public:
    // Holds the platform; the player's registry key is "player0".
    explicit FakeStreamPlayer(engine_test::FakeMediaPlatform* pPlatform) : m_pPlatform(pPlatform)
    {
        m_pPlatform->AddRef();
        registryId = m_pPlatform->Registry()->AddComp("player0");
    }
    virtual ~FakeStreamPlayer() { m_pPlatform->Release(); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IUnknown is answered through IQZPlayer because the class has two interface bases and the
        // cast has to name one.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayer), QZ_QI_ENTRY(IQZPlayer), QZ_QI_ENTRY(IQZRegistryID)};
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        // An interface the player lacks is sought on the platform, so the pointer returned may
        // belong to the platform and not to the player.
        return m_pPlatform->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetID(uint32_t& ulId) override
    {
        ulId = registryId;
        return QZR_OK;
    }

    QZRESULT GetClientEngine(IUnknown*& pEngine) override
    {
        // The out-pointer is cleared before failing, so the caller is not left with a stale value.
        pEngine = nullptr;
        return QZR_FAIL;
    }
    bool IsDone() override { return false; }
    bool IsLive() override { return false; }
    uint32_t GetCurrentPlayTime() override { return 0; }
    QZRESULT OpenURL(const char*) override { return QZR_NOTIMPL; }
    QZRESULT Begin() override { return QZR_NOTIMPL; }
    QZRESULT Stop() override { return QZR_NOTIMPL; }
    QZRESULT Pause() override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t) override { return QZR_NOTIMPL; }
    uint16_t GetSourceCount() override { return 0; }
    QZRESULT GetSource(uint16_t, IUnknown*& pSource) override
    {
        pSource = nullptr;
        return QZR_FAIL;
    }
    QZRESULT SetClientContext(IUnknown*) override { return QZR_NOTIMPL; }
    QZRESULT GetClientContext(IUnknown*& pContext) override
    {
        pContext = nullptr;
        return QZR_FAIL;
    }
    QZRESULT AddAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }

    uint32_t registryId = 0;

private:
    engine_test::FakeMediaPlatform* m_pPlatform;
};

// Copies every record handed to RuleChange; the caller keeps (and frees) the list.
class FakeRuleChange final : public IQZAtomicRuleChange {
public:
    virtual ~FakeRuleChange() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAtomicRuleChange), QZ_QI_ENTRY(IQZAtomicRuleChange)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT RuleChange(CQZSimpleList* pChanges) override
    {
        std::string call = "RuleChange";
        for (auto it = pChanges->Begin(); it != pChanges->End(); ++it) {
            // The list holds untyped pointers, so this cast is right only for a list of
            // QZRuleChangeRecord. Records 1/2 subscribe and 1/3 unsubscribe give "RuleChange 1:2+
            // 1:3-"; an empty list gives just "RuleChange".
            const auto* pRecord = static_cast<const QZRuleChangeRecord*>(*it);
            call += " " + std::to_string(pRecord->unStreamNumber) + ":" + std::to_string(pRecord->unRuleNumber) +
                    (pRecord->bSubscribe ? "+" : "-");
        }
        calls.push_back(call);
        return QZR_OK;
    }

    // One entry for each RuleChange call. It is apart from FakeLinkSource's log, so TakeLog
    // neither returns nor clears it, and the order between the two is not recorded.
    std::vector<std::string> calls;
};

// The source holds the player, but the player knows no source, so the references form no cycle.
// Reports, updates and subscriptions go to the log; plain queries such as GetPlayer, GetID and
// GetStreamInfo leave no entry.
class FakeLinkSource final : public QZStreamSourceLink, public IQZStreamSource, public IQZASMSource {
public:
    // Holds the player; the source's registry key is "player0.source0".
    explicit FakeLinkSource(FakeStreamPlayer* pPlayer, IQZRegistry* pRegistry) : m_pPlayer(pPlayer)
    {
        m_pPlayer->AddRef();
        registryId = pRegistry->AddComp("player0.source0");
    }
    virtual ~FakeLinkSource()
    {
        // The map holds plain pointers, so the records are freed here; pointers got from AddRecord
        // or GetStreamInfo are valid only until then.
        for (auto& entry : records)
            delete entry.second;
        QZReleaseAndNull(ruleChange);
        m_pPlayer->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The flag is read on each query, so a test can change answersASMSource between two calls.
        // With it off the entry carries a null pointer in place of the interface.
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZStreamSource),
            QZ_QI_ENTRY(IQZStreamSource),
            {&IID_IQZASMSource, answersASMSource ? static_cast<IQZASMSource*>(this) : nullptr},
        };
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        // The rule change is a separate object with its own reference count, and its
        // QueryInterface does not lead back to the source.
        if (ruleChange && IsEqualGUID(iid, IID_IQZAtomicRuleChange)) {
            *out = ruleChange;
            ruleChange->AddRef();
            return QZR_OK;
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    // QZStreamSourceLink.
    QZRESULT GetPlayer(IQZPlayer*& pPlayer) override
    {
        pPlayer = m_pPlayer;
        // The caller gets a reference of its own and has to release it.
        pPlayer->AddRef();
        return QZR_OK;
    }
    QZRESULT GetID(uint32_t& ulId) override
    {
        ulId = registryId;
        return QZR_OK;
    }
    QZRESULT GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pRecord) override
    {
        // The record found stays the source's. For an unknown number pRecord is left as the caller
        // passed it.
        auto it = records.find(unStreamNumber);
        if (it == records.end())
            return QZR_FAIL;
        pRecord = it->second;
        return QZR_OK;
    }
    QZRESULT ReportRebufferStatus(uint16_t unStream, bool bAudio, uint8_t unNeeded, uint8_t unAvailable) override
    {
        // Stream 1, audio, 3 needed and 2 available is logged as "ReportRebufferStatus 1 audio 3
        // 2"; to_string widens the eight-bit counts, so they appear as numbers.
        log.push_back("ReportRebufferStatus " + std::to_string(unStream) + (bAudio ? " audio " : " video ") +
                      std::to_string(unNeeded) + " " + std::to_string(unAvailable));
        return QZR_OK;
    }
    QZRESULT SetGranularity(uint16_t unStream, uint32_t ulMs) override
    {
        log.push_back("SetGranularity " + std::to_string(unStream) + " " + std::to_string(ulMs));
        return QZR_OK;
    }
    QZRESULT UpdateDelay(uint32_t ulDelay) override
    {
        // The note is taken at the moment of the call, so the log shows whether the display target
        // was stored before the delay was reported, for example "UpdateDelay 500 (no target)".
        log.push_back("UpdateDelay " + std::to_string(ulDelay) + StoredTargetNote());
        return QZR_OK;
    }
    QZRESULT UpdateDuration(uint32_t ulDuration) override
    {
        log.push_back("UpdateDuration " + std::to_string(ulDuration) + StoredTargetNote());
        return QZR_OK;
    }
    bool IsLocalSource() override { return local; }
    bool IsQJAProtocol() override { return qja; }
    bool IsSimulatedNetworkPlayback() override { return simulated; }
    bool IsClipBandwidthStatsOn() override { return clipBandwidthStats; }

    // IQZStreamSource.
    uint16_t GetStreamCount() override { return 0; }
    QZRESULT GetStream(uint16_t, IUnknown*& pStream) override
    {
        pStream = nullptr;
        return QZR_INVALID_PARAMETER;
    }

    // IQZASMSource.
    QZRESULT Subscribe(uint16_t unStream, uint16_t unRule) override
    {
        // Logged whatever the answer, so a subscription refused through subscribeResult still
        // appears.
        log.push_back("Subscribe " + std::to_string(unStream) + " " + std::to_string(unRule));
        return subscribeResult;
    }
    QZRESULT Unsubscribe(uint16_t unStream, uint16_t unRule) override
    {
        log.push_back("Unsubscribe " + std::to_string(unStream) + " " + std::to_string(unRule));
        return subscribeResult;
    }

    // A record for the stream number, owned by the source.
    STREAM_INFO* AddRecord(uint16_t unStreamNumber)
    {
        // The pointer returned is the one GetStreamInfo finds later, so a test may fill in further
        // fields after this call.
        auto* pRecord = new STREAM_INFO;
        pRecord->streamNumber = unStreamNumber;
        records[unStreamNumber] = pRecord;
        return pRecord;
    }
    // The source answers IQZAtomicRuleChange with this object from now on.
    FakeRuleChange* OfferRuleChange()
    {
        // The source keeps this reference and drops it when destroyed; the returned pointer is
        // borrowed.
        ruleChange = new FakeRuleChange;
        ruleChange->AddRef();
        return ruleChange;
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> taken;
        // The swap leaves log empty, so each call returns just the entries made since the one
        // before.
        taken.swap(log);
        return taken;
    }

    // With these defaults the source is a local one that answers IQZASMSource and accepts
    // subscriptions.
    bool local = true;
    bool qja = false;
    bool simulated = false;
    bool clipBandwidthStats = false;
    bool answersASMSource = true;
    QZRESULT subscribeResult = QZR_OK;
    uint32_t registryId = 0;
    std::map<uint16_t, STREAM_INFO*> records;
    FakeRuleChange* ruleChange = nullptr;
    std::vector<std::string> log;

private:
    // Whether the record of stream 1 holds display-target properties yet.
    std::string StoredTargetNote()
    {
        // Indexing the map instead of using find would insert a null record for stream 1, which
        // GetStreamInfo would then hand out.
        auto it = records.find(1);
        return it != records.end() && it->second->displayTarget ? " (target stored)" : " (no target)";
    }

    FakeStreamPlayer* m_pPlayer;
};

// A header made of numbers and texts.
inline IQZValues* MakeHeader(std::initializer_list<std::pair<const char*, uint32_t>> numbers,
                             std::initializer_list<std::pair<const char*, const char*>> texts, IUnknown* pContext)
{
    IQZValues* pHeader = nullptr;
    // pContext must be able to create a property set, as the loops write into it at once. The
    // reference on the new header passes to the caller.
    CreateValuesCCF(pHeader, pContext);
    for (const auto& number : numbers)
        pHeader->SetPropertyULONG32(number.first, number.second);
    for (const auto& text : texts)
        SetCStringPropertyCCF(pHeader, text.first, text.second, pContext);
    return pHeader;
}

} // namespace stream_test
