/*
 * Turns the packets of a Windows Media video stream into decoded frames for the renderer. Init
 * parses the opaque data, then builds the allocators and one decoder per sub-stream, and picks the
 * active one. Each assembled packet carries a codec record; CreateDecodedPacket feeds it to the
 * active decoder, whose frames come back through DecodeDone into a ring of records, and from there
 * they are wrapped as media packets for the decoded queue. Frame memory has one owner at a time,
 * first the ring record and then the packet. The ring must therefore be emptied before the
 * decoders or the output allocator that supplied the memory go away.
 */
#include "framework/renderers/wm/wm_video_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/renderers/wm/wm_opaque_data.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ticks.h"

namespace {

const char* const kLogSource = "wmvformat";
// Frame records carry at most a handful of segments; a larger count is not copied.
constexpr uint32_t kMaxRecordSegments = 16;

// The descriptor field of an input packet holds a packed number, not an address: the rule sits in
// the low 16 bits and the ASM flags above it. A value of 0x00020003 gives rule 3.
uint32_t RuleOf(const CMediaPacket* pPacket) { return uint32_t(reinterpret_cast<uintptr_t>(pPacket->sampleDesc)) & 0xFFFF; }

}  // namespace

CWMVideoFormat::CWMVideoFormat(IQZCommonClassFactory* pClassFactory, CWMVideoRenderer* pRenderer)
    : CVideoFormat(pClassFactory, pRenderer), m_pWMRenderer(pRenderer)
{
    // This reference lasts for the life of the object. Close leaves it alone and only the
    // destructor gives it back.
    m_pContext = pRenderer ? pRenderer->Context() : nullptr;
    if (m_pContext)
        m_pContext->AddRef();
}

CWMVideoFormat::~CWMVideoFormat()
{
    // Closing comes first because the decoders and allocators it releases were created with the
    // context.
    Close();
    if (m_pContext)
        m_pContext->Release();
}

// Each stage runs only while the result so far is a success, so a failure falls through to the one
// exit that frees the parsed data and the opaque buffer. Decoders created before the failure stay
// in the list until the next successful parse or Close deletes them.
QZRESULT CWMVideoFormat::Init(IQZValues* pHeader)
{
    QZRESULT res = CVideoFormat::Init(pHeader);
    if (QZ_FAILED(res))
        return res;
    IQZBuffer* opaque = nullptr;
    if (pHeader)
        pHeader->GetPropertyBuffer("OpaqueData", opaque);
    QZWMOpaqueDataInfo info;
    res = ParseWMOpaqueData(m_pContext, opaque, &info);
    if (QZ_SUCCEEDED(res)) {
        m_ruleMap = info.ruleMap;
        // Records left from an earlier Init hold memory of the old decoders or the old output
        // allocator. They have to go back before CreateAllocators and DeleteDecoders replace
        // those.
        FlushDecodedRing();
        res = CreateAllocators();
    }
    if (QZ_SUCCEEDED(res)) {
        DeleteDecoders();
        for (uint32_t i = 0; i < info.subStreamCount && QZ_SUCCEEDED(res); ++i) {
            CWMVideoDecoder* decoder = CreateDecoder();
            if (!decoder) {
                res = QZR_OUTOFMEMORY;
                break;
            }
            // The list takes ownership before Init is tried, so a decoder that fails to initialise
            // or open is still closed and deleted by DeleteDecoders.
            m_decoders.push_back(decoder);
            res = decoder->Init(m_pContext, m_pWMRenderer, this, info.buffers[i], m_pInputAllocator,
                                m_pOutputAllocator, 1, -42);
            if (QZ_SUCCEEDED(res))
                res = decoder->Open();
            if (QZ_SUCCEEDED(res)) {
                uint32_t owns = 0;
                // The answer steers ReleaseFrameMemory for the whole format: nonzero sends frames
                // back to the decoder, zero to the output allocator. A failed query leaves the
                // flag as it was.
                if (QZ_SUCCEEDED(decoder->GetProperty(kWMPropOwnsOutput, &owns)))
                    m_bDecoderOwnsOutput = owns != 0;
            }
        }
        // One past the last index names no sub-stream. The value stands until
        // GetInitialActiveSubStream chooses, and remains if a decoder failed and that step is
        // skipped.
        m_ulActiveSubStream = uint32_t(m_decoders.size());
    }
    if (QZ_SUCCEEDED(res))
        res = GetInitialActiveSubStream();
    if (QZ_SUCCEEDED(res)) {
        if (QZ_FAILED(BuildRuleToFlagMap(pHeader, m_ruleFlagMap))) {
            // Without flags no packet is a switch point.
            m_ruleFlagMap.assign(m_ruleMap.size(), 0);
            for (size_t i = 1; i < m_ruleFlagMap.size(); i += 2)
                m_ruleFlagMap[i] = 1;
        }
        // Both maps are indexed by the same rule number, so their sizes must agree: four rules
        // need four flag entries.
        if (m_ruleFlagMap.size() != m_ruleMap.size())
            res = QZR_FAIL;
        else
            m_unRuleCount = uint16_t(m_ruleMap.size());
    }
    if (QZ_SUCCEEDED(res)) {
        QZ_MOF* image = nullptr;
        res = ActiveDecoder() ? ActiveDecoder()->GetImageInfo(&image) : QZR_FAIL;
        if (QZ_SUCCEEDED(res))
            res = SetupOutputFormat(image);
        // The output size is still zero if the codec's image format was too short to read. The
        // view is then sized later, when WrapDecodedRecord handles the first frame.
        if (QZ_SUCCEEDED(res) && m_ulOutputWidth && m_ulOutputHeight && m_pWMRenderer)
            m_pWMRenderer->ResizeViewFrame({int32_t(m_ulOutputWidth), int32_t(m_ulOutputHeight)}, true);
    }
    if (QZ_SUCCEEDED(res)) {
        // Read only now because SetupOutputFormat may have resized the decoded queue. The reset
        // flag makes the first CreateDecodedPacket start with an empty ring and lets the first
        // sub-stream switch ignore the hold time.
        m_ulOutputRingSize = decodedQueue ? decodedQueue->Capacity() : 0;
        m_bReset = true;
    }
    ClearWMOpaqueDataInfo(&info);
    if (opaque)
        opaque->Release();
    return res;
}

