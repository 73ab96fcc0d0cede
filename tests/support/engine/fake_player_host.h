// Test stand-in for the player as groups, tracks and sources call it: both player-host
// interfaces, each call written to a log ("BeginTrack 0 1", "ReportError 0x80004005" ...),
// answers the test sets. Header-only; reference counted like the player.
#pragma once

#include <cstdint>
#include <string>

#include "framework/engine/player_host_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/call_log.h"

namespace engine_test {

class FakePlayerHost final : public IQZGroupPlayerHost, public IQZSourcePlayerHost, public CallLog {
public:
    virtual ~FakePlayerHost() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IQZGroupPlayerHost*>(this);
            AddRef();
            return QZR_OK;
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    QZRESULT BeginTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override { return Log("BeginTrack", unGroup, unTrack); }
    QZRESULT PauseTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override { return Log("PauseTrack", unGroup, unTrack); }
    QZRESULT SeekTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*, uint32_t ulTime) override
    {
        return Log("SeekTrack", unGroup, unTrack, ulTime);
    }
    QZRESULT StopTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override { return Log("StopTrack", unGroup, unTrack); }
    QZRESULT RemoveTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override { return Log("RemoveTrack", unGroup, unTrack); }
    QZRESULT UpdateTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override { return Log("UpdateTrack", unGroup, unTrack); }
    QZRESULT RepeatTrackAdded(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("RepeatTrackAdded", unGroup, unTrack);
    }
    QZRESULT SetSoundLevel(uint16_t unGroup, uint16_t unTrack, uint16_t unLevel, bool bApplyNow) override
    {
        return Log(bApplyNow ? "SetSoundLevel now" : "SetSoundLevel later", unGroup, unTrack, unLevel);
    }
    QZRESULT AddPrefetchTrack(uint16_t unGroup, uint16_t unIndex, IQZValues*) override
    {
        return Log("AddPrefetchTrack", unGroup, unIndex);
    }
    QZRESULT UpdatePrefetchTrack(uint16_t unGroup, uint16_t unIndex, IQZValues*) override
    {
        return Log("UpdatePrefetchTrack", unGroup, unIndex);
    }
    QZRESULT RemovePrefetchTrack(uint16_t unGroup, uint16_t unIndex, IQZValues*) override
    {
        return Log("RemovePrefetchTrack", unGroup, unIndex);
    }
    QZRESULT PrefetchTrackDone(uint16_t unGroup, uint16_t unTrack, QZRESULT status) override
    {
        return Log("PrefetchTrackDone", unGroup, unTrack, static_cast<uint32_t>(status));
    }
    QZRESULT NextGroupSet(uint16_t unGroup) override { return Log("NextGroupSet", unGroup); }
    QZRESULT SetPresentationTime(uint32_t ulDuration) override { return Log("SetPresentationTime", ulDuration); }
    SourceInfo* GetSourceInfo(uint16_t unGroup, uint16_t unTrack) override
    {
        Log("GetSourceInfo", unGroup, unTrack);
        return sourceInfo;
    }
    uint32_t GetCurrentPlayTime() override { return currentPlayTime; }

    QZRESULT GetMinimumPreroll(uint32_t& ulMinPreroll) override
    {
        ulMinPreroll = minimumPreroll;
        return QZR_OK;
    }
    bool IsPlaying() override { return playing; }
    int32_t GetVelocity() override { return velocity; }
    QZRESULT ReportError(QZSource*, QZRESULT code, const char*) override
    {
        return Log("ReportError", static_cast<uint32_t>(code));
    }
    QZRESULT Report(uint8_t unSeverity, QZRESULT code, uint32_t, const char*, const char*) override
    {
        return Log("Report", unSeverity, static_cast<uint32_t>(code));
    }
    QZRESULT EventReady(QZSource*, CQZEvent*) override { return Log("EventReady"); }
    QZRESULT SetGranularity(QZSource*, uint16_t unStream, uint32_t ulMs) override
    {
        return Log("SetGranularity", unStream, ulMs);
    }
    QZRESULT InternalPause() override { return Log("InternalPause"); }
    bool CanBeStarted(QZSource*, SourceInfo*, bool) override
    {
        Log("CanBeStarted");
        return canBeStarted;
    }
    bool CanBeFastStarted(SourceInfo*) override
    {
        Log("CanBeFastStarted");
        return canBeFastStarted;
    }
    uint32_t GetFastStartOffReason() override { return fastStartOffReason; }
    QZRESULT AccelerateEventsForSource(QZSource*) override { return Log("AccelerateEventsForSource"); }
    IQZRequest* GetPresentationRequest() override
    {
        if (request)
            request->AddRef();
        return request;
    }
    bool IsOpenedByClient() override { return openedByClient; }
    void ClearOpenedByClient() override { openedByClient = false; }
    uint32_t GetRepeatRegistryId() override { return repeatRegistryId; }

    uint32_t currentPlayTime = 0;
    uint32_t minimumPreroll = 0;
    bool playing = false;
    int32_t velocity = 100;
    bool canBeStarted = true;
    bool canBeFastStarted = true;
    uint32_t fastStartOffReason = 0;
    bool openedByClient = false;
    uint32_t repeatRegistryId = 0;
    // Neither is held.
    IQZRequest* request = nullptr;
    SourceInfo* sourceInfo = nullptr;

};

} // namespace engine_test
