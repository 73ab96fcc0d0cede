// The player's entry for one source, that is for one track of a group: the source, one
// renderer record per stream with the renderer made from the stream's MIME type, the
// per-pass work that moves the source's events into the player's event list and the time
// syncs to the renderers, the entry's playback control, registration with the bandwidth
// manager, and the marks the player and the source base keep on it. Engine thread, under the
// player's core mutex; the entry's own mutex and busy bit keep a time sync, set-up or
// clean-up from running inside another of them.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/renderer_info.h"
#include "framework/engine/source_entry_host.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

class QZSource;
class QZStream;
class STREAM_INFO;
class SharedWallClock;
struct CQZEvent;

// Why streams stop: played to the end, stopped or closed, redirected, a fatal error, or the
// entry taken out of the player.
enum EndCode : uint32_t {
    END_CODE_PLAYED = 1,
    END_CODE_STOPPED = 2,
    END_CODE_REDIRECTED = 4,
    END_CODE_FATAL_ERROR = 5,
    END_CODE_REMOVED = 6,
};

class SourceInfo {
public:
    // Repeat bits.
    static constexpr uint8_t REPEAT_PRIMARY = 1u << 0;
    static constexpr uint8_t REPEAT_BEGIN_AFTER_SEEK = 1u << 1;
    static constexpr uint8_t REPEAT_INDEFINITE = 1u << 2;
    static constexpr uint8_t REPEAT_PEER_STANDING_BY = 1u << 3;
    static constexpr uint8_t REPEAT_BOUNDED = 1u << 4;
    static constexpr uint8_t REPEAT_HOLD_AFTER_SEEK = 1u << 5;
    // First-packet bits.
    static constexpr uint8_t FIRST_PACKET_SKIP = 1u << 0;
    static constexpr uint8_t FIRST_PACKET_ALL_SEEN = 1u << 1;
    // State bits.
    static constexpr uint32_t STATE_DONE = 1u << 0;
    static constexpr uint32_t STATE_TRACK_STOPPED = 1u << 1;
    static constexpr uint32_t STATE_RENDERERS_INITIALIZED = 1u << 2;
    static constexpr uint32_t STATE_DONE_HANDLED = 1u << 3;
    static constexpr uint32_t STATE_COUNTED_ACTIVE = 1u << 4;
    static constexpr uint32_t STATE_PERSISTENT = 1u << 5;
    static constexpr uint32_t STATE_REGISTERED = 1u << 6;
    // The player's mark on an entry opened by a redirect.
    static constexpr uint32_t STATE_REDIRECTED = 1u << 7;
    // Held back by the next-group or prefetch manager until they register and resume the
    // source (set at construction).
    static constexpr uint32_t STATE_HELD_BACK = 1u << 8;
    static constexpr uint32_t STATE_STREAMS_SET_UP = 1u << 9;
    static constexpr uint32_t STATE_TRACK_STARTED_PENDING = 1u << 10;
    static constexpr uint32_t STATE_TRACK_STOPPED_PENDING = 1u << 11;
    static constexpr uint32_t STATE_PREFETCH = 1u << 12;
    static constexpr uint32_t STATE_WAITING_FOR_RESUME = 1u << 14;
    static constexpr uint32_t STATE_BUSY = 1u << 15;
    static constexpr uint32_t STATE_DURATION_ADVISED = 1u << 16;
    // The player's mark: every renderer had its time sync at the end of its stream.
    static constexpr uint32_t STATE_DURATION_TIME_SYNC_SENT = 1u << 17;
    static constexpr uint32_t STATE_REFLUSH_HINT = 1u << 18;
    static constexpr uint32_t STATE_SEEK_ON_LATE_BEGIN = 1u << 19;

    // One repetition of a repeated track (the primary entry owns the list).
    struct RepeatElement {
        uint16_t trackIndex = 0;
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t delay = 0;
        uint32_t duration = 0;
    };

    // Holds the player (null for an entry without one: it then reaches nothing of a player);
    // makes the renderer map, the process callback and the mutex.
    explicit SourceInfo(IQZSourceEntryHost* pPlayer);
    virtual ~SourceInfo();
    SourceInfo(const SourceInfo&) = delete;
    SourceInfo& operator=(const SourceInfo&) = delete;

