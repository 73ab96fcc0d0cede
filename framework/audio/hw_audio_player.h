// CQZAudioPlayer_new: the audio player that takes the place of the presentation's own while its
// audio plays through the hardware AAC renderer, which hands compressed frames to the platform's
// audio queue. It has no streams or mixing; it reads the renderer's playback time (the queue's
// clock) and sends it to the engine as time syncs every half granularity. Velocity, clock
// sources and the fake timeline work as in the session's audio player. Engine thread only.
#pragma once

#include <cstdint>

#include "framework/audio/audio_clock_source.h"
#include "framework/audio/audio_interfaces.h"
#include "framework/audio/audio_services.h"
#include "framework/audio/audio_velocity_clock.h"
#include "framework/interfaces/audio_player_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

class IQZAudioStreamInfoResponse;
class QZAudioStream;

// What the hardware audio player reads of the renderer that made it.
class IQZHwAudioRenderer : public IUnknown {
public:
    // The audio queue's playback time in ms.
    virtual uint32_t GetCurrentPlayBackTime() = 0;
    // The device volume of the audio player the renderer replaced, with a reference, or null.
    virtual IQZVolume* GetDeviceVolume() = 0;

protected:
    ~IQZHwAudioRenderer() = default;
};

class CQZAudioPlayer_new final : public IQZAudioPlayer,
                                 public IQZVolumeAdviseSink,
                                 public IQZCallback,
                                 public IQZPlaybackVelocity,
                                 public IQZClockSourceManager,
                                 public IQZInterruptSafe {
public:
    // The scheduler callback that sends the time syncs.
    class QZPlaybackCountCB final : public IQZCallback {
    public:
        explicit QZPlaybackCountCB(CQZAudioPlayer_new* pOwner) : m_pOwner(pOwner) {}
        virtual ~QZPlaybackCountCB() = default;
        QZRESULT QueryInterface(const GUID& iid, void** out) override;
        QZ_REFCOUNT_IMPL
        QZRESULT Func() override;
        void Deactivate()
        {
            m_bActive = false;
            m_pOwner = nullptr;
        }

    private:
        bool m_bActive = true;
        CQZAudioPlayer_new* m_pOwner;
    };

    explicit CQZAudioPlayer_new(IQZHwAudioRenderer* pRenderer);
    CQZAudioPlayer_new(const CQZAudioPlayer_new&) = delete;
    CQZAudioPlayer_new& operator=(const CQZAudioPlayer_new&) = delete;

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
    uint16_t GetAudioStreamCount() override { return 0; }
    void SetErrorMark(bool bError) override { m_bErrorMark = bError; }
    bool GetErrorMark() override { return m_bErrorMark; }

    // No streams, hooks or volume of its own.
    QZRESULT CreateAudioStream(QZAudioStream*& pStream);
    CQZAudioStream* GetAudioStream(uint16_t) { return nullptr; }
    QZRESULT AddPostMixHook(IQZAudioHook* pHook, bool bDisableWrite, bool bFinal);
    QZRESULT RemovePostMixHook(IQZAudioHook* pHook);
    QZRESULT SetStreamInfoResponse(IQZAudioStreamInfoResponse*) { return QZR_FAIL; }
    QZRESULT RemoveStreamInfoResponse(IQZAudioStreamInfoResponse*) { return QZR_FAIL; }
    IQZVolume* GetAudioVolume() { return nullptr; }
    IQZVolume* GetDeviceVolume();
    QZRESULT OnVolumeChange(uint16_t uVolume) override;
    QZRESULT OnMuteChange(bool bMute) override;
    void SetError(QZRESULT result);

    // The timeline.
    QZRESULT OnTimeSync(uint32_t ulTime);
    QZRESULT DoTimeSyncs();
    QZRESULT StopFakeTimeline();
    void ResetPlayer();
    void Close();
    QZRESULT Func() override;
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_clock.Velocity(); }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override { return m_clock.SetKeyFrameMode(bKeyFrameMode); }
    bool GetKeyFrameMode() override { return m_clock.KeyFrameMode(); }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return m_clock.CloseVelocityControl(); }
    QZRESULT RegisterClockSource(IQZClockSource* pSource) override;
    QZRESULT UnregisterClockSource(IQZClockSource* pSource) override;
    bool IsInterruptSafe() override { return true; }

    // What tests look at.
    EPlayerState GetPlayerState() const { return m_state; }
    bool IsSetUp() const { return m_bSetup; }
    bool HasPendingTimeSync() const { return m_bCountPending; }
    uint32_t GetCountHandle() const { return m_ulCountHandle; }
    QZTimeval GetCountDueTime() const { return m_countDue; }
    uint16_t GetPlayerVolume() const { return m_uVolume; }
    bool IsPlayerMuted() const { return m_bMute; }

private:
    ~CQZAudioPlayer_new() { Close(); }
    void EnterTimeSync();
    QZVelocityClock::CurrentTime CurrentTimeGetter();

    IQZHwAudioRenderer* m_pRenderer;
    IUnknown* m_pContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZAudioPlayerResponse* m_pResponse = nullptr;
    QZPlaybackCountCB* m_pCountCB = nullptr;
    bool m_bClosed = false;

    EPlayerState m_state = E_PLAYER_STOPPED;
    uint32_t m_ulGranularity = 50;
    bool m_bSetup = false;
    bool m_bErrorMark = false;
    uint16_t m_uVolume = 100;
    bool m_bMute = false;

    uint32_t m_ulCurrentTime = 0;
    uint32_t m_ulLastSyncTime = 0;
    uint32_t m_ulSeekBase = 0;
    uint32_t m_ulRendererTimeAtResume = 0;
    QZVelocityClock m_clock;

    // The fake timeline's callback (nothing schedules its first one) and the time syncs'.
    uint32_t m_ulFakeHandle = 0;
    QZTimeval m_fakeDue{0, 0};
    QZTimeval m_countDue{0, 0};
    uint32_t m_ulCountHandle = 0;
    bool m_bCountPending = false;
};
