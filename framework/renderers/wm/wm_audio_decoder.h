// CWMAudioDecoder: the licensed decoder of one sub-stream of a Windows Media audio stream. It
// reads the sub-stream's wave format, picks the codec identity by format tag, loads the
// decoder by codec FourCC, hands it the context and the stream's dynamic range values for its
// index, and forwards decoding to it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/codecs/wm/asf_type_specific_data.h"
#include "framework/codecs/wm/audio_decoder_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"

inline constexpr uint32_t kWMAudioLogCategory = 0x574D4152;  // "WMAR"

class CWMAudioDecoder {
public:
    CWMAudioDecoder() = default;
    virtual ~CWMAudioDecoder();
    CWMAudioDecoder(const CWMAudioDecoder&) = delete;
    CWMAudioDecoder& operator=(const CWMAudioDecoder&) = delete;

    virtual QZRESULT CheckDecoder(IQZAudioDecoder*) { return QZR_OK; }

    QZRESULT Init(IUnknown* pContext, const uint8_t* pData, uint32_t ulLength, IQZValues* pHeader, uint32_t ulIndex,
                  uint32_t ulCount);
    QZRESULT Open();
    QZRESULT Close();
    QZRESULT GetNumChannels(uint16_t& unChannels);
    QZRESULT GetSampleRate(uint32_t& ulRate);
    QZRESULT GetMaxSamplesOut(uint32_t* pulSamples);
    QZRESULT GetDelayInSamples(uint32_t* pulSamples);
    QZRESULT Conceal(uint32_t ulSamples);
    QZRESULT Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                    uint32_t& ulSamples, bool bEnd);
    QZRESULT Reset();
    QZRESULT SetStartTime(uint32_t ulTime);
    QZRESULT SetNextFrameTime(uint32_t ulTime);
    static QZRESULT ParseWMAPacket(const uint8_t* pPayload, uint32_t ulLength, uint8_t* pucSequence, uint8_t* pucLow);
    bool CanChangeAudioStream() const { return false; }

    // The codec identity of a format tag (FourCC and name); QZR_FAIL outside the table.
    static QZRESULT GetCodecInfo(uint16_t unTag, std::string& fourCC, std::string& name);
    static QZRESULT GetAltCodecInfo(uint16_t unTag, std::string& fourCC, std::string& name);
    static QZRESULT GetWMA9VoiceCodecInfo(std::string& fourCC, std::string& name);
    // The decoder of a codec FourCC with one reference; QZR_FAIL (logged) for a FourCC that
    // has none.
    virtual QZRESULT LoadIQZAudioDecoderDLL(IUnknown* pContext, const char* pszFourCC, IQZAudioDecoder** ppDecoder);

    const std::string& UpgradeCodecId() const { return m_upgradeCodec; }
    const std::string& CodecName() const { return m_codecName; }
    const std::string& CodecFourCC() const { return m_codecFourCC; }
    const QZWMATypeSpecificData& TypeSpecific() const { return m_typeSpecific; }
    IQZAudioDecoder* Decoder() const { return m_pDecoder; }

private:
    QZRESULT ConfigureAudioDecoder();
    void ReleaseDecoder();

    QZWMATypeSpecificData m_typeSpecific{};
    IUnknown* m_pContext = nullptr;
    uint32_t m_ulCount = 0;
    uint32_t m_ulIndex = 0;
    IQZValues* m_pHeader = nullptr;
    IQZBuffer* m_pInitData = nullptr;
    IQZAudioDecoder* m_pDecoder = nullptr;
    IQZAudioDecoderRenderer* m_pDecoderRenderer = nullptr;
    std::string m_upgradeCodec;
    std::string m_codecName;
    std::string m_codecFourCC;
};
