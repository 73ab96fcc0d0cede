// The player of one presentation: made by the engine, initialised with the engine, its
// registry id and its audio player, driven by the client through IQZPlayer and its other
// interfaces, and owner of the service objects the presentation needs. The engine is reached
// only through QueryInterface on what Init is given.
#pragma once

#include <sys/select.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "framework/engine/advise_sink_control.h"
#include "framework/engine/client_state_advise_sink.h"
#include "framework/engine/error_sink_control.h"
#include "framework/engine/error_sink_translator.h"
#include "framework/engine/event_list.h"
#include "framework/engine/group_player_services.h"
#include "framework/engine/player_client_state.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/player_host_interfaces.h"
#include "framework/engine/player_navigation_interfaces.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/engine/source_entry_host.h"
#include "framework/engine/source_interfaces.h"
#include "framework/interfaces/audio_player_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"

class CQZAudioPlayer;
class CQZGenericCallback;
class CQZMediaMarkerManager;
class CQZMetaInfo;
class CQZSiteManager;
class CQZURL;
class CRendererEventManager;
class IQZPluginSearchEnumerator;
class IQZRendererAdviseSink;
class IQZBandwidthManager;
class IQZClientViewSource;
class IQZPreferredTransportManager;
class NextGroupManager;
class PacketHookManager;
class PlayerHyperNavigate;
class PLAYER_STATS;
class PrefetchManager;
class QZAdvancedGroupManager;
class QZFileSource;
class QZMasterTAC;
class QZNetSource;
class QZPersistentComponentManager;
class QZPlayerCallback;
class QZViewPortManager;
class UpdateStatsCallback;
struct RendererInfo;
class _CQZAuthenticationRequests;

