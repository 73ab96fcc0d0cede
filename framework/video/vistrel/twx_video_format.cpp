/*
 * Carries video from stream packets to queued pictures. CreateAssembledPacket builds coded frames,
 * CreateDecodedPacket feeds them to the decoder, and DecodeDone, called back during that feed,
 * fills decodedRecords, from which WrapPicture makes the packets for the queue. Picture memory
 * belongs either to the renderer's output allocator or to the decoder, depending on IsMonolithic,
 * and the release paths follow that split. Init builds the allocators, payload format and decoder,
 * so it comes before any frame; Reset marks a new sequence, and the next decode step discards the
 * old pictures. Lateness measured after decoding switches on the drop check made before decoding.
 */
#include "framework/video/vistrel/twx_video_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/engine/qz_stream.h"
#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/video/video_statistics.h"
#include "framework/video/vistrel/twx_video_renderer.h"

namespace {

constexpr uint32_t kDefaultPreroll = 3500;
// Also the floor for GetMaxDecodedFrames, so a small preference value cannot take the queue below
// one step's worth.
constexpr uint32_t kDecodedFramesInStep = 15;
// Limit on decodedRecords; a picture arriving when this many wait is itself dropped and the older
// ones stay.
constexpr uint32_t kDecodedRecordRing = 25;
// Indexed by latency mode 0 to 2; a higher mode uses the first entry.
constexpr uint32_t kMaxDecodedFrames[] = {29, 22, 16};
// Dropping before decoding: a key frame later than this is dropped, another frame later
// than the second limit starts dropping.
constexpr int32_t kKeyFrameLateLimit = -1201;
constexpr int32_t kFrameLateLimit = -801;
// Late pictures in a row, counted after decoding, before CreateDecodedPacket starts checking
// frames ahead of the decoder.
constexpr uint32_t kDropsToEnableLateCheck = 30;
// The pool decoder hands a picture out once later frames fill its pipeline: with no frame
// waiting, a picture it holds that is due within this time is collected at once.
constexpr int32_t kHeldPictureDueMs = 250;
constexpr uint32_t kRecentDropsForKeyFrameRequest = 11;

// The picture size a record carries in segment 1 (width in offset, height in isValid).
bool AttachedSize(const QZCODEC_DATA* record, uint32_t& width, uint32_t& height)
{
    // The count test guards the read of segments[1]. On false, width and height keep whatever the
    // caller put there.
    if (!(record->flags & kQZFrameSizeAttached) || record->segmentCount < 2)
        return false;
    width = record->segments[1].offset;
    height = record->segments[1].isValid;
    return true;
}

// The "LatencyMode" of a stream source's properties.
bool ReadLatencyMode(IUnknown* holder, uint32_t& mode)
{
    // Takes no reference from the caller: holder stays the caller's to release, and both
    // interfaces queried here are released before returning. A null holder reads as no mode found.
    IQZStreamSource* source = nullptr;
    if (!holder || QZ_FAILED(holder->QueryInterface(IID_IQZStreamSource, reinterpret_cast<void**>(&source))) ||
        !source)
        return false;
    IQZValues* values = nullptr;
    const bool read = QZ_SUCCEEDED(source->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&values))) &&
                      values && QZ_SUCCEEDED(values->GetPropertyULONG32("LatencyMode", mode));
    if (values)
        values->Release();
    source->Release();
    return read;
}

}  // namespace

CTWXVideoFormat::CTWXVideoFormat(IQZCommonClassFactory* pClassFactory, CTWXVideoRenderer* pRenderer)
    : CVideoFormat(pClassFactory, pRenderer), twxRenderer(pRenderer)
{
    // This reference is given back in Close, after which twxRenderer is null; several methods test
    // for that.
    if (twxRenderer)
        twxRenderer->AddRef();
    dropHistory = new (std::nothrow) CQZBinaryHistoryCounter;
}

CTWXVideoFormat::~CTWXVideoFormat()
{
    // Close hands waiting pictures back through the decoder, so the decoder may be deleted only
    // afterwards.
    Close();
    delete decoder;
    decoder = nullptr;
}

uint32_t CTWXVideoFormat::GetDefaultPreroll(IQZValues* /*pHeader*/) { return kDefaultPreroll; }

uint32_t CTWXVideoFormat::GetMaxDecodedFramesInStep() { return kDecodedFramesInStep; }

uint32_t CTWXVideoFormat::GetMaxDecodedFrames()
{
    uint32_t frames = kMaxDecodedFrames[0];
    uint32_t mode = 0;
    IUnknown* context = twxRenderer ? twxRenderer->Context() : nullptr;
    // The context may stand for the source; otherwise the renderer's stream names it.
    bool found = ReadLatencyMode(context, mode);
    if (!found && twxRenderer)
        if (IQZStreamSource* source = twxRenderer->StreamSource()) {
            found = ReadLatencyMode(source, mode);
            source->Release();
        }
    if (found) {
        // Mode 1 gives 22 and mode 7 falls back to 29. The preference name below uses the mode as
        // read, so mode 7 still looks up "LatencyMode7TWMaxDecodedFrames".
        frames = mode <= 2 ? kMaxDecodedFrames[mode] : kMaxDecodedFrames[0];
        IQZPreferences* prefs = nullptr;
        if (context && QZ_SUCCEEDED(context->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&prefs))) &&
            prefs) {
            const std::string name = "LatencyMode" + std::to_string(mode) + "TWMaxDecodedFrames";
            ReadPrefUINT32(prefs, name.c_str(), frames);
            prefs->Release();
        }
    }
    // A preference of 10 would come out as 15, while 22 passes unchanged.
    return std::max(frames, GetMaxDecodedFramesInStep());
}

