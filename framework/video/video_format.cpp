#include "framework/video/video_format.h"

#include <algorithm>
#include <new>

#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/qz_guids.h"
#include "framework/video/video_renderer.h"

namespace {

IQZMutex* MakeFormatMutex(IQZCommonClassFactory* pFactory)
{
    IQZMutex* pMutex = nullptr;
    if (pFactory)
        pFactory->CreateInstance(IID_IQZMutex, reinterpret_cast<void**>(&pMutex));
    return pMutex;
}

void LockFormatMutex(IQZMutex* pMutex)
{
    if (pMutex)
        pMutex->Lock();
}

void UnlockFormatMutex(IQZMutex* pMutex)
{
    if (pMutex)
        pMutex->Unlock();
}

}  // namespace

CVideoFormat::CVideoFormat(IQZCommonClassFactory* pClassFactory, CVideoRenderer* pRenderer)
    : classFactory(pClassFactory), renderer(pRenderer)
{
    if (classFactory)
        classFactory->AddRef();
    if (renderer)
        renderer->AddRef();
    inputMutex = MakeFormatMutex(classFactory);
    assemblerMutex = MakeFormatMutex(classFactory);
    decodedMutex = MakeFormatMutex(classFactory);
}

CVideoFormat::~CVideoFormat()
{
    Close();
    QZReleaseAndNull(inputMutex);
}

QZRESULT CVideoFormat::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
    return QIFind(entries, iid, out);
}

QZRESULT CVideoFormat::Init(IQZValues* pHeader)
{
    if (pHeader)
        pHeader->AddRef();
    QZReleaseAndNull(streamHeader);
    streamHeader = pHeader;
    delete bufferPool;
    bufferPool = CreateBufferPool();
    return ResetOutputQueueSize(GetMaxDecodedFrames());
}

CQZBufferPool* CVideoFormat::CreateBufferPool() { return new (std::nothrow) CQZBufferPool(classFactory); }

void CVideoFormat::DropFrame(CMediaPacket* pFrame)
{
    CMediaPacket::DeletePacket(pFrame);
    if (renderer)
        renderer->CountDroppedFrame();
}

QZRESULT CVideoFormat::ResetOutputQueueSize(uint32_t ulSize)
{
    CQZSimpleList saved;
    while (CMediaPacket* frame = decodedQueue ? decodedQueue->Pop() : nullptr)
        saved.AddTail(frame);
    const uint32_t step = GetMaxDecodedFramesInStep();
    outputQueueSize = std::max(ulSize, step);
    delete decodedQueue;
    decodedQueue = new (std::nothrow) CQZRingBuffer(outputQueueSize);
    if (decodedQueue && !decodedQueue->IsValid()) {
        delete decodedQueue;
        decodedQueue = nullptr;
    }
    if (decodedQueue && step >= 2)
        decodedQueue->SetFillLimit(std::min(decodedQueue->Capacity(), outputQueueSize - step + 1));
    while (!saved.IsEmpty()) {
        auto* frame = static_cast<CMediaPacket*>(saved.RemoveHead());
        if (!decodedQueue || decodedQueue->IsFull() || !decodedQueue->Push(frame))
            DropFrame(frame);
    }
    return decodedQueue ? QZR_OK : QZR_OUTOFMEMORY;
}

uint32_t CVideoFormat::InputCount()
{
    CQZMutexLock lock(inputMutex);
    return static_cast<uint32_t>(inputQueue.GetCount());
}

