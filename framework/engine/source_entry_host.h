// The player as its source entries (SourceInfo) see it: the player's state, times and counts
// an entry reads or moves, its pending event list and begin list, and the player operations
// that renderer set-up, the per-pass work and the entry's control call. QZPlayer implements
// it; an entry holds its player through it (with a reference) and tests use a fake of it.
// The player's scheduler, class factory, bandwidth manager (IQZBandwidthManager) and audio
// push-down (IQZAudioPushdown2) are found by QueryInterface on the same object. Engine thread,
// under the core mutex.
#pragma once

#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CQZEventList;
class SourceInfo;
struct CQZEvent;
struct RendererInfo;

class IQZSourceEntryHost : public IUnknown {
public:
    // The engine's AtInterruptTime.
    virtual bool AtInterruptTime() = 0;

    // The player's state.
    // The initialised bit: the renderers of every source are set up.
    virtual bool IsPlayerInitialized() = 0;
    // Either of the timeline loop's two audio set-up bits is set.
    virtual bool IsAudioSetupPending() = 0;
    virtual bool IsPlaying() = 0;
    // The live-presentation bit.
    virtual bool IsLive() = 0;
    // Sets the live-presentation bit and tells the audio player SetLive.
    virtual void SetLivePresentation() = 0;
    // False from a reset until the player's first Begin has run (the renderers then begin
    // through the begin list).
    virtual bool HaveSourcesStarted() = 0;
    // A seek of the player is running (its SeekPlayer).
    virtual bool IsSeekInProgress() = 0;
    virtual int32_t GetVelocity() = 0;

    // Times (ms).
    // The player's current play time as it stands (not read from the audio player).
    virtual uint32_t CurrentPlayTime() = 0;
    // The presentation's recorded error, QZR_OK when none.
    virtual QZRESULT GetLastError() const = 0;
    // A time sync of an entry: clears the streams-stopped marker, reads the audio player's
    // current playback time (the replacement audio player's while one is in use), stores it
    // as the current play time and, when the first-sync-after-resume bit is set, clears it
    // and keeps the time as the resume time. Returns the time.
    virtual uint32_t TakeAudioPlayerTime() = 0;
    // A renderer stopped the player inside a time sync (the streams-stopped marker).
    virtual bool AreStreamsStopped() = 0;
    virtual uint32_t GetSeekFromTime() = 0;
    virtual uint32_t GetSeekToTime() = 0;
    // The audio player's time when a live presentation was paused, and how long it stayed
    // paused.
    virtual uint32_t GetLivePausePlaybackTime() = 0;
    virtual uint32_t GetLivePauseDuration() = 0;
    // How far ahead of the current time the sources are filled in normal play.
    virtual uint32_t GetFillDuration() = 0;
    virtual uint32_t ComputeFillEndTime(uint32_t ulStart, uint32_t ulFill, uint32_t ulExtra) = 0;
    // The presentation's end time (0 while unknown), and setting it (told to the advise sinks).
    virtual uint32_t GetPresentationTime() = 0;
    virtual QZRESULT SetPresentationTime(uint32_t ulTime) = 0;
    // The presentation's duration again from the entries' active durations.
    virtual void AdjustPresentationTime() = 0;

    // Counts.
    virtual uint16_t GetActiveSourceCount() = 0;
    // Each lowers the count by one when it is not 0.
    virtual void LowerActiveSourceCount() = 0;
    virtual void RaiseActiveSourceCount() = 0;
    virtual void LowerActiveSourcesNotDone() = 0;
    virtual void LowerSourcesToResume() = 0;
    // The engine's count of presentations with an object stream (fast start is off while
    // it is above 0); moved by +1 or -1.
    virtual void ChangeObjectStreamCount(int32_t lDelta) = 0;
    // The entry's source is in the player's source map.
    virtual bool IsAtSourceMap(SourceInfo* pEntry) = 0;

