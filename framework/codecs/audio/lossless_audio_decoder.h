// The lossless codec ("ewlf") as a framework audio decoder object: opened with the 24-byte stream
// header, then given one block per Decode call.
#pragma once

#include <cstdint>

#include "framework/codecs/audio/audio_decoder.h"
#include "framework/codecs/audio/lossless_decoder.h"

class CLSDDec : public CQZAudioDecoderBase {
public:
    // A new decoder with reference count 0; the shared tables are built on first use.
    static QZRESULT CreateObject(CLSDDec** out);

    CLSDDec(const CLSDDec&) = delete;
    CLSDDec& operator=(const CLSDDec&) = delete;

    // The kind is not looked at; the data is the stream header.
    QZRESULT OpenDecoder(uint32_t configurationType, const void* pData, uint32_t ulLength) override;
    QZRESULT Reset() override;
    QZRESULT Conceal(uint32_t ulSamples) override;
    QZRESULT Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                    uint32_t& ulSamplesOut, bool bEndOfStream) override;
    QZRESULT GetMaxSamplesOut(uint32_t& ulSamples) override;
    QZRESULT GetNChannels(uint32_t& ulChannels) override;
    QZRESULT GetSampleRate(uint32_t& ulRate) override;
    QZRESULT GetDelay(uint32_t& ulSamples) override;

private:
    CLSDDec() = default;
    ~CLSDDec() override;

    lsd_state* m_pState = nullptr;
    lsd_format m_format{};
    uint32_t m_ulConcealSamples = 0;
};