    // Overridable steps of a derived entry.
    virtual QZRESULT DoCleanup(uint32_t ulEndCode);
    virtual void RenderersCleanupExt(RendererInfo* pInfo);
    virtual RendererInfo* NewRendererInfo();
    virtual QZRESULT InitializeRenderersExt(bool& bInitialized);

    bool IsPrimary() const { return (m_unRepeatBits & REPEAT_PRIMARY) != 0; }
    bool IsPersistent() const { return (m_ulState & STATE_PERSISTENT) != 0; }
    bool AreRenderersInitialized() const { return (m_ulState & STATE_RENDERERS_INITIALIZED) != 0; }
    bool IsDone() const { return (m_ulState & STATE_DONE) != 0; }
    // The entry itself when primary, else its peer (none without one).
    SourceInfo* PrimaryEntry() { return IsPrimary() ? this : m_pPeer; }
    bool HasRepeatList() const { return m_pRepeatList != nullptr; }
    // Holds the source (the entry's reference is released by CloseRenderers or, when still
    // held, by the destructor) and keeps its pending status.
    void SetSource(QZSource* pSource);

    // Renderer set-up.
    // The guarded set-up: the sticky initialisation error, or QZR_OK.
    QZRESULT InitializeAndSetupRendererSites();
    // bInitialized is true when set-up went through for this call.
    QZRESULT InitializeRenderers(bool& bInitialized);
    QZRESULT SetupStreams();
    QZRESULT SetupRenderer(RendererInfo* pInfo, IQZRenderer* pRenderer, STREAM_INFO* pStreamInfo, QZStream* pStream);
    void SetupRendererSites(bool bFlag);
    QZRESULT Register();
    QZRESULT UnRegister();
    // Binds every renderer's statistics again (after the player's registry entries were renewed).
    void ReInitializeStats();
    bool FirstFrameDisplayed();
    QZRESULT SetSoundLevel(uint16_t unLevel, bool bFlag);
    QZRESULT HandleSDPRequest();
    QZRESULT HandleRedirectRequest();
    // QZR_FAIL for a persistent entry, which keeps its renderers.
    QZRESULT CloseRenderers();
    void RenderersCleanup();

    // Per-pass work and time syncs.
    // One pass: unCount (streams still to fill), bBuffering and unLowest (the lowest
    // buffering percent) are the player's counters; the last two are passed to the source.
    QZRESULT ProcessIdle(uint16_t& unCount, bool& bBuffering, uint16_t& unLowest, uint32_t ulLoopEntryTime,
                         uint32_t ulBudget);
    static QZRESULT ProcessCallback(SourceInfo* pEntry);
    void ScheduleProcessCallback();
    QZRESULT OnTimeSync(RendererInfo* pInfo, bool bFromPlayer);
    // The player's time sync for every renderer of the entry.
    QZRESULT OnTimeSync(uint32_t ulTime);
    static void TimeSyncCallback(SourceInfo* pEntry, RendererInfo* pInfo);
    void CheckIfDone();
    // The player has an error and every stream of this source ended (its data stopped before
    // the nominal end): the source is over once the play time reaches its last event.
    bool HasEndedEarlyWithAnError();
    bool KeepSourceActive();
    bool IsRebufferDone() const;
    bool AllOtherStreamsHaveEnded(STREAM_INFO* pStreamInfo);
    bool HasSourceRenderingBegun();
    uint32_t CalculateLiveStartTime(IQZPacket* pPacket);
    void ResetStartTime(uint32_t ulTime);

    // Playback control.
    QZRESULT Begin();
    QZRESULT Pause();
    QZRESULT Seek(uint32_t ulTime, bool bSkipFirstPacket);
    QZRESULT Stop(uint32_t ulEndCode);
    QZRESULT Remove();
    QZRESULT Reset();
    QZRESULT BeginTrack();
    QZRESULT PauseTrack();
    QZRESULT StopTrack();
    // The entry is done and no longer among the active sources.
    void LeaveActiveSources();
    // Always QZR_NOTIMPL.
    QZRESULT SeekTrack(uint32_t ulTime);
    void Resumed();
    // The end of the entry on the timeline, ms.
    uint32_t GetActiveDuration();
    // The source's new delay and duration, passed on to the renderers.
    void UpdateDelay(uint32_t ulDelay);
    void UpdateDuration(uint32_t ulDuration);
    // A repetition of the track ("id", "Start", "End", "Delay", "Duration", "maxduration",
    // "repeatTag"): appended to the primary entry's repeat list when it begins after the
    // last one, and its duration told to the renderer advise sink. QZR_UNEXPECTED without
    // "id" or "Delay".
    QZRESULT AppendRepeatRequest(uint16_t unTrackIndex, IQZValues* pRequest);
    // The entry (this one or its peer) that plays the time of a repeated track, its repeat
    // cursor moved there; without a peer, this one.
    SourceInfo* DoAdjustSeek(uint32_t ulTime);
    // The repeat list of the track (the primary entry's), or null.
    CQZSimpleList* GetRepeatList() const;
    // Whether the repetitions are over: a bounded repeat past its maximum duration, or an
    // unbounded one at its last element.
    bool AreRepeatsOver();
    // Prepares the peer for the repetition after this one (or ends the repetitions) once
    // this entry plays, when the peer stands by.
    void HandOverRepeat();
    // Resets the entry and sets its source up again for the repetition of the element.
    void PrepareRepetition(CQZSimpleList::Position element);

