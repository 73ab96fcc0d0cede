// The common base of the player's sources (the file source and the network source): the
// table of stream records keyed by stream number, the file and stream headers, the clip times
// and the turning of packet times into event times, buffering control through a buffer
// manager, rebuffering and fast start, the stream objects handed to renderers, and the
// source's services (statistics keys, request and URL, navigation, velocity, sound level,
// latency statistics). Everything runs on the engine thread under the player's core mutex;
// only the reference count is atomic. Operations without a body here are the subclass's.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/buffer_manager.h"
#include "framework/engine/player_host_interfaces.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/engine/source_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_source_stats_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"

class CQZAudioPlayer;
class CQZURL;
class QZRecordControl;
class QZStream;
class SOURCE_STATS;
class STREAM_INFO;
class SourceInfo;
class StatsManager;

// 0 not rebuffering, 1 accelerating delivery, 2 rebuffering.
using RebufferStatus = uint32_t;
// Why fast start is off: 2 disabled by the server, 3 ended by a rebuffer, 8 ROB
// presentation, or the player's own reason.
using ZinteraOffReason = uint32_t;

inline constexpr QZRESULT QZR_NO_SEEK = static_cast<QZRESULT>(0x80040FCCu);

class QZSource : public IQZStreamSource,
                 public IQZStreamSource2,
                 public IQZPendingStatus,
                 public IQZInfoLogger,
                 public IQZPrivateStreamSource,
                 public IQZRegistryID,
                 public IQZClientRateAdaptControl,
                 public IQZSourceLatencyStats,
                 public IQZHyperNavigate,
                 public IQZHyperNavigate2,
                 public IQZAudioLevelNormalization,
                 public IQZTransportTimeManager,
                 public IQZPlaybackVelocity,
                 public IQZFastStartControl,
                 public IQZBackChannel,
                 public IQZASMSource,
                 public IQZBufferedSource,
                 public QZStreamSourceLink {
public:
    // Bits of the source state.
    static constexpr uint32_t STATE_CLIP_TIMES_APPLIED = 1u << 2;
    static constexpr uint32_t STATE_INITIALIZED = 1u << 3;
    static constexpr uint32_t STATE_PREBUFFERING_DONE = 1u << 4;
    static constexpr uint32_t STATE_FILE_HEADER_DONE = 1u << 7;
    static constexpr uint32_t STATE_INITIAL_BUFFERING = 1u << 8;
    static constexpr uint32_t STATE_END_TIME_GIVEN = 1u << 9;
    static constexpr uint32_t STATE_PAUSED = 1u << 11;
    static constexpr uint32_t STATE_NOT_RESUMED = 1u << 12;
    static constexpr uint32_t STATE_RESUME_REGISTERED = 1u << 13;
    static constexpr uint32_t STATE_HELD_BY_DELAY = 1u << 15;
    static constexpr uint32_t STATE_PART_OF_NEXT_GROUP = 1u << 17;
    static constexpr uint32_t STATE_DELAY_ONLY = 1u << 18;
    static constexpr uint32_t STATE_PREFETCHING = 1u << 19;
    static constexpr uint32_t STATE_PALOMIR_ALLOWED = 1u << 20;
    static constexpr uint32_t STATE_SAVE_ALLOWED = 1u << 21;
    static constexpr uint32_t STATE_LIVE = 1u << 22;
    static constexpr uint32_t STATE_LIVE_END_FIXED = 1u << 23;
    static constexpr uint32_t STATE_NON_SEEKABLE = 1u << 24;
    static constexpr uint32_t STATE_FIRST_TRY_RESUME_DONE = 1u << 27;
    static constexpr uint32_t STATE_METAFILE_MIME = 1u << 28;
    static constexpr uint32_t STATE_ALL_EWTW = 1u << 29;
    static constexpr uint32_t STATE_FASTSTART_PREREQUISITES = 1u << 30;

    QZSource();
    virtual ~QZSource();
    QZSource(const QZSource&) = delete;
    QZSource& operator=(const QZSource&) = delete;

    // IUnknown.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The player (held) and the registry id of the key this source was created under.
    virtual QZRESULT Init(IQZSourcePlayerHost* pPlayer, uint32_t ulRegistryId);
    virtual QZRESULT Stop();
    virtual QZRESULT ReadPreferences();

    // IQZBufferedSource.
    bool IsLive() override { return (m_ulSourceState & STATE_LIVE) != 0; }
    bool IsPalomir() override { return m_bIsPalomir; }
    uint32_t GetPalomirTime() override;
    uint32_t GetClipStartTime() override { return m_ulStartTime; }
    // Hands an event to the player's timeline.
    QZRESULT EventReady(CQZEvent* pEvent) override;
    // The player as IQZPlayer, add-ref'd; QZR_OK also without one.
    QZRESULT GetPlayer(IQZPlayer*& pPlayer) override;
    const char* GetURL() override;
    // IQZStreamSource.
    uint16_t GetStreamCount() override;
    QZRESULT GetStream(uint16_t unIndex, IUnknown*& pStream) override;
    virtual QZRESULT GetContext(IUnknown*& pContext);
    // IQZStreamSource2.
    QZRESULT GetGroupIndex(uint16_t& unGroupIndex) override;
    QZRESULT GetTrackIndex(uint16_t& unTrackIndex) override;
    QZRESULT GetPersistentComponentID(uint32_t& ulComponentId) override;
    // IQZPendingStatus, IQZRegistryID, IQZInfoLogger: the subclass's.
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override = 0;
    QZRESULT GetID(uint32_t& ulRegistryId) override = 0;
    QZRESULT LogInformation(const char* pszType, const char* pszData) override = 0;
    // IQZPrivateStreamSource.
    bool IsSaveAllowed() override { return (m_ulSourceState & STATE_SAVE_ALLOWED) != 0; }
    // IQZBackChannel.
    QZRESULT PacketReady(IQZPacket* pPacket) override;
    // IQZASMSource, forwarded to the file format's or protocol's rule subscription.
    QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber) override;
    // IQZHyperNavigate, IQZHyperNavigate2.
    QZRESULT GoToURL(const char* pURL, const char* pTarget) override;
    QZRESULT Execute(const char* pURL, const char* pTargetInstance, const char* pTargetApplication,
                     const char* pTargetRegion, IQZValues* pParams) override;
    // IQZClientRateAdaptControl.
    QZRESULT Enable(uint16_t unStreamNumber) override;
    QZRESULT Disable(uint16_t unStreamNumber) override;
    QZRESULT IsEnabled(uint16_t unStreamNumber, bool& bEnabled) override;
    // IQZTransportTimeManager.
    QZRESULT AddSink(IQZTransportTimeSink* pSink) override;
    QZRESULT RemoveSink(IQZTransportTimeSink* pSink) override;
    // IQZSourceLatencyStats.
    QZRESULT SetLiveSyncOffset(uint32_t ulOffset) override;
    QZRESULT NewPacketTimeStamp(uint32_t ulTime) override;
    QZRESULT GetLatencyStats(uint32_t& ulAverage, uint32_t& ulMinimum, uint32_t& ulMaximum) override;
    QZRESULT ResetLatencyStats() override;
    // IQZAudioLevelNormalization.
    QZRESULT SetSoundLevelOffset(int16_t nOffset) override;
    int16_t GetSoundLevelOffset() override { return m_nSoundLevelOffset; }
    // IQZPlaybackVelocity.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) override;
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return m_bKeyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return m_ulKeyFrameInterval; }
    QZRESULT CloseVelocityControl() override;
    // IQZFastStartControl.
    QZRESULT EnableFastStart() override;

    virtual QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader);
    virtual QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader);
    virtual QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber);
    virtual QZRESULT OnTermination(QZRESULT status);
    virtual QZRESULT UpdateRegistry(uint32_t ulRegistryId) = 0;
    virtual bool IsInitialized() { return (m_ulSourceState & STATE_INITIALIZED) != 0; }
    virtual bool IsPreBufferingDone() { return (m_ulSourceState & STATE_PREBUFFERING_DONE) != 0; }
    virtual QZRESULT CopyMetaDataToRegistry(IQZValues* pHeader);
    virtual QZRESULT DoCleanup(uint32_t ulEndCode);
    virtual QZRESULT DoSeek(uint32_t ulSeekTime) = 0;
    virtual QZRESULT DoPause() = 0;
    virtual QZRESULT DoResume(uint32_t a, uint32_t b) = 0;
    virtual QZRESULT StartInitialization() = 0;
    virtual QZRESULT StopInitialization() = 0;
    virtual uint16_t GetNumStreams() = 0;
    // The stream's record, QZR_OK, or a failure.
    QZRESULT GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pStreamInfo) override = 0;
    virtual QZRESULT GetEvent(uint16_t unStreamNumber, CQZEvent*& pEvent, uint32_t a, uint32_t b) = 0;
    virtual QZRESULT UpdateStatistics() = 0;
    virtual QZRESULT SetMinimumPreroll();
    // The header of the index-th record in table order, add-ref'd.
    virtual QZRESULT GetStreamHeaderInfo(uint16_t unIndex, IQZValues*& pHeader);
    virtual QZRESULT ProcessIdle(uint32_t a, uint32_t b);
    bool IsLocalSource() override { return true; }
    bool IsQJAProtocol() override { return false; }
    bool IsSimulatedNetworkPlayback() override { return false; }
    virtual QZRESULT SetFlags(uint16_t unFlags);
    virtual uint16_t GetFlags() { return m_unSourceOptions; }
    virtual bool IsPalomirAllowed() { return (m_ulSourceState & STATE_PALOMIR_ALLOWED) != 0; }
    virtual QZRESULT SetPlayTimes(uint32_t ulStart, uint32_t ulEnd, uint32_t ulDelay, uint32_t ulDuration);
    virtual QZRESULT UpdatePlayTimes(IQZValues* pValues);
    virtual bool IsSourceDone() = 0;
    virtual QZRESULT SetEndOfClip(bool bEndOfClip) = 0;
    virtual QZRESULT EnterBufferedPlay() { return QZR_OK; }
    virtual QZRESULT LeaveBufferedPlay() { return QZR_OK; }
    virtual QZRESULT AddSeekGap(uint32_t ulGap);
    QZRESULT SetGranularity(uint16_t unStreamNumber, uint32_t ulGranularity) override;
    virtual QZRESULT AdjustClipBandwidthStats(bool bOn) = 0;
    bool IsClipBandwidthStatsOn() override = 0;
    virtual bool CanBeResumed() = 0;
    virtual bool TryResume();
    virtual const char* GetHost() { return nullptr; }
    virtual QZRESULT ReSetup() = 0;
    virtual bool HasAltURL();
    // The URL a server redirected the source to, and the URL of a stream description the
    // source was handed to open instead of its own; null without one (the subclasses keep them).
    virtual const char* GetRedirectURL() { return nullptr; }
    virtual const char* GetSDPURL() { return nullptr; }
    // A new text (delete[]) of the entry's alternate URL, or null; bBuilt tells whether it
    // was built from the URL.
    virtual char* GetAltURL(bool& bBuilt);
    virtual QZRESULT LeavePrefetch();
    virtual bool IsPrefetchDone() { return true; }
    virtual void EnterFastStart();
    virtual void LeaveFastStart(ZinteraOffReason reason);
    virtual bool IsRateAdaptationUsed() { return false; }
    virtual bool CanBeFastStarted();
    virtual QZRESULT FillRecordControl(uint32_t ulTime) = 0;
    virtual QZRESULT OnTimeSync(uint32_t ulTime);
    virtual bool IsPacketlessSource() { return false; }
    virtual bool UsesNetworkAccess() { return true; }
    virtual QZRESULT _ProcessIdle(bool bFirst, uint32_t a, uint32_t b) = 0;
    virtual QZRESULT ReBuffer(uint32_t a, uint32_t b) = 0;
    virtual bool ShouldDisableFastStart() { return false; }
    virtual QZRESULT ProcessFileHeader();
    virtual QZRESULT ProcessStreamHeaders(IQZValues* pHeader, STREAM_INFO*& pStreamInfo);
    virtual QZRESULT GetBufferingStatusFromRenderers(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc,
                                                     uint16_t& unPercentDone);
    virtual uint32_t ComputeMaxLatencyThreshold(uint32_t ulPreroll, uint32_t ulExtra);

    // Clip times and event times.
    QZRESULT AdjustClipTime(bool bDelayChangedWhilePaused);
    QZRESULT UpdateDelay(uint32_t ulDelay) override;
    QZRESULT UpdateDuration(uint32_t ulDuration) override;
    uint32_t CalcEventTime(STREAM_INFO* pStreamInfo, uint32_t ulPacketTime, bool bAdjustLive, int32_t lVelocity) override;
    bool IsPassedResumeTime(uint32_t ulTime);

    // Rebuffering and fast start.
    QZRESULT ReportRebufferStatus(uint16_t unStreamNumber, bool bIsAudio, uint8_t unNeeded,
                                  uint8_t unAvailable) override;
    QZRESULT DoRebuffer(uint32_t a, uint32_t b);
    bool IsRebufferDone();
    void InitialBufferingDone();
    void CheckForInitialPrerollRebuffer(uint32_t ulPlayerTime);
    bool DoRebufferIfNeeded();
    bool HandleAudioRebuffer() { return DoRebufferIfNeeded(); }
    bool ShouldRebufferOnOOP(STREAM_INFO* pStreamInfo);
    void ChangeRebufferStatus(RebufferStatus status) { m_ulRebufferStatus = status; }
    RebufferStatus GetRebufferStatus() const { return m_ulRebufferStatus; }
    uint32_t CalcAccelDeliveryTime(uint32_t ulTime);
    bool FastStartPrerequisitesFullfilled(uint16_t& unStatusCode, uint16_t& unPercentDone);
    QZRESULT IsFaststartPushdownFullfilled(uint16_t& unStatusCode, uint16_t& unPercentDone);
    void FastStartUpdateInfo();
    void OnResumed();
    bool IsFastStartOn() const { return (m_ulSourceFlags1 & FLAGS1_FASTSTART_ON) != 0; }
    bool HasSubordinateLifetimeStream() const { return (m_ulSourceFlags2 & FLAGS2_SUBORDINATE_LIFETIME) != 0; }

    // Services.
    QZRESULT SetupRegistry();
    QZRESULT SetRequest(const CQZURL& url, bool bIsAltURL);
    QZRESULT SendHeaderToRecordControl(bool bIsFileHeader, IQZValues* pHeader);
    // Cleans the record control up and releases it.
    void DropRecordControl();
    // Makes the record control of a network URL (kept only when it obtained a record source);
    // for rtsp, a recording that plays back also supplies the source's velocity.
    void SetUpRecordControl(bool bIsRTSP);
    QZRESULT SetSoundLevel(uint16_t unLevel, bool bFlag);
    bool IsEWTWStream(IQZValues* pHeader);
    bool IsEWTWSource();
    QZRESULT SetSrcBufStats(IQZSourceBufferingStats3* pStats);
    QZRESULT EnterPrefetch(uint32_t ulType, uint32_t ulValue);
    bool IsPlaying();
    QZRESULT MergeUpgradeRequest(bool, const char*) { return QZR_OK; }
    QZRESULT ClearUpgradeRequest() { return QZR_OK; }

    // This source's audio streams in the player's audio player.
    QZRESULT CollectAudioStreams(CQZSimpleList*& pList);
    void ReleaseAudioStreams(CQZSimpleList* pList);
    QZRESULT PauseAudioStreams();
    QZRESULT ResumeAudioStreams();
    QZRESULT RemoveAudioStreams();
    QZRESULT SetAudioDeviceReflushHint();
    void SetStreamHeadersToResumed(bool bResumed);
    bool IsAudioStreamFromThisSource(IQZValues* pHeader);

    // Stream objects and records.
    QZRESULT AddQZStream(QZStream* pStream);
    void DeleteStreamTable();
    void DeleteAllEvents();
    // The record of a stream number in the table, or null.
    STREAM_INFO* LookupStreamInfo(uint16_t unStreamNumber) const;

    // State the subclasses and tests read and set.
    uint32_t GetSourceState() const { return m_ulSourceState; }
    void SetSourceStateBits(uint32_t ulBits) { m_ulSourceState |= ulBits; }
    void ClearSourceStateBits(uint32_t ulBits) { m_ulSourceState &= ~ulBits; }
    void SetSourceInfo(SourceInfo* pSourceInfo) { m_pSourceInfo = pSourceInfo; }
    SourceInfo* GetSourceInfo() const { return m_pSourceInfo; }
    CBufferManager* GetBufferManager() const { return m_pBufferManager; }
    IQZRegistry* GetRegistry() const { return m_pRegistry; }
    IQZPreferences* GetPreferences() const { return m_pPreferences; }
    IQZScheduler* GetScheduler() const { return m_pScheduler; }
    IQZRequest* GetRequest() const { return m_pRequest; }
    IQZValues* GetFileHeader() const { return m_pFileHeader; }
    CQZMapLongToObj* GetStreamTable() const { return m_pStreamTable; }
    CQZSimpleList& GetEventList() { return m_eventList; }
    SOURCE_STATS* GetSourceStats() const { return m_pSourceStats; }
    StatsManager* GetStatsManager() const { return m_pStatsManager; }
    IQZSourceBufferingStats3* GetBufferingStats() const { return m_pBufferingStats; }
    void SetASMSource(IQZASMSource* pSource);
    void SetBackChannel(IQZBackChannel* pBackChannel);
    // The rule source and the back channel the object answers (none where it answers neither).
    void TakeASMSourceAndBackChannelOf(IUnknown* pProvider);
    // Takes ownership of the URL being played.
    void SetURL(CQZURL* pURL);
    CQZURL* GetURLObject() const { return m_pURL; }

