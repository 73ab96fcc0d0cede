// The renderer plug-in of the Auvela audio family. It reads the stream header (one stored
// audio header, or a multi-stream header over several sub-streams of different rates), keeps
// one format front end and one audio stream per sub-stream, routes every packet to its
// sub-stream's format, repeatedly decodes the block that starts first and writes it, stamped
// with its start time, into that sub-stream's audio stream. Exactly one sub-stream holds the
// renderer's dry notification and time-sync registration; moving them is how a rate switch
// takes effect. This class carries the single-rate versions of the switching hooks; the
// multi-rate renderer overrides them.
//
// Threads: the engine thread calls the plug-in, renderer and property operations; dry
// notifications come from the audio services, possibly at interrupt time. One mutex
// serialises packets (after the VBR depacketizer), time syncs, dry notifications, the formats'
// end of packets and the property updates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/audio/audio_services.h"
#include "framework/audio/audio_stream_interfaces.h"
#include "framework/engine/statistics_interface.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/interfaces/qz_bandwidth_lister_interface.h"
#include "framework/renderers/audio/ew_format.h"
#include "framework/renderers/audio/vbr_depacketizer.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZStream2;
class IQZASMStream2;

inline constexpr uint16_t EW_NO_SUBSTREAM = 0xFFFF;
inline constexpr uint32_t EW_MULTI_STREAM_MAGIC = 0x4D4C5449;

// Audio states handed to CEwFormat::GetAudioData on this renderer's road.
enum EAuvelaAudioState : uint32_t {
    AUVELA_STATE_TIME_SYNC = 0,
    AUVELA_STATE_PACKET = 1,
    AUVELA_STATE_CROSSFADE = 2,
    AUVELA_STATE_DRY = 3,
    AUVELA_STATE_END_OF_PACKETS = 4,
};

