// The engine's one audio mixer. On its scheduler check (and on the device's time syncs) it
// pulls one block at a time out of every playing audio player, scales and sums them and
// writes the block to the audio device; the time the device has played becomes the session
// clock handed to the players. Without a device it runs the same clock from the tick counter
// (timer mode). Engine thread, or the scheduler's interrupt-time context for Func; the
// session lock (recursive) serialises them; the engine's core mutex is taken before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/audio/audio_interfaces.h"
#include "framework/audio/audio_services.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"

class CQZAudioDevice;
class CQZVolume;
class IQZMultiPlayPauseSupport;


// Makes the audio players of every session (bound to it, without a reference); the session's
// own QZAudioPlayer unless tests set another (null restores it). A factory answering null
// makes CreateAudioPlayer fail with QZR_OUTOFMEMORY.
// Whether the hook wants the time only ("IgnoreAudioData" 1 in its IQZValues) and whether it
// takes more than two channels (its IQZAudioMultiChannel answer; false without it).
void QZReadAudioHookTraits(IQZAudioHook* pHook, bool& bIgnoreAudioData, bool& bMultiChannel);

using QZAudioPlayerFactory = std::function<CQZAudioPlayer*(CQZAudioSession* pSession)>;
void QZSetAudioPlayerFactory(QZAudioPlayerFactory factory);

