// CTWXVDecoder: the Vistrel format's decoder adapter. It opens the codec of the stream's tag
// through the codec library table, opens one decoding stream, feeds it whole coded frames and
// takes the pictures back through the stream's data callback; it turns the quality preference,
// the playback velocity, key-frame mode and CPU scalability into stream properties, picks
// monolithic or distributed decoding and publishes the codec's identity in the statistics.
#pragma once

#include <cstdint>

#include "framework/codecs/interface/codec_records.h"
#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/unknown.h"
#include "framework/video/media_packet.h"
#include "framework/video/vistrel/codec_library.h"

class CTWXVideoFormat;
class CTWXVideoRenderer;

class CTWXVDecoder {
public:
    CTWXVDecoder() = default;
    virtual ~CTWXVDecoder();
    CTWXVDecoder(const CTWXVDecoder&) = delete;
    CTWXVDecoder& operator=(const CTWXVDecoder&) = delete;

    QZRESULT Init(IUnknown* pContext, CTWXVideoFormat* pFormat, void* pSize, IQZ20MemoryAllocator* pInput,
                  IQZ20MemoryAllocator* pOutput);
    QZRESULT Decode(CMediaPacket* pPacket, uint32_t ulIgnored);
    QZRESULT GetImageInfo(QZ_MOF*& pFormat);
    QZRESULT PostProcess(QZCODEC_DATA* pPicture, uint32_t ulDisplayTime, uint8_t* pDest, uint32_t ulPitch,
                         int32_t lColorId, uint32_t ulLeft, uint32_t ulTop, uint32_t ulWidth, uint32_t ulHeight);
    void FreeFrame(QZCODEC_DATA* pPicture);
    void ResetSequence(uint32_t ulTime);
    QZRESULT SetVelocity(int32_t lVelocity);
    QZRESULT SetKeyFrameMode(bool bOn);
    QZRESULT SetCPUScalability(bool bOn);
    QZRESULT SetMode(bool bDistributedWanted);
    QZRESULT UpdateStatistics(CTWXVideoRenderer* pRenderer);
    void Close();

    uint32_t CodecTag() const { return codecTag; }
    bool IsMonolithic() const { return monolithic; }
    bool IsPostProcessing() const { return postProcessing; }
    bool IsResequencePending() const { return resequencePending; }
    uint32_t SequenceStart() const { return sequenceStart; }

    // The stream's data callback.
    static long OnNewImage(void* pUserData, void* pStream, QZCODEC_DATA* pPicture);

protected:
    virtual CEWDynamicCodecLibrary* CreateCodecLibrary();
    virtual long CheckCallback(void* pStream);

private:
    QZRESULT OpenStream(QZ_MOF* pCodedFormat);
    void SetCodecQuality();
    void UpdatePropertyStats(QZ_MOF* pFormat);
    QZRESULT SetProperty(uint32_t ulId, uint32_t ulValue);
    QZRESULT GetProperty(uint32_t ulId, uint32_t& ulValue);

    IUnknown* context = nullptr;
    CTWXVideoFormat* format = nullptr;
    IQZ20MemoryAllocator* inputAllocator = nullptr;
    IQZ20MemoryAllocator* outputAllocator = nullptr;
    CEWDynamicCodecLibrary* codecLibrary = nullptr;
    void* codec = nullptr;
    void* stream = nullptr;
    uint32_t codecTag = 0;
    QZ_MOF* imageFormat = nullptr;
    uint32_t sequenceStart = 0;
    bool resequencePending = false;
    bool monolithic = true;
    bool postProcessing = false;
    uint32_t lastDecodedTime = 0;
    int32_t velocity = 100;
    bool keyFrameMode = false;
    bool latencyModeSuspended = false;
};