const uint8_t* CTWXVideoFormat::GetBitstreamHeader() const
{
    return payloadFormat ? payloadFormat->UnpackedHeader() : nullptr;
}

uint32_t CTWXVideoFormat::GetBitstreamHeaderSize() const
{
    return payloadFormat ? payloadFormat->UnpackedHeaderSize() : 0;
}

bool CTWXVideoFormat::IsKeyFramePacket(IQZPacket* pPacket)
{
    return pPacket && payloadFormat && payloadFormat->IsKeyFramePacket(pPacket);
}

bool CTWXVideoFormat::IsFirstKeyFramePacket(IQZPacket* pPacket)
{
    return pPacket && payloadFormat && payloadFormat->IsFirstKeyFramePacket(pPacket);
}

QZRESULT CTWXVideoFormat::SetCPUScalability(bool bOn)
{
    return decoder ? decoder->SetCPUScalability(bOn) : QZR_FAIL;
}

QZRESULT CTWXVideoFormat::SetKeyFrameMode(bool bKeyFrameMode)
{
    // The base class goes first, then the decoder, and the payload format changes only if both
    // accepted. Without a decoder, the base result alone is returned.
    QZRESULT res = CVideoFormat::SetKeyFrameMode(bKeyFrameMode);
    if (QZ_SUCCEEDED(res) && decoder) {
        res = decoder->SetKeyFrameMode(bKeyFrameMode);
        if (QZ_SUCCEEDED(res) && payloadFormat)
            payloadFormat->SetKeyFrameMode(bKeyFrameMode);
    }
    return res;
}

QZRESULT CTWXVideoFormat::SetVelocity(int32_t lVelocity)
{
    const QZRESULT res = CVideoFormat::SetVelocity(lVelocity);
    if (QZ_SUCCEEDED(res) && decoder) {
        decoder->SetVelocity(lVelocity);
        if (payloadFormat)
            payloadFormat->SetVelocity(lVelocity);
        // Drops counted at the old speed must not weigh on the new one. recentDrops keeps its last
        // value until DecideLateDrop adds the next event.
        if (dropHistory)
            dropHistory->Reset();
    }
    return res;
}

QZRESULT CTWXVideoFormat::UpdateStatistics(CTWXVideoRenderer* pRenderer)
{
    return decoder ? decoder->UpdateStatistics(pRenderer) : QZR_FAIL;
}

CTWXVDecoder* CTWXVideoFormat::CreateDecoder() { return new (std::nothrow) CTWXVDecoder; }

// Hook for derived classes, run on each assembled record before it is wrapped; nothing is done
// here.
void CTWXVideoFormat::CheckPacketBuffer(QZCODEC_DATA* /*pRecord*/) {}

bool CTWXVideoFormat::IsFrameSkippable(CMediaPacket* pFrame)
{
    // WrapPicture sets the flag on pictures that bring no size change, so a picture announcing a
    // new size is not skippable. A packet without a description has no such news and may be
    // skipped.
    return !pFrame || !pFrame->sampleDesc || (pFrame->flags & MDPCKT_TWX_SKIPPABLE);
}

void CTWXVideoFormat::OnDecodedPacketRelease(CMediaPacket*& pFrame)
{
    if (pFrame)
        pFrame->Clear();
    CVideoFormat::OnDecodedPacketRelease(pFrame);
}

bool CTWXVideoFormat::IsPlaying() const { return twxRenderer && twxRenderer->PlayState() == VIDEO_PLAYING; }

void CTWXVideoFormat::CountDropped()
{
    if (twxRenderer)
        twxRenderer->CountDroppedFrame();
}

QZRESULT CTWXVideoFormat::CreateAllocators()
{
    if (!twxRenderer)
        return QZR_UNEXPECTED;
    // Both old allocators are let go before new ones are made, so a failure below leaves none of
    // the earlier pair in use.
    QZReleaseAndNull(inputAllocator);
    twxRenderer->SetOutputAllocator(nullptr);
    IUnknown* context = twxRenderer->Context();
    inputAllocator = new (std::nothrow) CQZMemoryAllocator(context, true, false, 0, 30);
    if (!inputAllocator)
        return QZR_OUTOFMEMORY;
    inputAllocator->AddRef();
    allocatorProps request{};
    allocatorProps actual{};
    // The current properties are read first so that only the buffer count changes in the request.
    inputAllocator->GetProperties(&request);
    request.nNumBuffers = 0;
    inputAllocator->SetProperties(&request, &actual);
    auto* output = new (std::nothrow) CQZMemoryAllocator(context, true, false, 0, 30);
    if (!output)
        return QZR_OUTOFMEMORY;
    twxRenderer->SetOutputAllocator(output);
    output->GetProperties(&request);
    // Room for twice the decoded-frame limit plus ten: a limit of 29 asks for 68 buffers, and the
    // floor of 15 asks for 40.
    request.nNumBuffers = 2 * GetMaxDecodedFrames() + 10;
    output->SetProperties(&request, &actual);
    return QZR_OK;
}

