// CWMA10DecoderShim: the Windows Media Audio 10 kit (standard, Professional and Lossless bit
// streams) behind the audio decoder interfaces. It checks the stream's wave format, sets the
// kit up for 16-bit output with the stream's dynamic range values, and runs the kit's
// input / decode / PCM cycle, handing it at most one block at a time.
#pragma once

#include "framework/codecs/wm/wma_decoder_shim_base.h"
#include "framework/codecs/wm/wma_kits.h"

class CWMA10DecoderShim final : public CWMADecoderShimBase {
public:
    static QZRESULT QZCreateInstance(IUnknown** ppOut);

    QZRESULT OpenDecoder(uint32_t ulConfigType, const void* pInitData, uint32_t ulInitDataSize) override;
    QZRESULT Reset() override;
    QZRESULT Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                    uint32_t& ulSamples, bool bEndOfStream) override;
    QZRESULT SetNextFrameTime(uint32_t ulTime) override;
    QZRESULT SetConfiguration(IQZValues* pValues) override;

    QZRESULT ParseAudioInitBuffer(const uint8_t* pData, uint32_t ulLength);

    // Observers for tests.
    uint16_t Version() const { return m_unVersion; }
    uint16_t ContainerBitsPerSample() const { return m_unContainerBitsPerSample; }
    uint16_t OutputKind() const { return m_unOutputKind; }
    uint32_t SamplesPerBlock() const { return m_ulSamplesPerBlock; }
    uint32_t ChannelMask() const { return m_ulChannelMask; }
    const WMA10KitPlaybackConfig& PlaybackConfig() const { return m_config; }

private:
    ~CWMA10DecoderShim() override;
    void DeleteKit();

    uint16_t m_unVersion = 0;
    uint16_t m_unOutputKind = 0;
    uint16_t m_unContainerBitsPerSample = 0;
    uint16_t m_unBitsPerSample = 0;
    uint16_t m_unValidBitsPerSample = 0;
    uint32_t m_ulSamplesPerBlock = 0;
    uint32_t m_ulPendingChunk = 0;
    uint16_t m_unEncodeOptions = 0;
    uint32_t m_ulChannelMask = 0;
    uint32_t m_ulNextFrameTime = 0;
    bool m_bNextFrameTimeSet = false;
    uint32_t m_ulPendingPCMSamples = 0;
    WMA10KitFormat m_kitFormat{};
    WMA10KitPlaybackConfig m_config{};
    WMA10KitPCMFormat m_pcmFormat{};
    int32_t m_lKitState = kWMA10StateNone;
    bool m_bEndSent = false;
    void* m_hKit = nullptr;
};

QZRESULT CreateWMA10DecoderInstance(IUnknown** ppOut);
QZRESULT WMA10DECODER_EWCreateDecoderInstance(const GUID& iid, IUnknown** ppOut);
