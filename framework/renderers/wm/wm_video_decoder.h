// CWMVideoDecoder: the video codec of one sub-stream of a Windows Media video stream. It maps
// the stream's FourCC to a codec tag, opens that codec through the codec library table, feeds
// it the input records the format assembles and passes every decoded frame the codec calls
// back with to the format. It runs under the video format's decode lock and takes no lock of
// its own.
#pragma once

#include <cstdint>

#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/video/media_packet.h"
#include "framework/video/vistrel/codec_library.h"

class CWMVideoFormat;
class CWMVideoRenderer;

// Codec stream properties.
inline constexpr uint32_t kWMPropPostFilter = 0x10007;
inline constexpr uint32_t kWMPropUpsampling = 0x10009;
inline constexpr uint32_t kWMPropQueueState = 0x1001C;
inline constexpr uint32_t kWMPropResequenceOrSeek = 0x1001D;
inline constexpr uint32_t kWMPropBDecoding = 0x1001E;
inline constexpr uint32_t kWMPropAttachSize = 0x1002B;
inline constexpr uint32_t kWMPropTimeAhead = 0x1003E;
inline constexpr uint32_t kWMPropOwnsOutput = 0x10042;
inline constexpr uint32_t kWMPropQueuedFrames = 0x10043;
inline constexpr uint32_t kWMPropProcessOutput = 0x10044;
inline constexpr uint32_t kWMPropIdleCallback = 0x10045;

struct QZWMFourCCRow {
    uint32_t windowsFourCC;  // as the bitmap header holds it
    uint32_t codecTag;
    const char* description;
};

// The value of property 0x10045.
struct QZWMIdleCallback {
    long (*callback)(void* pDecoder);
    void* decoder;
};

class CWMVideoDecoder {
public:
    CWMVideoDecoder() = default;
    virtual ~CWMVideoDecoder();
    CWMVideoDecoder(const CWMVideoDecoder&) = delete;
    CWMVideoDecoder& operator=(const CWMVideoDecoder&) = delete;

    static const QZWMFourCCRow m_WM2QZFourCC[];

    QZRESULT Init(IUnknown* pContext, CWMVideoRenderer* pRenderer, CWMVideoFormat* pFormat, IQZBuffer* pInitData,
                  IQZ20MemoryAllocator* pInputAllocator, IQZ20MemoryAllocator* pOutputAllocator, int32_t,
                  int32_t);
    QZRESULT Open();
    QZRESULT Close();
    QZRESULT Decode(CMediaPacket* pPacket, uint32_t ulUnused);
    // The codec's image format, kept until the next call; *ppFormat refers to it.
    QZRESULT GetImageInfo(QZ_MOF** ppFormat);
    QZRESULT GetProperty(uint32_t ulId, void* pValue);
    QZRESULT SetSeek(uint32_t ulTime);
    QZRESULT ProvideSegmentInfoOnNextDecodedFrame();
    QZRESULT ProcessOutputFrames();
    QZRESULT ReleaseBuffer(uint8_t* pFrame);
    QZRESULT GetAvgBitRate(uint32_t* pulBitRate);

    static long OnNewImage(void* pDecoder, void* pStream, QZCODEC_DATA* pRecord);
    static long OnProcIdleRequest(void* pDecoder);

    uint32_t CodecTag() const { return m_ulCodecTag; }
    IQZBuffer* CodecName() const { return m_pCodecName; }
    IQZBuffer* InitData() const { return m_pInitData; }
    uint32_t Compression() const { return m_ulCompression; }

protected:
    virtual CEWDynamicCodecLibrary* CreateCodecLibrary();

private:
    QZRESULT ParseInitBuffer();
    QZRESULT SetCodecTag(uint32_t ulTag);
    QZRESULT OpenCodec(uint32_t ulTag);
    QZRESULT OpenStream();
    void CloseCodec();

    IUnknown* m_pContext = nullptr;
    CWMVideoRenderer* m_pRenderer = nullptr;
    CWMVideoFormat* m_pFormat = nullptr;
    IQZ20MemoryAllocator* m_pInputAllocator = nullptr;
    IQZ20MemoryAllocator* m_pOutputAllocator = nullptr;
    CEWDynamicCodecLibrary* m_pCodecLibrary = nullptr;
    IQZBuffer* m_pInitData = nullptr;
    uint32_t m_ulAvgBitRate = 0;
    // The stream's bitmap header fields.
    uint32_t m_ulBitmapSize = 0;
    uint32_t m_ulWidth = 0;
    uint32_t m_ulHeight = 0;
    uint16_t m_unPlanes = 0;
    uint16_t m_unBitCount = 0;
    uint32_t m_ulCompression = 0;
    uint32_t m_ulImageSize = 0;
    uint32_t m_ulXPelsPerMeter = 0;
    uint32_t m_ulYPelsPerMeter = 0;
    uint32_t m_ulColorsUsed = 0;
    uint32_t m_ulColorsImportant = 0;
    void* m_pCodec = nullptr;
    void* m_pStream = nullptr;
    uint32_t m_ulRequestedSubFormat = 0;
    uint8_t* m_pLastImageFormat = nullptr;
    uint32_t m_ulLastTimestamp = 0;
    int32_t m_lLastTimeAhead = 0;
    uint32_t m_ulCodecTag = 0;
    IQZBuffer* m_pCodecName = nullptr;
    bool m_bInitialised = false;
    uint32_t m_ulEncodedWidth = 0;
    uint32_t m_ulEncodedHeight = 0;
    QZWMIdleCallback m_idle{};
};