QZRESULT CTWXVideoFormat::Init(IQZValues* pHeader)
{
    QZRESULT res = CVideoFormat::Init(pHeader);
    // Sequence state is reset even when the base class failed, so a later attempt starts clean.
    dropping = false;
    newSequence = true;
    if (QZ_FAILED(res))
        return res;
    if (!bufferPool || !twxRenderer)
        return QZR_OUTOFMEMORY;
    // Waiting pictures must go back while the decoder and output allocator they came from are
    // still in place; both are replaced below.
    ReleaseDecodedRecords();
    res = CreateAllocators();
    if (QZ_FAILED(res))
        return res;
    // The payload format holds on to the allocator it was built with, so a new allocator calls for
    // a new payload format.
    if (payloadFormat) {
        payloadFormat->Close();
        QZReleaseAndNull(payloadFormat);
    }
    payloadFormat = new (std::nothrow) TWXPayloadFormat(inputAllocator);
    if (!payloadFormat)
        return QZR_OUTOFMEMORY;
    payloadFormat->AddRef();
    delete decoder;
    decoder = CreateDecoder();
    if (!decoder)
        return QZR_OUTOFMEMORY;
    res = payloadFormat->Init(twxRenderer->Context(), 0);
    if (QZ_SUCCEEDED(res)) {
        res = payloadFormat->SetStreamHeader(pHeader);
        // A header without data for the payload format is no error; initialization goes on.
        if (res == QZR_NO_DATA)
            res = QZR_OK;
    }
    if (QZ_FAILED(res))
        return res;
    twxRenderer->SetStatisticText(VIDEO_STAT_CORVANTA, payloadFormat->IsCorvanta() ? "TRUE" : "FALSE");
    res = decoder->Init(twxRenderer->Context(), this, nullptr, inputAllocator, twxRenderer->OutputAllocator());
    if (QZ_FAILED(res))
        return res;
    // A decoder that cannot describe its image yet does not fail Init; the output format is then
    // simply not set up here.
    QZ_MOF* image = nullptr;
    if (QZ_SUCCEEDED(decoder->GetImageInfo(image)) && image) {
        res = SetupOutputFormat(image, decoder->CodecTag());
        if (QZ_FAILED(res))
            return res;
        if (codecWidth && codecHeight) {
            // The view gets the codec size without borders, and only when both dimensions are
            // known.
            twxRenderer->ResizeViewFrame({int32_t(codecWidth), int32_t(codecHeight)}, true);
            if (pHeader) {
                pHeader->SetPropertyULONG32("FrameWidth", codecWidth);
                pHeader->SetPropertyULONG32("FrameHeight", codecHeight);
            }
        }
    }
    // Remembered for DecodedQueueCapacity, with 0 standing for no queue.
    decodedQueueCapacity = decodedQueue ? decodedQueue->Capacity() : 0;
    return res;
}

QZRESULT CTWXVideoFormat::SetupOutputFormat(QZ_MOF* pFormat, uint32_t ulCodecTag)
{
    if (!outputBitmap) {
        outputBitmap = new (std::nothrow) QZBitmapInfoHeader;
        if (!outputBitmap)
            return QZR_OUTOFMEMORY;
    }
    // Borders are cleared first so that a format which brings none does not inherit those of an
    // earlier one.
    twxRenderer->SetBorders(0, 0, 0, 0);
    // The length must cover the larger structure before the cast below may read its fields.
    if (pFormat->length < sizeof(QZImageFormat))
        return QZR_DEC_TYPE_MISMATCH;
    auto* image = reinterpret_cast<QZImageFormat*>(pFormat);
    QZRESULT res = QZR_OK;
    codecWidth = image->width;
    codecHeight = image->height;
    outputBitmap->size = sizeof(QZBitmapInfoHeader);
    outputBitmap->width = int32_t(image->width);
    outputBitmap->height = int32_t(image->height);
    outputBitmap->planes = 1;
    if (pFormat->subTag == kQZTagYUV2) {
        outputBitmap->bitCount = image->bitCount;
        // I420 takes 12 bits per pixel. The value is also written into the image description, so
        // the caller's structure agrees with the bitmap.
        if (ulCodecTag == QZFourCC("CLV1")) {
            outputBitmap->bitCount = 12;
            image->bitCount = 12;
        }
        outputBitmap->compression = kFourCC_I420;
        if (pFormat->tag == kQZTagIMGB)
            twxRenderer->SetBorders(image->padWidth, image->extraWidth, image->padHeight, image->extraHeight);
    } else if (pFormat->subTag == QZFourCC("RGB3")) {
        outputBitmap->bitCount = image->bitCount;
        outputBitmap->compression = 0;
    } else {
        res = QZR_DEC_TYPE_MISMATCH;
    }
    // The bitmap covers picture and borders, so this has to follow SetBorders.
    outputBitmap->width += int32_t(twxRenderer->BorderLeft() + twxRenderer->BorderRight());
    outputBitmap->height += int32_t(twxRenderer->BorderTop() + twxRenderer->BorderBottom());
    // Bits are rounded up to whole bytes, and the product is formed in 64 bits so large pictures
    // do not wrap. At 640x480 and 12 bits this gives 460800 bytes.
    outputBitmap->imageSize =
        uint32_t((uint64_t(uint32_t(outputBitmap->width)) * uint32_t(outputBitmap->height) * outputBitmap->bitCount + 7) / 8);
    return res;
}

