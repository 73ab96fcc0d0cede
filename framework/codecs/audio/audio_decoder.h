// The framework's audio decoder object interface: opened with a configuration, then fed one coded
// unit per Decode call, giving 16-bit interleaved PCM; and the base its objects share.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZAudioDecoder = {
    0x26A1B640, 0x7C2E, 0x4E55, {0x9B, 0x41, 0x1D, 0x63, 0x0E, 0x8A, 0x52, 0x10}};

class IQZAudioDecoder : public IUnknown {
public:
    // The configuration kind and its bytes; what they hold is the decoder's own.
    virtual QZRESULT OpenDecoder(uint32_t ulConfigType, const void* pInitData, uint32_t ulInitDataSize) = 0;
    virtual QZRESULT Reset() = 0;
    // The next calls produce this many samples of silence (all channels together) before decoding again.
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

// The reference count and the interface answers every audio decoder object shares: itself for
// IQZAudioDecoder and IUnknown, nothing else. The object deletes itself at count 0.
class CQZAudioDecoderBase : public IQZAudioDecoder {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZAudioDecoder), QZ_QI_UNKNOWN_ENTRY(IQZAudioDecoder)};
        return QIFindChecked(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

protected:
    CQZAudioDecoderBase() = default;
    virtual ~CQZAudioDecoderBase() = default;
};
