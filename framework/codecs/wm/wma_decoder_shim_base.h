// What the two Windows Media audio shims share: the reference count, the interface table (the
// decoder with its renderer extension first, the configuration interface second), the held
// context and the answers that do not depend on the kit.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "framework/codecs/wm/audio_decoder_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CWMADecoderShimBase : public IQZAudioDecoderRenderer, public RARIdizirIziruridovodi {
public:
    CWMADecoderShimBase() = default;
    CWMADecoderShimBase(const CWMADecoderShimBase&) = delete;
    CWMADecoderShimBase& operator=(const CWMADecoderShimBase&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Conceal(uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT GetMaxSamplesOut(uint32_t& ulSamples) override { return Known(m_ulMaxSamplesOut, ulSamples); }
    QZRESULT GetNChannels(uint32_t& ulChannels) override { return Known(m_unChannels, ulChannels); }
    QZRESULT GetSampleRate(uint32_t& ulRate) override { return Known(m_ulSamplesPerSecond, ulRate); }
    QZRESULT GetDelay(uint32_t& ulSamples) override
    {
        ulSamples = 0;
        return QZR_OK;
    }
    QZRESULT SetStartTime(uint32_t) override { return QZR_OK; }
    QZRESULT SetNextFrameTime(uint32_t) override { return QZR_OK; }
    QZRESULT SetContext(IUnknown* pContext) override;
    QZRESULT SetConfiguration(IQZValues*) override { return QZR_OK; }

protected:
    virtual ~CWMADecoderShimBase();
    static QZRESULT Known(uint32_t ulValue, uint32_t& ulOut)
    {
        if (!ulValue)
            return QZR_UNEXPECTED;
        ulOut = ulValue;
        return QZR_OK;
    }

    IUnknown* m_pContext = nullptr;
    uint32_t m_ulMaxSamplesOut = 0;
    uint16_t m_unFormatTag = 0;
    uint16_t m_unChannels = 0;
    uint32_t m_ulSamplesPerSecond = 0;
    uint32_t m_ulAvgBytesPerSecond = 0;
    uint16_t m_unBlockAlign = 0;
    // The stream's extra data (after the 18-byte wave format), handed to the kit.
    std::vector<uint8_t> m_extraData;
};

// The little-endian fields of an init buffer, read only where they lie within it.
struct WMAInitReader {
    const uint8_t* data;
    uint32_t length;
    uint16_t U16(uint32_t ulOffset) const
    {
        return ulOffset + 2 <= length ? uint16_t(data[ulOffset] | data[ulOffset + 1] << 8) : 0;
    }
    uint32_t U32(uint32_t ulOffset) const
    {
        return ulOffset + 4 <= length ? uint32_t(U16(ulOffset)) | uint32_t(U16(ulOffset + 2)) << 16 : 0;
    }
};

// Output room in bytes of a sample capacity, false when it does not fit 32 bits.
inline bool WMASampleRoom(uint32_t ulSamples, uint32_t& ulRoom)
{
    const uint64_t room = uint64_t(ulSamples) * 2;
    if (room > UINT32_MAX)
        return false;
    ulRoom = uint32_t(room);
    return true;
}

// A new shim of the given kind answering for IUnknown, with one reference for the caller.
template <typename Shim>
QZRESULT CreateWMADecoderShim(IUnknown** ppOut)
{
    if (!ppOut)
        return QZR_FAIL;
    auto* shim = new (std::nothrow) Shim;
    if (!shim)
        return QZR_OUTOFMEMORY;
    auto* decoder = static_cast<IQZAudioDecoderRenderer*>(shim);
    decoder->AddRef();
    const QZRESULT res = decoder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppOut));
    decoder->Release();
    return res;
}