void CTWXVideoFormat::DisposeCodedRecord(QZCODEC_DATA* pRecord)
{
    if (!pRecord)
        return;
    // The coded bytes go back to the input allocator first, and the pointer is cleared so that
    // disposing of the record cannot reach them again.
    if (pRecord->data && inputAllocator)
        inputAllocator->ReleasePacketPtr(pRecord->data);
    pRecord->data = nullptr;
    if (payloadFormat)
        payloadFormat->DisposeQZCodecPacket(pRecord);
    else
        QZCodecDataFree(pRecord);
}

void CTWXVideoFormat::KillInputBuffer(void* pBuffer, void* pUserData)
{
    // The user data is the format object and the buffer is the record, as WrapCodedFrame set them.
    static_cast<CTWXVideoFormat*>(pUserData)->DisposeCodedRecord(static_cast<QZCODEC_DATA*>(pBuffer));
}

void CTWXVideoFormat::KillOutputBuffer(void* pBuffer, void* pUserData)
{
    auto* renderer = static_cast<CTWXVideoRenderer*>(pUserData);
    if (renderer && renderer->OutputAllocator() && pBuffer)
        renderer->OutputAllocator()->ReleasePacketPtr(static_cast<uint8_t*>(pBuffer));
}

void CTWXVideoFormat::KillTWXSampleDesc(void* pSampleDesc, void* pUserData)
{
    auto* record = static_cast<QZCODEC_DATA*>(pSampleDesc);
    auto* renderer = static_cast<CTWXVideoRenderer*>(pUserData);
    // WrapPicture moves the pixel pointer from the record to the packet, so data is normally null
    // here and just the record is freed. Memory still attached is returned first.
    if (record->data && renderer && renderer->OutputAllocator())
        renderer->OutputAllocator()->ReleasePacketPtr(record->data);
    QZCodecDataFree(record);
}

// Does nothing because the pixels are the decoder's; they go back through the sample description's
// free function below.
void CTWXVideoFormat::KillDecoderInternalBuffer(void* /*pBuffer*/, void* /*pUserData*/) {}

void CTWXVideoFormat::KillDecoderInternalBufferSampleDesc(void* pSampleDesc, void* pUserData)
{
    auto* self = static_cast<CTWXVideoFormat*>(pUserData);
    auto* record = static_cast<QZCODEC_DATA*>(pSampleDesc);
    // FreeFrame needs the record, so it runs before the record is freed. Release pairs with the
    // AddRef in WrapPicture and comes last, since it may destroy the object.
    if (self->decoder)
        self->decoder->FreeFrame(record);
    QZCodecDataFree(record);
    self->Release();
}

CMediaPacket* CTWXVideoFormat::WrapCodedFrame(QZCODEC_DATA* pRecord)
{
    auto* packet = new (std::nothrow) CMediaPacket;
    if (!packet)
        return nullptr;
    // The packet's buffer and data both point at the record itself, while the sizes count its
    // coded bytes. Code that reads data must treat it as a QZCODEC_DATA. If no packet can be made,
    // the record remains the caller's.
    packet->buffer = pRecord;
    packet->data = reinterpret_cast<uint8_t*>(pRecord);
    packet->bufferSize = packet->dataSize = pRecord->length;
    packet->time = pRecord->timestamp;
    // Record flags carry over, which is how the key frame bit reaches CreateDecodedPacket. The
    // buffer flag is masked out because this buffer is a record with its own free function.
    packet->flags = pRecord->flags & ~MDPCKT_USES_IQZBUFFER_FLAG;
    packet->userData = this;
    packet->freeBuffer = &CTWXVideoFormat::KillInputBuffer;
    return packet;
}