// Can run again on a live format: each old allocator is released before its member is overwritten.
// A missing context or renderer is reported with the same code as a failed allocation.
QZRESULT CWMVideoFormat::CreateAllocators()
{
    if (!m_pContext || !m_pWMRenderer)
        return QZR_OUTOFMEMORY;
    if (m_pInputAllocator)
        m_pInputAllocator->Release();
    m_pInputAllocator = new (std::nothrow) CQZBufferMemoryAllocator(m_pContext, true);
    if (!m_pInputAllocator)
        return QZR_OUTOFMEMORY;
    m_pInputAllocator->AddRef();
    allocatorProps props{};
    m_pInputAllocator->GetProperties(&props);
    // No buffer count is requested here; the size is set packet by packet in
    // CreateAssembledPacket.
    props.nNumBuffers = 0;
    allocatorProps granted{};
    m_pInputAllocator->SetProperties(&props, &granted);

    auto* output = new (std::nothrow) CQZMemoryAllocator(m_pContext, true, false, 0, 30);
    if (!output)
        return QZR_OUTOFMEMORY;
    output->AddRef();
    output->GetProperties(&props);
    // The count grows with the decoded queue limit: a limit of 5 frames gives 2 * 5 + 10 = 20
    // buffers.
    props.nNumBuffers = 2 * m_ulMaxDecodedFrames + 10;
    output->SetProperties(&props, &granted);
    // The renderer is handed the allocator and then asked for it, so the format works with
    // whichever one the renderer returns. The local reference is dropped in between.
    m_pWMRenderer->SetOutputAllocator(output);
    output->Release();
    if (m_pOutputAllocator)
        m_pOutputAllocator->Release();
    // Cleared so that a failing GetOutputAllocator cannot leave the released pointer behind for
    // Close to release a second time.
    m_pOutputAllocator = nullptr;
    return m_pWMRenderer->GetOutputAllocator(&m_pOutputAllocator);
}

// Picks the sub-stream with the highest average bit rate. The comparison is strict, so the first
// of equals wins: rates 100, 300, 300 choose index 1. Only when every rate is zero does the last
// sub-stream win. A decoder that cannot report its rate fails the whole choice.
QZRESULT CWMVideoFormat::GetInitialActiveSubStream()
{
    if (m_decoders.empty())
        return QZR_FAIL;
    if (m_decoders.size() == 1) {
        m_ulActiveSubStream = 0;
        return QZR_OK;
    }
    uint32_t best = 0;
    uint32_t bestRate = 0;
    bool found = false;
    for (uint32_t i = 0; i < m_decoders.size(); ++i) {
        uint32_t rate = 0;
        const QZRESULT res = m_decoders[i]->GetAvgBitRate(&rate);
        if (QZ_FAILED(res))
            return res;
        if (rate > bestRate) {
            best = i;
            bestRate = rate;
            found = true;
        }
    }
    // The reader sorts a group's sub-streams by rising bit rate: the last is the best.
    m_ulActiveSubStream = found ? best : uint32_t(m_decoders.size() - 1);
    return QZR_OK;
}

