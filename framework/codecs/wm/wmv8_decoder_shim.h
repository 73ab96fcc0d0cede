// CQZWMV8DecoderShim: the Windows Media Video 7/8 decoder kit behind the plain-function codec
// API. It checks the stream's input format, opens the kit for the stream's FourCC and size,
// feeds it each input record and hands every picture, as I420 in a buffer of the output
// allocator, to the data callback in a frame record (with the image description after a seek
// or switch). It runs on the decoding thread under the video format's decode lock.
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_interface.h"
#include "framework/codecs/wm/wm_codec_records.h"
#include "framework/codecs/wm/wmv8_kit.h"
#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/unknown.h"

// Log category of the shim.
inline constexpr uint32_t kWMV8LogCategory = QZFourCC("WMV8");
// Codec stream property: describe the image on the next frame and reset the decoder.
inline constexpr uint32_t kWMPropResequence = 0x1001D;

class CQZWMV8DecoderShimBase {
public:
    virtual ~CQZWMV8DecoderShimBase() = default;
    virtual QZRESULT Init(QZCODEC_INIT* pInit) = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT SetDataCallback(void* pUserData, IQZ20MemoryAllocator* pAllocator, QJDataCallback pCallback) = 0;
    virtual QZRESULT GetStreamHeaderSize(uint32_t* pulSize) = 0;
    virtual QZRESULT GetStreamHeader(QZ_MOF* pFormat) = 0;
    virtual QZRESULT Input(QZCODEC_DATA* pData) = 0;
    virtual QZRESULT GetProperty(uint32_t ulId, void* pValue) = 0;
    virtual QZRESULT SetProperty(uint32_t ulId, void* pValue) = 0;
};

class CQZWMV8DecoderShim final : public CQZWMV8DecoderShimBase {
public:
    CQZWMV8DecoderShim() = default;
    ~CQZWMV8DecoderShim() override;
    CQZWMV8DecoderShim(const CQZWMV8DecoderShim&) = delete;
    CQZWMV8DecoderShim& operator=(const CQZWMV8DecoderShim&) = delete;

    QZRESULT Init(QZCODEC_INIT* pInit) override;
    QZRESULT Close() override;
    QZRESULT SetDataCallback(void* pUserData, IQZ20MemoryAllocator* pAllocator, QJDataCallback pCallback) override;
    QZRESULT GetStreamHeaderSize(uint32_t* pulSize) override;
    QZRESULT GetStreamHeader(QZ_MOF* pFormat) override;
    QZRESULT Input(QZCODEC_DATA* pData) override;
    QZRESULT GetProperty(uint32_t ulId, void* pValue) override;
    QZRESULT SetProperty(uint32_t ulId, void* pValue) override;

    // The kit's data callback: the whole pending input at once.
    tWMVDecodeStatus GetPendingData(uint8_t** ppData, uint32_t* pulLength);

private:
    // 0 when a frame went to the callback; 1 without allocator, kit, callback or buffer; 2
    // without memory for the record; else the kit's status.
    uint32_t SendOutputFrame(uint32_t ulTimestamp);

    IQZ20MemoryAllocator* m_pInputAllocator = nullptr;
    IQZ20MemoryAllocator* m_pOutputAllocator = nullptr;
    IUnknown* m_pContext = nullptr;
    void* m_pUserData = nullptr;
    QJDataCallback m_pCallback = nullptr;
    uint16_t m_unFrameCounter = 0;
    QZWMImageFormat m_outputFormat{};
    bool m_bSegmentInfoPending = false;
    bool m_bResetPending = false;
    HWMVDecoder m_hDecoder = nullptr;
    const uint8_t* m_pPendingData = nullptr;
    uint32_t m_ulPendingLength = 0;
    uint32_t m_ulFrameSize = 0;
    uint32_t m_ulGrantedSize = 0;
};

// A new shim; QZR_FAIL for a null out-pointer.
QZRESULT QZCreateWMVDecoderShim(CQZWMV8DecoderShimBase** ppShim);
// The name of a kit status for the log.
const char* WMV8StatusName(tWMVDecodeStatus status);
