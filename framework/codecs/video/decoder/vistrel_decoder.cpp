/*
 * Builds a decoder, checks picture formats, prepares memory for a sequence and answers control
 * messages. The constructor makes the frames, readers and stages; Start_Sequence then validates
 * both formats, lets pool workers finish, returns the pool frames to the free list and sizes the
 * buffers for the input. Custom_Message edits the settings, of which delayOutput reaches
 * runningDelay at once or at the next sequence start, depending on the build. Whether several
 * workers decode also shapes the memory, since workers hold their own B buffers and parse blocks.
 */
#include "framework/codecs/video/decoder/vistrel_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/codecs/video/bitstream/slice_decoder.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/threadpool/thread_pool.h"

namespace vistrel {

// status is the only failure report, as the body returns early instead of throwing; the destructor
// still runs on such a half-built object. m_procedural must be set before the body starts, because
// traits() reads it for the kernels and both readers.
Decoder::Decoder(bool noB, PIA_FID fid, Nestra* owner, int& status, bool procedural)
    : PIA_Decoder(owner, fid), noBFrames(noB), m_procedural(procedural)
{
    status = PIA_OK;
    headerTemplate.sizeCode = 1;
    installScalarKernels(kernels, traits());
    if (QZ_FAILED(QZMutex::MakeStubMutex(freeListLock))) {
        status = PIA_OUT_OF_MEMORY;
        return;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        framePool[i] = new (std::nothrow) DecodedFrame;
        if (!framePool[i]) {
            status = PIA_OUT_OF_MEMORY;
            return;
        }
        framePool[i]->frameIndex = i;
        freeList.append(framePool[i]);
        // Counted frame by frame, so that after a failure on the second one the destructor deletes
        // just the first.
        poolCount = i + 1;
    }
    int readerStatus = 0;
    bitReader.reset(new (std::nothrow) CVistrelBs(static_cast<int32_t>(fid), readerStatus, traits()));
    int snapshotStatus = 0;
    bitReaderSnapshot.reset(new (std::nothrow) CVistrelBs(static_cast<int32_t>(fid), snapshotStatus, traits()));
    stages = makeVistrelDecoderStages(procedural);
    if (!bitReader || !bitReaderSnapshot || readerStatus != 0 || snapshotStatus != 0 || !stages) {
        status = PIA_OUT_OF_MEMORY;
    }
}

Decoder::~Decoder()
{
    // A worker clone carries copies of the main record's frame pointers, so it must leave them
    // alone; deleting them here would free each frame twice.
    for (uint32_t i = 0; m_ownsFrames && i < poolCount; ++i) {
        delete framePool[i];
    }
    releaseParsedData();
    delete freeListLock;
}

// Format is tested before size, so a wrong fid gives PIA_UNSUPPORTED_FORMAT whatever the size.
// Sides run from 32 up to 2048 by 1152 in multiples of 4: 176x144 passes, 178x144 fails because
// 178 % 4 is 2.
int Decoder::CheckInput(const PIA_Image_Format& input)
{
    if (input.fid != kFidStartCodeStream && input.fid != kFidSegmentedStream) {
        return PIA_UNSUPPORTED_FORMAT;
    }
    const bool sizeOk = input.width <= kMaxPictureWidth && input.height <= kMaxPictureHeight && input.width >= 32 &&
                        input.height >= 32 && input.width % 4 == 0 && input.height % 4 == 0;
    return sizeOk ? PIA_OK : PIA_SIZE_OUT_OF_RANGE;
}

int Decoder::CheckTransform(const PIA_Image_Format& input, const PIA_Image_Format& output)
{
    int status = CheckInput(input);
    if (status != PIA_OK) {
        return status;
    }
    if (output.fid != kFidYUV420) {
        return PIA_UNSUPPORTED_FORMAT;
    }
    const bool sizeOk = output.width <= kMaxPictureWidth && output.height <= kMaxPictureHeight &&
                        output.width >= 32 && output.height >= 32 && output.width % 4 == 0 && output.height % 4 == 0;
    return sizeOk ? PIA_OK : PIA_SIZE_OUT_OF_RANGE;
}

int Decoder::Propose_Format(uint32_t flags, const PIA_Image_Format& input, PIA_Image_Format& output)
{
    int status = CheckInput(input);
    if (status != PIA_OK) {
        return status;
    }
    if (flags != 0) {
        return PIA_VALUE_OUT_OF_RANGE;
    }
    output = PIA_Image_Format::Make(kFidYUV420, input.width, input.height);
    return PIA_OK;
}

int Decoder::Change_Output_Format(const PIA_Image_Format& format)
{
    int status = CheckTransform(m_inputFormat, format);
    if (status == PIA_OK) {
        m_outputFormat = format;
    }
    return status;
}

// Makes each pool frame unreferenced, unlinked and free, in index order. Both lists are emptied
// first, so no frame ends up listed twice. Pointers to earlier pictures are dropped too, as their
// frames may now be reused. Nothing may still be decoding into these frames.
void Decoder::resetLists()
{
    while (DecodedFrame* frame = referenceList.removeHead()) {
        (void)frame;
    }
    freeListLock->Lock();
    while (freeList.removeHead()) {
    }
    for (uint32_t i = 0; i < poolCount; ++i) {
        framePool[i]->refCount = 0;
        framePool[i]->olderRef = framePool[i]->newerRef = nullptr;
        freeList.append(framePool[i]);
    }
    freeListLock->Unlock();
    lastOutput = nullptr;
    lastBBuffer = nullptr;
    m_heldAtDelayOff = nullptr;
}

// Order matters: workers are drained before the lists are reset, and the reset puts every pool
// frame on the free list, so the two free-list walks reach the whole pool. Any failure clears both
// formats, and m_outputFormat is set only once everything has been allocated.
int Decoder::Start_Sequence(const PIA_Image_Format& input, const PIA_Image_Format& output)
{
    auto fail = [this](int status) {
        m_inputFormat.Clear();
        m_outputFormat.Clear();
        return status;
    };
    int status = CheckTransform(input, output);
    if (status != PIA_OK) {
        return fail(status);
    }
    m_inputFormat = input;
    if (input.fid == kFidSegmentedStream) {
        nestra().setFrameRate(1000.0);
        trModulus = 8192;
    } else if (input.fid == kFidStartCodeStream) {
        nestra().setFrameRate(29.97);
        trModulus = 256;
    } else {
        return fail(PIA_FAILURE);
    }
    // The workers finish what they hold before the lists start again.
    if (multiThreaded() && !controller) {
        ThreadPool_Flush(poolIndex);
    }
    bitReader->SetFID(static_cast<int32_t>(input.fid));
    runningDelay = delayOutput;
    currentFrame = pendingOutput = nullptr;
    resetLists();
    for (DecodedFrame* frame = freeList.head; frame; frame = frame->freeNext) {
        frame->conditionalDeallocate(input.width, input.height);
    }
    // With workers, the B buffers and parse blocks are the workers' own, made as they decode.
    const bool ownBuffers = !multiThreaded();
    // The class build alternates two B buffers and upsamples; the procedural build has one B buffer.
    DecodedFrame* const delayBuffers[] = {&bBuffers[0], &bBuffers[1], &upsampledFrame};
    const size_t delayBuffersUsed = m_procedural ? 1 : 3;
    for (size_t i = 0; i < 3; ++i) {
        // Buffers this mode does not use are freed rather than kept, so switching delayOutput off
        // or moving to several workers gives their memory back at the next sequence start.
        if (delayOutput && ownBuffers && i < delayBuffersUsed) {
            delayBuffers[i]->conditionalDeallocate(input.width, input.height);
        } else {
            delayBuffers[i]->deallocate();
        }
    }
    workspace.deallocate();
    if (ownBuffers) {
        status = allocateParsedData(input.width, input.height, true);
    } else {
        releaseParsedData();
    }
    for (DecodedFrame* frame = freeList.head; frame && status == PIA_OK; frame = frame->freeNext) {
        status = frame->allocate(input.width, input.height);
    }
    if (delayOutput && ownBuffers) {
        for (size_t i = 0; i < delayBuffersUsed && status == PIA_OK; ++i) {
            status = delayBuffers[i]->allocate(input.width, input.height);
        }
    }
    if (status != PIA_OK) {
        return fail(status);
    }
    m_outputFormat = output;
    return PIA_OK;
}

void Decoder::releaseParsedData()
{
    PIA_Free(parsedData);
    parsedData = nullptr;
    parsedDataSize = 0;
    parsedWidth = parsedHeight = 0;
    regions = ParsedDataRegions{};
}

// Cuts one allocation into all parse regions. Sizes are in whole macroblocks, so 180x144 counts as
// 192x144. Within a sequence, an unchanged rounded size returns at once, and a smaller picture
// keeps the block but lays it out anew. On failure the old block is already gone.
int Decoder::allocateParsedData(uint32_t width, uint32_t height, bool atSequenceStart)
{
    const uint32_t w16 = (width + 15) & ~15u, h16 = (height + 15) & ~15u;
    if (!atSequenceStart && parsedData && w16 == parsedWidth && h16 == parsedHeight) {
        return PIA_OK;
    }
    const uint32_t mbCols = w16 / 16, mbRows = h16 / 16, mbCount = mbCols * mbRows;
    // With workers the I and P pictures' records are their frames' own.
    const bool multi = multiThreaded();
    // The parse batch: 8 macroblocks in the class build; 100 in the procedural one, a row on the pool.
    const uint32_t batch = !m_procedural ? std::min(mbCount, kClassBatchSize)
                           : multi       ? mbCols
                                         : std::min(mbCount, kProceduralBatchSize);
    const uint32_t blocks = 16 * mbCount;
    // Must cover the sum of the take() calls below, which check no bounds. For 176x144 in the
    // class build on one thread without B frames, 99 macroblocks, 11 columns, batch 8 and 1584
    // blocks give 1584 + 1188 + 11352 + 25472 + 12672 + 2613 = 54881 bytes. The 2613 holds 2560
    // bytes of fixed areas, up to 31 to reach a 32-byte boundary, up to 7 for each of three align8
    // steps, and one spare byte.
    uint32_t required = blocks + 12 * mbCount + 1032 * mbCols + 3184 * batch + 8 * blocks + 2613;
    if (multi) {
        required -= 12 * mbCount + 4 * blocks;
    }
    if (!noBFrames) {
        required += 12 * mbCount;
    }
    // A sequence start wants the exact size, so a smaller stream gives memory back; within a
    // sequence the block only grows.
    const bool replace = atSequenceStart ? parsedDataSize != required : parsedDataSize < required;
    if (replace) {
        releaseParsedData();
        parsedData = static_cast<uint8_t*>(PIA_Allocate(required, 1));
        if (!parsedData) {
            return PIA_OUT_OF_MEMORY;
        }
        parsedDataSize = required;
    }
    if (replace || w16 != parsedWidth || h16 != parsedHeight) {
        uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(parsedData) + 31) & ~uintptr_t(31));
        auto take = [&p](uint32_t bytes) {
            uint8_t* region = p;
            p += bytes;
            return region;
        };
        auto align8 = [&p] { p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 7) & ~uintptr_t(7)); };
        regions.rowAreas[0] = take(32 * w16 + 1024);
        regions.rowAreas[1] = take(32 * w16 + 1024);
        regions.smallAreas[0] = take(256);
        regions.smallAreas[1] = take(256);
        regions.mvIP = multi ? nullptr : reinterpret_cast<DecoderPackedMotionVector*>(take(4 * blocks));
        regions.mvB = reinterpret_cast<DecoderPackedMotionVector*>(take(4 * blocks));
        regions.mvBackward = take(blocks);
        const uint32_t batchSizes[6] = {1552 * batch, 1552 * batch, 16 * batch, 16 * batch, 24 * batch, 24 * batch};
        for (int i = 0; i < 6; ++i) {
            regions.batchAreas[i] = take(batchSizes[i]);
        }
        regions.columnAreas[0] = take(4 * mbCols);
        // Column areas may end off an 8-byte boundary: 11 columns take 44 bytes, which leaves 4 to
        // skip.
        align8();
        regions.columnAreas[1] = take(4 * mbCols);
        align8();
        regions.mbInfoIP = multi ? nullptr : reinterpret_cast<DecoderMBInfo*>(take(12 * mbCount));
        align8();
        regions.mbInfoB = noBFrames ? nullptr : reinterpret_cast<DecoderMBInfo*>(take(12 * mbCount));
        parsedWidth = w16;
        parsedHeight = h16;
    }
    return PIA_OK;
}