// Keeps two sizes apart: the output size is the visible picture, while the bitmap header describes
// the full buffer with its padding. A null or short format leaves both untouched, but the queue
// limit at the end is still brought up to date.
QZRESULT CWMVideoFormat::SetupOutputFormat(const QZ_MOF* pFormat)
{
    if (!m_pBitmapHeader) {
        m_pBitmapHeader = new (std::nothrow) QZBitmapInfoHeader{};
        if (!m_pBitmapHeader)
            return QZR_OUTOFMEMORY;
    }
    QZRESULT res = QZR_OK;
    if (pFormat && pFormat->length >= sizeof(QZ_MOF) + 10) {
        const auto* image = reinterpret_cast<const QZWMImageFormat*>(pFormat);
        // Only a full-length IMGB record has four padding values, in the order left, top, right,
        // bottom. Otherwise the first two are read as right and bottom, and the picture starts at
        // the buffer's top left corner.
        const bool padded = pFormat->tag == kQZTagIMGB && pFormat->length >= sizeof(QZWMImageFormat);
        switch (pFormat->subTag) {
        case kQZTagRGB3:
            m_pBitmapHeader->compression = 0;
            break;
        case kQZTagYUY2:
            m_pBitmapHeader->compression = kWMFourCC_YUY2;
            break;
        default:
            m_pBitmapHeader->compression = kWMFourCC_I420;
            break;
        }
        m_ulOutputWidth = image->width;
        m_ulOutputHeight = image->height;
        m_pBitmapHeader->bitCount = image->bitCount;
        const uint32_t left = padded ? image->padding[0] : 0;
        const uint32_t top = padded ? image->padding[1] : 0;
        const uint32_t right = padded ? image->padding[2] : image->padding[0];
        const uint32_t bottom = padded ? image->padding[3] : image->padding[1];
        m_pBitmapHeader->size = sizeof(QZBitmapInfoHeader);
        // With a 320x240 picture and 16 pixels of padding on each side, the header becomes 352x272
        // and the clip rectangle runs from (16, 16) to (336, 256). Without padding the two sizes
        // match and the clip is cleared.
        m_pBitmapHeader->width = int32_t(left + image->width + right);
        m_pBitmapHeader->height = int32_t(top + image->height + bottom);
        if (m_pWMRenderer) {
            if (uint32_t(m_pBitmapHeader->width) == image->width && uint32_t(m_pBitmapHeader->height) == image->height)
                m_pWMRenderer->ClearClipRect();
            else
                m_pWMRenderer->SetClipRect(int32_t(left), int32_t(top), int32_t(left + image->width),
                                           int32_t(top + image->height));
        }
        m_pBitmapHeader->planes = 1;
        // The product is formed in 64 bits so that it does not wrap at 32, then rounded up to
        // whole bytes and capped at the field's maximum. At 352x272 and 12 bits per pixel it gives
        // 143616 bytes.
        const uint64_t bits = uint64_t(uint32_t(m_pBitmapHeader->width)) * uint32_t(m_pBitmapHeader->height) *
                              m_pBitmapHeader->bitCount;
        m_pBitmapHeader->imageSize = uint32_t(std::min<uint64_t>((bits + 7) / 8, UINT32_MAX));
    }
    uint32_t queued = 0;
    // The queue is resized only for a nonzero count that differs from the present limit, and a
    // failed resize becomes the result of the whole method.
    if (ActiveDecoder() && QZ_SUCCEEDED(ActiveDecoder()->GetProperty(kWMPropQueuedFrames, &queued)) &&
        queued != m_ulMaxDecodedFrames && queued) {
        m_ulMaxDecodedFrames = queued;
        res = ResetOutputQueueSize(queued);
    }
    return res;
}

