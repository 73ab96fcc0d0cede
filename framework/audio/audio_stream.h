// QZAudioStream: what a renderer writes timed PCM into. Accepted buffers are kept in a list
// ordered on a 64-bit sample line; each device block, the stream's own mix engine pulls
// exactly that block's samples from it. The stream asks its renderer for more when the list
// runs short (dry notifications), keeps what it mixed for rewinds when asked, and maps played
// bytes back to an audio-family renderer's timestamps. Runs on the engine thread; no locks.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/audio/audio_interfaces.h"
#include "framework/audio/audio_services.h"
#include "framework/audio/audio_stream_interfaces.h"
#include "framework/audio/mix_engine.h"
#include "framework/audio/relayed_volume.h"
#include "framework/audio/ring_deque.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"

// What a stream asks of the audio player that made it.
class CQZAudioStreamOwner {
public:
    // Null once the player is closed.
    virtual CQZAudioSession* GetOwnerSession() = 0;
    virtual EPlayerState GetOwnerState() = 0;
    virtual uint32_t GetOwnerPlayBackTime() = 0;
    // The difference the player last applied between its clock and the stream time (ms).
    virtual int32_t GetLastAdjustedTimeDifference() = 0;
    virtual double NumberOfBytesWritten() = 0;
    virtual double ConvertMsToBytes(uint32_t ulMs) = 0;
    // The player's format (a reconfiguring stream takes it as its input format).
    virtual QZRESULT GetOwnerFormat(QZAudioFormat& format) = 0;
    virtual void StreamInitialized(CQZAudioStream* pStream) = 0;
    virtual void AudioFormatNowKnown(CQZAudioStream* pStream) = 0;
    // Pause (2) or resume (3) one stream.
    virtual QZRESULT ManageStream(CQZAudioStream* pStream, uint32_t ulAction) = 0;
    // One of the player's streams mixed: it is no longer rewound.
    virtual void StreamMixed() = 0;
    // The first write of a live stream: every stream of the player re-anchors.
    virtual void UpdateStreamsLastWriteTime(bool bEndLive, bool bAlign, bool bSetup) = 0;

protected:
    ~CQZAudioStreamOwner() = default;
};

// One accepted buffer: the stream holds a reference to it. Positions count interleaved input
// samples.
struct QZAudioInfo {
    IQZBuffer* pBuffer = nullptr;
    uint32_t ulStartTime = 0;
    uint32_t ulType = 0;
    int64_t llStartSample = 0;
    int64_t llEndSample = 0;
};