class CAuvelaRenderer : public IQZPlugin,
                        public IQZRenderer,
                        public IQZInterruptSafe,
                        public IQZDryNotification,
                        public IQZUpdateProperties,
                        public IQZUpdateProperties2,
                        public IQZPlaybackVelocity,
                        public IQZStatistics,
                        public IQZValues,
                        public IQZBandwidthLister {
public:
    // Flags.
    static constexpr uint32_t kDone = 0x001;
    static constexpr uint32_t kEndOfPackets = 0x002;
    static constexpr uint32_t kEndOfPacketsHandled = 0x004;
    static constexpr uint32_t kSeeking = 0x008;
    static constexpr uint32_t kBuffering = 0x010;
    static constexpr uint32_t kMultiRate = 0x020;
    static constexpr uint32_t kDryOnFirstPacket = 0x040;
    static constexpr uint32_t kFirstPacketSeen = 0x080;
    static constexpr uint32_t kNoStreamFactory = 0x100;
    // States.
    enum EState : uint32_t { STATE_NONE = 0, STATE_BUFFERING = 1, STATE_PLAYING = 2, STATE_PAUSED = 3, STATE_SEEKING = 4 };

    // Time-sync unregistrations queued by a multi-rate renderer: a sub-stream and when its
    // sync goes (none: at once).
    class CUnregisterInfo {
    public:
        CUnregisterInfo(uint16_t unSubStream, uint32_t ulDue) : m_unSubStream(unSubStream), m_ulDue(ulDue) {}
        virtual ~CUnregisterInfo() = default;
        uint16_t m_unSubStream;
        uint32_t m_ulDue;
    };

    CAuvelaRenderer();
    CAuvelaRenderer(const CAuvelaRenderer&) = delete;
    CAuvelaRenderer& operator=(const CAuvelaRenderer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                   const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    // IQZRenderer.
    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override;
    QZRESULT EndStream() override;
    QZRESULT OnHeader(IQZValues* pHeader) override;
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override;
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPause(uint32_t ulTime) override;
    QZRESULT OnBegin(uint32_t ulTime) override;
    QZRESULT OnBuffering(uint32_t ulFlags, uint16_t unPercent) override;
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override;
    QZRESULT OnEndofPackets() override;

    QZRESULT OnDryNotification(uint32_t ulStreamTime, uint32_t ulDurationRequired) override;
    bool IsInterruptSafe() override { return true; }

    QZRESULT UpdatePacketTimeOffset(int32_t lOffset) override;
    QZRESULT UpdatePlayTimes(IQZValues* pValues) override;
    QZRESULT UpdateHeader(IQZValues* pHeader) override;

    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return m_bKeyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return QZR_OK; }

    // Statistics in the registry: the name, the multi-rate entry and the current sub-stream's
    // codec entries.
    QZRESULT InitializeStatistics(uint32_t ulRegistryID) override;
    QZRESULT UpdateStatistics() override;

    // The source audio of the stream: source values of the describing sub-stream, else the
    // renderer's property set.
    QZRESULT SetPropertyULONG32(const char* pName, uint32_t ulValue) override;
    QZRESULT GetPropertyULONG32(const char* pName, uint32_t& ulValue) override;
    QZRESULT GetFirstPropertyULONG32(const char*& pName, uint32_t& ulValue) override;
    QZRESULT GetNextPropertyULONG32(const char*& pName, uint32_t& ulValue) override;
    QZRESULT SetPropertyBuffer(const char* pName, IQZBuffer* pValue) override;
    QZRESULT GetPropertyBuffer(const char* pName, IQZBuffer*& pValue) override;
    QZRESULT GetFirstPropertyBuffer(const char*& pName, IQZBuffer*& pValue) override;
    QZRESULT GetNextPropertyBuffer(const char*& pName, IQZBuffer*& pValue) override;
    QZRESULT SetPropertyCString(const char* pName, IQZBuffer* pValue) override;
    QZRESULT GetPropertyCString(const char* pName, IQZBuffer*& pValue) override;
    QZRESULT GetFirstPropertyCString(const char*& pName, IQZBuffer*& pValue) override;
    QZRESULT GetNextPropertyCString(const char*& pName, IQZBuffer*& pValue) override;

    QZRESULT GetBandwidthInfo(IQZValues* pValues) override;

    uint16_t DefaultSubStream() const { return m_unDefaultSubStream; }

    // What tests and the multi-rate renderer read.
    uint32_t Flags() const { return m_ulFlags; }
    EState State() const { return m_state; }
    uint16_t SubStreamCount() const { return m_unSubStreams; }
    uint16_t CurrentSubStream() const { return m_unCurrent; }
    uint16_t PendingSubStream() const { return m_unPending; }
    uint32_t Preroll() const { return m_ulPreroll; }
    uint32_t Granularity() const { return m_ulGranularity; }
    uint32_t WriteAheadLimit() const { return m_ulWriteAheadLimit; }
    uint32_t LatestStreamTime() const { return m_ulLatestStreamTime; }
    uint32_t LatestActualTime() const { return m_ulLatestActualTime; }
    double LatestPreciseTime() const { return m_dLatestPrecise; }
    uint32_t CurrentTime() const { return m_ulCurrentTime; }
    uint32_t Delay() const { return m_ulDelay; }
    CEwFormat* Format(uint16_t i) const { return i < m_formats.size() ? m_formats[i] : nullptr; }
    IQZAudioStream* AudioStream(uint16_t i) const { return i < m_audioStreams.size() ? m_audioStreams[i] : nullptr; }
    CVBRSimpleDepacketizer* Depacketizer(uint16_t i) const
    {
        return i < m_depacketizers.size() ? m_depacketizers[i].get() : nullptr;
    }
    const std::vector<uint16_t>& RuleMap() const { return m_ruleMap; }
    const CAuvelaRuleFlags* RuleFlags() const { return m_pRuleFlags.get(); }
    // DoAudio runs since construction (the write loop's pacing shows in it).
    uint32_t DoAudioRuns() const { return m_ulDoAudioRuns; }
    uint16_t QueuedUnregisterSubStream() const { return m_unQueuedSync; }

protected:
    virtual ~CAuvelaRenderer();

    // The switching hooks, single-rate versions.
    virtual CEwFormat* CreateEwFormat(uint16_t unSubStream);
    virtual void FindLowestStartTime(uint16_t& unLowest, uint32_t& ulStart, uint32_t& ulEnd, uint16_t& unActive);
    virtual uint16_t FindLongestOverlap(uint16_t unLowest, uint32_t ulEnd, uint16_t unActive, uint32_t& ulAudioState);
    virtual void GetLatestTimesForStream(uint16_t unSubStream, uint32_t& ulActual, uint32_t& ulStream);
    virtual void OffsetLatestTime(uint16_t unSubStream, int32_t lDelta);
    virtual bool IsCrossfadeInProgress() { return false; }
    virtual QZRESULT AttemptCrossfade(uint16_t unFrom, uint16_t unTo, uint32_t ulActual, uint32_t ulStream,
                                      uint32_t& ulValue, uint32_t& ulActualOut, uint32_t ulAudioState);
    virtual QZRESULT AttemptCrossfadeTermination(uint16_t& unLowest, uint32_t ulActual, bool bStreamDone);
    virtual QZRESULT WriteToAudioServices(uint16_t unSubStream, QZAudioData& record, uint32_t& ulActualTime);
    virtual void CalculateMaxTimeStamp(uint16_t unSubStream, QZAudioData& record, uint32_t ulActualTime,
                                       uint32_t* pDuration = nullptr, double* pPreciseDuration = nullptr);
    virtual void DoSyncRegister(uint16_t unSubStream);
    virtual void QueueUnregisterSync(uint16_t unSubStream, uint32_t ulTime);
    virtual void UnregisterTimeSyncs(uint32_t ulTime);
    virtual void FlushUnregisterQueue(bool bFinal);
    virtual QZRESULT AttemptToSatisfyDryRequest(uint32_t ulTarget);
    // Makes an audio stream on the audio player, with one reference for the caller.
    virtual QZRESULT CreatePlayerAudioStream(IQZAudioStream*& pStream);

    IQZAudioPlayer* AudioPlayer() const { return m_pAudioPlayer; }
    uint32_t Duration() const { return m_ulDuration; }
    void ClearFlags(uint32_t ulFlags) { m_ulFlags &= ~ulFlags; }
    void SetLatestStreamTime(uint32_t ulStream, double dPrecise)
    {
        m_ulLatestStreamTime = ulStream;
        m_dLatestPrecise = dPrecise;
    }
    void SetLatestActualTime(uint32_t ulActual) { m_ulLatestActualTime = ulActual; }

    QZRESULT DoAudio(uint32_t& ulValue, uint32_t ulAudioState);
    QZRESULT AddDryNotification(uint16_t unSubStream);
    void AdvanceLatestTime(uint32_t ulRecordTime, uint32_t ulActualTime, uint32_t ulRounded, double dDuration,
                           uint32_t& ulLatestStream, double& dPrecise, uint32_t& ulLatestActual);
    // A debug line through the error messages: severity 7, result 0, the user code.
    template <class... Args>
    void Log(uint32_t ulUserCode, const char* pszFormat, Args... args);
    void ReportRebuffer(uint8_t unAvailable);
    void UnregisterNow(uint16_t unSubStream);
    void WriteCodecsToRegistry(const char* pszCodecList);
    bool Lock();
    void Unlock();

private:
    // The sub-stream headers' bytes in order; a multi-stream header cut short lists fewer
    // than its sub-stream count.
    using SubHeaders = std::vector<std::pair<const uint8_t*, uint32_t>>;
    QZRESULT ReadHeaderLayout(IQZValues* pHeader, IQZBuffer* pOpaque, SubHeaders& subHeaders);
    QZRESULT ReadSubStreams(IQZValues* pHeader, const SubHeaders& subHeaders, bool bHighQuality, uint16_t& unChosen,
                            uint32_t& ulMaxSuperBlock, bool& bDecoderMissing, bool& bRulesDisabled);
    void HandleSkippable(uint16_t unSubStream, uint32_t& ulDisabledRules, bool& bDecoderMissing, bool& bRulesDisabled);
    QZRESULT InitAudioStream(uint16_t unSubStream, IQZValues* pHeader);
    QZRESULT _OnPacket(IQZPacket* pPacket, int32_t lTimeOffset);
    uint16_t SubStreamOf(IQZPacket* pPacket) const;
    void RunWriteLoop();
    void LeaveBufferingOnPacket(uint16_t unSubStream, uint32_t ulTime);
    void ReleaseSubStreams();
    void ChooseDefaultSubStream();
    // The sub-stream whose parameters describe the source; null without one.
    CEwFormat* DescribingFormat() const;
    QZRESULT SourceValue(const char* pName, uint32_t& ulValue) const;
    QZRESULT SourceText(const char* pName, IQZBuffer*& pValue) const;
    void CheckForSetSourceProperties(bool bRefill);
    // The registry name of the statistics id.
    bool StatisticsName(std::string& name) const;

    CQZBaseCountingObject m_liveObject;
    IUnknown* m_pContext = nullptr;
    bool m_bStream2 = false;
    IQZStream* m_pStream = nullptr;
    IQZASMStream2* m_pASMStream = nullptr;
    bool m_bASMAsked = false;
    IQZAudioPlayer* m_pAudioPlayer = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    std::vector<CEwFormat*> m_formats;
    std::vector<IQZAudioStream*> m_audioStreams;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    IQZValues* m_pKeptHeader = nullptr;
    IQZValues* m_pHeader = nullptr;
    uint32_t m_ulPreroll = 0;
    uint32_t m_ulDelay = 0;
    uint32_t m_ulDuration = 0;
    int32_t m_lTimeOffset = 0;
    uint16_t m_unCurrent = EW_NO_SUBSTREAM;
    uint16_t m_unPending = EW_NO_SUBSTREAM;
    uint16_t m_unStreamNumber = EW_NO_SUBSTREAM;
    uint32_t m_ulCurrentTime = 0;
    uint32_t m_ulWriteAheadLimit = 100;
    uint32_t m_ulFlags = kDryOnFirstPacket | kNoStreamFactory;
    uint32_t m_ulGranularity = 100;
    std::unique_ptr<CAuvelaRuleFlags> m_pRuleFlags;
    uint16_t m_unSubStreams = 1;
    uint16_t m_unRules = 0;
    std::vector<uint16_t> m_ruleMap;
    bool m_bTessolanDataType = true;
    std::vector<std::unique_ptr<QZAudioFormat>> m_audioFormats;
    EState m_state = STATE_NONE;
    uint16_t m_unQueuedSync = EW_NO_SUBSTREAM;
    uint32_t m_ulQueuedSyncTime = EW_NO_TIME;
    IQZMutex* m_pMutex = nullptr;
    uint32_t m_ulLatestStreamTime = EW_NO_TIME;
    uint32_t m_ulLatestActualTime = EW_NO_TIME;
    double m_dLatestPrecise = 0;
    std::vector<std::unique_ptr<CVBRSimpleDepacketizer>> m_depacketizers;
    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;
    uint32_t m_ulDoAudioRuns = 0;
    uint32_t m_ulStatisticsId = 0;
    uint32_t m_ulNameEntryId = 0;
    uint32_t m_ulMultiRateEntryId = 0;
    CEwStatisticsIds m_codecEntryIds;
    uint32_t m_ulSurroundEntryId = 0;
    uint16_t m_unDefaultSubStream = EW_NO_SUBSTREAM;
    IQZValues* m_pSourceProperties = nullptr;
    std::string m_codecList;
};