// One stream packet may complete several frames. Each finished frame is held in last until the
// next one appears, then queued; the final one is returned for the caller to queue. A null packet
// means the stream has ended and flushes the payload format.
CMediaPacket* CTWXVideoFormat::CreateAssembledPacket(IQZPacket* pPacket)
{
    if (!payloadFormat)
        return nullptr;
    twxRenderer->BltIfNeeded();
    const QZRESULT res = pPacket ? payloadFormat->SetPacket(pPacket) : payloadFormat->Flush();
    if (res == QZR_OUTOFMEMORY) {
        lastError = QZR_OUTOFMEMORY;
        return nullptr;
    }
    CMediaPacket* last = nullptr;
    QZCODEC_DATA* record = nullptr;
    while (payloadFormat->CreateQZCodecPacket(record) == QZR_OK && record) {
        CheckPacketBuffer(record);
        CMediaPacket* packet = WrapCodedFrame(record);
        if (!packet) {
            // The record has no packet to own it yet, so it is disposed of by hand; the frame
            // finished before it is still queued.
            DisposeCodedRecord(record);
            lastError = QZR_OUTOFMEMORY;
            ReturnAssembledPacket(last);
            return nullptr;
        }
        // No loss is counted before the first frame, nor in key frame mode at another speed, where
        // gaps are expected. From sequence 10 to 13 the gap is 2; from 65535 to 0 it is 0.
        if (lastSequence != -1 && (velocity == 100 || !keyFrameMode)) {
            const uint32_t gap = FramesLostBetween(uint16_t(lastSequence), record->sequence);
            // Outside playback, gaps count only for frames past the seek point. The signed
            // difference keeps the comparison right when timestamps wrap.
            if (gap && twxRenderer->Statistics() &&
                (IsPlaying() || int32_t(record->timestamp - seekTime) >= 1))
                twxRenderer->Statistics()->framesLost += gap;
        }
        lastSequence = record->sequence;
        lastFrameTime = record->timestamp;
        twxRenderer->BltIfNeeded();
        ReturnAssembledPacket(last);
        last = packet;
    }
    if (pPacket)
        return last;
    // The stream's end: the decoder gives out what it still holds.
    CMediaPacket* end = CreateFlushFrame(lastFrameTime);
    // Without a flush frame the last real frame is still delivered in the usual way.
    if (!end)
        return last;
    // Order matters: the flush frame must reach the decoder after the last real frame. Both are
    // queued here, so nothing is left to return.
    ReturnAssembledPacket(last);
    ReturnAssembledPacket(end);
    return nullptr;
}

CMediaPacket* CTWXVideoFormat::CreateFlushFrame(uint32_t ulTime)
{
    // An empty last frame makes the decoder give out the pictures it holds.
    QZCODEC_DATA* dummy = QZCodecDataAlloc(1);
    if (!dummy)
        return nullptr;
    dummy->timestamp = ulTime;
    // Follows on from the last real frame and wraps with it: 65535 gives 0, and so does -1 when no
    // frame has come yet. lastSequence is not advanced, so a later real frame with this number is
    // not counted as a gap.
    dummy->sequence = uint16_t(lastSequence + 1);
    dummy->lastPacket = 1;
    dummy->segmentCount = 1;
    dummy->segments[0] = {0, 0};
    CMediaPacket* frame = WrapCodedFrame(dummy);
    // Until it is wrapped, the record has no packet to free it.
    if (!frame)
        QZCodecDataFree(dummy);
    return frame;
}

bool CTWXVideoFormat::CollectDuePictures()
{
    // The queue state and the decode step below must stay under one lock. A flush is made only in
    // forward play, with room in the queue and no coded frame waiting. A picture 250 ms ahead is
    // collected; one 251 ms ahead waits.
    CQZMutexLock lock(decodedMutex);
    if (framesInDecoder.empty() || velocity <= 0 || !decodedQueue || decodedQueue->IsFull() || decodingSuspended ||
        decodeStopped || InputCount() > 0 ||
        twxRenderer->ComputeTimeAhead(framesInDecoder.front(), 0, nullptr) > kHeldPictureDueMs)
        return false;
    // Stamped with the newest frame fed in, so the flush does not lie before any picture still
    // held.
    CMediaPacket* flush = CreateFlushFrame(framesInDecoder.back());
    if (!flush)
        return false;
    // CreateDecodedPacket queues its pictures itself and returns null, so a changed count is the
    // sign that one got through.
    const uint32_t before = decodedQueue->Count();
    CreateDecodedPacket(flush);
    // Everything fed so far has been asked for; without this the next call would flush again for
    // the same frames.
    framesInDecoder.clear();
    return decodedQueue->Count() != before;
}

bool CTWXVideoFormat::DecodeFrame(uint32_t ulMaxPackets)
{
    // Pictures the decoder gave out beyond what the queue held wait here; they go out before
    // the next input (and when no input is left, as at the stream's end).
    bool produced = false;
    {
        CQZMutexLock lock(decodedMutex);
        if (!decodedRecords.empty() && decodedQueue && !decodedQueue->IsFull()) {
            const uint32_t before = decodedQueue->Count();
            CreateDecodedPacket(nullptr);
            produced = decodedQueue->Count() != before;
        }
    }
    // The base call stands on the left so that it runs even when pictures were already produced;
    // the same holds for CollectDuePictures below.
    produced = CVideoFormat::DecodeFrame(ulMaxPackets) || produced;
    return CollectDuePictures() || produced;
}

// At the end both last frames are normally queued inside the call, leaving null here; a frame
// comes back only when the flush frame could not be made.
void CTWXVideoFormat::OnPacketsEnded() { ReturnAssembledPacket(CreateAssembledPacket(nullptr)); }

