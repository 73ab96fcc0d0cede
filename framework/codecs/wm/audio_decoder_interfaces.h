// The framework's audio decoder interfaces as the Windows Media audio decoders offer them: the
// decoder (open with the stream's init data, decode into 16-bit samples, conceal, reset), its
// renderer extension (the times that go with the input) and its configuration interface
// (context and the stream's values).
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZAudioDecoder : public IUnknown {
public:
    virtual QZRESULT OpenDecoder(uint32_t ulConfigType, const void* pInitData, uint32_t ulInitDataSize) = 0;
    virtual QZRESULT Reset() = 0;
    virtual QZRESULT Conceal(uint32_t ulSamples) = 0;
    // ulSamples: in the capacity of pSamples in 16-bit samples, out the samples written (all
    // channels together).
    virtual QZRESULT Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                            uint32_t& ulSamples, bool bEndOfStream) = 0;
    virtual QZRESULT GetMaxSamplesOut(uint32_t& ulSamples) = 0;
    virtual QZRESULT GetNChannels(uint32_t& ulChannels) = 0;
    virtual QZRESULT GetSampleRate(uint32_t& ulRate) = 0;
    virtual QZRESULT GetDelay(uint32_t& ulSamples) = 0;

protected:
    ~IQZAudioDecoder() = default;
};

class IQZAudioDecoderRenderer : public IQZAudioDecoder {
public:
    virtual QZRESULT SetStartTime(uint32_t ulTime) = 0;
    virtual QZRESULT SetNextFrameTime(uint32_t ulTime) = 0;

protected:
    ~IQZAudioDecoderRenderer() = default;
};

class RARIdizirIziruridovodi : public IUnknown {
public:
    virtual QZRESULT SetContext(IUnknown* pContext) = 0;
    virtual QZRESULT SetConfiguration(IQZValues* pValues) = 0;

protected:
    ~RARIdizirIziruridovodi() = default;
};

inline constexpr GUID IID_IQZAudioDecoder = {
    0x26A1B640, 0x7C2E, 0x4E55, {0x9B, 0x41, 0x1D, 0x63, 0x0E, 0x8A, 0x52, 0x10}};
inline constexpr GUID IID_IQZAudioDecoderRenderer = {
    0x26A1B641, 0x7C2E, 0x4E55, {0x9B, 0x41, 0x1D, 0x63, 0x0E, 0x8A, 0x52, 0x10}};
inline constexpr GUID IID_RARIdizirIziruridovodi = {
    0x26A1B642, 0x7C2E, 0x4E55, {0x9B, 0x41, 0x1D, 0x63, 0x0E, 0x8A, 0x52, 0x10}};