    // Alternate URLs in the order added; GetAltURL hands out and removes the first (its
    // buffer with the list's reference), QZR_FAIL when there is none.
    QZRESULT AddToAltURLList(IQZBuffer* pURL, uint32_t ulType);
    QZRESULT GetAltURL(IQZBuffer*& pURL, uint32_t& ulType);
    bool HasAltURL() const { return !m_altURLs.empty(); }
    void ClearAltURLList();
    QZRESULT CopyAltURLListToNewSourceInfo(SourceInfo* pOther);

    // The renderer record of a stream number, or null.
    RendererInfo* LookupRendererInfo(uint16_t unStreamNumber) const;
    CQZMapLongToObj* GetRendererMap() { return m_pRendererMap; }
    IQZSourceEntryHost* GetPlayer() const { return m_pPlayer; }

    // This entry's element in the repeat list.
    CQZSimpleList::Position m_repeatCursor = nullptr;
    // Owned list of RepeatElement, made by the primary entry on the first repeat request.
    CQZSimpleList* m_pRepeatList = nullptr;
    SourceInfo* m_pPeer = nullptr;
    QZSource* m_pSource = nullptr;
    uint8_t m_unRepeatBits = REPEAT_PRIMARY;
    uint8_t m_unFirstPacketBits = FIRST_PACKET_SKIP;
    uint16_t m_unGroupIndex = 0;
    uint16_t m_unTrackIndex = 0;
    uint32_t m_ulPersistentComponentId = 0xFFFFFFFF;
    uint32_t m_ulPersistentComponentSelfId = 0xFFFFFFFF;
    // Track property "maxduration", 0 for none.
    uint32_t m_ulMaxDuration = 0;
    uint32_t m_ulSeekTarget = 0;
    // The largest step between the delays of two repeats, and the time the repeats passed
    // so far add (a bounded repeat cycling again).
    uint32_t m_ulRepeatPeriod = 0;
    uint32_t m_ulRepeatOffset = 0;
    IQZPendingStatus* m_pPendingStatus = nullptr;
    IQZRendererAdviseSink* m_pRendererAdviseSink = nullptr;
    uint32_t m_ulState =
        STATE_COUNTED_ACTIVE | STATE_HELD_BACK | STATE_TRACK_STARTED_PENDING | STATE_TRACK_STOPPED_PENDING;
    uint32_t m_ulLateBeginTolerance = 1000;
    QZRESULT m_initializationError = QZR_OK;
    CQZString m_trackId;
    uint32_t m_ulLongestStreamDuration = 0;
    uint32_t m_ulAdvisedDuration = 0;
    // 0: none.
    uint32_t m_ulDurationOverride = 0;
    uint32_t m_ulPausedTrackTime = 0;
    int64_t m_llLatestEventTime = 0;
    int64_t m_llEarliestEventTime = 0xFFFFFFFF;
    uint32_t m_ulPrefetchType = 0;
    uint32_t m_ulPrefetchValue = 0;
    uint16_t m_unSoundLevel = 100;
    // Track property "fill": 1 asks the persistent renderer whether a finished element is
    // shown, 2 always holds it.
    uint32_t m_ulFillMode = 0;
    uint32_t m_ulLiveStartTime = 0;
    CQZString m_wallClockName;
    SharedWallClock* m_pWallClock = nullptr;

