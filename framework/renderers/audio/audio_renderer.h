// The base audio renderer plug-in ("Basic Audio"): takes one stream's header and packets from
// the engine and, through its format object, writes timed PCM frames into an audio stream made
// on the presentation's audio player. It paces its writing by time syncs and the stream's dry
// notifications, reports rebuffering, recovers from refused writes, opens a new audio stream
// when the decoded format changes and publishes statistics. Subclasses replace the identity
// texts, the MIME list and the format object.
//
// Threads: engine notices on the engine thread; dry notifications from the audio session's
// mixing, possibly at interrupt time. One mutex serialises packets, time syncs, pauses, seeks,
// dry notifications and the state change of EndStream; the audio stream's own locking comes
// after it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/audio/audio_stream_interfaces.h"
#include "framework/engine/source_interfaces.h"
#include "framework/engine/statistics_interface.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/renderers/audio/audio_format.h"
#include "framework/renderers/audio/audio_statistics.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"

class IQZStream2;

// Renderer states.
enum EAudioRendererState : uint32_t {
    AUDIO_RENDERER_STOPPED = 0,
    AUDIO_RENDERER_BUFFERING = 1,
    AUDIO_RENDERER_PLAYING = 2,
    AUDIO_RENDERER_PAUSED = 3,
    AUDIO_RENDERER_SEEKING = 4,
};

// A packet time moved by the offset the engine passes with it: a positive offset never takes
// it below 0.
inline uint32_t AdjustTimestamp(uint32_t ulTime, int32_t lOffset)
{
    if (lOffset > 0 && uint32_t(lOffset) > ulTime)
        return 0;
    return ulTime - uint32_t(lOffset);
}

inline uint32_t UnAdjustTimestamp(uint32_t ulTime, int32_t lOffset)
{
    return ulTime + uint32_t(lOffset);
}

class CAudioRenderer : public IQZPlugin,
                       public IQZPlaybackVelocity,
                       public IQZRenderer,
                       public IQZStatistics,
                       public IQZInterruptSafe,
                       public IQZDryNotification {
public:
    CAudioRenderer();
    CAudioRenderer(const CAudioRenderer&) = delete;
    CAudioRenderer& operator=(const CAudioRenderer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                   const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    // IQZPlaybackVelocity.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return m_bKeyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return QZR_OK; }

    // A hook run before every write into the audio stream.
    virtual QZRESULT CheckAudioServices() { return QZR_OK; }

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
    QZRESULT OnBuffering(uint32_t ulReason, uint16_t unPercent) override;
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override;
    QZRESULT OnEndofPackets() override;
    QZRESULT OnDryNotification(uint32_t ulCurrentTime, uint32_t ulMinimumDuration) override;

    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override;
    QZRESULT UpdateStatistics() override;
    bool IsInterruptSafe() override { return true; }

    virtual const char* GetUpgradeMimeType();
    virtual const char* GetRendererName() { return "Basic Audio"; }
    virtual const char* GetCodecName() { return nullptr; }
    virtual const char* GetCodecFourCC() { return nullptr; }
    virtual void GetStreamVersion(uint32_t& ulMajor, uint32_t& ulMinor);
    virtual void GetContentVersion(uint32_t& ulMajor, uint32_t& ulMinor);
    virtual CAudioFormat* CreateFormatObject(IQZValues* pHeader);

    IUnknown* GetContext() const { return m_pContext; }
    EAudioRendererState GetState() const { return m_state; }
    uint32_t GetPreroll() const { return m_ulPreroll; }
    uint32_t GetLastWriteEnd() const { return m_ulLastWriteEnd; }
    uint32_t GetWriteAheadLimit() const { return m_ulWriteAheadLimit; }
    uint32_t GetStreamCount() const { return uint32_t(m_streams.size()); }
    uint32_t GetCurrentStreamIndex() const { return m_ulCurrentStream; }
    CAudioFormat* GetFormatObject() const { return m_pFormat; }
    IQZCommonClassFactory* GetFactory() const { return m_pFactory; }
    CAudioStatistics* GetStatistics() const { return m_pStatistics; }

protected:
    virtual ~CAudioRenderer();
    // Makes an audio stream on the audio player, with one reference for the caller.
    virtual QZRESULT CreatePlayerAudioStream(IQZAudioStream*& pStream);
    // Takes the renderer's audio streams off the audio player.
    virtual void RemovePlayerAudioStreams();
    virtual QZRESULT Close();

    IQZAudioPlayer* m_pAudioPlayer = nullptr;

private:
    QZRESULT DoAudio(uint32_t& ulTime, uint32_t ulAudioState);
    QZRESULT WriteToAudioServices(QZAudioData& record);
    QZRESULT InitAudioStream(IQZValues* pHeader, uint32_t ulSlot);
    QZRESULT CreateAndAddNewAudioStream();
    QZRESULT CheckForAudioStreamChange(bool& bChanged);
    QZRESULT SwitchToNewAudioStream(uint32_t ulCurrent, uint32_t ulChosen);
    bool IsCompatible(IQZAudioStream* pStream, bool& bCompatible);
    void ReportRebuffer(uint32_t ulTarget);
    // One rebuffer report (needed 1) to the stream.
    void ReportRebufferStatus(uint8_t unAvailable);
    void EndRebuffer();
    void Lock();
    void Unlock();
    IQZAudioStream* CurrentStream() const;

    std::vector<IQZAudioStream*> m_streams;
    uint32_t m_ulCurrentStream = 0;
    uint32_t m_ulPreroll = 0;
    uint32_t m_ulDelay = 0;
    uint32_t m_ulRebufferTarget = AUDIO_NO_TIME;
    uint32_t m_ulLastWriteEnd = AUDIO_NO_TIME;
    uint32_t m_ulWriteAheadLimit = 200;
    int32_t m_lTimeOffset = 0;
    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;
    EAudioRendererState m_state = AUDIO_RENDERER_STOPPED;
    bool m_bEnded = false;
    bool m_bEndOfPackets = false;
    bool m_bSeekPending = false;
    bool m_bWaitingForData = true;
    bool m_bCanChangeAudioStream = false;
    bool m_bFirstPacketPending = true;
    bool m_bStream2 = false;
    IQZMutex* m_pMutex = nullptr;
    IUnknown* m_pInnerValues = nullptr;
    IUnknown* m_pContext = nullptr;
    IQZStream* m_pStream = nullptr;
    IQZBackChannel* m_pBackChannel = nullptr;
    IQZValues* m_pHeader = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulStatisticsId = 0;
    CAudioFormat* m_pFormat = nullptr;
    CAudioStatistics* m_pStatistics = nullptr;
};