bool CVideoFormat::Enqueue(IQZPacket* pPacket)
{
    if (velocity < 0) {
        if (!reverseList)
            reverseList = new (std::nothrow) CQZSimpleList;
        if (!pPacket || !reverseList)
            return false;
        pPacket->AddRef();
        reverseList->AddHead(pPacket);
        if (!IsFirstKeyFramePacket(pPacket))
            return false;
        bool gave = false;
        while (!reverseList->IsEmpty()) {
            auto* packet = static_cast<IQZPacket*>(reverseList->RemoveHead());
            {
                CQZMutexLock lock(assemblerMutex);
                CMediaPacket* frame = CreateAssembledPacket(packet);
                gave = frame != nullptr;
                ReturnAssembledPacket(frame);
            }
            packet->Release();
        }
        return gave;
    }
    CQZMutexLock lock(assemblerMutex);
    CMediaPacket* frame = CreateAssembledPacket(pPacket);
    ReturnAssembledPacket(frame);
    return frame != nullptr;
}

CMediaPacket* CVideoFormat::CreateAssembledPacket(IQZPacket* pPacket)
{
    if (!pPacket || pPacket->IsLost())
        return nullptr;
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    if (!pBuffer)
        return nullptr;
    auto* frame = new (std::nothrow) CMediaPacket;
    if (!frame) {
        pBuffer->Release();
        lastError = QZR_OUTOFMEMORY;
        return nullptr;
    }
    frame->data = pBuffer->GetBuffer();
    frame->dataSize = pBuffer->GetSize();
    frame->bufferSize = frame->dataSize;
    frame->time = pPacket->GetTime();
    frame->flags = MDPCKT_USES_IQZBUFFER_FLAG;
    frame->buffer = pBuffer;
    return frame;
}

void CVideoFormat::ReturnAssembledPacket(CMediaPacket* pFrame)
{
    if (!pFrame)
        return;
    if (keyFrameMode && !(pFrame->flags & MDPCKT_KEYFRAME)) {
        CMediaPacket::DeletePacket(pFrame);
        return;
    }
    {
        CQZMutexLock lock(inputMutex);
        inputQueue.AddTail(pFrame);
    }
    if (decodedQueue && !decodedQueue->IsFull() && renderer)
        renderer->SignalDecoderThread();
}

CMediaPacket* CVideoFormat::Dequeue()
{
    CMediaPacket* frame = decodedQueue ? decodedQueue->Pop() : nullptr;
    if (frame && renderer)
        renderer->SignalDecoderThread();
    return frame;
}

bool CVideoFormat::ReturnDecodedPacket(CMediaPacket* pFrame)
{
    if (!pFrame)
        return false;
    lastDecodedTime = pFrame->time;
    if (!decodedQueue || decodedQueue->Count() >= decodedQueue->Capacity())
        return false;
    return decodedQueue->Push(pFrame);
}

bool CVideoFormat::DecodeFrame(uint32_t ulMaxPackets)
{
    decodeRequested = false;
    if (renderer)
        renderer->BltIfNeeded();
    LockFormatMutex(decodedMutex);
    LockFormatMutex(inputMutex);
    if (!NeedMultipleDecodeFrameLoops())
        ulMaxPackets = 0;
    bool produced = false;
    uint32_t counter = 1;
    while (!inputQueue.IsEmpty() && decodedQueue && !decodedQueue->IsFull() && !decodingSuspended && !decodeStopped) {
        auto* input = static_cast<CMediaPacket*>(inputQueue.RemoveHead());
        UnlockFormatMutex(inputMutex);
        decodeRequested = false;
        CMediaPacket* frame = CreateDecodedPacket(input);
        produced = false;
        if (frame) {
            lastDecodedTime = frame->time;
            if (decodedQueue->Count() < decodedQueue->Capacity() && decodedQueue->Push(frame)) {
                produced = true;
                if (frame->data) {
                    UnlockFormatMutex(decodedMutex);
                    if (renderer)
                        renderer->BltIfNeeded();
                    return true;
                }
            } else {
                DropFrame(frame);
            }
        }
        UnlockFormatMutex(decodedMutex);
        const QZRESULT error = lastError;
        if (error == QZR_UNSUPPORTED_VIDEO || error == QZR_OUTOFMEMORY)
            decodingSuspended = true;
        else if (renderer)
            renderer->BltIfNeeded();
        LockFormatMutex(decodedMutex);
        LockFormatMutex(inputMutex);
        if (inputQueue.IsEmpty() || decodedQueue->IsFull() || counter >= ulMaxPackets)
            break;
        if (!decodingSuspended)
            counter += 2;
    }
    UnlockFormatMutex(inputMutex);
    UnlockFormatMutex(decodedMutex);
    return produced;
}