// Builds a packet around a one-segment codec record holding a private copy of the payload. Null
// means there is nothing to decode, whether the packet was lost or memory ran out. The packet's
// free callback, KillWMVInputBuffer, undoes both allocations.
CMediaPacket* CWMVideoFormat::CreateAssembledPacket(IQZPacket* pPacket)
{
    if (!pPacket || !m_pInputAllocator)
        return nullptr;
    if (pPacket->IsLost()) {
        // A loss produces no packet but moves the counter, so records built afterwards carry a
        // different sequence number from those before the gap.
        ++m_unSequenceCounter;
        return nullptr;
    }
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return nullptr;
    const uint16_t rule = pPacket->GetASMRuleNumber();
    QZCODEC_DATA* record = QZCodecDataAlloc(1);
    auto* packet = record ? new (std::nothrow) CMediaPacket : nullptr;
    // The allocator is set to this packet's payload size before a buffer is taken from it, since
    // packet sizes vary.
    allocatorProps props{buffer->GetSize(), 0};
    allocatorProps granted{};
    uint8_t* memory = nullptr;
    if (packet && buffer->GetBuffer() && m_pInputAllocator->SetProperties(&props, &granted) == QZR_OK)
        memory = m_pInputAllocator->GetPacketBuffer(nullptr);
    // Every failure above leaves the memory pointer null, so this one branch cleans up for a
    // missing record, packet, payload or buffer.
    if (!memory) {
        delete packet;
        QZCodecDataFree(record);
        buffer->Release();
        return nullptr;
    }
    std::memcpy(memory, buffer->GetBuffer(), buffer->GetSize());
    record->length = buffer->GetSize();
    record->data = memory;
    record->timestamp = pPacket->GetTime();
    record->sequence = m_unSequenceCounter;
    // A rule number beyond the map gets no flags, so its packet cannot trigger a sub-stream
    // switch.
    record->flags = rule < m_ruleFlagMap.size() ? m_ruleFlagMap[rule] : 0;
    record->segmentCount = 1;
    buffer->Release();
    packet->data = reinterpret_cast<uint8_t*>(record);
    packet->buffer = record;
    packet->dataSize = record->length;
    packet->bufferSize = record->length;
    packet->time = record->timestamp;
    // Only the switch-point bit of the file's rule flags reaches the packet's own flags.
    packet->flags = record->flags & kWMRuleFlagSwitchPoint;
    // Packs two numbers into a pointer-sized field, to be read back with RuleOf: rule 3 with ASM
    // flags 2 is stored as 0x00020003. It must not be dereferenced.
    packet->sampleDesc = reinterpret_cast<void*>(uintptr_t(rule | uint32_t(pPacket->GetASMFlags()) << 16));
    packet->userData = this;
    packet->freeBuffer = &CWMVideoFormat::KillWMVInputBuffer;
    return packet;
}

// The payload goes back to the allocator before the record is freed, because the record holds the
// only pointer to it used here.
void CWMVideoFormat::KillWMVInputBuffer(void* pRecord, void* pFormat)
{
    auto* record = static_cast<QZCODEC_DATA*>(pRecord);
    auto* format = static_cast<CWMVideoFormat*>(pFormat);
    if (!record)
        return;
    if (record->data && format && format->m_pInputAllocator)
        format->m_pInputAllocator->ReleasePacketPtr(record->data);
    QZCodecDataFree(record);
}

// Frame memory must return to whoever supplied it. The decoder gets it when it owns its output and
// one is active; in other cases the output allocator does. Null is accepted, which
// KillWMVSampleDesc relies on for records whose memory has moved to a packet.
void CWMVideoFormat::ReleaseFrameMemory(uint8_t* pMemory)
{
    if (!pMemory)
        return;
    if (m_bDecoderOwnsOutput && ActiveDecoder())
        ActiveDecoder()->ReleaseBuffer(pMemory);
    else if (m_pOutputAllocator)
        m_pOutputAllocator->ReleasePacketPtr(pMemory);
}

void CWMVideoFormat::KillWMVOutputBuffer(void* pMemory, void* pFormat)
{
    if (pFormat)
        static_cast<CWMVideoFormat*>(pFormat)->ReleaseFrameMemory(static_cast<uint8_t*>(pMemory));
}

// Frees a record with any frame memory it still holds. For a record in the ring that is the whole
// frame; after WrapDecodedRecord the data pointer is null and only the record goes.
void CWMVideoFormat::KillWMVSampleDesc(void* pRecord, void* pFormat)
{
    auto* record = static_cast<QZCODEC_DATA*>(pRecord);
    if (!record)
        return;
    KillWMVOutputBuffer(record->data, pFormat);
    QZCodecDataFree(record);
}

