// CWMA9VoiceDecoderShim: the Windows Media Audio 9 Voice kit behind the audio decoder
// interfaces. It checks the stream's mono wave format and its codec values, and hands the kit
// the data in chunks that end on block boundaries (a partial block first).
#pragma once

#include "framework/codecs/wm/wma_decoder_shim_base.h"
#include "framework/codecs/wm/wma_kits.h"

class CWMA9VoiceDecoderShim final : public CWMADecoderShimBase {
public:
    static QZRESULT QZCreateInstance(IUnknown** ppOut);

    QZRESULT OpenDecoder(uint32_t ulConfigType, const void* pInitData, uint32_t ulInitDataSize) override;
    QZRESULT Reset() override;
    QZRESULT Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                    uint32_t& ulSamples, bool bEndOfStream) override;

    QZRESULT ParseAudioInitBuffer(const uint8_t* pData, uint32_t ulLength);
    const WMAVoiceKitInit& KitInit() const { return m_init; }

private:
    ~CWMA9VoiceDecoderShim() override;
    void DeleteKit();

    WMAVoiceKitInit m_init{};
    bool m_bNewPacket = true;
    uint32_t m_ulLeftOver = 0;
    void* m_hKit = nullptr;
};

QZRESULT CreateWMA9VoiceDecoderInstance(IUnknown** ppOut);
QZRESULT WMA9VOICEDECODER_EWCreateDecoderInstance(const GUID& iid, IUnknown** ppOut);