QZRESULT CTWXVideoFormat::DecodeDone(QZCODEC_DATA* pPicture)
{
    if (twxRenderer)
        twxRenderer->BltIfNeeded();
    if (!pPicture)
        return QZR_OK;
    // The record is copied, not the pixels: the copy takes over the picture memory, so each path
    // below must pass it on or release it exactly once.
    QZCODEC_DATA* copy = QZCodecDataAlloc(std::max<uint32_t>(pPicture->segmentCount, 1));
    if (!copy) {
        // With no copy to queue, the memory goes straight back to its owner, the output allocator
        // or the decoder.
        if ((!decoder || decoder->IsMonolithic()) && twxRenderer && twxRenderer->OutputAllocator())
            twxRenderer->OutputAllocator()->ReleasePacketPtr(pPicture->data);
        else if (decoder)
            decoder->FreeFrame(pPicture);
        CountDropped();
        return QZR_OK;
    }
    memcpy(copy, pPicture, QZCodecDataRecordSize(pPicture->segmentCount));
    if (twxRenderer && twxRenderer->Statistics())
        ++twxRenderer->Statistics()->framesDecoded;
    // A picture settles all frames up to its time: with 100, 140 and 180 waiting, a picture at 140
    // leaves 180. The signed difference allows for timestamp wrap.
    while (!framesInDecoder.empty() && int32_t(pPicture->timestamp - framesInDecoder.front()) >= 0)
        framesInDecoder.pop_front();
    if (decodedRecords.size() < kDecodedRecordRing) {
        decodedRecords.push_back(copy);
    } else {
        // The picture still counts as decoded in the statistics, and is then counted as dropped
        // too.
        ReleaseDecodedPacket(copy);
        CountDropped();
    }
    return QZR_OK;
}

void CTWXVideoFormat::ReleaseDecodedPacket(QZCODEC_DATA*& pRecord)
{
    if (!pRecord)
        return;
    // Monolithic decoding, or no decoder, means the pixels came from the output allocator.
    // Otherwise the decoder must take its frame back, and the extra reference keeps this object
    // alive during that call. The caller's pointer is cleared in either case.
    if (!decoder || decoder->IsMonolithic()) {
        if (pRecord->data && twxRenderer && twxRenderer->OutputAllocator())
            twxRenderer->OutputAllocator()->ReleasePacketPtr(pRecord->data);
    } else {
        AddRef();
        decoder->FreeFrame(pRecord);
        Release();
    }
    QZCodecDataFree(pRecord);
    pRecord = nullptr;
}

void CTWXVideoFormat::ReleaseDecodedRecords()
{
    while (!decodedRecords.empty()) {
        QZCODEC_DATA* record = decodedRecords.front();
        decodedRecords.pop_front();
        ReleaseDecodedPacket(record);
    }
}

QZCODEC_DATA* CTWXVideoFormat::TakeDecodedRecord()
{
    if (decodedRecords.empty())
        return nullptr;
    QZCODEC_DATA* record = decodedRecords.front();
    decodedRecords.pop_front();
    return record;
}

bool CTWXVideoFormat::DecideLateDrop(QZCODEC_DATA* pRecord)
{
    const int32_t speed = std::abs(int32_t(velocity));
    const int32_t ahead = twxRenderer->ComputeTimeAhead(pRecord->timestamp, 0, nullptr);
    // The tolerance grows with speed above normal: 66 at speeds up to 100, 132 at 200. A picture
    // exactly at the threshold is kept.
    const int32_t threshold = speed <= 100 ? -66 : -(66 * speed) / 100;
    bool drop = ahead < threshold;
    // In accelerated key frame mode a late key frame is kept unless dropLateAccelKeyFrames is set.
    if (drop && (pRecord->flags & kQZFrameKey) && speed > 100 && keyFrameMode && !dropLateAccelKeyFrames)
        drop = false;
    // Pictures before the seek point are expected to be late, so they do not enter the history.
    if (int32_t(pRecord->timestamp - seekTime) >= 0 && dropHistory) {
        dropHistory->AddEvent(drop);
        recentDrops = dropHistory->CountOnes();
    }
    // Tested before this picture is counted, so after 30 drops in a row the next decision enables
    // the check, whatever its own result.
    if (consecutiveDrops >= kDropsToEnableLateCheck) {
        consecutiveDrops = 0;
        lateCheckEnabled = true;
    }
    if (drop)
        ++consecutiveDrops;
    else
        consecutiveDrops = 0;
    // At a speed other than 100, with at least 11 recent drops, the renderer is asked to switch to
    // key frames; KeyFrameRequestSent prevents repeats.
    if (velocity != 100 && !keyFrameMode && recentDrops >= kRecentDropsForKeyFrameRequest &&
        !twxRenderer->KeyFrameRequestSent())
        twxRenderer->SendKeyFrameModeRequest();
    return drop;
}