// Takes over the frame memory of a decoded record in every case, storing it in the ring or
// releasing it. A dropped frame still returns success, so the decoder sees no error. A null record
// merely gives the renderer its chance to draw.
QZRESULT CWMVideoFormat::DecodeDone(QZCODEC_DATA* pRecord)
{
    QZLog_Set_FileAndLine(kLogSource, 471);
    if (pRecord) {
        QZLog2(kWMVideoLogCategory, "DecodeDone((dataLength=%lu,data=0x%08x,ts=%lu,seqNum=%u,flags=%u,last=%lu,numSeg=%lu)",
               static_cast<unsigned long>(pRecord->length), uint32_t(reinterpret_cast<uintptr_t>(pRecord->data)),
               static_cast<unsigned long>(pRecord->timestamp), unsigned(pRecord->sequence), unsigned(pRecord->flags),
               static_cast<unsigned long>(pRecord->lastPacket), static_cast<unsigned long>(pRecord->segmentCount));
    }
    if (m_pWMRenderer)
        m_pWMRenderer->BltIfNeeded();
    if (!pRecord)
        return QZR_OK;
    // A step back (after a seek) counts nothing, and after a reset the next frame starts over.
    uint32_t step = 0;
    // With the last frame at 1000, a frame at 1040 adds 40 to the media time. One at 500 adds
    // nothing but becomes the new base. The check also keeps the unsigned subtraction from
    // wrapping.
    if (!m_bStepRestart && pRecord->timestamp >= m_ulLastDecodedTime)
        step = pRecord->timestamp - m_ulLastDecodedTime;
    m_bStepRestart = false;
    m_ulLastDecodedTime = pRecord->timestamp;
    m_ulMediaTimeTotal += step;
    // The ratio is decoding time over media time: 10 ms spent on 40 ms of video gives 0.25. While
    // no media time has been counted the old ratio stays, which avoids dividing by zero.
    if (m_ulMediaTimeTotal)
        m_dDecodeTimeRatio = double(m_ulDecodeTimeTotal) / double(m_ulMediaTimeTotal);
    if (m_pWMRenderer) {
        m_pWMRenderer->SetDecodeTimeRatio(m_dDecodeTimeRatio);
        if (m_pWMRenderer->Statistics())
            ++m_pWMRenderer->Statistics()->framesDecoded;
    }
    m_ulDecodeTimeTotal += GetTickCount() - m_ulDecodeStart;

    // A count of zero is treated as one, since the record itself always has to be copied.
    const uint32_t segments = pRecord->segmentCount ? pRecord->segmentCount : 1;
    QZCODEC_DATA* copy = segments <= kMaxRecordSegments ? QZCodecDataAlloc(segments) : nullptr;
    if (!copy) {
        ReleaseFrameMemory(pRecord->data);
        if (m_pWMRenderer)
            m_pWMRenderer->CountDroppedFrame();
        return QZR_OK;
    }
    // The copy is shallow: it takes over the frame memory through the data pointer, while the
    // record passed in stays with the caller.
    std::memcpy(copy, pRecord, QZCodecDataRecordSize(segments));
    copy->segmentCount = pRecord->segmentCount;
    if (m_decodedRing.size() < kWMDecodedRingEntries) {
        m_decodedRing.push_back(copy);
        return QZR_OK;
    }
    QZLog_Set_FileAndLine(kLogSource, 557);
    QZLog2(kWMVideoLogCategory, "\tDecodeDone() - could not add to m_pDecodedRingBuffer - dropping frame %lu",
           static_cast<unsigned long>(pRecord->timestamp));
    // The ring is full, so the copy is destroyed together with its frame memory. The newest frame
    // is lost and the older ones keep their place.
    KillWMVSampleDesc(copy, this);
    if (m_pWMRenderer)
        m_pWMRenderer->CountDroppedFrame();
    return QZR_OK;
}

// Hands out the oldest record first. The caller then owns it and must wrap it or pass it to
// KillWMVSampleDesc.
QZCODEC_DATA* CWMVideoFormat::PopDecodedRing()
{
    if (m_decodedRing.empty())
        return nullptr;
    QZCODEC_DATA* record = m_decodedRing.front();
    m_decodedRing.pop_front();
    return record;
}

void CWMVideoFormat::FlushDecodedRing()
{
    while (QZCODEC_DATA* record = PopDecodedRing())
        KillWMVSampleDesc(record, this);
}

// An empty queue reports time 0 for its oldest frame, so the count in the first slot is needed to
// tell that from a real frame at time 0.
void CWMVideoFormat::GetQueueState(uint32_t (&state)[7])
{
    CMediaPacket* oldest = PeekDecoded();
    state[0] = DecodedCount();
    state[1] = m_ulMaxDecodedFrames;
    state[2] = oldest ? oldest->time : 0;
    state[3] = 0;
    state[4] = m_pWMRenderer ? m_pWMRenderer->PlaybackTime() : 0;
    state[5] = 0;
    state[6] = 0;
}