protected:
    static constexpr uint32_t FLAGS1_CLIP_TIMES_CHANGED = 1u << 0;
    static constexpr uint32_t FLAGS1_FASTSTART_ON = 1u << 2;
    static constexpr uint32_t FLAGS2_SUBORDINATE_LIFETIME = 1u << 1;

    // The player's services beyond the host interface, add-ref'd, or null.
    IQZSourcePlayerServices* AskPlayerServices() const;
    // The player's current time, 0 without a player.
    uint32_t PlayerTime() const;
    bool IsPersistentSource() const;
    // lastError := code and the player told (ReportError with no text).
    void ReportFailure(QZRESULT code);
    // Runs an audio-player action on this source's streams.
    // Runs the action on the player's audio player with this source's audio streams; nothing without an
    // audio player.
    void WithOwnAudioStreams(const std::function<void(CQZAudioPlayer*, IUnknown**, uint32_t)>& action);
    QZRESULT ManageOwnAudioStreams(uint32_t ulAction);

public:
    uint32_t m_ulStreamsProcessed = 0;
    IQZSourcePlayerHost* m_pPlayer = nullptr;
    CBufferManager* m_pBufferManager = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    StatsManager* m_pStatsManager = nullptr;
    SOURCE_STATS* m_pSourceStats = nullptr;
    // Registry id the statistics set was made under.
    uint32_t m_ulSourceStatsId = 0;
    IQZValues* m_pFileHeader = nullptr;
    RebufferStatus m_ulRebufferStatus = 0;
    uint32_t m_ulSourceFlags1 = 0;
    ZinteraOffReason m_ulZinteraOffReason = 0;
    bool m_bZinteraReached = false;
    uint32_t m_ulZinteraRampTime = 0;
    uint32_t m_ulServerZinteraSetting = 0;
    SourceInfo* m_pSourceInfo = nullptr;
    uint32_t m_ulServerZinteraValue = 4000;
    // Fast start as the bandwidth manager drives it: the cap the server allows (kilobits per
    // second; none until the subclass sets one), the delivery rate the manager chose for it,
    // and the ratio of the manager's starting allotment to the sum of the top bandwidths.
    uint32_t m_ulZinteraBandwidthCap = 0xFFFFFFFFu;
    uint32_t m_ulZinteraDeliveryRate = 0;
    double m_dBandwidthHeadroomRatio = 0.0;
    uint32_t m_ulDelay = 0;
    uint32_t m_ulClipDuration = 0;
    uint32_t m_ulOriginalDelay = 0;
    uint32_t m_ulSavedDelay = 0;
    uint32_t m_ulRegistryId = 0;
    uint32_t m_ulMinAudioZinteraPushdown = 150;
    uint32_t m_ulMinVideoZinteraPushdown = 90;
    uint32_t m_ulRebufferStartTick = 0;
    uint32_t m_ulRebufferTotalTime = 0;
    uint32_t m_ulStopTick = 0;
    // Events the source queued (CQZEvent, each holding its packet).
    CQZSimpleList m_eventList;
    uint32_t m_ulSourceFlags2 = 0;
    QZRESULT m_lastError = QZR_OK;
    CQZMapLongToObj* m_pStreamTable = nullptr;
    uint32_t m_ulPalomirTime = 10;
    uint32_t m_ulBufferedPlayTime = 10;
    uint32_t m_ulStreamCount = 0;
    bool m_bPalomirEntireClip = false;
    bool m_bPalomirLimited = false;
    bool m_bIsPalomir = false;
    uint32_t m_ulSourceState;
    uint32_t m_ulPushdownDone = 0;
    uint32_t m_ulZinteraStartTick = 0;
    uint16_t m_unSourceOptions = 0;
    uint16_t m_unStreamHeaderCount = 0;
    uint32_t m_ulMaxPreroll = 0;
    uint32_t m_ulMaxLatencyThreshold = 0;
    uint32_t m_ulTotalAvgBitRate = 0;
    uint32_t m_ulDuration = 0;
    uint16_t m_unStreamCountCopy = 0;
    uint32_t m_ulPrefetchType = 0;
    uint32_t m_ulPrefetchValue = 0;
    char* m_pszURLText = nullptr;
    CQZURL* m_pURL = nullptr;
    bool m_bAudioRebuffer = true;
    uint32_t m_ulAccelStartTime = 0;
    uint32_t m_ulAccelFactor = 0;
    uint32_t m_ulStartTime = 0;
    uint32_t m_ulEndTime = 0;
    uint32_t m_ulPreviousEndTime = 0;
    bool m_bEndTimeChangedPending = false;
    uint32_t m_ulDurationLimit = 0;
    uint32_t m_ulLiveOffset = 0;
    uint32_t m_ulLatencyCount = 0;
    uint64_t m_ullLatencySum = 0;
    uint32_t m_ulLatencyMin = 0x7FFFFFFF;
    uint32_t m_ulLatencyMax = 0;
    uint32_t m_ulLiveSyncOffset = 0;
    uint32_t m_ulLastTimeSync = 0;
    uint32_t m_ulLastLatency = 0;
    // The latency a live network source pulls its audio back to once; 0 for none.
    uint32_t m_ulLatencyLimit = 0;
    IQZPreferences* m_pPreferences = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZRequest* m_pRequest = nullptr;
    IUnknown* m_pContext = nullptr;
    // QZStream objects in the order added, each held.
    CQZSimpleList m_streams;
    // This source's audio streams (CQZAudioStream, held), collected for fast start.
    CQZSimpleList* m_pAudioStreams = nullptr;
    IQZASMSource* m_pASMSource = nullptr;
    IQZBackChannel* m_pBackChannel = nullptr;
    // The two URL objects the subclass keeps; deleted by DoCleanup.
    CQZURL* m_pSubclassURL1 = nullptr;
    CQZURL* m_pSubclassURL2 = nullptr;
    bool m_bRedirectPending = false;
    IQZTransportTimeSink* m_pTransportTimeSink = nullptr;
    IQZSourceBufferingStats3* m_pBufferingStats = nullptr;
    uint32_t m_ulAudioStreamNumber = 0xFFFFFFFF;
    uint16_t m_unHighestPercent = 0;
    uint16_t m_unZinteraState = 2;
    uint32_t m_ulZinteraStateTick = 0;
    int16_t m_nSoundLevelOffset = 0;
    uint32_t m_ulKeyFrameInterval = 0;
    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;
    bool m_bAutoSwitch = false;
    IQZPlaybackVelocityResponse* m_pVelocityResponse = nullptr;
    IQZPlaybackVelocity* m_pRecordVelocity = nullptr;
    // Records what the source receives when the player has a record service; active when it
    // can also serve playback. The failure mark is set when it refused a stream header so
    // that the stream gets no renderer.
    QZRecordControl* m_pRecordControl = nullptr;
    bool m_bRecordControlActive = false;
    uint32_t m_ulRecordFailure = 0;
    // Set by the source entry's renderer set-up: a stream is multi-rate; every renderer
    // paces its own delivery.
    bool m_bMultiRate = false;
    bool m_bAllRendererDriven = false;
};
