// The base of a video renderer's format object: it assembles the stream's packets into
// frames (one frame per packet in the base), queues them, decodes them into a ring of
// decoded frames (the base decodes nothing) and recycles frame buffers through a pool.
// Derived formats fill the hooks. Locks: assembler then input (assembly), decoded then input
// (decoding); the input lock is never held while decoding. The decoded ring has one writer
// (decoding, under the decoded lock) and one reader (the renderer's display pass).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/qz_video_results.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"
#include "framework/video/buffer_pool.h"
#include "framework/video/media_packet.h"
#include "framework/video/packet_ring_buffer.h"

class CVideoRenderer;

struct QZBitmapInfoHeader;

class CVideoFormat : public IUnknown {
public:
    CVideoFormat(IQZCommonClassFactory* pClassFactory, CVideoRenderer* pRenderer);
    virtual ~CVideoFormat();
    CVideoFormat(const CVideoFormat&) = delete;
    CVideoFormat& operator=(const CVideoFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Decodes queued input until one frame with data is out, at most about maxPackets / 2
    // inputs (one for 0 or 1); TRUE when the last pass produced a frame.
    virtual bool DecodeFrame(uint32_t ulMaxPackets);
    virtual QZRESULT Init(IQZValues* pHeader);
    virtual bool IsFrameSkippable(CMediaPacket* pFrame);
    virtual void OnDecodedPacketRelease(CMediaPacket*& pFrame);
    virtual void Reset();
    virtual void Close();
    virtual QZRESULT InitBitmapInfoHeader(QZBitmapInfoHeader& header, CMediaPacket* pFrame);
    virtual bool IsBitmapFormatChanged(QZBitmapInfoHeader& header, CMediaPacket* pFrame);
    virtual uint32_t GetDefaultPreroll(IQZValues* pHeader);
    virtual uint32_t GetMinimumPreroll(IQZValues* pHeader);
    virtual uint32_t GetMaximumPreroll(IQZValues* pHeader);
    virtual const char** GetMimeTypes();
    virtual uint32_t GetMaxDecodedFrames();
    virtual uint32_t GetMaxDecodedFramesInStep();
    virtual QZRESULT SetVelocity(int32_t lVelocity);
    virtual QZRESULT SetKeyFrameMode(bool bKeyFrameMode);
    virtual uint32_t GetOutputQueueDuration();

    bool Enqueue(IQZPacket* pPacket);
    // Takes the oldest decoded frame (the display side only); null when none.
    CMediaPacket* Dequeue();
    // The oldest decoded frame (or one that many behind it), left in the queue.
    CMediaPacket* PeekDecoded(uint32_t ulBehind = 0) const { return decodedQueue ? decodedQueue->Peek(ulBehind) : nullptr; }
    uint32_t DecodedCount() const { return decodedQueue ? decodedQueue->Count() : 0; }
    bool IsDecodedQueueEmpty() const { return DecodedCount() == 0; }
    // The assembled frames waiting to be decoded.
    uint32_t InputCount();
    void ReturnAssembledPacket(CMediaPacket* pFrame);
    bool ReturnDecodedPacket(CMediaPacket* pFrame);
    QZRESULT ResetOutputQueueSize(uint32_t ulSize);
    void OnRawPacketsEnded();
    QZRESULT GetLastError() const { return lastError; }
    CQZBufferPool* BufferPool() const { return bufferPool; }
    CQZRingBuffer* DecodedQueue() const { return decodedQueue; }

    std::atomic<QZRESULT> lastError{QZR_OK};
    std::atomic<int32_t> velocity{100};
    std::atomic<bool> keyFrameMode{false};
    bool dropLateAccelKeyFrames = false;
    std::atomic<bool> decodeRequested{false};
    std::atomic<uint32_t> seekTime{0};
    std::atomic<uint32_t> lastDecodedTime{0};
    std::atomic<bool> decodingSuspended{false};
    std::atomic<bool> rawPacketsEnded{false};
    std::atomic<bool> decodeStopped{false};

protected:
    virtual CQZBufferPool* CreateBufferPool();
    virtual CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket);
    // The decoder: makes the decoded frame of an input frame (which it takes over).
    virtual CMediaPacket* CreateDecodedPacket(CMediaPacket* pInputFrame);
    virtual bool IsKeyFramePacket(IQZPacket* pPacket);
    virtual bool IsFirstKeyFramePacket(IQZPacket* pPacket);
    virtual void OnPacketsEnded();
    virtual bool NeedMultipleDecodeFrameLoops();

    // Clears and frees a frame that found no room, counted as dropped.
    void DropFrame(CMediaPacket* pFrame);

    IQZCommonClassFactory* classFactory;
    IQZValues* streamHeader = nullptr;
    CQZBufferPool* bufferPool = nullptr;
    IQZMutex* decodedMutex = nullptr;
    IQZMutex* inputMutex = nullptr;
    IQZMutex* assemblerMutex = nullptr;
    CQZSimpleList inputQueue;
    CQZRingBuffer* decodedQueue = nullptr;
    CQZSimpleList* reverseList = nullptr;
    uint32_t outputQueueSize = 12;
    CVideoRenderer* renderer;
};
