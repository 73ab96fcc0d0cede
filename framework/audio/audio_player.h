// QZAudioPlayer: the audio side of one presentation player. It makes and owns the audio
// streams its renderers write into, derives its format from them and has the session set the
// device up, keeps the presentation clock (the device clock mapped through one stream, or a
// fake timeline on scheduler ticks or a clock source) and sends the engine its time syncs.
// Engine thread only; the session's mixing reaches it under the session lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/audio/audio_clock_source.h"
#include "framework/audio/audio_cross_fade_interface.h"
#include "framework/audio/audio_services.h"
#include "framework/audio/audio_stream.h"
#include "framework/audio/audio_stream_maker_interface.h"
#include "framework/audio/audio_velocity_clock.h"
#include "framework/audio/relayed_volume.h"
#include "framework/interfaces/audio_player_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

// A forward declaration is enough, because this header only keeps a pointer to the preferences;
// code that calls through m_pPreferences needs the full type.
class IQZPreferences;

inline constexpr GUID IID_IQZAudioStreamInfoResponse = {0x95D3B6E8, 0x4A07, 0x4F21, {0xB8, 0x6E, 0x0C, 0x47, 0xD1, 0x39, 0x82, 0xAF}};

// Told about every stream that finished its initialisation.
class IQZAudioStreamInfoResponse : public IUnknown {
public:
    virtual QZRESULT OnStream(CQZAudioStream* pStream) = 0;

protected:
    // Protected and not virtual, so nobody can delete a listener through this interface; its
    // lifetime is governed by AddRef and Release.
    ~IQZAudioStreamInfoResponse() = default;
};

