// CTWXVideoFormat: the Vistrel renderer's format object. Stream packets become whole coded
// frames through the payload format, coded frames go through the decoder adapter, and the
// pictures the decoder hands back are wrapped as media packets for the decoded-frame queue,
// with loss, lateness and drop accounting. It tells the renderer the picture format (borders
// included) and sizes the decoded-frame queue from the stream's latency mode.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/codecs/interface/codec_records.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/binary_history_counter.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/video/video_format.h"
#include "framework/video/vistrel/twx_payload_format.h"
#include "framework/video/vistrel/twx_vdecoder.h"

class CTWXVideoRenderer;

// Media packet flags of decoded pictures.
inline constexpr uint32_t MDPCKT_TWX_SKIPPABLE = 0x08;
// The picture still lives in the decoder's own buffers (distributed decoding).
inline constexpr uint32_t MDPCKT_TWX_DECODER_BUFFER = 0x20;

class CTWXVideoFormat : public CVideoFormat {
public:
    CTWXVideoFormat(IQZCommonClassFactory* pClassFactory, CTWXVideoRenderer* pRenderer);
    ~CTWXVideoFormat() override;

    bool DecodeFrame(uint32_t ulMaxPackets) override;
    QZRESULT Init(IQZValues* pHeader) override;
    bool IsFrameSkippable(CMediaPacket* pFrame) override;
    void OnDecodedPacketRelease(CMediaPacket*& pFrame) override;
    void Reset() override;
    void Close() override;
    QZRESULT InitBitmapInfoHeader(QZBitmapInfoHeader& header, CMediaPacket* pFrame) override;
    bool IsBitmapFormatChanged(QZBitmapInfoHeader& header, CMediaPacket* pFrame) override;
    uint32_t GetDefaultPreroll(IQZValues* pHeader) override;
    uint32_t GetMaxDecodedFrames() override;
    uint32_t GetMaxDecodedFramesInStep() override;
    QZRESULT SetVelocity(int32_t lVelocity) override;
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;

    virtual QZRESULT SetCPUScalability(bool bOn);
    QZRESULT UpdateStatistics(CTWXVideoRenderer* pRenderer);
    // Called by the decoder adapter for every picture, inside its input call.
    QZRESULT DecodeDone(QZCODEC_DATA* pPicture);

    // Frames missing between two frame sequence numbers (16-bit, wrapping).
    static uint32_t FramesLostBetween(uint16_t last, uint16_t next)
    {
        return (uint32_t(next) + 65536u - last - 1u) % 65536u;
    }

    const uint8_t* GetBitstreamHeader() const;
    uint32_t GetBitstreamHeaderSize() const;
    uint32_t DecodedQueueCapacity() const { return decodedQueueCapacity; }
    CTWXVideoRenderer* TWXRenderer() const { return twxRenderer; }
    CTWXVDecoder* Decoder() const { return decoder; }
    TWXPayloadFormat* PayloadFormat() const { return payloadFormat; }
    const QZBitmapInfoHeader* OutputBitmap() const { return outputBitmap; }
    bool LateCheckEnabled() const { return lateCheckEnabled; }
    uint32_t RecentDrops() const { return recentDrops; }
    // Decoded pictures dropped for lateness (observer).
    uint32_t LatePicturesDropped() const { return latePicturesDropped; }

protected:
    CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket) override;
    CMediaPacket* CreateDecodedPacket(CMediaPacket* pInputFrame) override;
    bool IsKeyFramePacket(IQZPacket* pPacket) override;
    bool IsFirstKeyFramePacket(IQZPacket* pPacket) override;
    void OnPacketsEnded() override;
    virtual CTWXVDecoder* CreateDecoder();
    virtual void CheckPacketBuffer(QZCODEC_DATA* pRecord);

private:
    QZRESULT CreateAllocators();
    QZRESULT SetupOutputFormat(QZ_MOF* pFormat, uint32_t ulCodecTag);
    // A media packet around a coded frame record; null when none can be had.
    CMediaPacket* WrapCodedFrame(QZCODEC_DATA* pRecord);
    void DisposeCodedRecord(QZCODEC_DATA* pRecord);
    void ReleaseDecodedPacket(QZCODEC_DATA*& pRecord);
    void ReleaseDecodedRecords();
    QZCODEC_DATA* TakeDecodedRecord();
    // The empty frame that makes the decoder give out the pictures it holds.
    CMediaPacket* CreateFlushFrame(uint32_t ulTime);
    // With no frame waiting, collects the pictures the decoder holds once the oldest is due;
    // TRUE when one reached the decoded queue.
    bool CollectDuePictures();
    // The drop decision after decoding; TRUE when the picture is dropped.
    bool DecideLateDrop(QZCODEC_DATA* pRecord);
    // Wraps a kept picture; null when it was released for want of a packet.
    CMediaPacket* WrapPicture(QZCODEC_DATA* pRecord, CMediaPacket*& pReusable);
    bool IsPlaying() const;
    void CountDropped();

    static void KillInputBuffer(void* pBuffer, void* pUserData);
    static void KillOutputBuffer(void* pBuffer, void* pUserData);
    static void KillTWXSampleDesc(void* pSampleDesc, void* pUserData);
    static void KillDecoderInternalBuffer(void* pBuffer, void* pUserData);
    static void KillDecoderInternalBufferSampleDesc(void* pSampleDesc, void* pUserData);

    uint32_t decodedQueueCapacity = 0;
    CTWXVideoRenderer* twxRenderer;
    CTWXVDecoder* decoder = nullptr;
    TWXPayloadFormat* payloadFormat = nullptr;
    CQZMemoryAllocator* inputAllocator = nullptr;
    // Pictures handed back by the decoder and not yet wrapped (the decoding thread's alone).
    std::deque<QZCODEC_DATA*> decodedRecords;
    // Times of the coded frames given to the decoder whose pictures it has not handed back.
    std::deque<uint32_t> framesInDecoder;
    uint32_t codecWidth = 0;
    uint32_t codecHeight = 0;
    uint32_t lastPictureWidth = 0;
    uint32_t lastPictureHeight = 0;
    uint32_t bitmapWidth = 0;
    uint32_t bitmapHeight = 0;
    QZBitmapInfoHeader* outputBitmap = nullptr;
    bool newSequence = true;
    int32_t lastSequence = -1;
    uint32_t lastFrameTime = 0;
    bool dropping = false;
    CQZBinaryHistoryCounter* dropHistory = nullptr;
    bool lateCheckEnabled = false;
    uint32_t consecutiveDrops = 0;
    uint32_t recentDrops = 0;
    uint32_t latePicturesDropped = 0;
};