int Decoder::SetSegmentProperties(uint32_t count, const ILVC_Segment_Info* segments)
{
    bitReader->PutSliceOffsets(count, segments);
    return segments ? PIA_OK : PIA_MISSING_POINTER;
}

int Decoder::Get_CPU_Scalability_Setting(uint32_t& value)
{
    value = cpuSetting;
    return PIA_OK;
}

int Decoder::Get_Default_CPU_Scalability_Setting(uint32_t& value)
{
    value = 50;
    return PIA_OK;
}

int Decoder::Set_CPU_Scalability_Setting(uint32_t value)
{
    if (value > 100) {
        return PIA_VALUE_OUT_OF_RANGE;
    }
    cpuSetting = value;
    return PIA_OK;
}

int Decoder::as_PIA_I_CPU_Scalability(PIA_I_CPU_Scalability** out)
{
    *out = this;
    return PIA_OK;
}

namespace {

// value1 0 clears, 1 sets, 2 answers into value2.
int flagMessage(bool& flag, uint32_t* message)
{
    switch (message[1]) {
    case 0:
    case 1:
        flag = message[1] == 1;
        return PIA_OK;
    case 2:
        message[2] = flag ? 1 : 0;
        return PIA_OK;
    default:
        return PIA_NOT_IMPLEMENTED;
    }
}

}  // namespace