class QZPlayer : public IQZPlayer,
                 public IQZQuickSeek,
                 public IQZPlayer2,
                 public IQZPendingStatus,
                 public IQZAuthenticationManager,
                 public IQZAuthenticationManager2,
                 public IQZGroupSink,
                 public IQZAudioPlayerResponse,
                 public IQZAudioPlayerManager,
                 public IQZRegistryID,
                 public IQZErrorMessages,
                 public IQZLayoutSiteGroupManager,
                 public IQZRendererUpgrade,
                 public IQZInternalReset,
                 public IQZPlayerState,
                 public IQZClientState,
                 public IQZClientStateAdviseSinkControl,
                 public IQZPlayerNavigator,
                 public IQZClientStatisticsGranularity,
                 public IQZPlayerPresentation,
                 public IQZRecordManager,
                 public IQZPlaybackVelocity,
                 public IQZPlaybackVelocityResponse,
                 public IQZOverrideDefaultServices,
                 public IQZPDStatusMgr,
                 public IQZPDStatusObserver,
                 public IQZPresentationFeatureManager,
                 public IQZViewSourceCommand,
                 public IQZAuthenticationManagerResponse,
                 public IQZGroupPlayerHost,
                 public IQZGroupPlayerServices,
                 public IQZSourcePlayerHost,
                 public IQZSourcePlayerServices,
                 public IQZSourceEntryHost {
public:
    QZPlayer();
    virtual ~QZPlayer();
    QZPlayer(const QZPlayer&) = delete;
    QZPlayer& operator=(const QZPlayer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    // The engine with one reference for the caller (null before Init and after Close).
    QZRESULT GetClientEngine(IUnknown*& pEngine) override;
    bool IsDone() override;
    bool IsLive() override;
    uint32_t GetCurrentPlayTime() override;
    QZRESULT OpenURL(const char* pszURL) override;
    QZRESULT Begin() override;
    QZRESULT Stop() override;
    QZRESULT Pause() override;
    // The client's seek: SeekPlayer with the seek flag false.
    QZRESULT Seek(uint32_t ulTime) override;
    // Logs, ends quick-seek mode and seeks; the flag reaches every entry's Seek as its
    // first-packet flag.
    QZRESULT Seek(uint32_t ulTime, bool bSeekFlag);
    // 0 while all streams are stopped.
    uint16_t GetSourceCount() override;
    // QZR_INVALID_PARAMETER while streams are stopped or for an index at or past the count.
    QZRESULT GetSource(uint16_t unIndex, IUnknown*& pSource) override;
    // Accepted once: QZR_UNEXPECTED for null or when a context is set.
    QZRESULT SetClientContext(IUnknown* pContext) override;
    QZRESULT GetClientContext(IUnknown*& pContext) override;
    QZRESULT AddAdviseSink(IQZClientAdviseSink* pSink) override;
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink* pSink) override;
    QZRESULT AddClientStateAdviseSink(IQZClientStateAdviseSink* pSink) override;
    QZRESULT RemoveClientStateAdviseSink(IQZClientStateAdviseSink* pSink) override;
    QZRESULT SetMinimumPreroll(uint32_t ulMinPreroll) override;
    QZRESULT GetMinimumPreroll(uint32_t& ulMinPreroll) override;
    QZRESULT OpenRequest(IQZRequest* pRequest) override;
    // QZR_UNEXPECTED without a request.
    QZRESULT GetRequest(IQZRequest*& pRequest) override;
    QZRESULT QuickSeek(uint32_t ulTime) override;
    QZRESULT OnTimeSync(uint32_t ulCurrentTime) override;
    // QZR_FAIL for null; else every audio-player call goes to it from now on, and the
    // answer is its Init with this player.
    QZRESULT Replace(IQZAudioPlayer* pAudioPlayer) override;
    // Always QZR_FAIL: the player's audio player cannot be removed.
    QZRESULT Remove(IQZAudioPlayer* pAudioPlayer) override;
    // A null engine: QZR_INVALID_PARAMETER, with the title/author/copyright master and the
    // next-group manager still set up. Otherwise the scheduler query's result, or the audio
    // player's Init result.
    virtual QZRESULT Init(IUnknown* pEngine, uint32_t ulRegistryId, CQZAudioPlayer* pAudioPlayer);
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override;
    QZRESULT SetStatsGranularity(uint32_t ulGranularity) override;
    QZRESULT ClosePresentation() override;
    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override;
    IQZBuffer* GetErrorText(QZRESULT ulCode) override;
    // The registry id of the player's statistics, 0 without them.
    QZRESULT GetID(uint32_t& ulRegistryId) override;
    QZRESULT HandleAuthenticationRequest(IQZAuthenticationManagerResponse* pResponse) override;
    QZRESULT HandleAuthenticationRequest2(IQZAuthenticationManagerResponse* pResponse, IQZValues* pValues) override;
    QZRESULT AuthenticationRequestDone(QZRESULT result, const char* pszUser, const char* pszPassword) override;
    QZRESULT GroupAdded(uint16_t unGroupIndex, IQZGroup* pGroup) override;
    QZRESULT GroupRemoved(uint16_t unGroupIndex, IQZGroup* pGroup) override;
    QZRESULT AllGroupsRemoved() override;
    QZRESULT TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup) override;
    QZRESULT AddLayoutSiteGroup(IUnknown* pLSG) override;
    QZRESULT RemoveLayoutSiteGroup(IUnknown* pLSG) override;
    bool IsRendererAvailable(const char* pszMimeType) override;
    QZRESULT ForceUpgrade() override;
    QZRESULT InternalReset() override;
    bool IsPlaying() override;
    QZRESULT SetConfig(IQZValues* pValues) override;
    QZRESULT Resume() override;
    uint16_t GetState() override;
    bool CanViewSource(IQZStreamSource* pSource) override;
    QZRESULT DoViewSource(IQZStreamSource* pSource) override;
    QZRESULT GetViewSourceURL(IQZStreamSource* pSource, IQZViewSourceURLResponse* pResponse) override;
    // QZR_UNEXPECTED for null; takes the context's preferences and plug-in handler.
    QZRESULT OverrideServices(IUnknown* pContext) override;
    QZRESULT AddChildPlayer(IQZPlayer* pPlayer) override;
    QZRESULT RemoveChildPlayer(IQZPlayer* pPlayer) override;
    uint16_t GetNumChildPlayer() override;
    QZRESULT GetChildPlayer(uint16_t unIndex, IQZPlayer*& pPlayer) override;
    QZRESULT SetParentPlayer(IQZPlayer* pPlayer) override;
    QZRESULT RemoveParentPlayer(IQZPlayer* pPlayer) override;
    QZRESULT GetParentPlayer(IQZPlayer*& pPlayer) override;
    QZRESULT LoadRecordService(IQZRecordService* pService) override;
    QZRESULT GetRecordService(IQZRecordService*& pService) override;
    QZRESULT UnloadRecordService() override;
    QZRESULT AddObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT RemoveObserver(IQZPDStatusObserver* pObserver) override;
    QZRESULT SetStatusUpdateGranularityMsec(uint32_t ulMs) override;
    QZRESULT OnDownloadProgress(IUnknown* pSource, uint32_t ulDurationSoFar, uint32_t ulBytesSoFar,
                                int32_t lTimeSurplus) override;
    QZRESULT OnTotalDurChanged(IUnknown* pSource, uint32_t ulDuration) override;
    QZRESULT OnDownloadComplete(IUnknown* pSource) override;
    QZRESULT SrcClaimsSeekSupport(IUnknown* pSource, bool bSeekSupport) override;
    QZRESULT OnDownloadPause(IUnknown* pSource) override;
    QZRESULT OnDownloadResume(IUnknown* pSource) override;
    QZRESULT SetPresentationFeature(const char* pszFeature, IQZBuffer* pValue, IQZValues* pAllowed) override;
    QZRESULT GetPresentationFeature(const char* pszFeature, IQZBuffer*& pValue, IQZValues*& pAllowed) override;
    QZRESULT SetPresentationFeatureValue(const char* pszFeature, IQZBuffer* pValue) override;
    QZRESULT GetPresentationFeatureValue(const char* pszFeature, IQZBuffer*& pValue) override;
    QZRESULT RemovePresentationFeature(const char* pszFeature) override;
    QZRESULT GetPresentationFeatures(IQZValues*& pFeatures) override;
    QZRESULT SetGlobalUserPreference(const char* pszName) override;
    QZRESULT AddPresentationFeatureSink(IQZPresentationFeatureSink* pSink) override;
    QZRESULT RemovePresentationFeatureSink(IQZPresentationFeatureSink* pSink) override;
    QZRESULT ParsePFEvent(const char* pszEvent, uint32_t& ulChangeKind, IQZBuffer*& pFeature,
                          IQZBuffer*& pValue) override;
    // Fires the renderer event that tells the feature sink of a change of the kind to the
    // feature; QZR_UNEXPECTED without a renderer event manager, QZR_OK with nothing sent
    // without an engine.
    QZRESULT NotifyAllPFSinks(uint32_t ulKind, const char* pszFeature);
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) override;
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override;
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override;
    uint32_t GetKeyFrameInterval() override;
    QZRESULT CloseVelocityControl() override;
    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps* pCaps) override;
    QZRESULT UpdateVelocity(int32_t lVelocity) override;
    QZRESULT UpdateKeyFrameMode(bool bKeyFrameMode) override;

    // Velocity commands, applied to every timing party in turn.
    enum PlaybackVelocityCommandType : uint32_t {
        VELOCITY_COMMAND_INIT = 0,
        VELOCITY_COMMAND_UNUSED = 1,
        VELOCITY_COMMAND_SET_VELOCITY = 2,
        VELOCITY_COMMAND_SET_KEY_FRAME_MODE = 3,
        VELOCITY_COMMAND_CLOSE = 4,
        VELOCITY_COMMAND_QUERY_CAPS = 5,
    };
    // The command to each source and its renderers, then the audio player, then the advise-sink
    // control; the first failure ends it.
    QZRESULT PlaybackVelocityCommand(uint32_t ulCommand);
    QZRESULT DoVelocityCommand(IQZPlaybackVelocity* pParty, uint32_t ulCommand);
    // True while a velocity change keeps the seek and state notices from the application,
    // until the next time sync.
    bool IsVelocityChangeMuted() const { return m_bVelocityChangeMuted; }
    bool IsVelocityPending() const { return m_bVelocityPending; }

    // The player's own overridable steps.
    // Hands one event to its renderer; QZR_OUTOFMEMORY is also reported (severity 3).
    QZRESULT SendPacket(CQZEvent* pEvent) override;
    virtual QZRESULT ProcessIdleExt();
    virtual QZRESULT SendPreSeekEventsExt();
    virtual QZRESULT StopAllStreamsExt(uint32_t ulEndCode);
    // New objects without a reference (the caller adds the first).
    virtual SourceInfo* NewSourceInfo();
    virtual QZFileSource* NewFileSource();
    virtual QZNetSource* NewNetSource();
    virtual QZRESULT OpenTrackExt();
    virtual QZRESULT PrepareAudioPlayer();
    virtual QZRESULT DisableScreenSaver();
    // The player's own bandwidth manager for load tests, without a reference.
    virtual IUnknown* CreateBandwidthManager();

    // What the groups call (IQZGroupPlayerHost).
    QZRESULT BeginTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT PauseTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT SeekTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack, uint32_t ulSeekTime) override;
    QZRESULT StopTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT RemoveTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT UpdateTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT RepeatTrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pRequest) override;
    QZRESULT SetSoundLevel(uint16_t unGroupIndex, uint16_t unTrackIndex, uint16_t unLevel, bool bApplyNow) override;
    QZRESULT AddPrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack) override;
    QZRESULT UpdatePrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack) override;
    QZRESULT RemovePrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack) override;
    // Hands the three values to the group's IQZPrefetchSink when it has one; always QZR_OK.
    QZRESULT PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status) override;
    QZRESULT NextGroupSet(uint16_t unGroupIndex) override;
    QZRESULT SetPresentationTime(uint32_t ulDuration) override;
    SourceInfo* GetSourceInfo(uint16_t unGroupIndex, uint16_t unTrackIndex) override;

    // What the groups use besides (IQZGroupPlayerServices).
    CQZAudioPlayer* GetGroupAudioPlayer() override { return m_pAudioPlayer; }
    uint32_t GetAudioGranularity() override { return m_ulAudioGranularity; }
    IQZNestingComponent* GetPersistentComponent(uint32_t ulComponentId) override;
    QZRESULT GetEntryStreamSource(SourceInfo* pEntry, IQZStreamSource*& pSource) override;

    // What the sources call (IQZSourcePlayerHost).
    QZRESULT ReportError(QZSource* pSource, QZRESULT code, const char* pszUserString) override;
    QZRESULT EventReady(QZSource* pSource, CQZEvent* pEvent) override;
    QZRESULT SetGranularity(QZSource* pSource, uint16_t unStreamNumber, uint32_t ulGranularity) override;
    QZRESULT InternalPause() override;
    bool CanBeStarted(QZSource* pSource, SourceInfo* pSourceInfo, bool bPartOfNextGroup) override;
    bool CanBeFastStarted(SourceInfo* pSourceInfo) override;
    uint32_t GetFastStartOffReason() override { return m_ulFastStartOffReason; }
    QZRESULT AccelerateEventsForSource(QZSource* pSource) override;
    IQZRequest* GetPresentationRequest() override;
    bool IsOpenedByClient() override { return m_bOpenedByClient; }
    void ClearOpenedByClient() override { m_bOpenedByClient = false; }
    uint32_t GetRepeatRegistryId() override { return m_ulRepeatRegistryId; }

    // What the sources ask besides (IQZSourcePlayerServices).
    CQZAudioPlayer* GetAudioPlayer() override;
    bool IsQuickSeekMode() override { return m_bQuickSeekMode; }
    bool IsROBPresentation() override;
    QZRESULT UpdateMetaInfo(IQZValues* pInfo) override;
    QZRESULT GetTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*& pTrackProps,
                      IQZValues*& pRequestProps) override;
    QZRESULT ExecuteWithContext(const char* pszURL, const char* pszTarget, const char* pszTargetApplication,
                                const char* pszTargetRegion, IQZValues* pParams, IUnknown* pSource) override;
    bool HasOpenPersistentRoot() override;
    uint32_t GetPresentationDuration() override { return m_ulPresentationDuration; }
    uint32_t GetPresentationTime() override { return m_ulPresentationDuration; }
    void SetSubordinateLifetimeStream() override { m_bSubordinateLifetimeStream = true; }
    void SetKeyFrameInterval(uint32_t ulInterval) override { m_ulKeyFrameInterval = ulInterval; }

    // Opening URLs and sources.
    // Opens the URL the redirect of a source names, as OpenURL without its log line, client
    // state, tick and request sink.
    QZRESULT OpenRedirect(const char* pszURL);
    // QZR_INVALID_PARAMETER for a missing or empty URL; otherwise QZR_OK, failures of the
    // open being the presentation's error.
    QZRESULT DoURLOpen(CQZURL* pURL);
    QZRESULT SetSingleURLPresentation(CQZURL* pURL);
    // Opens one track of a group as a source entry.
    QZRESULT OpenTrack(IQZValues* pTrack, uint16_t unGroupIndex, uint16_t unTrackIndex);
    QZRESULT PrepareSourceInfo(IQZValues* pTrack, SourceInfo* pEntry);
    // Makes the entry's source and enters the entry into the player's tables; on failure the
    // entry is deleted and pEntry nulled.
    QZRESULT AddURL(SourceInfo*& pEntry, bool bAltURL);
    QZRESULT CreateSourceInfo(SourceInfo*& pEntry, bool bAltURL);
    QZRESULT DoFileSystemOpen(SourceInfo* pEntry, bool bAltURL, IQZPluginSearchEnumerator* pEnumerator);
    QZRESULT DoNetworkOpen(SourceInfo* pEntry, bool bAltURL);
    // True, with the claiming plug-ins (held for the caller), when a file-format plug-in
    // claims the URL's scheme and extension.
    bool CanFileFormatClaimSchemeExtensionPair(CQZURL* pURL, IQZPluginSearchEnumerator*& pEnumerator,
                                               bool bNetwork);
    // The URL's "Start", "End", "Delay" and "Duration" options, 0 when absent.
    void GetTimingFromURL(CQZURL* pURL, uint32_t& ulStart, uint32_t& ulEnd, uint32_t& ulDelay,
                          uint32_t& ulDuration);
    // Queue the entry for the timeline loop: its source's SDP URL or redirect to open.
    QZRESULT HandleSDPRequest(SourceInfo* pEntry) override;
    QZRESULT HandleRedirectRequest(SourceInfo* pEntry) override;
    QZRESULT DoAltURL();
    QZRESULT DoOppositeQZSourceRetry();
    QZRESULT DoRedirect();
    // Replaces the entry by a new one for its source's URL of the type (URL_TYPE).
    QZRESULT DoURLOpenFromSource(SourceInfo* pEntry, uint32_t ulURLType);

    // Tracks and groups.
    // Opens the track now, or keeps it back when it starts past the open horizon before the
    // presentation is initialised; an open failure is reported and returned.
    QZRESULT OpenOrKeepBack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack);
    // Sources opened ahead. The next group's manager holds that group and it is started.
    bool IsStartedNextGroup(uint16_t unGroupIndex, IQZGroup* pGroup) const;
    // The started next group's entry of the track, or null.
    SourceInfo* FindNextGroupEntry(uint16_t unGroupIndex, uint16_t unTrackIndex);
    // The next group's sources join the source map when the manager holds the group made
    // current (false otherwise); its held error comes back in heldError.
    bool TakeOverNextGroup(uint16_t unGroupIndex, IQZGroup* pGroup, QZRESULT& heldError);
    // A prefetched source of the track joins the source map (false when there is none).
    bool TakeOverPrefetchedTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack);
    // Enters an entry opened ahead into the source map as an active source.
    void EnterTakenOverEntry(SourceInfo* pEntry);
    // Opens the tracks 0 .. count-1 of the group that getTrack(index, out track) gives; the
    // first failure.
    template <class TrackGetter>
    QZRESULT OpenTracks(uint16_t unGroupIndex, uint16_t unCount, TrackGetter getTrack);
    QZRESULT DoOpenGroup(uint16_t unGroupIndex);
    QZRESULT InitializeRenderers();
    void CheckToStartNextGroup();
    void PlayNextGroup();
    QZRESULT SpawnSourceIfNeeded(SourceInfo* pEntry);
    QZRESULT SwitchSourceIfNeeded();
    // The entry (or its twin, which then takes its place in the source map) seeks to the time.
    QZRESULT AdjustSeekOnRepeatedSource(SourceInfo* pEntry, uint32_t ulTime);
    void AdjustPresentationTime() override;
    bool IsAtSourceMap(SourceInfo* pEntry) override;
    bool CheckTrackAndSourceOnTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulSourceId) override;

    // Error routing: the entry of a source in the source map (for a source with a URL), else
    // of the next group or the prefetch tracks (bAhead), or null; whether a source plays a
    // network URL.
    SourceInfo* FindEntryOfSource(QZSource* pSource, bool& bAhead);
    bool IsNetworkSourceURL(QZSource* pSource);

    // The presentation's error.
    // Records the first error, marks the player stopped and tells the audio player; out of
    // memory and a machine too slow are delivered and end the presentation at once.
    void SetLastError(QZRESULT code);
    QZRESULT GetLastError() const override { return m_lastError; }
    // Moves the entry's registry entry under the parent's name with the track index.
    QZRESULT UpdateSourceInfo(SourceInfo* pEntry, uint32_t ulParentId, uint16_t unTrackIndex);
    // The same for a persistent entry, as "%s.Persistent%u" of its persistent registry
    // number.
    QZRESULT UpdatePersistentSrcInfo(SourceInfo* pEntry, uint32_t ulParentId, uint16_t unTrackIndex) override;

    // The timeline loop and the player operations it uses.
    // One tick; run only by the three player callbacks.
    QZRESULT ProcessIdle(bool bFromInterruptChain);
    // Flags: bit 0 now, bit 1 the system-time callback, bit 2 the interrupt-safe callback,
    // bit 3 the interrupt-only callback, bit 4 cancel the pending scheduling first.
    void SchedulePlayer(uint32_t ulFlags);
    // The time budget of one tick in ms.
    uint32_t ComputeProcessingAllowance(bool bFromInterruptChain);
    uint32_t ComputeFillEndTime(uint32_t ulStart, uint32_t ulFill, uint32_t ulExtra) override;
    QZRESULT RegisterSourcesDone() override;
    QZRESULT EndOfSource(QZSource* pSource);
    QZRESULT CheckSourceRegistration();
    bool AreAllSourcesSeekable();
    bool AreAllPacketsSent();
    bool IsFirstFrameDisplayed();
    void UpdateSourceActive();
    void SetMinimumPushdown();
    // The engine's interrupt state; false without one.
    bool AtInterruptTime() override;

    // Event delivery, time syncs and the begin list.
    QZRESULT ProcessCurrentEvents(uint32_t ulLoopEntryTime, bool bAtInterrupt, bool bFromInterruptChain) override;
    QZRESULT DeleteAllEvents();
    QZRESULT SendPreSeekEvents();
    // True while time syncs remain to be sent at the end of the presentation.
    bool ScheduleOnTimeSync();
    bool DurationTimeSyncAllSent(SourceInfo* pEntry);
    void EnterToBeginList(RendererInfo* pRecord) override;
    QZRESULT CheckBeginList();
    void RemoveFromPendingList(RendererInfo* pRecord) override;
    // QZR_NO_DATA while a live record waits; else the begin time in ulTime.
    QZRESULT CalculateOnBeginTime(RendererInfo* pRecord, uint32_t& ulTime) override;
    void SendPostSeekIfNecessary(RendererInfo* pRecord) override;
    void CheckForPacketTimeOffsetUpdate(RendererInfo* pRecord) override;

    // Transport control and reset.
    QZRESULT BeginPlayer();
    QZRESULT PausePlayer(bool bNotify);
    QZRESULT SeekPlayer(uint32_t ulTime, bool bSeekFlag);
    void StopAllStreams(uint32_t ulEndCode);
    void ResetGroup();
    void ResetPlayer();
    void CloseAllRenderers(uint16_t unGroup);
    QZRESULT CheckForAudioResume();
    QZRESULT StartDownload();
    QZRESULT PauseDownload();
    QZRESULT SetupAudioPlayer();
    void UnregisterNonActiveSources();
    QZRESULT UnRegisterCurrentSources();

    // Layout and display sites.
    QZRESULT SetupLayout(uint32_t ulFlag);
    // Connects a drawing renderer to the site its destination names, asking the site
    // supplier for sites the manager does not have.
    QZRESULT SetupRendererSite(IUnknown* pRenderer, IQZValues* pDestination, uint32_t ulFlag) override;
    void CheckIfRendererNeedFocus(IUnknown* pRenderer);
    QZRESULT SetupLayoutSiteGroup(IUnknown* pGroup, uint32_t ulFlag);
    QZRESULT CleanupLayout();

    // What the source entries read and change of their player.
    bool IsPlayerInitialized() override { return m_bInitialized; }
    // Set by a file source around its file object's request: OpenURL, OpenRedirect and Stop
    // then answer success without acting.
    void SetSourceSetupMark(bool bSet) { m_bInSourceSetup = bSet; }
    bool IsAudioSetupPending() override { return m_bAudioSetupDue || m_bPresentationReadyToOpen; }
    // Sets the live mark and tells the audio player.
    void SetLivePresentation() override;
    // False from a reset until the first Begin has run.
    bool HaveSourcesStarted() override { return !m_bNotBegunSinceReset; }
    bool IsSeekInProgress() override { return m_bSeekInProgress; }
    uint32_t CurrentPlayTime() override { return m_ulCurrentPlayTime; }
    // A time sync of an entry: clears the streams-stopped marker and takes the audio
    // player's time as the current play time (and as the resume time at the first sync
    // after the audio resumed).
    uint32_t TakeAudioPlayerTime() override;
    bool AreStreamsStopped() override { return m_bStreamsStoppedMarker; }
    uint32_t GetSeekFromTime() override { return m_ulSeekFromTime; }
    uint32_t GetSeekToTime() override { return m_ulSeekToTime; }
    uint32_t GetLivePausePlaybackTime() override { return m_ulLivePausePlaybackTime; }
    uint32_t GetLivePauseDuration() override { return m_ulPauseDuration; }
    // The entries fetch events up to the next time sync of the quickest renderer.
    uint32_t GetFillDuration() override { return m_ulMinimumGranularity; }
    uint16_t GetActiveSourceCount() override { return m_unActiveSourceCount; }
    // Each lowers its count only while it is above 0.
    void LowerActiveSourceCount() override;
    void RaiseActiveSourceCount() override { ++m_unActiveSourceCount; }
    void LowerActiveSourcesNotDone() override;
    void LowerSourcesToResume() override;
    // The process's count of presentations playing an object stream; while it is above 0
    // the sources do not start fast (IsROBPresentation).
    void ChangeObjectStreamCount(int32_t lDelta) override;
    static int32_t ObjectStreamPresentations();
    uint32_t GetMinimumGranularity() override { return m_ulMinimumGranularity; }
    void SetMinimumGranularity(uint32_t ulGranularity) override { m_ulMinimumGranularity = ulGranularity; }
    void SetNotInterruptSafe() override { m_bRendererNotInterruptSafe = true; }
    bool IsLayoutCleanupSet() override { return m_bLayoutCleanup; }
    void ClearLayoutCleanup() override { m_bLayoutCleanup = false; }
    void SendDoneChangeLayout() override { TellSiteSupplierDone(); }
    CQZEventList& GetEventList() override { return m_eventList; }
    QZRESULT GroupTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, bool bIsRepeating) override;
    QZRESULT GroupTrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex) override;
    IQZRendererAdviseSink* GetComponentRendererAdviseSink(uint32_t ulComponentId) override;
    bool IsComponentElementShown(uint32_t ulComponentId, uint16_t unGroupIndex, uint16_t unTrackIndex,
                                 uint32_t ulTime) override;
    void RemovePersistentComponent(uint32_t ulComponentId) override;
    CQZMapStringToOb* GetWallClockMap() override { return &m_wallClocks; }

    // Multi-rate sources of the current group, counted for the fast-start check.
    void CorvantaSourceRegistered(SourceInfo* pEntry) override;
    void CorvantaSourceUnRegistered(SourceInfo* pEntry) override;

    // What the persistent components use of their player.
    // The entry one of whose streams the renderer renders, or null.
    SourceInfo* FindEntryWithRenderer(IQZRenderer* pRenderer);
    // Takes the entry's source out of the source map (the map then counts as changed).
    void RemoveFromSourceMap(SourceInfo* pEntry);
    bool HasLayoutSiteGroup() const { return m_bLayoutSiteGroupPresent; }

    // What the engine calls.
    // Runs Close under the core mutex with the busy count raised.
    QZRESULT ClosePlayer();
    // Stops the streams (without closing events) unless stopped, and closes the renderers.
    QZRESULT ShutDown();
    QZRESULT EventOccurred(const QZPlatformEvent* pEvent);
    bool IsSitePresent(IUnknown* pSite);
    void CollectSelectInfo(int32_t& nfds, fd_set* pReadFds, fd_set* pWriteFds, fd_set* pExceptFds);
    void ProcessSelect(int32_t nResult, fd_set* pReadFds, fd_set* pWriteFds, fd_set* pExceptFds);
    // The engine's interrupt-enabled flag, copied into the player.
    void SetInterruptSafe(bool bSafe) { m_bInterruptSafe = bSafe; }
    bool IsInterruptSafe() const { return m_bInterruptSafe; }

    // The teardown that the destructor also runs; every step is guarded by its member.
    void Close();
    // The statistics timer's work: the sources' statistics summed into the player's while
    // the presentation is initialised and not paused, and the timer entered again.
    void UpdateStatistics();
    void GatherStatistics();
    bool IsInitialized() const { return m_bInitialized; }
    bool IsStopped() const { return m_bStopped; }
    // The audio player every audio-player call goes to: the replacement while one is set.
    IQZAudioPlayer* GetActiveAudioPlayer() const;

    // Settings read from the preferences.
    uint32_t GetPlayerUpdateInterval() const { return m_ulPlayerUpdateInterval; }
    uint32_t GetSystemTimeProcessingInterval() const { return m_ulSystemTimeProcessingInterval; }
    uint32_t GetInterruptTimeProcessingInterval() const { return m_ulInterruptTimeProcessingInterval; }
    uint32_t GetNumForwardKeyFramesAhead() const { return m_ulNumForwardKeyFramesAhead; }
    uint32_t GetNumReverseKeyFramesAhead() const { return m_ulNumReverseKeyFramesAhead; }
    bool GetStopWhenHitStartInReverse() const { return m_bStopWhenHitStartInReverse; }
    bool GetYieldLessToOthers() const { return m_bYieldLessToOthers; }

    // Members other engine parts read.
    IQZScheduler* GetScheduler() const { return m_pScheduler; }
    IQZPreferences* GetPreferences() const { return m_pPreferences; }
    IQZPlugin2Handler* GetPluginHandler() const { return m_pPluginHandler; }
    IQZRegistry* GetRegistry() const { return m_pRegistry; }
    IQZSiteSupplier* GetSiteSupplier() const { return m_pSiteSupplier; }
    IQZClientRequestSink* GetClientRequestSink() const { return m_pClientRequestSink; }
    IQZBandwidthManager* GetBandwidthManager() const { return m_pBandwidthManager; }
    IQZClientViewSource* GetViewSource() const { return m_pViewSource; }
    IQZMutex* GetCoreMutex() const { return m_pCoreMutex; }
    int32_t GetBusyCount() const { return m_lBusyCount; }
    CQZAdviseSinkControl* GetAdviseSinkControl() const { return m_pAdviseSinkControl; }
    CQZClientStateAdviseSink* GetClientStateAdviseSink() const { return m_pClientStateAdviseSink; }
    CQZErrorSinkControl* GetErrorSinkControl() const { return m_pErrorSinkControl; }
    QZPlayerClientState* GetClientStateMachine() const { return m_pClientState; }
    QZAdvancedGroupManager* GetGroupManager() const { return m_pGroupManager; }
    QZPersistentComponentManager* GetPersistentComponentManager() const { return m_pPersistentComponentManager; }
    QZMasterTAC* GetMasterTAC() const { return m_pMasterTAC; }
    NextGroupManager* GetNextGroupManager() const { return m_pNextGroupManager; }
    CRendererEventManager* GetRendererEventManager() const { return m_pRendererEventManager; }
    PlayerHyperNavigate* GetHyperNavigate() const { return m_pHyperNavigate; }
    PacketHookManager* GetPacketHookManager() const { return m_pPacketHookManager; }
    IUnknown* GetLoadTestBandwidthManager() const { return m_pLoadTestBandwidthManager; }
    CQZSiteManager* GetSiteManager() const { return m_pSiteManager; }
    _CQZAuthenticationRequests* GetAuthenticationRequests() const { return m_pAuthenticationRequests; }
    CQZGenericCallback* GetAuthenticationCallback() const { return m_pAuthenticationCallback; }
    QZPlayerCallback* GetPlayerCallback() const { return m_pPlayerCallback; }
    QZPlayerCallback* GetInterruptSafeCallback() const { return m_pInterruptSafeCallback; }
    QZPlayerCallback* GetInterruptOnlyCallback() const { return m_pInterruptOnlyCallback; }
    UpdateStatsCallback* GetStatsCallback() const { return m_pStatsCallback; }
    uint32_t GetNextGroupRegistryId() const { return m_ulNextGroupRegistryId; }
    uint16_t GetGroupCountSeen() const { return m_unGroupCount; }
    uint16_t GetCurrentGroupIndex() const { return m_unCurrentGroup; }
    bool IsLastGroup() const { return m_bLastGroup; }
    bool IsLayoutDoneSent() const { return m_bLayoutDoneSent; }
    bool IsPresentationOpen() const { return m_bPresentationOpen; }

