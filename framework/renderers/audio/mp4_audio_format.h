// The MPEG-4 audio renderer's format object: a payload format chosen by MIME type turns packets
// into access units, the decoder front opens a decoder for them, and access units are decoded
// one frame per call into PCM stamped on a continuous sample clock. Gaps in the packet times are
// jumped over, short losses concealed, and output inside the decoder's delay is dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/renderers/audio/audio_format.h"
#include "framework/codecs/audio/audio_decoder.h"
#include "framework/renderers/audio/payload/mp4a_decoder.h"
#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/runtime/timestamp_converter_fxp.h"

class CMP4AudioRenderer;

class CMP4AudioFormat : public CAudioFormat {
public:
    CMP4AudioFormat(IQZCommonClassFactory* pFactory, CMP4AudioRenderer* pRenderer);
    ~CMP4AudioFormat() override;

    QZRESULT Init(IQZValues* pHeader) override;
    void Reset() override;
    uint32_t GetDefaultPreroll(IQZValues* pHeader) override;
    bool CanChangeAudioStream() override;

    IMP4APayloadFormat* PayloadFormat() const { return m_pPayloadFormat; }
    IQZAudioDecoder* Decoder() const { return m_pDecoder; }
    uint32_t SamplesPerFrame() const { return m_ulSamplesPerFrame; }
    uint32_t DecoderDelayMs() const { return m_ulDecoderDelay; }

protected:
    CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket) override;
    QZRESULT DecodeAudioData(QZAudioData& record, bool bFlush) override;
    virtual QZRESULT CheckDecoderInstance(IQZAudioDecoder*) { return QZR_OK; }
    virtual CMP4ADecoder* CreateDecoder();
    virtual void ProcessAssembledFrame(CMediaPacket*) {}

private:
    QZRESULT UpdateAudioFormat(uint32_t& ulTime, bool bForced);
    QZRESULT ConfigureRssm(uint32_t ulMs);
    QZRESULT OpenDecoderLoop();
    QZRESULT ReInitCodec();
    QZRESULT MakeOutputBuffer();
    // Tells the payload format how long one access unit plays (samples per channel).
    void SetAUDuration(uint32_t ulSamples);
    void OwnReset();
    void PublishDecoder();
    void ReleaseDecoder();

    PayloadFormatFactory m_factory;
    IMP4APayloadFormat* m_pPayloadFormat = nullptr;
    bool m_bReAnchor = true;
    uint32_t m_ulSamplesPerFrame = 0;
    uint32_t m_ulAUDuration = 0;
    uint32_t m_ulNextTime = 0;
    uint32_t m_ulLastFrameLength = 0;
    uint32_t m_ulDecoderDelay = 0;
    bool m_bCanChange = false;
    uint32_t m_ulMaxSamplesOut = 0;
    uint32_t m_ulOutputBytes = 0;
    std::vector<int16_t> m_output;
    IQZAudioDecoder* m_pDecoder = nullptr;
    CMP4AudioRenderer* m_pRenderer;
    CMP4ADecoder* m_pFront = nullptr;
    CQZTimestampConverterFXP m_input;
    CQZTimestampConverterFXP m_outputClock;
    IQZValues* m_pHeader = nullptr;
};
