// CQZClientSink: the road from one engine player back to the app. It turns the player's
// presentation, group, volume, registry, error, download and audio events into calls of the
// client callback table (each with the app's user info), keeps the few facts the client player
// answers without asking the engine (position, length, content state, title, clip bandwidth,
// context URL, whether playback has begun), and hands the player's final audio to the app's
// audio hooks. Events come on the engine thread; the facts the app reads from its own thread
// are atomic, and the texts are guarded by a lock and handed out as copies.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/audio/audio_interfaces.h"
#include "framework/audio/audio_services.h"
#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/client_hook_callbacks.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/clientkit/flat_array.h"
#include "framework/engine/error_sink_interfaces.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"

// The client player's content states.
inline constexpr int32_t kPlayStateNotLoaded = 0;
inline constexpr int32_t kPlayStateContacting = 1;
inline constexpr int32_t kPlayStateBuffering = 2;
inline constexpr int32_t kPlayStateStopped = 3;
inline constexpr int32_t kPlayStatePlaying = 4;
inline constexpr int32_t kPlayStatePaused = 5;

class CQZClientSink final : public IQZClientAdviseSink,
                            public IQZGroupSink,
                            public IQZVolumeAdviseSink,
                            public IQZPropWatchResponse,
                            public IQZErrorSink,
                            public IQZCallback,
                            public IQZAudioHook,
                            public IQZPDStatusObserver {
public:
    // The table is required and not copied; the player is not referenced.
    CQZClientSink(IQZPlayer* pPlayer, void* pUserInfo, const QZClientCallbacks* pCallbacks);
    virtual ~CQZClientSink();
    CQZClientSink(const CQZClientSink&) = delete;
    CQZClientSink& operator=(const CQZClientSink&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    // IQZClientAdviseSink
    QZRESULT OnPosLength(uint32_t ulPosition, uint32_t ulLength) override;
    QZRESULT OnPresentationOpened() override { return QZR_OK; }
    QZRESULT OnPresentationClosed() override;
    QZRESULT OnStatisticsChanged() override { return QZR_OK; }
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnStop() override;
    QZRESULT OnPause(uint32_t ulTime) override;
    QZRESULT OnBegin(uint32_t ulTime) override;
    QZRESULT OnBuffering(uint32_t ulFlags, uint16_t unPercentComplete) override;
    QZRESULT OnContacting(const char* pszHostName) override;

    // IQZGroupSink
    QZRESULT GroupAdded(uint16_t, IQZGroup*) override;
    QZRESULT GroupRemoved(uint16_t, IQZGroup*) override;
    QZRESULT AllGroupsRemoved() override;
    QZRESULT TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackRemoved(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    QZRESULT TrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackStopped(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    QZRESULT CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup) override;

    // IQZVolumeAdviseSink
    QZRESULT OnVolumeChange(uint16_t uVolume) override;
    QZRESULT OnMuteChange(bool bMute) override;

    // IQZPropWatchResponse
    QZRESULT AddedProp(uint32_t, _QZPropType, uint32_t) override { return QZR_OK; }
    QZRESULT ModifiedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT DeletedProp(uint32_t ulId, uint32_t ulParentId) override;

    // IQZErrorSink
    QZRESULT ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode, const char* pszUserString,
                           const char* pszMoreInfoURL) override;

    // IQZCallback: the deferred change to stopped.
    QZRESULT Func() override;

    // IQZAudioHook
    QZRESULT OnInit(QZAudioFormat& format) override;
    QZRESULT OnBuffer(QZAudioData* pAudioInData, QZAudioData* pAudioOutData) override;

    // IQZPDStatusObserver
    QZRESULT OnDownloadProgress(IUnknown* pSource, uint32_t ulDurationSoFar, uint32_t ulBytesSoFar,
                                int32_t lTimeSurplus) override;
    QZRESULT OnTotalDurChanged(IUnknown* pSource, uint32_t ulDuration) override;
    QZRESULT OnDownloadComplete(IUnknown*) override { return QZR_OK; }
    QZRESULT SrcClaimsSeekSupport(IUnknown*, bool) override { return QZR_OK; }
    QZRESULT OnDownloadPause(IUnknown*) override { return QZR_OK; }
    QZRESULT OnDownloadResume(IUnknown*) override { return QZR_OK; }

    // What the client player uses.
    void Init();
    void Destroy();
    // Forgets the app's user info and callbacks, which go with the client player: nothing is
    // called with them any more, not even by a notice still running when the app let go of its
    // player from a call-out.
    void Detach();
    void SetBeginPosition(uint32_t ulPosition);
    bool GetBufferedRange(uint32_t* pulStart, uint32_t* pulEnd, uint32_t* pulLength);
    void resetClientSink() { m_ulLength = 0; }
    bool AddAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo);
    bool RemoveAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo);
    // A pending deferred change to stopped is applied at once, without OnContentConcluded.
    void ProcessPendingStateChange();

    uint32_t GetPosition() const { return m_ulPosition; }
    uint32_t GetLength() const { return m_ulLength; }
    int32_t GetContentState() const { return m_lContentState; }
    int32_t GetClipBandwidth() const { return m_lClipBandwidth; }
    bool IsPlaying() const { return m_bIsPlaying; }
    std::string GetTitle() const;
    std::string GetContextURL() const;

private:
    struct HookRecord {
        const QZAudioHookCallbacks* pCallbacks;
        void* pUserInfo;
    };

    bool ChangeState(int32_t lNewState);
    void AnnounceTracksChanged();
    void PostponeStoppedState();
    void RefreshIsLive(bool& bChanged);
    bool IsLocalTrack(IQZValues* pTrack);
    void ReadTrackURLs(IQZValues* pTrack);
    void SetupPropWatch();
    void TearDownPropWatch();
    void HookAudio();
    void UnhookAudio();
    // The index of the equal pair among the app's audio hooks; false when there is none.
    bool FindAudioHook(const HookRecord& record, uint32_t* pulIndex) const;
    IQZVolume* GetDeviceVolume();

    void* m_pUserInfo;
    const QZClientCallbacks* m_pCallbacks;
    IQZPlayer* m_pPlayer;
    uint32_t m_ulPendingStoppedHandle = 0;
    std::mutex m_hookMutex;
    // One HookRecord a record; made on the first hook.
    std::unique_ptr<CQZFlatArray> m_pHooks;
    IQZPropWatch* m_pPropWatch = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulTitleId = 0;
    uint32_t m_ulClipBandwidthId = 0;
    mutable std::mutex m_textMutex;
    std::optional<std::string> m_title;
    std::string m_componentURL;
    std::string m_trackURL;
    std::optional<std::string> m_contextURL;
    std::optional<std::string> m_redirectURL;
    std::optional<std::string> m_redirectTarget;
    std::optional<std::string> m_contactingText;
    std::atomic<int32_t> m_lClipBandwidth{0};
    std::atomic<int32_t> m_lContentState{kPlayStateNotLoaded};
    uint16_t m_unBufferingPercent = 100;
    std::atomic<uint32_t> m_ulPosition{0};
    std::atomic<uint32_t> m_ulLength{0};
    uint32_t m_ulPlayMark = 0;
    uint32_t m_ulPendingBeginPosition = UINT32_MAX;
    std::atomic<uint32_t> m_ulDownloadedDuration{UINT32_MAX};
    bool m_bIsLive = false;
    bool m_bTracksChanged = false;
    std::atomic<bool> m_bIsPlaying{false};
    bool m_bAudioHooked = false;
    IQZVolume* m_pDeviceVolume = nullptr;
    bool m_bFinalHook = false;
};