// message[0] names the message, and answers are written back into the same array. The caller's
// array has to be long enough for the message it sends: 2001 writes up to message[8].
int Decoder::Custom_Message(uint32_t* message)
{
    if (m_procedural) {
        switch (message[0]) {
        case 52:
        case 58:
        case 59:
        case kMsgImplementationId:
        case 2000:
        case 2001:
            return PIA_NOT_IMPLEMENTED;
        default:
            break;
        }
    }
    switch (message[0]) {
    case kMsgForcePostFilter:
        return flagMessage(forcePostFilter, message);
    case kMsgDelayOutput: {
        const int status = flagMessage(delayOutput, message);
        // The procedural build takes the new delay at the next sequence start.
        if (status == PIA_OK && message[1] < 2 && !m_procedural) {
            DecodedFrame* tail = referenceList.tail;
            // Reads the old runningDelay, so it must run before the assignment below. It catches
            // the one case where a picture is still waiting: the delay just switched off and the
            // tail reference not yet output.
            if (!delayOutput && runningDelay && tail && !tail->isOutput) {
                m_heldAtDelayOff = tail;
            }
            runningDelay = delayOutput;
        }
        return status;
    }
    case kMsgConcealLosses:
        return flagMessage(concealLosses, message);
    case kMsgStreamFlags:
        coefficientModeFlag = (message[1] >> 5) & 1;
        return PIA_OK;
    case kMsgSegmentTable:
        // message[1] is the last segment's index, hence the + 1: a value of 2 announces three
        // segments. The table's address is read from message + 2 on.
        return SetSegmentProperties(message[1] + 1, messagePointer<const ILVC_Segment_Info>(message + 2));
    case kMsgSmoothingStrength:
        if (message[1] == 3) {
            return stages->smoothingSetStrength(message[2]);
        }
        if (message[1] == 2) {
            message[2] = stages->smoothingStrength();
            return PIA_OK;
        }
        return PIA_NOT_IMPLEMENTED;
    case kMsgTw8SizeTable: {
        const uint32_t n = message[1];
        const uint32_t* sizes = messagePointer<const uint32_t>(message + 2);
        // Each entry is two words and tw8Sizes has 16, hence the limit of 8. A refused table
        // leaves the old one intact; a count of 0 needs no pointer and just clears. With 3
        // entries, 6 words are copied and the other 10 stay zero.
        if (n > 8 || (n > 0 && !sizes)) {
            return PIA_FAILURE;
        }
        tw8SizeCount = n;
        std::fill(tw8Sizes, tw8Sizes + 16, 0);
        std::copy(sizes, sizes + 2 * n, tw8Sizes);
        return PIA_OK;
    }
    case kMsgTimings:
        putMessageDouble(message + 1, stages->smoothingTime());
        putMessageDouble(message + 3, stages->upsamplerTime());
        return PIA_OK;
    case kMsgUpsampleFrameRate:
        return flagMessage(upsampleFrameRate, message);
    case 52:
    case 59:
        return PIA_OK;
    case kMsgTw8Syntax:
        return flagMessage(tw8Syntax, message);
    case 58:
        if (message[1] == 2) {
            message[2] = 0;
        }
        return PIA_OK;
    case kMsgImplementationId:
        message[1] = implementationId;
        return PIA_OK;
    case 2000:
        std::fill(message + 1, message + 5, 0);
        message[5] = 12;
        return PIA_NOT_IMPLEMENTED;
    case 2001:
        std::fill(message + 1, message + 7, 0);
        message[7] = message[8] = 12;
        return PIA_NOT_IMPLEMENTED;
    case kMsgCpuScalability:
        if (message[1] == 3) {
            return Set_CPU_Scalability_Setting(message[2]);
        }
        if (message[1] == 2) {
            message[2] = cpuSetting;
            return PIA_OK;
        }
        return PIA_NOT_IMPLEMENTED;
    default:
        return PIA_NOT_IMPLEMENTED;
    }
}

}  // namespace vistrel