// Decides whether an input packet is decoded; false makes the caller delete it. Packets of the
// active sub-stream pass. Others pass only if they can start a switch, which then makes their
// sub-stream the active one.
bool CWMVideoFormat::ChooseSubStream(CMediaPacket* pInput)
{
    const uint32_t count = uint32_t(m_decoders.size());
    const uint32_t rule = RuleOf(pInput);
    const uint32_t k = rule < m_ruleMap.size() ? SubStreamForRule(m_ruleMap, rule, count, m_ulActiveSubStream) : 0;
    if (k >= count)
        return false;
    if (k == m_ulActiveSubStream)
        return true;
    // The first test keeps the unsigned difference from wrapping when time has gone back. A switch
    // needs a switch-point packet and either an expired hold time since the last switch or a
    // pending reset, which waives the hold.
    const bool pastHold = pInput->time >= m_ulSwitchTime && pInput->time - m_ulSwitchTime > kWMSwitchHoldMs;
    if (!(pInput->flags & kWMRuleFlagSwitchPoint) || !(pastHold || m_bReset))
        return false;
    m_ulActiveSubStream = k;
    m_ulSwitchTime = pInput->time;
    m_decoders[k]->ProvideSegmentInfoOnNextDecodedFrame();
    return true;
}

// Consumes the record whatever happens: it ends up attached to the returned packet or is destroyed
// and counted as dropped. Null therefore means that the frame is gone.
CMediaPacket* CWMVideoFormat::WrapDecodedRecord(QZCODEC_DATA* pRecord, CMediaPacket*& pReusable, QZRESULT& result)
{
    // ResetFields zeroes the output width, so the first frame after a reset reads the codec's
    // image format again. If no width results, the frame is dropped below.
    if (!m_ulOutputWidth && ActiveDecoder()) {
        QZ_MOF* image = nullptr;
        QZRESULT res = ActiveDecoder()->GetImageInfo(&image);
        if (QZ_SUCCEEDED(res))
            res = SetupOutputFormat(image);
        if (res == QZR_UNSUPPORTED_VIDEO)
            lastError = res;
        if (m_ulOutputWidth && m_ulOutputHeight && m_pWMRenderer)
            m_pWMRenderer->ResizeViewFrame({int32_t(m_ulOutputWidth), int32_t(m_ulOutputHeight)}, true);
    }
    CMediaPacket* packet = nullptr;
    if (m_ulOutputWidth) {
        // A pooled packet is preferred, then the caller's input packet, then a new one. Taking the
        // input clears the caller's pointer so that it is not deleted at the end of
        // CreateDecodedPacket.
        packet = bufferPool ? bufferPool->Get(0) : nullptr;
        if (!packet && pReusable) {
            packet = pReusable;
            pReusable = nullptr;
        }
        if (!packet)
            packet = new (std::nothrow) CMediaPacket;
        if (!packet) {
            result = QZR_OUTOFMEMORY;
            lastError = result;
        }
    }
    if (!packet) {
        KillWMVSampleDesc(pRecord, this);
        if (m_pWMRenderer)
            m_pWMRenderer->CountDroppedFrame();
        return nullptr;
    }
    packet->SetBuffer(pRecord->data, pRecord->data, pRecord->length, pRecord->length, 0);
    packet->freeBuffer = &CWMVideoFormat::KillWMVOutputBuffer;
    packet->userData = this;
    packet->time = pRecord->timestamp;
    packet->flags &= MDPCKT_USES_IQZBUFFER_FLAG;
    // A reused packet may still hold a descriptor, which has to be freed before the new one
    // overwrites it.
    if (packet->sampleDesc && packet->freeSampleDesc)
        packet->freeSampleDesc(packet->sampleDesc, packet->userData);
    // The packet now owns the frame memory and frees it through KillWMVOutputBuffer. Leaving the
    // pointer in the record would release the same memory again when the descriptor is freed.
    pRecord->data = nullptr;
    pRecord->length = 0;
    packet->sampleDesc = pRecord;
    packet->freeSampleDesc = &CWMVideoFormat::KillWMVSampleDesc;
    return packet;
}