    // Marks the source base keeps: the entry's end time of a repeated track, and a track
    // that starts by catching up with a live presentation (its source seeks at start).
    uint32_t m_ulEndTime = 0;
    bool m_bCatchUp = false;

    // Marks the player keeps while it opens and retries the entry's source.
    bool m_bNearStart = false;
    bool m_bPrefetchSource = false;
    bool m_bNetworkSourceFailed = false;
    bool m_bFileSourceFailed = false;
    bool m_bOpenedFromAltURL = false;
    QZRESULT m_retryError = QZR_OK;
    CQZString m_retryErrorText;
    uint32_t m_ulPersistentRegistryNumber = 0xFFFFFFFF;

private:
    struct AltURL {
        IQZBuffer* pURL;
        uint32_t ulType;
    };

    static void ProcessCallbackFunction(void* pContext);
    // Releases what the record holds and frees it.
    void FreeRendererInfo(RendererInfo* pInfo);
    // Deletes the record's events waiting in the player's event list.
    void RemoveQueuedEvents(RendererInfo* pInfo);
    // A new property set of this source's group and track, with the track's "id" when it has one;
    // null when none can be made.
    IQZValues* TrackProperties() const;
    // Takes the record of a stream number out of the map and the set-up order and frees it.
    void DropRendererInfo(uint16_t unStreamNumber);
    void FinishInitialization();
    void AdviseRendererInitialized(RendererInfo* pInfo, QZStream* pStream, STREAM_INFO* pStreamInfo);
    // The source's end on the timeline: its delay plus its clip's duration.
    uint32_t SourceEnd() const;
    bool IsLiveWithOpenEnd() const;
    // The source's clip end as a widened time of the stream (none: past every time).
    int64_t ClipEnd(STREAM_INFO* pStreamInfo) const;
    // The pending status of the source in the pass's buffering counters; true when it buffers.
    bool NotePendingStatus(bool& bBuffering, uint16_t& unLowest);
    bool ShouldFetch(CQZSimpleList::Position pos, RendererInfo* pInfo, bool bBuffering, bool& bSomeBelow);
    // After the stream took an event: whether it still wants data in this pass.
    bool StillWantsData(CQZSimpleList::Position pos, RendererInfo* pInfo, bool bBuffering);
    // An event taken from the source, into the player's event list or held back; the event
    // is the entry's to free when the result is a failure.
    QZRESULT TakeEvent(RendererInfo* pInfo, CQZEvent* pEvent, bool bAtInterrupt, bool& bHaveTimestamp,
                       int64_t& llTimestamp, bool& bPastEnd);
    QZRESULT QueueEvent(RendererInfo* pInfo, CQZEvent* pEvent);
    void NoteEventTime(RendererInfo* pInfo, CQZEvent* pEvent, int64_t llTimestamp);
    void NoteLiveStartTime(RendererInfo* pInfo, IQZPacket* pPacket);
    // Notes the first packet after a seek; false while the event must wait for the other
    // streams' first packets.
    bool NoteFirstPacket(RendererInfo* pInfo, IQZPacket* pPacket);
    // The stream's end: done, no longer awaited for a first packet after a seek, the events
    // held for the other streams' first packets queued and those past the clip end dropped,
    // the renderer told when nothing is queued.
    void EndStream(RendererInfo* pInfo);
    void QueueEventsHeldForTheFirstPackets(RendererInfo* pInfo);
    void FinishStream(RendererInfo* pInfo);
    QZRESULT TimeSyncLocked(RendererInfo* pInfo, bool bFromPlayer);
    void ScheduleNextTimeSync(RendererInfo* pInfo, uint32_t ulNow);
    // A seek to the time past the clip's end keeps the last frame shown.
    bool HoldsAfterSeek(uint32_t ulTime);
    // Binds a renderer answering IQZStatistics to the statistics key of its stream.
    void BindStatistics(IQZRenderer* pRenderer, uint16_t unStreamNumber);
    void EnterBusy();
    void LeaveBusy();

    CQZMapLongToObj* m_pRendererMap;
    IQZSourceEntryHost* m_pPlayer;
    IQZScheduler* m_pScheduler = nullptr;
    IQZMutex* m_pMutex = nullptr;
    CQZGenericCallback* m_pProcessCallback = nullptr;
    // RendererInfo records in the order they were set up (not owning).
    CQZSimpleList* m_pSetupOrder = nullptr;
    std::vector<AltURL> m_altURLs;
};