// With this many bases, each interface sits at its own address inside the object. A pointer to one
// base must be converted by a cast the compiler can adjust, never reinterpreted as another, and
// QueryInterface has to hand out the pointer that belongs to the iid asked for.
class QZAudioPlayer final : public CQZAudioPlayer,
                            public CQZAudioStreamOwner,
                            public IQZVolumeAdviseSink,
                            public IQZCallback,
                            public IQZPlaybackVelocity,
                            public IQZClockSourceManager,
                            public IQZInterruptSafe,
                            public IQZAudioCrossFade,
                            public IQZAudioStreamMaker,
                            public IQZAudioPlayer2 {
public:
    explicit QZAudioPlayer(CQZAudioSession* pSession);
    ~QZAudioPlayer() override;
    // Copying is ruled out because the members are raw pointers: a copy would hold the same
    // streams, hooks and listeners without references of its own, and two destructors would then
    // clean up after one set.
    QZAudioPlayer(const QZAudioPlayer&) = delete;
    QZAudioPlayer& operator=(const QZAudioPlayer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The engine's side.
    QZRESULT Init(IUnknown* pContext) override;
    QZRESULT Setup(uint32_t& ulGranularity) override;
    uint32_t GetCurrentPlayBackTime() override;
    QZRESULT Pause() override;
    QZRESULT Resume() override;
    QZRESULT Stop(bool bFlush) override;
    QZRESULT Seek(uint32_t ulSeekTime) override;
    uint16_t GetAudioStreamCount() override { return GetStreamCount(); }
    // Only stores the mark for GetErrorMark to read back; nothing is reported to the engine from
    // here.
    void SetErrorMark(bool bError) override { m_bErrorMark = bError; }
    bool GetErrorMark() override { return m_bErrorMark; }
    CQZAudioSession* GetAudioSession() override { return m_pSession; }
    void SetPresentationDone(bool bDone) override { m_bPresentationDone = bDone; }
    bool IsPresentationDone() override { return m_bPresentationDone; }
    void SetLive(bool bLive) override;
    QZRESULT ManageAudioStreams(IUnknown** ppStreams, uint32_t ulCount, uint32_t ulAction, uint32_t ulReserved) override;
    QZRESULT SetSoundLevelOffset(IUnknown** ppStreams, uint32_t ulCount, int16_t nOffset) override;
    QZRESULT SetSoundLevel(IUnknown** ppStreams, uint32_t ulCount, uint16_t uLevel, bool bNotify) override;
    CQZAudioStream* GetCQZAudioStream(uint16_t uIndex) override;
    QZRESULT ActualAddPostMixHook(IQZAudioHook* pHook, bool bDisableWrite, bool bFinal) override;
    QZRESULT ActualRemovePostMixHook(IQZAudioHook* pHook) override;

    // The session's side.
    QZRESULT InitializeStructures() override;
    void Close() override;
    // The count is exact up to 65,535 streams, the most that 16 bits can hold. GetAudioStreamCount
    // goes through here too, so the engine and the session get the same figure.
    uint16_t GetStreamCount() override { return static_cast<uint16_t>(m_streams.size()); }
    QZRESULT GetFormat(QZAudioFormat& format) override;
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    void SetError(QZRESULT result) override;
    QZRESULT RewindPlayer(uint32_t ulMs) override;
    bool IsAudioOnlyTrue() override;
    bool IsLastNMilliSecsToBeStored() override;
    void SaveLastNMilliSeconds(bool bStore, uint32_t ulMs) override;
    EPlayerState GetPlayerState() override { return m_state; }
    // True from construction on, so a player that was just made already counts as waiting.
    bool IsWaitingForFirstResume() override { return m_bWaitingForFirstResume; }
    bool IsWriteDisabled() override { return m_bDisableWrite; }
    uint16_t GetPlayerVolume() override { return m_uVolume; }
    bool IsPlayerMuted() override { return m_bMute; }
    bool HasPendingRewind() override { return m_bPendingRewind; }
    // This is the live list, not a copy. Adding or removing a hook can move its elements, so a
    // caller must not keep the reference's iterators or records across such a change.
    const std::vector<QZPostMixHookRecord>& GetPostMixHooks() override { return m_hooks; }

    // What the streams ask.
    CQZAudioSession* GetOwnerSession() override { return m_pSession; }
    // Reads the same m_state as GetPlayerState, so the streams and the session cannot be told
    // different states.
    EPlayerState GetOwnerState() override { return m_state; }
    uint32_t GetOwnerPlayBackTime() override { return GetCurrentPlayBackTime(); }
    int32_t GetLastAdjustedTimeDifference() override { return m_lAdjustedDifference; }
    double NumberOfBytesWritten() override;
    double ConvertMsToBytes(uint32_t ulMs) override;
    QZRESULT GetOwnerFormat(QZAudioFormat& format) override { return GetFormat(format); }
    void StreamInitialized(CQZAudioStream* pStream) override;
    void AudioFormatNowKnown(CQZAudioStream* pStream) override;
    QZRESULT ManageStream(CQZAudioStream* pStream, uint32_t ulAction) override;
    // Raises the flag that the session reads through HasPendingRewind; calling it again while the
    // flag is up changes nothing.
    void StreamMixed() override { m_bPendingRewind = true; }
    void UpdateStreamsLastWriteTime(bool bEndLive, bool bAlign, bool bSetup) override;

    // Streams, hooks, volume.
    QZRESULT CreateAudioStream(QZAudioStream*& pStream);
    // IQZAudioStreamMaker: the same stream, as its interface.
    QZRESULT CreateAudioStream(IQZAudioStream*& pStream) override;
    QZRESULT AddPostMixHook(IQZAudioHook* pHook, bool bDisableWrite, bool bFinal) override;
    QZRESULT RemovePostMixHook(IQZAudioHook* pHook) override;
    IQZAudioStream* GetAudioStream(uint16_t uIndex) override;
    QZRESULT SetStreamInfoResponse(IQZAudioStreamInfoResponse* pResponse) override;
    QZRESULT RemoveStreamInfoResponse(IQZAudioStreamInfoResponse* pResponse) override;
    QZRESULT CrossFade(CQZAudioStream* pFrom, CQZAudioStream* pTo, uint32_t ulFromStart, uint32_t ulToStart,
                       uint32_t ulDuration);
    // The same for a renderer's audio streams.
    QZRESULT CrossFade(IQZAudioStream* pFrom, IQZAudioStream* pTo, uint32_t ulFromStart, uint32_t ulToStart,
                       uint32_t ulDuration) override;
    // The player's own volume object, with a reference.
    IQZVolume* GetAudioVolume() override;
    // The session's output volume object, with a reference, or null.
    IQZVolume* GetDeviceVolume() override;
    QZRESULT OnVolumeChange(uint16_t uVolume) override;
    QZRESULT OnMuteChange(bool bMute) override;

    // The timeline.
    QZRESULT Func() override;
    QZRESULT ResumeFakeTimeline();
    // Accepts the call without keeping the response object, so no reference is taken and there is
    // nothing to release later.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    // Velocity and key frame mode are read straight from m_clock, which leaves no second copy in
    // the player to keep in step.
    int32_t GetVelocity() override { return m_clock.Velocity(); }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return m_clock.KeyFrameMode(); }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override;
    QZRESULT RegisterClockSource(IQZClockSource* pSource) override;
    QZRESULT UnregisterClockSource(IQZClockSource* pSource) override;
    bool IsInterruptSafe() override { return true; }

    // What tests look at.
    bool IsSetUp() const { return m_bSetup; }
    bool HasAudio() const { return m_bHasAudio; }
    uint32_t GetGranularity() const { return m_ulGranularity; }
    uint32_t GetBytesPerGranule() const { return m_ulBytesPerGranule; }
    bool HasFakeTimelineCallback() const { return m_ulCallbackHandle != 0; }
    IQZClockSource* GetActiveClockSource() const { return m_clock.ActiveClock(); }
    const QZAudioStream* GetMappingStream() const { return m_pMappingStream; }

private:
    QZRESULT SetupStreams(bool bReconfigure);
    QZRESULT ReadAudioPrefs();
    void DeriveFormat();
    void ResetPlayer();
    void AudioStreamStateChanged(EPlayerState state, bool bAny);
    void ReportError(QZRESULT result);
    void InitHookNow(IQZAudioHook* pHook);
    // The streams at this moment, each with a reference (a walk that calls into streams works
    // on it, so streams coming and going meanwhile cannot break it).
    std::vector<QZAudioStream*> StreamSnapshot() const;
    // Each StreamSnapshot needs one matching call here, on early returns as well; otherwise the
    // extra references keep removed streams alive.
    static void ReleaseSnapshot(std::vector<QZAudioStream*>& snapshot);
    QZAudioStream* FindStream(const CQZAudioStream* pStream) const;
    void RemoveStream(QZAudioStream* pStream);
    // Timeline helpers.
    void AdjustTimelineForMappedStreams();
    QZAudioStream* GetProperFudgeMap();
    void CancelFakeTimeline();
    void ScheduleTick();
    QZVelocityClock::CurrentTime CurrentTimeGetter();

    // The one pointer without a default here, so the constructor has to set it. The pointers below
    // start null and can still be null if the player is closed before Init has succeeded.
    CQZAudioSession* m_pSession;
    IUnknown* m_pContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZAudioPlayerResponse* m_pResponse = nullptr;
    // Held by value, so its storage goes with the player; a pointer obtained from GetAudioVolume
    // is usable only while the player exists.
    QZRelayedVolume m_volume;
    bool m_bStructures = false;

    // The defaults agree with one another: 2 * (16 / 8) * 16000 = 64000, one second of sound in
    // bytes.
    QZAudioFormat m_format{2, 16, 16000, 64000};
    QZAudioFormat m_deviceFormat{};
    uint32_t m_ulGranularity = 50;
    // Depends on both the format and the granularity, so it has to be worked out again when either
    // changes. For example, 50 ms at 64000 bytes a second is 3200 bytes.
    uint32_t m_ulBytesPerGranule = 0;
    EPlayerState m_state = E_PLAYER_STOPPED;
    bool m_bSetup = false;
    bool m_bHasAudio = false;
    bool m_bLive = false;
    bool m_bForce11025 = false;
    uint16_t m_uBitsPreference = 16;
    uint16_t m_uQuality = 4;
    // One flag for the whole player, although each hook is added with its own bDisableWrite;
    // taking one hook away must not clear it while another still asks for it.
    bool m_bDisableWrite = false;
    bool m_bResumedOnce = false;
    bool m_bWaitingForFirstResume = true;
    bool m_bNeedsInitialSync = true;
    bool m_bPendingRewind = false;
    bool m_bErrorMark = false;
    bool m_bPresentationDone = false;
    uint16_t m_uVolume = 100;
    bool m_bMute = false;

    std::vector<QZAudioStream*> m_streams;
    std::vector<QZPostMixHookRecord> m_hooks;
    std::vector<IQZAudioStreamInfoResponse*> m_infoResponses;

    // Timeline.
    uint32_t m_ulCurrentTime = 0;
    uint32_t m_ulLastReported = 0;
    uint32_t m_ulRawAtReport = 0;
    // Says whether a last report exists. Zero is a valid time, so m_ulLastReported could not show
    // that by itself.
    bool m_bHaveLast = false;
    uint32_t m_ulLastSyncTime = 0;
    // Signed, since the difference can go either way: 1000 - 1040 is -40 here, but would be
    // 4294967256 in an unsigned field like the times around it.
    int32_t m_lAdjustedDifference = 0;
    uint32_t m_ulSeekBase = 0;
    uint32_t m_ulSessionTimeAtResume = 0;
    // Points at one of the player's streams, or null when none is mapped. It must not outlive that
    // stream's place in m_streams, or the clock would be read through a dead object.
    QZAudioStream* m_pMappingStream = nullptr;
    // Starts true because no mapping has been chosen yet.
    bool m_bMappingChanged = true;
    // Zero means no tick is pending, which is what HasFakeTimelineCallback tests. A handle left
    // here after its callback ran or was cancelled would make the timeline look scheduled when it
    // is not.
    uint32_t m_ulCallbackHandle = 0;
    QZTimeval m_due{0, 0};
    // Declared last and therefore destroyed first, while the members that a CurrentTimeGetter may
    // read still exist. Keep it at the end when adding fields.
    QZVelocityClock m_clock;
};
