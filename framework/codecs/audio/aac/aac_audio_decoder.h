// The AAC decoder as a framework audio decoder object, configured from an AudioSpecificConfig or one
// ADTS/ADIF frame. It hides the decoder's start-up delay, turns lost frames into silence and puts
// multichannel output into the order L, R, C, LFE, Ls, Rs.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/audio_decoder.h"
#include "framework/codecs/audio/codec_entries.h"

// Configuration kinds of the opaque data's first byte.
enum : uint32_t { kAACConfigFrame = 1, kAACConfigAudioSpecific = 2 };

class CAACDec : public CQZAudioDecoderBase, public CQZBaseCountingObject {
public:
    CAACDec();
    CAACDec(const CAACDec&) = delete;
    CAACDec& operator=(const CAACDec&) = delete;

    QZRESULT OpenDecoder(uint32_t configurationType, const void* pData, uint32_t ulLength) override;
    QZRESULT Reset() override;
    QZRESULT Conceal(uint32_t ulSamples) override;
    QZRESULT Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                    uint32_t& ulSamplesOut, bool bEndOfStream) override;
    QZRESULT GetMaxSamplesOut(uint32_t& ulSamples) override;
    QZRESULT GetNChannels(uint32_t& ulChannels) override;
    QZRESULT GetSampleRate(uint32_t& ulRate) override;
    QZRESULT GetDelay(uint32_t& ulSamples) override;
    ~CAACDec() override;

    // Property 0: the codec name; 14: channels x delay per channel; anything else null (length 0).
    const void* GetFlavorProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t& ulLength);
    QZRESULT _EWInitDecoder(ewdecoder_init_params* pParams);
    QZRESULT _EWDecode(const uint8_t* pData, uint32_t ulLength, uint8_t* pOut, uint32_t ulOutCapacity,
                       uint32_t& ulOutBytes, uint32_t ulLossBits);
    static void ReorderPCMChannels(int16_t* pSamples, uint32_t ulCount, uint32_t ulChannels);

    uint32_t SamplesToDrop() const { return m_ulSamplesToDrop; }
    bool HasDecoder() const { return m_pDecoder != nullptr; }

private:
    QZRESULT openFromAudioSpecificConfig(const uint8_t* pData, uint32_t ulLength);
    QZRESULT openFromFrame(const uint8_t* pData, uint32_t ulLength);
    void freeDecoder();

    AACDecoderInstance* m_pDecoder = nullptr;
    AACFrameInfo m_frameInfo{};
    uint32_t m_ulCoreSampleRate = 0;
    uint32_t m_ulSampleRate = 0;
    uint32_t m_ulChannels = 0;
    uint32_t m_ulDelayPerChannel = 0;
    uint32_t m_ulMaxSamplesPerChannel = 0;
    uint32_t m_ulConcealSamples = 0;
    uint32_t m_ulSamplesToDrop = 0;
    uint32_t m_ulPropertyValue = 0;
    // Samples per channel of the last frame, which a lost frame is concealed with.
    uint32_t m_ulFrameSamplesPerChannel = 0;
    // Every frame is decoded here first, so that no frame writes past the caller's buffer.
    std::vector<int16_t> m_scratch;
    std::vector<int16_t> m_output;
};

// The "ewac" row's entries (no flavour count, set-flavour or context entries).
const EWCodecEntries& EWACCodecEntries();
// The lossless codec's create entry: a new decoder object queried for iid.
QZRESULT EWLF_EWCreateDecoderInstance(const GUID& iid, void** out);