CMediaPacket* CVideoFormat::CreateDecodedPacket(CMediaPacket* pInputFrame)
{
    CMediaPacket::DeletePacket(pInputFrame);
    return nullptr;
}

void CVideoFormat::OnRawPacketsEnded()
{
    {
        CQZMutexLock lock(assemblerMutex);
        OnPacketsEnded();
    }
    rawPacketsEnded = true;
}

void CVideoFormat::Reset()
{
    CQZMutexLock lock(inputMutex);
    while (!inputQueue.IsEmpty())
        CMediaPacket::DeletePacket(inputQueue.RemoveHead());
    while (CMediaPacket* frame = decodedQueue ? decodedQueue->Pop() : nullptr)
        CMediaPacket::DeletePacket(frame);
    if (reverseList) {
        while (!reverseList->IsEmpty())
            static_cast<IQZPacket*>(reverseList->RemoveHead())->Release();
    }
    rawPacketsEnded = false;
    decodeRequested = false;
}

void CVideoFormat::Close()
{
    Reset();
    delete bufferPool;
    bufferPool = nullptr;
    delete decodedQueue;
    decodedQueue = nullptr;
    delete reverseList;
    reverseList = nullptr;
    QZReleaseAndNull(assemblerMutex);
    QZReleaseAndNull(decodedMutex);
    QZReleaseAndNull(streamHeader);
    QZReleaseAndNull(renderer);
    QZReleaseAndNull(classFactory);
}

bool CVideoFormat::IsFrameSkippable(CMediaPacket* pFrame) { return pFrame && !pFrame->sampleDesc; }

void CVideoFormat::OnDecodedPacketRelease(CMediaPacket*& /*pFrame*/) {}

QZRESULT CVideoFormat::InitBitmapInfoHeader(QZBitmapInfoHeader& /*header*/, CMediaPacket* /*pFrame*/) { return QZR_OK; }

bool CVideoFormat::IsBitmapFormatChanged(QZBitmapInfoHeader& /*header*/, CMediaPacket* pFrame)
{
    return pFrame && pFrame->sampleDesc;
}

uint32_t CVideoFormat::GetDefaultPreroll(IQZValues* /*pHeader*/) { return 5000; }

uint32_t CVideoFormat::GetMinimumPreroll(IQZValues* /*pHeader*/) { return 0; }

uint32_t CVideoFormat::GetMaximumPreroll(IQZValues* /*pHeader*/) { return 15000; }

const char** CVideoFormat::GetMimeTypes() { return nullptr; }

uint32_t CVideoFormat::GetMaxDecodedFrames() { return 12; }

uint32_t CVideoFormat::GetMaxDecodedFramesInStep() { return 1; }

QZRESULT CVideoFormat::SetVelocity(int32_t lVelocity)
{
    velocity = lVelocity;
    return QZR_OK;
}

QZRESULT CVideoFormat::SetKeyFrameMode(bool bKeyFrameMode)
{
    keyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

uint32_t CVideoFormat::GetOutputQueueDuration()
{
    return decodedQueue ? (decodedQueue->FillLimit() * 1000 + 29) / 30 : 0;
}

bool CVideoFormat::IsKeyFramePacket(IQZPacket* /*pPacket*/) { return false; }

bool CVideoFormat::IsFirstKeyFramePacket(IQZPacket* /*pPacket*/) { return false; }

void CVideoFormat::OnPacketsEnded() {}

bool CVideoFormat::NeedMultipleDecodeFrameLoops() { return true; }