class CQZAudioSession : public IQZAudioDeviceResponse,
                        public IQZVolumeAdviseSink,
                        public IQZAudioDeviceManager,
                        public IQZAudioHookManager,
                        public IQZAudioDeviceResponse2,
                        public IQZAudioDeviceHookManager,
                        public IQZAudioDeviceManager2,
                        public IQZAudioResamplerManager,
                        public IQZAudioPushdown,
                        public IQZAudioPushdown2,
                        public IQZInterruptSafe,
                        public IQZCallback {
public:
    CQZAudioSession();
    virtual ~CQZAudioSession();
    CQZAudioSession(const CQZAudioSession&) = delete;
    CQZAudioSession& operator=(const CQZAudioSession&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    // Own count: the last release holds it at 1 while closing hands references out and back.
    uint32_t Release() override;
    IUnknown* AsUnknown() { return static_cast<IQZAudioDeviceResponse*>(this); }

    // IQZAudioDeviceResponse
    QZRESULT OnTimeSync(uint32_t ulCurrentTime) override;
    // IQZVolumeAdviseSink
    QZRESULT OnVolumeChange(uint16_t uVolume) override;
    QZRESULT OnMuteChange(bool bMute) override;
    // IQZAudioDeviceManager
    QZRESULT Replace(IQZAudioDevice* pDevice) override;
    QZRESULT Remove(IQZAudioDevice* pDevice) override;
    QZRESULT SetFinalHook(IQZAudioHook* pHook) override;
    QZRESULT RemoveFinalHook(IQZAudioHook* pHook) override;
    QZRESULT GetAudioFormat(QZAudioFormat* pFormat) override;
    // IQZAudioHookManager
    QZRESULT AddHook(IQZAudioHook* pHook) override;
    QZRESULT RemoveHook(IQZAudioHook* pHook) override;
    // IQZAudioDeviceResponse2
    QZRESULT OnDeviceVolumeChange(uint16_t uVolume) override;
    QZRESULT OnDeviceMuteChange(bool bMute) override;
    QZRESULT OnDeviceErrorOccurred(QZRESULT error) override;
    // IQZAudioDeviceHookManager: accepted without effect.
    QZRESULT AddAudioDeviceHook(IQZAudioHook* pHook, _AudioDeviceHookType type) override;
    QZRESULT RemoveAudioDeviceHook(IQZAudioHook* pHook) override;
    QZRESULT ProcessAudioDeviceHooks(IQZBuffer*& pBuffer, bool& bChanged) override;
    // IQZAudioDeviceManager2
    bool IsReplacedDevice() override;
    // IQZAudioResamplerManager
    QZRESULT CreateResampler(QZAudioFormat inFormat, QZAudioFormat& outFormat, IQZAudioResampler*& pResampler) override;
    // IQZAudioPushdown, IQZAudioPushdown2
    QZRESULT SetAudioPushdown(uint32_t ulAudioPushdown) override;
    QZRESULT GetAudioPushdown(uint32_t& ulAudioPushdown) override;
    QZRESULT GetCurrentAudioDevicePushdown(uint32_t& ulPushdown) override;
    // IQZInterruptSafe
    bool IsInterruptSafe() override { return true; }

    // Extension points a derived session may redefine.
    virtual QZRESULT CreateAudioPlayer(CQZAudioPlayer*& pAudioPlayer);
    virtual QZRESULT ResetSession();
    // 0 lets the session go ahead with the hook or device.
    virtual QZRESULT ProcessAudioHook(PROCESS_ACTION action, IQZAudioHook* pHook);
    virtual QZRESULT ProcessAudioDevice(PROCESS_ACTION action, IQZAudioDevice* pDevice);
    virtual QZRESULT CreateAudioDevice();
    // IQZCallback: the scheduled check, or the device-less tick in timer mode.
    QZRESULT Func() override;

    // What the engine calls.
    virtual QZRESULT Init(IUnknown* pContext);
    virtual void Close();
    // The engine's core mutex (not referenced), taken by OnTimeSync.
    virtual void SetCoreMutex(IQZMutex* pMutex);
    virtual QZRESULT CloseAudioPlayer(CQZAudioPlayer* pAudioPlayer);
    // True when fewer blocks than the minimum remain in the device.
    virtual bool GoingToUnderflow();

    // What the audio players call.
    uint32_t SetGranularity(uint32_t ulGranularity);
    QZRESULT Setup(bool bHasAudio);
    QZRESULT GetFormat(QZAudioFormat& format);
    uint32_t GetCurrentPlayBackTime();
    QZRESULT Pause(CQZAudioPlayer* pPlayer);
    QZRESULT Resume(CQZAudioPlayer* pPlayer, bool bRewind);
    QZRESULT Stop(CQZAudioPlayer* pPlayer, bool bFlush);
    QZRESULT Seek(CQZAudioPlayer* pPlayer, uint32_t ulTime);
    void RewindSession(CQZAudioPlayer* pExcluded);
    QZRESULT ActualResume();
    uint16_t NumberOfResumedPlayers();
    uint16_t NumberOfActivePlayers();
    bool IsPlaying();
    bool GetDisableMultiPlayPauseSupport();
    void CheckIfLastNMilliSecsToBeStored();
    double ConvertMsToBytes(uint32_t ulMs);
    void SetError(QZRESULT result);

    // What the audio streams call.
    int32_t GetCurrentRawAudioDevicePushdown();
    bool SetOpaqueMode(const char* pszType, IQZBuffer* pData);
    // An audio stream received data to play at once: the next PlayAudio rewinds.
    void RequestRewind() { m_bRewindRequest = true; }

    // The state tests and benchmarks look at.
    struct PushdownBlocks {
        uint32_t toGrowTo;
        uint32_t atMinimum;
        uint32_t atStart;
    };
    PushdownBlocks GetPushdownBlocks() const { return {m_ulBlocksToGrowTo, m_ulBlocksAtMinimum, m_ulBlocksAtStart}; }
    uint32_t GetBytesPerBlock() const { return m_ulBytesPerBlock; }
    double GetExactBlockDuration() const { return m_dBlockDuration; }
    uint32_t GetBlocksWritten() const { return m_ulBlocksWritten; }
    double GetMixedUpToTime() const { return m_dMixedUpTo; }
    double NumberOfBytesWritten() const { return m_dBytesWritten; }
    double NumberOfBytesPlayed() const { return m_dBytesPlayed; }
    uint16_t GetSessionVolume() const { return m_uVolume; }
    // The output volume object, with a reference; QZR_FAIL before Init.
    QZRESULT GetDeviceVolume(IQZVolume*& pVolume);
    bool IsTimerMode() const { return m_bTimerMode; }
    bool IsSetUp() const { return m_bSetup; }
    bool IsWritingDisabled() const { return m_bWritingDisabled; }
    bool HasPendingCallback() const { return m_ulCallbackHandle != 0; }
    size_t GetPendingCount() const { return m_pending.size(); }
    const QZAudioFormat& DeviceFormat() const { return m_deviceFormat; }
    const QZAudioFormat& SessionFormat() const { return m_sessionFormat; }
    IQZAudioDevice* GetCurrentDevice() const { return m_pCurrentDevice; }
    uint32_t GetBlocksRemainingToPlay();
    // The candidate formats the device set-up walks, in order.
    struct CandidateFormat {
        uint32_t ulRate;
        uint8_t ucChannels;
        uint8_t ucBits;
    };
    static std::vector<CandidateFormat> CandidateFormats(uint32_t ulRate, uint16_t uChannels, uint16_t uBits,
                                                         bool bPreferenceRate, uint32_t ulRememberedRate);
    // Mixes and writes up to n blocks.
    QZRESULT PlayAudio(uint16_t n);
    QZRESULT CheckToPlayMoreAudio();
    // Converts a 16-bit stereo block in place to the negotiated device format's mono or 8 bits.
    void ConvertTo8BitAndOrMono(QZAudioData& data);

protected:
    // Lets go of the session hooks and the final hook, without telling them.
    void ReleaseHooks();
    QZRESULT GetDeviceFormat();
    QZRESULT CreatePlaybackBuffer();
    QZRESULT OpenDevice();
    QZRESULT OpenAudio();
    QZRESULT TryOpenAudio();
    void ReleaseAudioDevice();
    void CheckDisableWrite();
    void RecomputePushdownBlocks();
    void ScheduleCheck(uint32_t ulMs);
    void CancelCallback();
    void DeviceLessTick();
    // Offers a candidate session time; the clock only moves forward, by at most an hour.
    void OfferTime(uint32_t ulCandidate);
    void UpdateBytesPlayed();
    void ClearPending();
    QZRESULT CheckForBufferReuse();
    QZRESULT RenewBuffer(IQZBuffer*& pBuffer);
    // Mixes one player into the target; false when the block is to be abandoned (result in r).
    enum class MixOutcome { Mixed, Skipped, Schedule, End, OutOfMemory };
    MixOutcome MixPlayer(CQZAudioPlayer* pPlayer, bool bSinglePlayer, bool& bAnyMixed, bool& bBlockHasData,
                         QZRESULT& r);
    // The hooks (audio_session_hooks.cpp).
    struct SessionHookRecord {
        IQZAudioHook* pHook;
        bool bIgnoreAudioData;
        bool bMultiChannel;
    };
    // Hands the hook the data; a hook that the session declines but that ignores audio data
    // learns the time without the samples.
    void OfferHookData(IQZAudioHook* pHook, bool bIgnoreAudioData, bool bMultiChannel, QZAudioData& in,
                       QZAudioData& out, QZRESULT& r, bool& bCalled);
    bool HookSkippedForChannels(bool bMultiChannel) const { return m_deviceFormat.uChannels >= 3 && !bMultiChannel; }
    void PassVolumeToDevice(uint16_t uVolume);
    QZRESULT ProcessPostMixHooks(CQZAudioPlayer* pPlayer, IQZBuffer*& pBuffer, bool& bDisableWrite, uint32_t ulMixTime,
                                 bool& bChanged);
    void ProcessHooks(QZAudioData& data);
    void ProcessFinalHook(QZAudioData& data);
    void InitHooks();
    void LockSession();
    void UnlockSession();

    std::atomic<int32_t> m_lRefCount{0};

    // Configuration and pushdown.
    uint32_t m_ulGranularity = 0;
    double m_dBlockDuration = 0;
    uint32_t m_ulTargetPushdown = 1000;
    uint32_t m_ulMinimumPushdown = 100;
    uint32_t m_ulStartupPushdown = 150;
    uint32_t m_ulBlocksToGrowTo = 3;
    uint32_t m_ulBlocksAtMinimum = 1;
    uint32_t m_ulBlocksAtStart = 2;
    uint32_t m_ulBlocksPerGranule = 3;
    uint32_t m_ulCheckPercent = 60;
    uint32_t m_ulBytesPerBlock = 0;

    // Formats.
    QZAudioFormat m_sessionFormat{2, 16, 16000, 64000};
    QZAudioFormat m_deviceFormat{};
    QZAudioFormat m_negotiatedFormat{};

    // Buffers.
    IQZBuffer* m_pBlockBuffer = nullptr;
    IQZBuffer* m_pPlayerBuffer = nullptr;
    std::vector<QZAudioData> m_pending;

    // Clock.
    uint32_t m_ulLastPlaybackTime = 0;
    uint32_t m_ulTimeOffset = 0;
    uint32_t m_ulDeviceLessTime = 0;
    uint32_t m_ulLastTick = 0;
    double m_dMixedUpTo = 0;
    uint32_t m_ulBlocksWritten = 0;
    double m_dBytesWritten = 0;
    double m_dBytesPlayed = 0;
    uint16_t m_uTimeSyncCountdown = 0;
    bool m_bTimeSyncSeen = false;

    // Flags.
    bool m_bSetup = false;
    bool m_bHasAudio = false;
    bool m_bWritingDisabled = false;
    bool m_bPaused = true;
    bool m_bRewound = false;
    bool m_bFirstCall = true;
    bool m_bInPlayAudio = false;
    bool m_bInActualResume = false;
    bool m_bResumePending = false;
    std::atomic<bool> m_bRewindRequest{false};
    bool m_bTimerMode = false;
    bool m_bOpaqueMode = false;
    std::string m_opaqueType;
    IQZBuffer* m_pOpaqueData = nullptr;
    bool m_bDeviceSupportsVolume = true;
    bool m_bClosed = false;

    // References.
    IUnknown* m_pContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZMutex* m_pCoreMutex = nullptr;
    IQZMutex* m_pLock = nullptr;
    uint32_t m_ulCallbackHandle = 0;
    std::vector<CQZAudioPlayer*> m_players;
    CQZAudioPlayer* m_pPausedBy = nullptr;
    IQZAudioDevice* m_pDevice = nullptr;
    // The device as the session made it (not referenced apart from m_pDevice).
    CQZAudioDevice* m_pPlatformDevice = nullptr;
    IQZAudioDevice* m_pCurrentDevice = nullptr;
    IQZAudioDevice* m_pReplacement = nullptr;
    bool m_bReplaced = false;
    bool m_bReplacementInstalled = false;
    IQZAudioHook* m_pFinalHook = nullptr;
    bool m_bFinalHookActive = false;
    std::vector<SessionHookRecord> m_hooks;
    bool m_bHookListMade = false;
    // A volume change reported by the device is being passed to the volume object's sinks.
    bool m_bEchoGuard = false;
    CQZVolume* m_pVolume = nullptr;
    uint16_t m_uVolume = 50;
    bool m_bMute = false;
    IQZMultiPlayPauseSupport* m_pMultiPlayPause = nullptr;
};