class QZAudioStream final : public CQZAudioStream,
                            public IQZAudioStream,
                            public IQZVolumeAdviseSink,
                            public IQZAudioStream2,
                            public IQZAuvelaSync,
                            public IQZCommonClassFactory,
                            public IQZUpdateProperties,
                            public IQZAudioStream3,
                            public CAudioSvcSampleConverter {
public:
    // The owner is referenced through pOwnerUnknown; the context answers the class factory.
    QZAudioStream(CQZAudioStreamOwner* pOwner, IUnknown* pOwnerUnknown, IUnknown* pContext);
    ~QZAudioStream() override;
    QZAudioStream(const QZAudioStream&) = delete;
    QZAudioStream& operator=(const QZAudioStream&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZAudioStream
    QZRESULT Init(const QZAudioFormat& format, IQZValues* pHeader) override;
    QZRESULT Write(QZAudioData* pData) override;
    QZRESULT AddPreMixHook(IQZAudioHook* pHook, bool bDisableWrite) override;
    QZRESULT RemovePreMixHook(IQZAudioHook* pHook) override;
    QZRESULT AddDryNotification(IQZDryNotification* pSink) override;
    IQZValues* GetStreamInfo() override;
    IQZVolume* GetAudioVolume() override;
    // IQZVolumeAdviseSink
    QZRESULT OnVolumeChange(uint16_t uVolume) override;
    QZRESULT OnMuteChange(bool bMute) override;
    // IQZAudioStream2
    QZRESULT RemoveDryNotification(IQZDryNotification* pSink) override;
    QZRESULT GetAudioFormat(QZAudioFormat* pFormat) override;
    // IQZAuvelaSync
    QZRESULT Register() override;
    QZRESULT UnRegister() override;
    QZRESULT FudgeTimestamp(uint32_t ulBytes, uint32_t ulTimestamp) override;
    // IQZCommonClassFactory: a pooled buffer when one is free.
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override;
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override;
    // IQZUpdateProperties
    QZRESULT UpdatePacketTimeOffset(int32_t lOffset) override;
    QZRESULT UpdatePlayTimes(IQZValues*) override { return QZR_OK; }
    // IQZAudioStream3
    QZRESULT Stop() override;
    QZRESULT Pause() override;
    QZRESULT Resume() override;
    QZRESULT Flush() override;
    QZRESULT Rewind() override;
    QZRESULT Reconfig(IQZValues* pHeader) override;
    bool IsResumed() override { return m_state == E_PLAYER_PLAYING; }
    bool IsRewound() override { return (m_ulFlags & kRewoundBit) != 0; }

    // The session's side.
    QZRESULT MixIntoBuffer(uint8_t* pBuffer, uint32_t ulBytes, uint32_t& ulMixTime, bool& bDirty,
                           bool& bDirectOutput) override;
    void RollBackTimestamp() override;
    EPlayerState GetStreamState() override { return m_state; }
    void SetNoDataMark(bool bMark) override { m_bNoDataMark = bMark; }
    bool GetNoDataMark() override { return m_bNoDataMark; }
    // The mix engine's source.
    int32_t ConvertIntoBuffer(int32_t* pBuffer, int32_t count, int64_t position) override;

    // The player's side.
    QZRESULT Setup(const QZAudioFormat& deviceFormat, uint32_t ulGranularity, bool bReconfigure);
    QZRESULT GetFormat(QZAudioFormat& format);
    void _Pause(bool bByPlayer);
    void _Resume(bool bByPlayer);
    QZRESULT Seek(uint32_t ulTime);
    void SetSoundLevelOffset(int16_t nOffset);
    void SetLive(bool bLive) { m_bLive = bLive; }
    void SetFormatAwaited(bool bAwaited) { m_bFormatAwaited = bAwaited; }
    // True when the stream can be heard (not muted, volume above 0).
    bool IsAudible() const { return !m_bMute && m_uVolume > 0; }
    bool IsAuvelaStream() const { return m_bRegistered; }
    bool IsReflushHinted() const { return (m_ulFlags & kReflushHintBit) != 0; }
    void UpdateStreamLastWriteTime(bool bEndLive, bool bAlign, bool bSetup);
    void SaveLastNMilliSeconds(bool bKeep, uint32_t ulMs);
    void RewindStream(uint32_t ulMs);
    QZRESULT ConvertCurrentTime(double dPlayed, uint32_t ulNow, uint32_t& ulAdjusted);
    QZRESULT StartCrossFade(CQZAudioStream* pOther, uint32_t ulStart, uint32_t ulDuration, bool bFadeIn);
    // The samples [start, start + count) are held, or need not be; otherwise start and count
    // become the missing range.
    bool EnoughDataAvailable(int64_t& llStart, int64_t& llCount);
    // Frees the stream's data and parts (it needs Init and Setup again).
    void ResetStream();

    // What tests look at.
    int64_t GetLastWriteTime() const { return m_llLastWriteTime; }
    size_t GetEntryCount() const { return m_data.size(); }
    const QZRingDeque<QZAudioInfo>& Entries() const { return m_data; }
    size_t GetHistoryCount() const { return m_history.size(); }
    size_t GetPoolSize() const { return m_pool.size(); }
    uint16_t GetPoolLimit() const { return m_uPoolLimit; }
    size_t GetInstantaneousCount() const;
    uint32_t GetPendingFrameBytes() const { return m_ulPendingBytes; }
    const QZAudioSvcMixEngine& Engine() const { return m_engine; }
    int16_t GetSoundLevelOffset() const { return m_nOffset; }
    uint16_t GetVolume() const { return m_uVolume; }
    bool IsMuted() const { return m_bMute; }

private:
    static constexpr uint32_t kRewoundBit = 1;
    static constexpr uint32_t kReflushHintBit = 2;
    static constexpr uint32_t kKeepHistoryBit = 4;
    static constexpr int64_t kWrapSpan = 0xFFFFFFFFLL;
    static constexpr int32_t kTolerance = 5;

    struct PreMixHookRecord {
        IQZAudioHook* pHook;
        bool bDisableWrite;
        bool bIgnoreAudioData;
        bool bMultiChannel;
    };
    struct MappingRecord {
        double dBytesWritten;
        uint32_t ulTimestamp;
        uint32_t ulMapped;
        uint32_t ulInputStart;
        uint32_t ulInputEnd;
        uint32_t ulRemaining;
    };

    QZRESULT ProcessInfo();
    QZRESULT Write2(QZAudioData& data);
    QZRESULT AddData(QZAudioData& data);
    void InitHooks();
    QZRESULT ProcessAudioHook(PROCESS_ACTION, IQZAudioHook*) { return QZR_OK; }
    // Releases the entry's buffer, into the pool when it can.
    void FreeBuffer(IQZBuffer* pBuffer);
    // Frees a mixed data entry, into the history when history is kept.
    void RetireEntry(QZAudioInfo& entry);
    void FreeHistory();
    void FreeAllData();
    void ApplyEngineVolume(bool bImmediate);
    void MapPendingRecords();
    int64_t TimeOfSample(int64_t llSample) const;
    bool StartPendingNotPassed() const { return m_bStartPending && !m_bStartPassed; }

    CQZAudioStreamOwner* m_pOwner;
    IUnknown* m_pOwnerUnknown;
    IQZCommonClassFactory* m_pFactory = nullptr;

    QZAudioFormat m_format{};
    QZAudioFormat m_deviceFormat{};
    uint32_t m_ulGranularity = 0;
    uint32_t m_ulInputBytesPerGranule = 0;
    uint32_t m_ulOutputBytesPerGranule = 0;
    uint32_t m_ulBytesPerFrame = 0;
    IQZBuffer* m_pPending = nullptr;
    uint32_t m_ulPendingBytes = 0;
    IQZValues* m_pHeader = nullptr;

    bool m_bInitDone = false;
    bool m_bSetupDone = false;
    bool m_bSetUp = false;
    bool m_bPausedBySelf = false;
    bool m_bOpaque = false;
    bool m_bHooksInitialised = false;
    bool m_bWritesDisabled = false;
    bool m_bReconfiguring = false;
    bool m_bFirstWrite = true;
    bool m_bNextTimed = true;
    bool m_bLive = false;
    bool m_bFormatAwaited = false;
    bool m_bNoDataMark = false;
    uint32_t m_ulFlags = kRewoundBit;
    EPlayerState m_state = E_PLAYER_STOPPED;

    uint16_t m_uVolume = 100;
    bool m_bMute = false;
    int16_t m_nOffset = 0;
    QZRelayedVolume m_volume;

    QZRingDeque<QZAudioInfo> m_data;
    std::vector<std::deque<QZAudioInfo>> m_instantaneous;
    std::vector<PreMixHookRecord> m_hooks;
    std::vector<IQZDryNotification*> m_drySinks;
    QZRingDeque<IQZBuffer*> m_pool;
    uint16_t m_uPoolLimit = 2;
    bool m_bPoolTooSmall = false;
    bool m_bPoolSized = false;
    bool m_bPoolMade = false;

    int64_t m_llLastWriteTime = 0;
    uint32_t m_ulStartTime = 0;
    bool m_bStartPending = false;
    bool m_bStartPassed = false;
    uint32_t m_ulLastInputStart = 0;
    uint32_t m_ulLastInputEnd = 0;
    uint32_t m_ulWraps = 0;
    int32_t m_lAdjustedDifference = 0;
    uint32_t m_ulLiveSyncStart = 0;
    bool m_bHasLiveSyncStart = false;
    int64_t m_llLiveOffset = 0;
    uint32_t m_ulLiveAnchor = 0;
    bool m_bAnchorSet = false;
    bool m_bRegistered = false;
    std::deque<MappingRecord> m_pendingRecords;
    std::deque<MappingRecord> m_mappedRecords;

    uint32_t m_ulHistoryLimit = 100;
    QZRingDeque<QZAudioInfo> m_history;
    uint32_t m_ulHistoryFirst = 0;
    uint32_t m_ulHistoryLast = 0;

    QZAudioSvcMixEngine m_engine;
    QZRESULT m_error = QZR_OK;
};