// Decodes an input, or with null just drains the ring. Each pass queues the frame made in the pass
// before, so the last frame is returned instead of queued. If one input yields A and B, the first
// pass wraps A, the second queues A and wraps B, and B is returned.
CMediaPacket* CWMVideoFormat::CreateDecodedPacket(CMediaPacket* pInputFrame)
{
    CMediaPacket* input = pInputFrame;
    if (input && !ChooseSubStream(input)) {
        CMediaPacket::DeletePacket(input);
        input = nullptr;
    }
    bool consumed = input == nullptr;
    // Must follow ChooseSubStream, which reads the same flag to waive the hold time. Frames
    // decoded before the reset are discarded here.
    if (m_bReset) {
        m_bReset = false;
        FlushDecodedRing();
    }
    QZCODEC_DATA* record = PopDecodedRing();
    CMediaPacket* made = nullptr;
    QZRESULT result = QZR_OK;
    do {
        if (m_pWMRenderer)
            m_pWMRenderer->BltIfNeeded();
        if (made) {
            if (!ReturnDecodedPacket(made)) {
                if (bufferPool) {
                    made->Clear();
                    bufferPool->Put(made);
                } else {
                    CMediaPacket::DeletePacket(made);
                }
                if (m_pWMRenderer)
                    m_pWMRenderer->CountDroppedFrame();
            }
            made = nullptr;
        }
        if (!record && !consumed) {
            ProcessAssembledFrame(input);
            auto* data = reinterpret_cast<QZCODEC_DATA*>(input->data);
            // Marks the record as the last one when no raw packets will follow and the input queue
            // is empty.
            if (rawPacketsEnded && InputCount() == 0)
                data->lastPacket = 1;
            // DecodeDone measures its decoding time from this moment, so it has to be set right
            // before the call to the decoder.
            m_ulDecodeStart = GetTickCount();
            result = ActiveDecoder() ? ActiveDecoder()->Decode(input, 0) : QZR_FAIL;
            if (m_pWMRenderer && m_pWMRenderer->Statistics())
                ++m_pWMRenderer->Statistics()->framesToDecoder;
            if (result == QZR_UNSUPPORTED_VIDEO || result == QZR_OUTOFMEMORY)
                lastError = result;
            consumed = true;
            record = PopDecodedRing();
        }
        if (record) {
            const int32_t ahead = m_pWMRenderer ? m_pWMRenderer->TimeAhead(record->timestamp) : 0;
            // Late frames are dropped only during playback; otherwise, or without a renderer, they
            // are kept however old they are.
            if (m_pWMRenderer && m_pWMRenderer->IsPlayingNow() && ahead <= kWMLateFrameLimit) {
                QZLog_Set_FileAndLine(kLogSource, 1062);
                QZLog2(kWMVideoLogCategory, "\tCreateDecodedPacket() - decoded frame ts=%lu is %ld ms ahead - dropping",
                       static_cast<unsigned long>(record->timestamp), static_cast<long>(ahead));
                KillWMVSampleDesc(record, this);
                m_pWMRenderer->CountDroppedFrame();
            } else {
                made = WrapDecodedRecord(record, input, result);
            }
        }
        record = nullptr;
        // Once the decoded queue is full, further records wait in the ring for a later call.
        if (result == QZR_OK && decodedQueue && !decodedQueue->IsFull())
            record = PopDecodedRing();
    } while (result == QZR_OK && (record || !consumed));
    // Once decoded the input no longer owns its payload memory.
    if (input)
        CMediaPacket::DeletePacket(input);
    return made;
}

// Holds the decode lock for the whole step; the mutex is recursive, so the same thread may take it
// again further down. After the base class has produced something, the codec is asked for finished
// frames and the ring is drained. The result is the base class's answer alone, even if the extra
// frame is dropped.
bool CWMVideoFormat::DecodeFrame(uint32_t ulMaxPackets)
{
    std::lock_guard<std::recursive_mutex> lock(m_decodeLock);
    const bool produced = CVideoFormat::DecodeFrame(ulMaxPackets);
    if (produced && ActiveDecoder()) {
        ActiveDecoder()->ProcessOutputFrames();
        if (CMediaPacket* frame = CreateDecodedPacket(nullptr)) {
            if (!ReturnDecodedPacket(frame)) {
                frame->Clear();
                if (bufferPool)
                    bufferPool->Put(frame);
                else
                    CMediaPacket::DeletePacket(frame);
                if (m_pWMRenderer)
                    m_pWMRenderer->CountDroppedFrame();
            }
        }
    }
    return produced;
}