    // Renderers and their sites.
    virtual uint32_t GetMinimumGranularity() = 0;
    virtual void SetMinimumGranularity(uint32_t ulGranularity) = 0;
    // Some renderer of the presentation is not interrupt safe.
    virtual void SetNotInterruptSafe() = 0;
    // The layout-clean-up bit.
    virtual bool IsLayoutCleanupSet() = 0;
    virtual void ClearLayoutCleanup() = 0;
    // When the site supplier was not yet told DoneChangeLayout (the layout-done bit), sets
    // the bit and tells it.
    virtual void SendDoneChangeLayout() = 0;
    // Hooks a renderer that draws to the site its "playto" set names.
    virtual QZRESULT SetupRendererSite(IUnknown* pRenderer, IQZValues* pPlayTo, uint32_t ulFlag) = 0;

    // The pending event list, its delivery and the begin list.
    virtual CQZEventList& GetEventList() = 0;
    virtual QZRESULT SendPacket(CQZEvent* pEvent) = 0;
    virtual QZRESULT ProcessCurrentEvents(uint32_t ulLoopEntryTime, bool bAtInterrupt, bool bFromInterruptChain) = 0;
    virtual void SendPostSeekIfNecessary(RendererInfo* pInfo) = 0;
    virtual void CheckForPacketTimeOffsetUpdate(RendererInfo* pInfo) = 0;
    // The renderer's begin time in ulTime (in/out); QZR_NO_DATA while a live renderer waits.
    virtual QZRESULT CalculateOnBeginTime(RendererInfo* pInfo, uint32_t& ulTime) = 0;
    // The record's in-begin-list bit (RendererInfo::kInBeginList) is set while the record is
    // in the begin list: entering sets it; removal and the begin-list check clear it.
    virtual void EnterToBeginList(RendererInfo* pInfo) = 0;
    virtual void RemoveFromPendingList(RendererInfo* pInfo) = 0;

    // Registration with the bandwidth manager.
    virtual QZRESULT RegisterSourcesDone() = 0;
    virtual void CorvantaSourceRegistered(SourceInfo* pEntry) = 0;
    virtual void CorvantaSourceUnRegistered(SourceInfo* pEntry) = 0;

    // Groups and tracks.
    virtual bool CheckTrackAndSourceOnTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex,
                                                   uint32_t ulSourceId) = 0;
    // The group manager's TrackStarted and TrackStopped.
    virtual QZRESULT GroupTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, bool bIsRepeating) = 0;
    virtual QZRESULT GroupTrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex) = 0;

    // Persistent components.
    // The renderer advise sink of the component with that id, with one reference for the
    // caller; null when there is no such component.
    virtual IQZRendererAdviseSink* GetComponentRendererAdviseSink(uint32_t ulComponentId) = 0;
    // The component's persistent renderer shows its element at that group, track and time
    // (the element properties' "Show"); false without the component.
    virtual bool IsComponentElementShown(uint32_t ulComponentId, uint16_t unGroupIndex, uint16_t unTrackIndex,
                                         uint32_t ulTime) = 0;
    virtual void RemovePersistentComponent(uint32_t ulComponentId) = 0;
    // Moves the entry's statistics under the "%s.Persistent%u" key of the track below the
    // parent (the player's statistics, IQZRegistryID).
    virtual QZRESULT UpdatePersistentSrcInfo(SourceInfo* pEntry, uint32_t ulParentId, uint16_t unTrackIndex) = 0;

    // Second chances of an entry's source, queued for the timeline loop.
    virtual QZRESULT HandleSDPRequest(SourceInfo* pEntry) = 0;
    virtual QZRESULT HandleRedirectRequest(SourceInfo* pEntry) = 0;

    // The player's wall clocks by name (SharedWallClock).
    virtual CQZMapStringToOb* GetWallClockMap() = 0;

    virtual QZRESULT Report(uint8_t unSeverity, QZRESULT code, uint32_t ulUserCode, const char* pszUserString,
                            const char* pszMoreInfoURL) = 0;

protected:
    ~IQZSourceEntryHost() = default;
};
