// Test stand-in for the player as its source entries see it: the source host (so one object
// is both the source's and the entry's player, as QZPlayer is) plus the entry-host seam. Its
// state is what the test sets; counts move as the entry asks; the event list and begin list
// are real lists; every other call is written to the log ("SendPacket <time>",
// "EnterToBeginList <stream>", "GroupTrackStarted 0 1 0" ...). It answers the bandwidth
// manager with a QZSM shell of its own and, when the test gives one, an audio push-down.
// Header-only.
#pragma once

#include <cstdint>
#include <string>

#include "framework/engine/bandwidth_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/renderer_info.h"
#include "framework/engine/source_entry_host.h"
#include "framework/engine/stream_records.h"
#include "tests/support/engine/fake_source_host.h"

namespace engine_test {

// An audio push-down gauge that answers the test's value (or the one last set).
class FakeAudioPushdown final : public IQZAudioPushdown2 {
public:
    virtual ~FakeAudioPushdown() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioPushdown2), QZ_QI_ENTRY(IQZAudioPushdown2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetAudioPushdown(uint32_t ulAudioPushdown) override
    {
        pushdown = ulAudioPushdown;
        return setResult;
    }
    QZRESULT GetAudioPushdown(uint32_t& ulAudioPushdown) override
    {
        ulAudioPushdown = pushdown;
        return QZR_OK;
    }
    QZRESULT GetCurrentAudioDevicePushdown(uint32_t& ulPushdown) override
    {
        ulPushdown = 0;
        return QZR_OK;
    }
    uint32_t pushdown = 0;
    QZRESULT setResult = QZR_OK;
};

class FakeEntryHost final : public FakeSourceHost, public IQZSourceEntryHost {
public:
    explicit FakeEntryHost(FakeMediaPlatform* pPlatform) : FakeSourceHost(pPlatform), bandwidthManager(QZSM::Create())
    {
        bandwidthManager->AddRef();
    }
    ~FakeEntryHost() override
    {
        events.DeleteAllEvents();
        QZReleaseAndNull(audioPushdown);
        QZReleaseAndNull(adviseSink);
        bandwidthManager->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZBandwidthManager) && answersBandwidthManager)
            return bandwidthManager->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZAudioPushdown2) && audioPushdown)
            return audioPushdown->QueryInterface(iid, out);
        return FakeSourceHost::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return FakeSourceHost::AddRef(); }
    uint32_t Release() override { return FakeSourceHost::Release(); }
    IQZSourceEntryHost* AsEntryHost() { return this; }

    bool AtInterruptTime() override { return atInterrupt; }
    bool IsPlayerInitialized() override { return initialized; }
    bool IsAudioSetupPending() override { return audioSetupPending; }
    bool IsPlaying() override { return playing; }
    bool IsLive() override { return live; }
    void SetLivePresentation() override
    {
        live = true;
        Log("SetLivePresentation");
    }
    bool HaveSourcesStarted() override { return sourcesStarted; }
    bool IsSeekInProgress() override { return seekInProgress; }
    int32_t GetVelocity() override { return velocity; }

    uint32_t CurrentPlayTime() override { return currentPlayTime; }
    QZRESULT GetLastError() const override { return lastError; }
    uint32_t TakeAudioPlayerTime() override
    {
        streamsStopped = false;
        currentPlayTime = audioTime;
        return audioTime;
    }
    bool AreStreamsStopped() override { return streamsStopped; }
    uint32_t GetSeekFromTime() override { return seekFromTime; }
    uint32_t GetSeekToTime() override { return seekToTime; }
    uint32_t GetLivePausePlaybackTime() override { return livePausePlaybackTime; }
    uint32_t GetLivePauseDuration() override { return livePauseDuration; }
    uint32_t GetFillDuration() override { return fillDuration; }
    uint32_t ComputeFillEndTime(uint32_t ulStart, uint32_t ulFill, uint32_t ulExtra) override
    {
        return velocity >= 0 ? ulStart + ulFill + ulExtra : ulStart - ulFill - ulExtra;
    }
    uint32_t GetPresentationTime() override { return presentationTime; }
    QZRESULT SetPresentationTime(uint32_t ulTime) override
    {
        presentationTime = ulTime;
        return Log("SetPresentationTime", ulTime);
    }
    void AdjustPresentationTime() override { Log("AdjustPresentationTime"); }

    uint16_t GetActiveSourceCount() override { return activeSources; }
    void LowerActiveSourceCount() override
    {
        if (activeSources)
            --activeSources;
    }
    void RaiseActiveSourceCount() override { ++activeSources; }
    void LowerActiveSourcesNotDone() override
    {
        if (activeSourcesNotDone)
            --activeSourcesNotDone;
    }
    void LowerSourcesToResume() override
    {
        if (sourcesToResume)
            --sourcesToResume;
    }
    void ChangeObjectStreamCount(int32_t lDelta) override { objectStreams += lDelta; }
    bool IsAtSourceMap(SourceInfo*) override { return atSourceMap; }

    uint32_t GetMinimumGranularity() override { return minimumGranularity; }
    void SetMinimumGranularity(uint32_t ulGranularity) override { minimumGranularity = ulGranularity; }
    void SetNotInterruptSafe() override { notInterruptSafe = true; }
    bool IsLayoutCleanupSet() override { return layoutCleanup; }
    void ClearLayoutCleanup() override { layoutCleanup = false; }
    void SendDoneChangeLayout() override { Log("SendDoneChangeLayout"); }
    QZRESULT SetupRendererSite(IUnknown*, IQZValues* pPlayTo, uint32_t ulFlag) override
    {
        IQZBuffer* target = nullptr;
        std::string entry = "SetupRendererSite";
        if (pPlayTo && QZ_SUCCEEDED(pPlayTo->GetPropertyCString("playto", target)) && target) {
            entry += std::string(" ") + reinterpret_cast<const char*>(target->GetBuffer());
            target->Release();
        }
        log.push_back(entry + " " + std::to_string(ulFlag));
        return QZR_OK;
    }

    CQZEventList& GetEventList() override { return events; }
    QZRESULT SendPacket(CQZEvent* pEvent) override
    {
        return Log("SendPacket", pEvent->packet ? pEvent->packet->GetTime() : 0);
    }
    QZRESULT ProcessCurrentEvents(uint32_t, bool, bool) override { return Log("ProcessCurrentEvents"); }
    void SendPostSeekIfNecessary(RendererInfo* pInfo) override { Log("SendPostSeekIfNecessary", StreamOf(pInfo)); }
    void CheckForPacketTimeOffsetUpdate(RendererInfo* pInfo) override
    {
        Log("CheckForPacketTimeOffsetUpdate", StreamOf(pInfo));
    }
    QZRESULT CalculateOnBeginTime(RendererInfo*, uint32_t& ulTime) override
    {
        ulTime = currentPlayTime;
        return calculateOnBeginResult;
    }
    // The record's in-begin-list bit follows the list.
    void EnterToBeginList(RendererInfo* pInfo) override
    {
        pInfo->firstFlags |= RendererInfo::kInBeginList;
        if (!beginList.Find(pInfo))
            beginList.AddTail(pInfo);
        Log("EnterToBeginList", StreamOf(pInfo));
    }
    void RemoveFromPendingList(RendererInfo* pInfo) override
    {
        pInfo->firstFlags &= ~RendererInfo::kInBeginList;
        if (CQZSimpleList::Position pos = beginList.Find(pInfo))
            beginList.RemoveAt(pos);
        Log("RemoveFromPendingList", StreamOf(pInfo));
    }
    // Takes every record out of the begin list as the player's begin-list check does.
    void BeginAll()
    {
        while (!beginList.IsEmpty())
            static_cast<RendererInfo*>(beginList.RemoveHead())->firstFlags &= ~RendererInfo::kInBeginList;
    }

    QZRESULT RegisterSourcesDone() override { return Log("RegisterSourcesDone"); }
    void CorvantaSourceRegistered(SourceInfo*) override { Log("CorvantaSourceRegistered"); }
    void CorvantaSourceUnRegistered(SourceInfo*) override { Log("CorvantaSourceUnRegistered"); }

    bool CheckTrackAndSourceOnTrackStarted(uint16_t unGroup, uint16_t unTrack, uint32_t) override
    {
        Log("CheckTrackAndSourceOnTrackStarted", unGroup, unTrack);
        return true;
    }
    QZRESULT GroupTrackStarted(uint16_t unGroup, uint16_t unTrack, bool bRepeating) override
    {
        return Log("GroupTrackStarted", unGroup, unTrack, bRepeating ? 1 : 0);
    }
    QZRESULT GroupTrackStopped(uint16_t unGroup, uint16_t unTrack) override
    {
        return Log("GroupTrackStopped", unGroup, unTrack);
    }

    IQZRendererAdviseSink* GetComponentRendererAdviseSink(uint32_t ulComponentId) override
    {
        if (!adviseSink || ulComponentId != adviseSinkComponentId)
            return nullptr;
        adviseSink->AddRef();
        return adviseSink;
    }
    bool IsComponentElementShown(uint32_t, uint16_t, uint16_t, uint32_t) override { return elementShown; }
    void RemovePersistentComponent(uint32_t ulComponentId) override { Log("RemovePersistentComponent", ulComponentId); }
    QZRESULT UpdatePersistentSrcInfo(SourceInfo*, uint32_t ulParentId, uint16_t unTrack) override
    {
        return Log("UpdatePersistentSrcInfo", ulParentId, unTrack);
    }

    QZRESULT HandleSDPRequest(SourceInfo*) override { return Log("HandleSDPRequest"); }
    QZRESULT HandleRedirectRequest(SourceInfo*) override { return Log("HandleRedirectRequest"); }
    CQZMapStringToOb* GetWallClockMap() override { return &wallClocks; }

    QZRESULT Report(uint8_t unSeverity, QZRESULT code, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override
    {
        return FakeSourceHost::Report(unSeverity, code, ulUserCode, pszUserString, pszMoreInfoURL);
    }

    // The state the test sets.
    bool atInterrupt = false;
    bool initialized = true;
    bool audioSetupPending = false;
    bool live = false;
    bool sourcesStarted = true;
    bool seekInProgress = false;
    uint32_t audioTime = 0;
    bool streamsStopped = false;
    uint32_t seekFromTime = 0;
    uint32_t seekToTime = 0;
    uint32_t livePausePlaybackTime = 0;
    uint32_t livePauseDuration = 0;
    uint32_t fillDuration = 2000;
    uint32_t presentationTime = 0;
    uint16_t activeSources = 1;
    uint16_t activeSourcesNotDone = 1;
    uint16_t sourcesToResume = 0;
    int32_t objectStreams = 0;
    bool atSourceMap = true;
    uint32_t minimumGranularity = 100;
    bool notInterruptSafe = false;
    bool layoutCleanup = false;
    QZRESULT calculateOnBeginResult = QZR_OK;
    bool elementShown = false;
    bool answersBandwidthManager = true;
    // Held when set.
    FakeAudioPushdown* audioPushdown = nullptr;
    IQZRendererAdviseSink* adviseSink = nullptr;
    uint32_t adviseSinkComponentId = 0xFFFFFFFF;
    // The presentation's recorded error the entries read.
    QZRESULT lastError = QZR_OK;

    CQZEventList events;
    CQZSimpleList beginList;
    CQZMapStringToOb wallClocks;
    QZSM* bandwidthManager;

private:
    static uint32_t StreamOf(RendererInfo* pInfo) { return pInfo && pInfo->streamInfo ? pInfo->streamInfo->streamNumber : 0; }
};

} // namespace engine_test
