// HwRenderer: renders an Auvela stream of AAC frames ("ewac") without decoding it. Packets are
// split into frames by the VBR depacketizer and handed, compressed, to the platform's audio
// queue through AQWrapper, which decodes and plays them. So that the presentation's timeline
// follows the queue's clock, StartStream puts a hardware audio player (CQZAudioPlayer_new) in
// place of the engine player's audio player. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/audio/audio_stream_interfaces.h"
#include "framework/audio/hw_audio_player.h"
#include "framework/renderers/audio/aq_wrapper.h"
#include "framework/renderers/audio/auvela_packet_feeder.h"
#include "framework/renderers/audio/ew_format.h"
#include "framework/renderers/audio/vbr_depacketizer.h"
#include "framework/codecs/audio/stream_param.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"

class IQZAudioPlayer;

class HwRenderer final : public IQZRenderer,
                         public IQZInterruptSafe,
                         public IQZDryNotification,
                         public IQZPlugin,
                         public IQZRendererDrivenPacketDelivery,
                         public IQZHwAudioRenderer {
public:
    static const char* const zm_pStreamMimeTypes[];

    explicit HwRenderer(AQWrapper::QueueMaker maker = AQWrapper::DefaultQueueMaker());
    HwRenderer(const HwRenderer&) = delete;
    HwRenderer& operator=(const HwRenderer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t& ulGranularity) override;
    QZRESULT StartStream(IQZStream* pStream, IUnknown* pPlayer) override;
    QZRESULT EndStream() override;
    QZRESULT OnHeader(IQZValues* pHeader) override;
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override;
    QZRESULT OnTimeSync(uint32_t) override { return QZR_OK; }
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPause(uint32_t ulTime) override;
    QZRESULT OnBegin(uint32_t ulTime) override;
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override;
    QZRESULT OnEndofPackets() override;

    bool IsInterruptSafe() override { return true; }
    QZRESULT OnDryNotification(uint32_t, uint32_t) override { return QZR_OK; }
    bool IsBufferingEnabled() override { return false; }
    bool IsPacketDeliveryEnabled() override { return true; }
    bool CanAcceptPackets() override;

    // What the hardware audio player reads.
    uint32_t GetCurrentPlayBackTime() override;
    IQZVolume* GetDeviceVolume() override;

    // What tests look at.
    const AudioStreamBasicDescription& QueueFormat() const { return m_queueFormat; }
    uint16_t DepacketizerRule() const { return m_unRule; }
    const CAuvelaRuleFlags* RuleFlags() const { return m_pRuleFlags.get(); }
    AQWrapper* Wrapper() const { return m_pWrapper.get(); }

private:
    ~HwRenderer();

    std::unique_ptr<AQWrapper> m_pWrapper;
    IQZAudioPlayer* m_pPreviousPlayer = nullptr;
    IUnknown* m_pPlayer = nullptr;
    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    std::unique_ptr<CEwFormat> m_pFormat;
    std::unique_ptr<CAuvelaRuleFlags> m_pRuleFlags;
    IQZValues* m_pHeader = nullptr;  // not held
    std::unique_ptr<CStreamParam> m_pParam;
    std::unique_ptr<CVBRSimpleDepacketizer> m_pDepacketizer;
    AudioStreamBasicDescription m_queueFormat{};
    uint16_t m_unRule = 0;
    bool m_bInSeek = false;
};

// Fills the engine's hook for the hardware AAC renderer; its queues are made by the maker.
void InstallHwRenderer(AQWrapper::QueueMaker maker = AQWrapper::DefaultQueueMaker());