CMediaPacket* CTWXVideoFormat::WrapPicture(QZCODEC_DATA* pRecord, CMediaPacket*& pReusable)
{
    CMediaPacket* packet = bufferPool ? bufferPool->Get(0) : nullptr;
    // Packets come from the pool first, then from the spent input packet, and last from the heap.
    // Clearing the caller's pointer passes ownership, so the caller does not delete a packet now
    // in use.
    if (!packet && pReusable) {
        packet = pReusable;
        pReusable = nullptr;
        packet->Clear();
    }
    if (!packet) {
        packet = new (std::nothrow) CMediaPacket;
        if (!packet) {
            lastError = QZR_OUTOFMEMORY;
            // The record was handed over to this method, so the failure path must release it; the
            // caller only sees null.
            ReleaseDecodedPacket(pRecord);
            CountDropped();
            return nullptr;
        }
    }
    // Drops the other flags of the packet's previous use, above all a stale skippable mark.
    packet->flags &= MDPCKT_USES_IQZBUFFER_FLAG;
    packet->SetBuffer(pRecord->data, pRecord->data, pRecord->length, pRecord->length, 0);
    packet->time = pRecord->timestamp;
    // An old description must be freed with the user data it was set up with, so this comes before
    // userData changes below.
    if (packet->sampleDesc && packet->freeSampleDesc)
        packet->freeSampleDesc(packet->sampleDesc, packet->userData);
    packet->sampleDesc = pRecord;
    if (!decoder || decoder->IsMonolithic()) {
        // The packet owns the picture memory now.
        pRecord->length = 0;
        pRecord->data = nullptr;
        packet->freeBuffer = &CTWXVideoFormat::KillOutputBuffer;
        packet->freeSampleDesc = &CTWXVideoFormat::KillTWXSampleDesc;
        packet->userData = twxRenderer;
    } else {
        // The packet's free function calls back into this object and its decoder, so the packet
        // holds a reference until its description is freed.
        AddRef();
        packet->freeBuffer = &CTWXVideoFormat::KillDecoderInternalBuffer;
        packet->freeSampleDesc = &CTWXVideoFormat::KillDecoderInternalBufferSampleDesc;
        packet->userData = this;
        packet->flags |= MDPCKT_TWX_DECODER_BUFFER;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    const bool attached = AttachedSize(pRecord, width, height);
    // Until a first size arrives, every picture counts as changed. After 640x360, another 640x360
    // or a picture without a size is skippable, while 1280x720 is not.
    const bool changed = lastPictureWidth == 0 ||
                         (attached && (width != lastPictureWidth || height != lastPictureHeight));
    if (attached) {
        lastPictureWidth = width;
        lastPictureHeight = height;
    }
    if (!changed)
        packet->flags |= MDPCKT_TWX_SKIPPABLE;
    return packet;
}

// Takes ownership of the input frame, decodes it at most once and queues what comes out. A null
// input only drains waiting pictures. It always returns null, and callers watch the queue count
// instead.
CMediaPacket* CTWXVideoFormat::CreateDecodedPacket(CMediaPacket* pInputFrame)
{
    CMediaPacket* input = pInputFrame;
    if (input && lateCheckEnabled) {
        if (IsPlaying()) {
            const int32_t ahead = twxRenderer->ComputeTimeAhead(input->time, 0, nullptr);
            // A key frame decides afresh in both directions, while other frames can only start
            // dropping. A delta frame at -900 starts it, the frames after it go too, and a key
            // frame at -1000 ends it.
            if (input->flags & MDPCKT_KEYFRAME)
                dropping = ahead <= kKeyFrameLateLimit;
            else if (ahead <= kFrameLateLimit)
                dropping = true;
        } else {
            dropping = false;
        }
        // Few recent drops end the checking for later frames; the decision just made still applies
        // to this one.
        if (recentDrops <= 2)
            lateCheckEnabled = false;
        // A dropped frame counts as consumed: the step goes on to a new sequence and the pictures waiting.
        if (dropping) {
            CMediaPacket::DeletePacket(input);
            input = nullptr;
            CountDropped();
        }
    }
    // Pictures and times from before the seek are discarded before the decoder is reset and before
    // any waiting record is taken, so none can reach the new sequence.
    if (newSequence) {
        newSequence = false;
        ReleaseDecodedRecords();
        framesInDecoder.clear();
        if (decoder) {
            decoder->ResetSequence(seekTime);
            decoder->SetMode(twxRenderer->UseSurface2());
        }
    }
    bool decoded = input == nullptr;
    // The coded packet once decoded, kept for reuse as the first picture's packet.
    CMediaPacket* reusable = nullptr;
    QZRESULT decodeResult = QZR_OK;
    // Pictures left from an earlier step come before anything this input yields, which keeps their
    // order.
    QZCODEC_DATA* record = TakeDecodedRecord();
    do {
        twxRenderer->BltIfNeeded();
        if (!record && !decoded) {
            // Recorded before Decode, because DecodeDone removes entries during that call. A flush
            // frame has no data and produces no picture of its own, so it is not listed.
            if (input->dataSize > 0)
                framesInDecoder.push_back(input->time);
            decodeResult = decoder ? decoder->Decode(input, 100) : QZR_UNEXPECTED;
            if (twxRenderer->Statistics())
                ++twxRenderer->Statistics()->framesToDecoder;
            if (decodeResult == QZR_OUTOFMEMORY)
                lastError = QZR_OUTOFMEMORY;
            decoded = true;
            reusable = input;
            input = nullptr;
            // With a full queue the new pictures stay in decodedRecords for a later step.
            if (decodedQueue && !decodedQueue->IsFull())
                record = TakeDecodedRecord();
        }
        if (record && IsPlaying() && DecideLateDrop(record)) {
            ++latePicturesDropped;
            // Also sets record to null, so the wrapping below is passed over.
            ReleaseDecodedPacket(record);
            CountDropped();
        }
        if (record) {
            CMediaPacket* packet = WrapPicture(record, reusable);
            record = nullptr;
            // Every picture goes to the queue here, so the base loop goes on to the next input.
            if (packet && !ReturnDecodedPacket(packet))
                DropFrame(packet);
        }
        if (decodedQueue && !decodedQueue->IsFull())
            record = TakeDecodedRecord();
    } while ((record || !decoded) && QZ_SUCCEEDED(decodeResult));
    // After a failed decode one picture may have been taken but not wrapped; it goes back to the
    // front to keep its place.
    if (record)
        decodedRecords.push_front(record);
    if (input)
        CMediaPacket::DeletePacket(input);
    // Still set when no picture took over the packet, as when the decoder gave nothing out.
    if (reusable)
        CMediaPacket::DeletePacket(reusable);
    return nullptr;
}

bool CTWXVideoFormat::IsBitmapFormatChanged(QZBitmapInfoHeader& /*header*/, CMediaPacket* pFrame)
{
    auto* record = pFrame ? static_cast<QZCODEC_DATA*>(pFrame->sampleDesc) : nullptr;
    // Without a description there is nothing to compare, so a change is reported only while no
    // size is known.
    if (!record)
        return bitmapWidth == 0;
    uint32_t width = 0;
    uint32_t height = 0;
    if (AttachedSize(record, width, height) && bitmapWidth != 0)
        return width != bitmapWidth || height != bitmapHeight;
    // Reached with no readable size or none set yet; a record flagged as sized but lacking the
    // second segment still reports a change.
    return bitmapWidth == 0 || (record->flags & kQZFrameSizeAttached);
}

QZRESULT CTWXVideoFormat::InitBitmapInfoHeader(QZBitmapInfoHeader& header, CMediaPacket* pFrame)
{
    // Before an output format exists the header is left untouched and the call still succeeds.
    if (!outputBitmap)
        return QZR_OK;
    auto* record = pFrame ? static_cast<QZCODEC_DATA*>(pFrame->sampleDesc) : nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    if (record && AttachedSize(record, width, height)) {
        // bitmapWidth and bitmapHeight hold the picture size alone, while outputBitmap includes
        // the borders. A 320x240 picture with 8 columns on each side gives a width of 336 and, at
        // 12 bits, 120960 bytes.
        if (width != bitmapWidth || height != bitmapHeight) {
            bitmapWidth = width;
            bitmapHeight = height;
            outputBitmap->width = int32_t(width + twxRenderer->BorderLeft() + twxRenderer->BorderRight());
            outputBitmap->height = int32_t(height + twxRenderer->BorderTop() + twxRenderer->BorderBottom());
            outputBitmap->imageSize = uint32_t(
                (uint64_t(uint32_t(outputBitmap->width)) * uint32_t(outputBitmap->height) * outputBitmap->bitCount + 7) /
                8);
        }
    } else {
        bitmapWidth = uint32_t(outputBitmap->width);
        bitmapHeight = uint32_t(outputBitmap->height);
    }
    header = *outputBitmap;
    return QZR_OK;
}

void CTWXVideoFormat::Reset()
{
    if (payloadFormat)
        payloadFormat->Reset();
    // Only marks the new sequence: waiting pictures are released by the next CreateDecodedPacket.
    // Zeroed sizes make the next picture count as a format change, and a sequence of -1 keeps its
    // first frame out of the loss count.
    newSequence = true;
    lastPictureWidth = lastPictureHeight = 0;
    bitmapWidth = bitmapHeight = 0;
    lastSequence = -1;
    lastFrameTime = 0;
    CVideoFormat::Reset();
}

void CTWXVideoFormat::Close()
{
    CVideoFormat::Close();
    // Runs while decoder and renderer are still present, since one of them owns the pixels. The
    // renderer reference is therefore given up last.
    ReleaseDecodedRecords();
    if (payloadFormat) {
        payloadFormat->Close();
        QZReleaseAndNull(payloadFormat);
    }
    newSequence = true;
    lastPictureWidth = lastPictureHeight = 0;
    bitmapWidth = bitmapHeight = 0;
    lastSequence = -1;
    lastFrameTime = 0;
    QZReleaseAndNull(inputAllocator);
    delete outputBitmap;
    outputBitmap = nullptr;
    delete dropHistory;
    dropHistory = nullptr;
    QZReleaseAndNull(twxRenderer);
}