QZRESULT CWMVideoFormat::InitBitmapInfoHeader(QZBitmapInfoHeader& header, CMediaPacket* pFrame)
{
    if (ActiveDecoder()) {
        QZ_MOF* image = nullptr;
        if (QZ_SUCCEEDED(ActiveDecoder()->GetImageInfo(&image)))
            SetupOutputFormat(image);
    }
    if (!pFrame || !m_pBitmapHeader)
        return QZR_FAIL;
    auto* record = static_cast<QZCODEC_DATA*>(pFrame->sampleDesc);
    // Has to run after a change of dimensions or bit depth so that the image size stays in step:
    // 176x144 at 12 bits gives 38016 bytes.
    const auto recompute = [this] {
        const uint64_t bits = uint64_t(uint32_t(m_pBitmapHeader->width)) * uint32_t(m_pBitmapHeader->height) *
                              m_pBitmapHeader->bitCount;
        m_pBitmapHeader->imageSize = uint32_t(std::min<uint64_t>((bits + 7) / 8, UINT32_MAX));
    };
    // The image information is read only from records with at least three segments, and each part
    // of it only if its flag is set.
    if (record && record->segmentCount >= 3 && (record->flags & kQZFrameHasSize)) {
        const QZWMFrameImageInfo* info = FrameImageInfo(record);
        if (info->width != m_ulCurrentWidth || info->height != m_ulCurrentHeight) {
            m_pBitmapHeader->width = int32_t(info->width);
            m_pBitmapHeader->height = int32_t(info->height);
            recompute();
            m_ulCurrentWidth = info->width;
            m_ulCurrentHeight = info->height;
        }
    } else {
        // Remembering a nonzero width also tells IsBitmapFormatChanged that a format has been
        // established since the last reset.
        m_ulCurrentWidth = uint32_t(m_pBitmapHeader->width);
        m_ulCurrentHeight = uint32_t(m_pBitmapHeader->height);
    }
    if (record && record->segmentCount >= 3 && (record->flags & kQZFrameHasPixelFormat)) {
        const QZWMFrameImageInfo* info = FrameImageInfo(record);
        if (info->fourCC != m_pBitmapHeader->compression || info->bitCount != m_pBitmapHeader->bitCount) {
            m_pBitmapHeader->compression = info->fourCC;
            m_pBitmapHeader->bitCount = uint16_t(info->bitCount);
            recompute();
        }
    }
    header = *m_pBitmapHeader;
    return QZR_OK;
}

// Compares the frame with the remembered size and the format's own header; the header passed in is
// ignored. A zero width means that nothing is established since the reset and counts as a change.
// A frame without image information never does after that.
bool CWMVideoFormat::IsBitmapFormatChanged(QZBitmapInfoHeader&, CMediaPacket* pFrame)
{
    if (!m_ulCurrentWidth)
        return true;
    auto* record = pFrame ? static_cast<QZCODEC_DATA*>(pFrame->sampleDesc) : nullptr;
    if (!record || record->segmentCount < 3)
        return false;
    const QZWMFrameImageInfo* info = FrameImageInfo(record);
    if ((record->flags & kQZFrameHasSize) && (info->width != m_ulCurrentWidth || info->height != m_ulCurrentHeight))
        return true;
    return (record->flags & kQZFrameHasPixelFormat) && m_pBitmapHeader &&
           (info->fourCC != m_pBitmapHeader->compression || info->bitCount != m_pBitmapHeader->bitCount);
}

void CWMVideoFormat::OnDecodedPacketRelease(CMediaPacket*& pFrame)
{
    if (pFrame)
        pFrame->Clear();
    CVideoFormat::OnDecodedPacketRelease(pFrame);
}

// The zeroed sizes force the image format to be read again, and the reset flag leaves the flushing
// of the ring to the next CreateDecodedPacket. The active decoder is told the seek time, so this
// must run while the decoders still exist.
void CWMVideoFormat::ResetFields()
{
    m_bReset = true;
    m_ulCurrentWidth = m_ulCurrentHeight = 0;
    m_ulOutputWidth = m_ulOutputHeight = 0;
    m_unSequenceCounter = 0;
    m_bStepRestart = true;
    if (ActiveDecoder())
        ActiveDecoder()->SetSeek(seekTime);
}

// The renderer parks decoding before it resets or closes the format.
void CWMVideoFormat::Reset()
{
    ResetFields();
    CVideoFormat::Reset();
}

// The ring should be flushed beforehand, as Init and Close do, because its records may hold memory
// that belongs to a decoder.
void CWMVideoFormat::DeleteDecoders()
{
    for (CWMVideoDecoder* decoder : m_decoders) {
        decoder->Close();
        delete decoder;
    }
    m_decoders.clear();
}

// The order matters: ring records go back while their decoder and allocator still exist, and
// ResetFields needs the active decoder before it is deleted. Pointers are cleared as they are
// released, so the destructor can call this again after an explicit Close.
void CWMVideoFormat::Close()
{
    CVideoFormat::Close();
    // From here on the cleanup steps can no longer reach the renderer through this format.
    m_pWMRenderer = nullptr;
    FlushDecodedRing();
    ResetFields();
    DeleteDecoders();
    if (m_pInputAllocator) {
        m_pInputAllocator->Release();
        m_pInputAllocator = nullptr;
    }
    if (m_pOutputAllocator) {
        m_pOutputAllocator->Release();
        m_pOutputAllocator = nullptr;
    }
    delete m_pBitmapHeader;
    m_pBitmapHeader = nullptr;
    m_ruleMap.clear();
    m_ruleFlagMap.clear();
    m_unRuleCount = 0;
    m_ulOutputRingSize = 0;
}