protected:
    // A track kept back until the presentation is initialised, with its properties (held).
    struct DelayedTrack {
        DelayedTrack(uint16_t unGroup, uint16_t unTrack, IQZValues* pValues);
        ~DelayedTrack();
        DelayedTrack(const DelayedTrack&) = delete;
        DelayedTrack& operator=(const DelayedTrack&) = delete;
        uint16_t unGroupIndex;
        uint16_t unTrackIndex;
        IQZValues* pTrack;
    };

    // The timeline loop's steps.
    struct TickState;
    // The velocity asked for before the presentation opened, applied once it is open.
    void ApplyPendingVelocity();
    // Key-frame trick play that reached the start (backwards) or the end (forwards).
    void CheckTrickPlayEnd();
    // The first time sync after a velocity change gives the application its notices again.
    void UnmuteAfterVelocityChange();
    QZRESULT RunSourceWork(TickState& tick);
    QZRESULT RunStartUpTransitions(TickState& tick);
    QZRESULT RunTimeline(TickState& tick);
    QZRESULT RunBufferingPass(TickState& tick, uint32_t& ulMoreWork);
    void NotifyBuffering(uint16_t unPercent);
    // The end of the presentation when no source is active; true ends the tick at once.
    bool CheckForPresentationEnd();
    QZRESULT RunTail(TickState& tick);

    // Runs the entry's queued alternate, retry, redirect or SDP opens.
    QZRESULT ProcessWorkQueue(CQZSimpleList*& pQueue, uint32_t ulURLType, bool bWhileOK);
    // The URL of the entry's source for a URL type, as a new text (delete[]); bDefaultAlt
    // says whether an alternate was the default one.
    char* TakeSourceURL(SourceInfo* pEntry, uint32_t ulURLType, bool& bDefaultAlt);
    // False, with the presentation's error recorded, for a redirect or alternate from a
    // network URL to a local scheme.
    bool IsAllowedSourceURL(SourceInfo* pEntry, const char* pszNewURL);
    // The layout clean-up before an entry is opened again from its source, unless its track
    // is nested in a component of type 2 (the root is marked as cleaned).
    void CleanupLayoutForReplacedEntry(SourceInfo* pEntry);
    // A redirect of an entry nested in persistent components: refused below a component of
    // type 2, or up to a root whose type is not 1.
    bool IsRedirectAllowedByComponents(SourceInfo* pEntry);
    // Stops the entry (end code 2), closes its renderers and deletes it.
    void DiscardEntry(SourceInfo* pEntry);
    // Takes the entry out of whichever table holds it.
    void TakeEntryOut(SourceInfo* pEntry);
    // The id of the source's registry key "%s.Source%u" under the player's name, or under the
    // next group's while that is opened ahead (found or added); 0 without a registry.
    uint32_t SourceRegistryId(uint16_t unTrackIndex, bool bNetworkSource);
    // The URL text with any password taken out, for logs and error texts.
    static CQZString LoggableURL(const char* pszURL);

    // One entry of the source map per call; the map's order.
    template <class F>
    void ForEachEntry(F visit);
    void SetClientState(_EQZClientState state);
    // The audio player's clock; the current play time without an audio player.
    uint32_t AudioPlayerTime();
    void DeliverErrorToSinks();
    // Tells the site supplier that a layout change begins, once between two completions.
    void BeginLayoutChange();
    // Asks the site supplier for the sites of the object (a site user or its supplier).
    void RequestSites(IUnknown* pObject, IQZValues* pDestination);
    void EmptyDelayedTracks();
    void TellSiteSupplierDone();
    void NotifyEnginePlayState(bool bPlaying);

    // The entry functions of the three timeline callbacks and the authentication step.
    static void ProcessIdleAtSystemTime(void* pContext);
    static void ProcessIdleAtInterruptTime(void* pContext);
    static void ProcessPendingAuthentication(void* pContext);

    // The default source for view-source commands, with a reference; false without one.
    bool GetViewSourceStream(IQZStreamSource*& pStream);
    // Download status: the time surplus passed on with a progress report of the downloaded
    // duration (ms), and the release of the observer and the history at Close.
    int32_t EstimateTimeSurplus(uint32_t ulDownloaded, int32_t lSourceSurplus);
    void CloseDownloadStatus();

    // The engine's view source, fetched when not yet held.
    IQZClientViewSource* ObtainViewSource();
    void ReadPreferences();
    void ClearErrorState();
    // Closes and releases the feature sinks' event proxies and deletes their list.
    void ClosePresentationFeatureSinks();
    QZRESULT ReleaseChildPlayers();

    // The engine.
    IUnknown* m_pEngine = nullptr;
    IQZMutex* m_pCoreMutex = nullptr;
    int32_t m_lBusyCount = 0;
    IUnknown* m_pClientContext = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZPlugin2Handler* m_pPluginHandler = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulRegistryId = 0;
    PLAYER_STATS* m_pPlayerStats = nullptr;
    uint32_t m_ulRepeatRegistryId = 0;
    uint32_t m_ulNextGroupRegistryId = 0;
    IQZScheduler* m_pScheduler = nullptr;
    UpdateStatsCallback* m_pStatsCallback = nullptr;
    uint32_t m_ulStatsGranularity = 1000;
    QZPlayerCallback* m_pPlayerCallback = nullptr;
    QZPlayerCallback* m_pInterruptSafeCallback = nullptr;
    QZPlayerCallback* m_pInterruptOnlyCallback = nullptr;
    CQZGenericCallback* m_pAuthenticationCallback = nullptr;
    _CQZAuthenticationRequests* m_pAuthenticationRequests = nullptr;
    IQZValues* m_pAuthenticationValues = nullptr;
    CQZAdviseSinkControl* m_pAdviseSinkControl = nullptr;
    CQZClientStateAdviseSink* m_pClientStateAdviseSink = nullptr;
    QZPlayerClientState* m_pClientState = nullptr;
    CQZErrorSinkControl* m_pErrorSinkControl = nullptr;
    CQZErrorSinkTranslator* m_pErrorSinkTranslator = nullptr;
    IQZClientRequestSink* m_pClientRequestSink = nullptr;
    PlayerHyperNavigate* m_pHyperNavigate = nullptr;
    PacketHookManager* m_pPacketHookManager = nullptr;
    QZAdvancedGroupManager* m_pGroupManager = nullptr;
    NextGroupManager* m_pNextGroupManager = nullptr;
    PrefetchManager* m_pPrefetchManager = nullptr;
    QZViewPortManager* m_pViewPortManager = nullptr;
    CQZMediaMarkerManager* m_pMediaMarkerManager = nullptr;
    QZPersistentComponentManager* m_pPersistentComponentManager = nullptr;
    CRendererEventManager* m_pRendererEventManager = nullptr;
    CQZMetaInfo* m_pMetaInfo = nullptr;
    QZMasterTAC* m_pMasterTAC = nullptr;
    CQZSiteManager* m_pSiteManager = nullptr;
    IQZSiteSupplier* m_pSiteSupplier = nullptr;
    IQZBandwidthManager* m_pBandwidthManager = nullptr;
    IUnknown* m_pLoadTestBandwidthManager = nullptr;
    IQZClientViewSource* m_pViewSource = nullptr;
    IQZCookies3* m_pCookies = nullptr;
    IQZPreferredTransportManager* m_pPreferredTransportManager = nullptr;
    IQZNetInterfaces* m_pNetInterfaces = nullptr;
    CQZAudioPlayer* m_pAudioPlayer = nullptr;
    IQZAudioPlayer* m_pReplacementAudioPlayer = nullptr;
    // The length in ms of one mixed audio block: asked for at set-up, the session's grant kept.
    uint32_t m_ulAudioGranularity = 50;
    CQZMapPtrToPtr* m_pSourceMap = nullptr;
    CQZURL* m_pCurrentURL = nullptr;
    IQZRequest* m_pRequest = nullptr;
    uint16_t m_unCurrentGroup = 0;
    uint16_t m_unGroupCount = 0;
    IQZGroup* m_pCurrentGroupObject = nullptr;
    CQZSimpleList* m_pDelayedTracks = nullptr;
    CQZSimpleList* m_pRedirectQueue = nullptr;
    CQZSimpleList* m_pSDPQueue = nullptr;
    CQZSimpleList* m_pAltURLQueue = nullptr;
    CQZSimpleList* m_pOppositeSourceQueue = nullptr;
    uint32_t m_ulCurrentPlayTime = 0;
    uint32_t m_ulPresentationDuration = 0;
    uint32_t m_ulSeekFromTime = 0;
    uint32_t m_ulSeekToTime = 0;
    uint32_t m_ulBufferingReason = 0;
    uint16_t m_unActiveSourceCount = 0;
    uint16_t m_unActiveSourcesNotDone = 0;
    uint16_t m_unNearStartSourceCount = 0;
    uint32_t m_ulMinimumPreroll = 0;
    uint32_t m_ulCachedSeekTime = 0;
    bool m_bQuickSeekMode = false;
    uint32_t m_ulQuickSeekTarget = 0xFFFFFFFF;
    uint32_t m_ulPauseTick = 0;
    uint32_t m_ulPauseDuration = 0;
    uint32_t m_ulLivePausePlaybackTime = 0;
    uint32_t m_ulOpenStartTick = 0xFFFFFFFF;
    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;
    bool m_bAutoSwitch = false;
    uint32_t m_ulKeyFrameInterval = 0;
    // Velocity control: the caller's response (held), the combined capabilities (held), the
    // last velocity asked for before the presentation opened, and the mute of a change.
    IQZPlaybackVelocityResponse* m_pVelocityResponse = nullptr;
    IQZPlaybackVelocityCaps* m_pVelocityCaps = nullptr;
    int32_t m_lCachedVelocity = 100;
    bool m_bCachedKeyFrameMode = false;
    bool m_bCachedAutoSwitch = false;
    bool m_bVelocityPending = false;
    bool m_bVelocityControlInitialized = false;
    bool m_bVelocityChangeMuted = false;
    CQZSimpleList m_beginList;
    CQZMapStringToOb* m_pPresentationFeatures = nullptr;
    CQZEventList m_eventList;
    CQZMapStringToOb m_wallClocks;
    // The objects (held) for which the site supplier was asked for sites, with the request
    // id each was given.
    std::vector<std::pair<IUnknown*, uint32_t>> m_sitesNeeded;
    uint32_t m_ulNextSiteRequestId = 1;
    IQZPDStatusMgr* m_pDownloadStatusManager = nullptr;
    // The download's total duration (none yet), the application's one observer (the list is
    // made by the first AddObserver and kept until Close) and the progress history, oldest
    // first: ms since the open and the duration downloaded by then.
    struct DownloadSample {
        uint32_t ulElapsed = 0;
        uint32_t ulDownloaded = 0;
    };
    uint32_t m_ulTotalDuration = 0xFFFFFFFF;
    bool m_bDownloadObserverListMade = false;
    std::vector<IQZPDStatusObserver*> m_downloadObservers;
    std::deque<DownloadSample> m_downloadHistory;
    uint32_t m_ulMinimumGranularity = 100;
    uint32_t m_ulFirstTimeSyncTime = 0;
    uint32_t m_ulResumeTime = 0;
    uint32_t m_ulReadyTick = 0;
    uint32_t m_ulQuickSeekTick = 0;
    uint16_t m_unLastBufferingPercent = 0;
    uint16_t m_unSourcesToResume = 0;
    uint16_t m_unMultiRateSources = 0;
    uint32_t m_ulFastStartOffReason = 0;
    // The feature sink's event proxies; made by the first AddPresentationFeatureSink, kept
    // until Close.
    CQZSimpleList* m_pFeatureSinks = nullptr;
    IQZPlayer* m_pParentPlayer = nullptr;
    CQZSimpleList* m_pChildPlayers = nullptr;
    IQZRecordService* m_pRecordService = nullptr;
    bool m_bInterruptSafe = false;

    // The presentation's error.
    uint8_t m_unLastSeverity = 3;
    QZRESULT m_lastError = QZR_OK;
    uint32_t m_ulLastUserCode = 0;
    char* m_pszLastUserString = nullptr;
    char* m_pszLastMoreInfoURL = nullptr;

    // Preference settings.
    uint32_t m_ulPlayerUpdateInterval = 30;
    uint32_t m_ulSystemTimeProcessingInterval = 19;
    uint32_t m_ulInterruptTimeProcessingInterval = 9;
    uint32_t m_ulNumForwardKeyFramesAhead = 2;
    uint32_t m_ulNumReverseKeyFramesAhead = 4;
    bool m_bStopWhenHitStartInReverse = false;
    bool m_bYieldLessToOthers = false;

    // State flags.
    bool m_bSourcesChanged = false;
    bool m_bInitialized = false;
    bool m_bInSourceSetup = false;
    bool m_bStopped = true;
    bool m_bDone = true;
    bool m_bStoppingStreams = false;
    bool m_bPresentationOpen = false;
    bool m_bStreamsStopped = false;
    bool m_bPaused = false;
    bool m_bBegun = false;
    bool m_bPlaying = false;
    bool m_bNotBegunSinceReset = true;
    bool m_bBeginRequested = false;
    bool m_bAudioHeld = false;
    bool m_bLive = false;
    bool m_bRebuffering = false;
    bool m_bNetworkUsed = false;
    bool m_bNetworkServicesStarted = false;
    bool m_bOpeningNextGroup = false;
    bool m_bLastGroup = false;
    bool m_bSourceMapEmpty = false;
    bool m_bNextGroupStarted = false;
    bool m_bLayoutDoneSent = true;
    bool m_bPlayStateNotified = false;
    bool m_bOpenedByClient = false;
    bool m_bRedirecting = false;
    bool m_bStatisticsDirty = false;
    bool m_bLayoutSiteGroupPresent = false;
    bool m_bLiveLumbrel = false;

    // Transport flags.
    bool m_bDownloadStarted = false;
    bool m_bResumeAfterSeek = false;
    bool m_bPausedWhileLive = false;
    bool m_bSeekCached = false;
    bool m_bCachedSeekFlag = false;
    bool m_bLastSeekFlag = false;
    bool m_bSilentPause = false;
    bool m_bBufferingNotified = true;
    bool m_bSeekInProgress = false;

    // Timeline flags.
    bool m_bAudioSetupDue = false;
    bool m_bPresentationReadyToOpen = false;
    bool m_bInternallyPaused = false;
    bool m_bBuffering = false;
    bool m_bLiveResumeAlignPending = false;
    bool m_bBufferingStartAligned = false;
    bool m_bInsideOnTimeSync = false;
    bool m_bInsideEventDelivery = false;
    bool m_bAllEventsDeleted = false;
    bool m_bEventListChanged = false;
    bool m_bEndTimePending = true;
    bool m_bFirstTimeSyncPending = true;
    bool m_bStreamsStoppedMarker = false;
    bool m_bFirstSyncAfterResume = false;
    bool m_bStatusPollingOver = false;
    bool m_bLayoutDoneCalledOnce = false;
    bool m_bLayoutCleanup = false;
    bool m_bRendererNotInterruptSafe = false;
    bool m_bSubordinateLifetimeStream = false;
    bool m_bFastStartChecked = false;
    bool m_bFastStartAllowed = false;
};

template <class F>
void QZPlayer::ForEachEntry(F visit)
{
    if (!m_pSourceMap)
        return;
    for (auto it = m_pSourceMap->Begin(); it != m_pSourceMap->End(); ++it)
        visit(static_cast<SourceInfo*>(*it));
}
