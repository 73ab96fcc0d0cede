// What one Decode call consumes and emits: the pictures of one compressed buffer go into
// frames of the pool or the B buffers, references are held back for B-picture reordering and
// released by the next reference, interpolated pictures are slotted in before references, and
// at most one picture per call is copied into the caller's output image.
#include <algorithm>
#include <cstring>

#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/decoder/procedural_planes.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/threadpool/thread_pool.h"

namespace vistrel {

namespace {

// Whether the temporal reference b lies strictly between o and t in wrap-around order.
bool betweenInWrapOrder(uint32_t o, uint32_t b, uint32_t t)
{
    // With o = 250 and t = 4 the order wraps: b = 253 and b = 2 are accepted, b = 100 is not. Both
    // ends are excluded, and equal references have nothing between them.
    if (o < t) {
        return o < b && b < t;
    }
    if (o > t) {
        return b > o || b < t;
    }
    return false;
}

bool isEightZeroBytes(const PIA_Image& input)
{
    // The compressed bytes arrive in yPlane. The size is tested first, so the scan below reads
    // exactly the eight bytes supplied.
    if (input.dataSize != 8 || !input.yPlane) {
        return false;
    }
    return std::all_of(input.yPlane, input.yPlane + 8, [](uint8_t b) { return b == 0; });
}

}  // namespace

int Decoder::outputInterpolated(const DecodedFrame& sizeOf, PIA_Image& output, uint32_t& outFlags)
{
    // sizeOf may be the interpolated frame itself (the picture written last).
    const uint32_t width = sizeOf.header.width, height = sizeOf.header.height, timestamp = sizeOf.timestamp;
    const double trTime = sizeOf.trTime;
    int status = upsampledFrame.allocate(width, height);
    if (status != PIA_OK) {
        return status;
    }
    // The template supplies the fields an interpolated picture has no bitstream header for. Type
    // and size are set after it, as the assignment overwrites the whole header.
    upsampledFrame.header = headerTemplate;
    upsampledFrame.header.picType = PIC_FRU;
    upsampledFrame.header.width = width;
    upsampledFrame.header.height = height;
    upsampledFrame.timestamp = timestamp;
    upsampledFrame.trTime = trTime;
    status = stages->FillAFRUFrame(*this, upsampledFrame);
    if (status == PIA_OK) {
        status = outputAFrame(&upsampledFrame, output, outFlags);
    }
    // Set after the last interpolated picture too, and on failure: the decoded picture that these
    // pictures precede has still not been written, and the caller must call again for it.
    outFlags |= kOutPending;
    return status;
}

int Decoder::Decode(PIA_Image& input, PIA_Image& output, uint32_t decodeFlags, uint32_t& outFlags, int32_t&)
{
    if (!controller) {
        return decodeCall(input, output, decodeFlags, outFlags);
    }
    // With a controller, nothing may carry over from this decoder's previous call: a stale
    // m_announce would announce the wrong picture, and a stale m_deferredOutput would write one
    // twice.
    m_announce = m_deferredOutput = nullptr;
    pendingOutput = nullptr;
    m_rowMode = m_rowProgress = false;
    m_rowsExpanded = 0;
    const int status = decodeCall(input, output, decodeFlags, outFlags);
    return finishWorkerCall(output, outFlags, status);
}

int Decoder::finishWorkerCall(PIA_Image& output, uint32_t& outFlags, int status)
{
    // Every exit announces the picture, decoded or not, so that no one waits for it in vain.
    if (DecodedFrame* frame = m_announce) {
        m_announce = nullptr;
        // Rows already expanded in the loop are left alone and the rest gets its borders here, the
        // bottom one included. This has to precede the notifications, because waiting workers may
        // read the borders as soon as they wake.
        if (frame->allocation && !frame->isExpanded) {
            expandRows(*frame, m_rowsExpanded, frame->mbRows, true);
            frame->isExpanded = 1;
        }
        m_rowMode = m_rowProgress = false;
        ThreadPool_NotifyGrowth(frame->growth, 0, threadpool::kPictureComplete, poolIndex);
        ThreadPool_NotifyGrowth(frame->growth, 1, 1, poolIndex);
    }
    if (DecodedFrame* frame = m_deferredOutput) {
        // The wait below comes after this call's own announcement. If the picture to write is the
        // one just decoded, its second counter is already set and the worker does not wait for
        // itself. Frames without a growth object, such as B pictures, are written at once.
        m_deferredOutput = nullptr;
        if (frame->growth) {
            ThreadPool_WaitGrowth(frame->growth, 1, 1, poolIndex);
        }
        const int written = writeFrame(*frame, output, outFlags);
        // An error from decoding takes precedence: the result of the write is returned only when
        // decoding succeeded.
        if (status == PIA_OK) {
            status = written;
        }
    }
    return status;
}

void Decoder::waitForReferences() { waitReferenceRows(currentFrame->mbRows); }

void Decoder::waitReferenceRows(uint32_t rows)
{
    // m_referenceRows remembers how far the references were already waited for, so repeated
    // requests for the same or fewer rows cost no call into the pool.
    if (rows <= m_referenceRows) {
        return;
    }
    const DecodedFrame& frame = *currentFrame;
    const uint32_t picType = frame.header.picType;
    // Progress is counted in macroblocks. With 20 columns, a request for 3 rows waits for 60. A
    // request for the last row or beyond waits for completion instead, which is announced only
    // after the filter and the bottom border are done.
    const uint32_t target = rows >= frame.mbRows ? threadpool::kPictureComplete : rows * frame.mbCols;
    for (DecodedFrame* reference : {picType != PIC_I ? frame.olderRef : nullptr,
                                    picType == PIC_B ? frame.newerRef : nullptr}) {
        if (reference && reference->growth) {
            ThreadPool_WaitGrowth(reference->growth, 0, target, poolIndex);
        }
    }
    m_referenceRows = rows;
}

void Decoder::startRowProgress()
{
    const PictureHeader& header = currentFrame->header;
    // These counters belong to one picture. Leaving m_referenceRows at the previous value would
    // let the new picture read its references without waiting.
    m_rowsDeblocked = m_rowsExpanded = m_referenceRows = 0;
    m_rowDeblock = !header.deblockOff || header.picType == PIC_I;
    // TW8 pictures keep their whole-picture filter: their progress is announced after it.
    m_rowMode = m_announce && !tw8Syntax && stages->rowProgress();
    // The two flags part later: m_rowProgress is cleared at the first loss, while m_rowMode stays
    // set so that decodeCall still finishes the filter row by row.
    m_rowProgress = m_rowMode;
    std::function<void(uint32_t)> wait, reconstructed;
    if (header.picType != PIC_I) {
        wait = [this](uint32_t rows) { waitReferenceRows(rows); };
    }
    if (m_rowMode) {
        reconstructed = [this](uint32_t mbIndex) { rowsReconstructed(mbIndex); };
    }
    stages->setPoolHooks(std::move(wait), std::move(reconstructed));
}

void Decoder::rowsReconstructed(uint32_t mbIndex)
{
    if (!m_rowProgress) {
        return;
    }
    if (stages->lossSeen()) {
        // Concealment comes before the filter: the rest waits for the end of the picture.
        m_rowProgress = false;
        return;
    }
    DecodedFrame& frame = *currentFrame;
    // Only whole rows count. With 20 columns and mbIndex = 85, rows is 4: rows 0 and 1 are
    // filtered, row 1 may still change when row 2 is filtered, so one row is final and 20
    // macroblocks are announced.
    const uint32_t rows = mbIndex / frame.mbCols;
    uint32_t finalRows = rows;
    if (m_rowDeblock) {
        // A row is filtered three rows behind the reconstruction: the intra prediction below it
        // and the concealment of a later loss read it unfiltered, as on one thread.
        while (m_rowsDeblocked + 3 <= rows) {
            stages->deblockRow(*this, frame, m_rowsDeblocked++, frame.header.picType, frame.header.quant);
        }
        // Filtering a row changes the lines of the row above it.
        finalRows = m_rowsDeblocked > 0 ? m_rowsDeblocked - 1 : 0;
    }
    // Borders are written before the count is announced, since a motion vector of another worker
    // may point outside the picture as soon as the row is released.
    if (finalRows > m_rowsExpanded) {
        expandRows(frame, m_rowsExpanded, finalRows, false);
        m_rowsExpanded = finalRows;
        ThreadPool_NotifyGrowth(frame.growth, 0, finalRows * frame.mbCols, poolIndex);
    }
}

void Decoder::expandRows(DecodedFrame& frame, uint32_t from, uint32_t to, bool bottom)
{
    struct Plane {
        uint8_t* samples;
        uint32_t width, lines, border;
    };
    // Each entry gives the sample width, the lines per macroblock row and the border. Chroma has
    // half of each, and all three planes share one pitch.
    const Plane planes[3] = {{frame.yPlane, frame.width, 16, 16},
                             {frame.vPlane, frame.width / 2, 8, 8},
                             {frame.uPlane, frame.width / 2, 8, 8}};
    for (const Plane& p : planes) {
        // The side borders of the rows come first. The top and bottom copies below span the width
        // plus both borders, so they take their corners from the side samples written here.
        for (uint32_t row = from; row < to; ++row) {
            uint8_t* line = p.samples + size_t(row) * p.lines * frame.pitch;
            ExpandPlaneByLine(line, frame.pitch, p.lines, p.border, 2);
            ExpandPlaneByLine(line + p.width - 1, frame.pitch, p.lines, p.border, 3);
        }
        // The top border depends on the first row alone, so it is written once, with the call that
        // starts at row 0.
        if (from == 0 && to > 0) {
            ExpandPlaneByLine(p.samples - p.border, frame.pitch, p.width + 2 * p.border, p.border, 0);
        }
        // The bottom border is copied from the last line of row to - 1, so it may be requested
        // only when to is the picture's row count. It is drawn even if from equals to and no side
        // borders were left to do.
        if (bottom && to > 0) {
            uint8_t* last = p.samples + (size_t(to) * p.lines - 1) * frame.pitch - p.border;
            ExpandPlaneByLine(last, frame.pitch, p.width + 2 * p.border, p.border, 1);
        }
    }
}

int Decoder::takeGrowth(DecodedFrame& frame)
{
    // A recycled frame still carries the progress of its earlier picture. That object is given
    // back and a new one taken, so that waiters on the new picture do not see old counts. After a
    // failed release the pointer is cleared, and later waits skip the frame.
    if (frame.growth && !ThreadPool_ReleaseGrowth(frame.growth, poolIndex)) {
        frame.growth = nullptr;
        return PIA_FAILURE;
    }
    frame.growth = ThreadPool_AcquireGrowth(controller, poolIndex);
    return frame.growth ? PIA_OK : PIA_FAILURE;
}

int Decoder::decodeCall(PIA_Image& input, PIA_Image& output, uint32_t decodeFlags, uint32_t& outFlags)
{
    if (m_inputFormat.fid == 0 || m_inputFormat.fid != input.fid) {
        outFlags |= kOutNoPicture;
        return PIA_FAILURE;
    }
    // A repeated call collects what earlier calls left, in this order: interpolated pictures, then
    // with a flush the unwritten newest reference, then the pending picture. If nothing is left,
    // control falls through and the input is decoded as usual.
    if (decodeFlags & kDecodeNextPending) {
        if (stages->IsThereMoreFRUFrames() && lastOutput) {
            return outputInterpolated(*lastOutput, output, outFlags);
        }
        if ((decodeFlags & kDecodeFlush) && referenceList.tail && !referenceList.tail->isOutput) {
            pendingOutput = referenceList.tail;
        }
        if (pendingOutput) {
            DecodedFrame* frame = pendingOutput;
            pendingOutput = nullptr;
            return outputAFrame(frame, output, outFlags);
        }
    }
    DecodedFrame* tail = referenceList.tail;
    const bool heldReference = tail && !tail->isOutput && (runningDelay || tail == m_heldAtDelayOff);
    // An empty buffer is no error. With a flush it releases the held reference; otherwise the call
    // succeeds and reports that there is no picture.
    if (input.dataSize == 0) {
        if ((decodeFlags & kDecodeFlush) && heldReference) {
            m_heldAtDelayOff = nullptr;
            return outputAFrame(tail, output, outFlags);
        }
        outFlags |= kOutNoPicture;
        return PIA_OK;
    }
    if (isEightZeroBytes(input)) {
        // From here on new references are held back until the next reference arrives or the stream
        // is flushed, just as after the first B picture.
        runningDelay = true;
        outFlags |= kOutNoPicture;
        return PIA_OK;
    }
    currentFrame = nullptr;
    bitReader->InitDecClumpedFrames(input.yPlane, input.dataSize);
    int status = PIA_OK;
    while (!bitReader->IsEndOfClumpedFrames()) {
        status = prepareDecodeBuffers(input, output, decodeFlags, outFlags);
        // This precedes the status checks, so the turn is passed on even when the header phase
        // failed; otherwise the next worker could be left waiting. The copy has to be complete
        // before the turn is passed.
        if (controller) {
            // The lists and the time base are set: the next worker may take them over.
            bitReaderSnapshot->copyPictureState(*bitReader);
            ThreadPool_UpdateThread(controller, poolIndex);
        }
        if (status == PIA_OUT_OF_MEMORY) {
            return status;
        }
        // The header phase stopped after writing one of several interpolated pictures, and the
        // input picture is not decoded yet. Calls with kDecodeNextPending first fetch the
        // remaining ones and then fall through to parse the input again.
        if ((outFlags & kOutPending) && stages->IsThereMoreFRUFrames()) {
            return status;
        }
        if (status != PIA_OK || !currentFrame) {
            break;
        }
        if (controller) {
            startRowProgress();
        }
        stages->startNextFrame(*this);
        // The failure is reported through the flag; status is still PIA_OK at this point.
        if (stages->parseBitStream(*this) != 0) {
            outFlags |= kOutNoPicture;
            break;
        }
        if (concealLosses && lostMBCount > 0) {
            // Concealment is not tied to the rows the parser waited for, so both references must
            // be complete before it runs.
            if (controller) {
                waitForReferences();
            }
            const bool key = currentFrame->header.picType == PIC_I && bitReader->GetForcedKeyState();
            stages->conceal(*this, *currentFrame, key, lostMBCount);
        }
        // The procedural build deblocks I pictures whatever their header says.
        const bool deblock = !currentFrame->header.deblockOff || (m_procedural && currentFrame->header.picType == PIC_I);
        // Starts at m_rowsDeblocked because a row filtered in the loop must not be filtered a
        // second time.
        if (deblock && m_rowMode) {
            // The rows the loop left, after any concealment.
            for (uint32_t row = m_rowsDeblocked; row < currentFrame->mbRows; ++row) {
                stages->deblockRow(*this, *currentFrame, row, currentFrame->header.picType, currentFrame->header.quant);
            }
            m_rowsDeblocked = currentFrame->mbRows;
            currentFrame->isDeblocked = 1;
        } else if (deblock && deblockCurrent() != PIA_OK) {
            // An unfiltered picture is no reference: it counts as not decoded.
            outFlags |= kOutNoPicture;
            status = PIA_OUT_OF_MEMORY;
            break;
        }
        if (m_procedural) {
            // One picture per call.
            break;
        }
    }
    if (!(outFlags & kOutNoPicture) && pendingOutput) {
        // Pictures between lastOutput and the pending picture are set up only when no flush is
        // asked for and nothing is pending yet. If there are any, the first takes this call's
        // output and the pending picture waits for a later call.
        if (!(decodeFlags & kDecodeFlush) && !(outFlags & kOutPending) && upsampleFrameRate && !m_procedural) {
            DecodedFrame* last = referenceList.tail;
            const int fru = stages->SetUpFRU(*this, lastOutput, pendingOutput, last ? last->olderRef : nullptr, last);
            if (fru == PIA_OUT_OF_MEMORY) {
                return fru;
            }
            if (stages->IsThereMoreFRUFrames()) {
                status = outputInterpolated(*pendingOutput, output, outFlags);
            }
        }
        if (!(outFlags & kOutPending)) {
            DecodedFrame* frame = pendingOutput;
            pendingOutput = nullptr;
            status = outputAFrame(frame, output, outFlags);
        }
    }
    // Under the delay the newest reference may still be held, so the caller is told to call again.
    // A flush call with an empty buffer then takes the held-reference branch above and sets no
    // such flag.
    if ((decodeFlags & kDecodeFlush) && runningDelay) {
        outFlags |= kOutPending;
    }
    if (status != PIA_OK) {
        currentFrame = nullptr;
    }
    return status;
}

int Decoder::deblockCurrent()
{
    const PictureHeader& header = currentFrame->header;
    // The procedural build filters I and P pictures at the picture's quantiser.
    uint32_t quant = mbInfoCurrent && (header.picType == PIC_B || !m_procedural) ? mbInfoCurrent[0].qp : header.quant;
    // A B picture is filtered at the weaker of two quantisers, its own and that of its newer
    // reference: 14 and 9 give 9. Both are read from the first macroblock's record.
    if (header.picType == PIC_B && mbInfoColocated) {
        quant = std::min<uint32_t>(quant, mbInfoColocated[0].qp);
    }
    DeblockingKind kind = DeblockingKind::Standard;
    // The TW8 syntax decides first, so the low-cost filter is chosen only for B pictures of the
    // other syntax at a cpuSetting below 46.
    if (tw8Syntax) {
        kind = DeblockingKind::TW8;
    } else if (header.picType == PIC_B && cpuSetting < 46) {
        kind = DeblockingKind::LowCPU;
    }
    const int status = stages->deblock(*this, *currentFrame, kind, header.picType, quant);
    currentFrame->isDeblocked = status == PIA_OK ? 1 : 0;
    return status;
}

int Decoder::prepareDecodeBuffers(PIA_Image& input, PIA_Image& output, uint32_t decodeFlags, uint32_t& outFlags)
{
    // The member is cleared for the next picture but kept here: if the buffer turns out to hold
    // only padding, the picture decoded before it in the same buffer must still be emitted.
    DecodedFrame* const previousPending = pendingOutput;
    currentFrame = pendingOutput = nullptr;
    bool wroteReference = false;
    auto errorExit = [&](int status) {
        outFlags |= kOutNoPicture;
        pendingOutput = nullptr;
        return status;
    };
    auto finish = [&]() {
        // A reference written during this phase counts as output although pendingOutput is already
        // null, so wroteReference keeps the no-picture flag from being raised.
        if ((decodeFlags & kDecodeNoOutput) || (!pendingOutput && !wroteReference)) {
            outFlags |= kOutNoPicture;
            pendingOutput = nullptr;
        }
        return PIA_OK;
    };

    PictureHeader header;
    // Segmented input takes its starting header fields from the template and its size from the
    // caller. They must be in place before the header reader runs, which gets this header to fill
    // in.
    if (m_inputFormat.fid == kFidSegmentedStream) {
        header = headerTemplate;
        header.width = input.width;
        header.height = input.height;
    }
    int result;
    if (tw8Syntax) {
        // The size table must be known before the header is read, because the width of the
        // resampling index depends on the number of entries. A count of zero passes no table.
        bitReader->SetRPRSizes(tw8SizeCount, tw8SizeCount ? tw8Sizes : nullptr);
        result = bitReader->GetPictureHeader_TW8(&header);
    } else {
        result = bitReader->GetPictureHeader(&header);
    }
    if (result == kNoFurtherPicture) {
        // Only padding is left: the buffer is used up, and the picture before it stays pending.
        bitReader->cursor().pos = uint64_t(bitReader->GetMaxBsSize()) * 8;
        pendingOutput = previousPending;
        return PIA_OK;
    }
    if (result != kPictureHeaderRead) {
        return errorExit(result);
    }

    DecodedFrame* tail = referenceList.tail;
    if (header.picType == PIC_B) {
        // The first B picture switches the delay on for good as far as this method goes:
        // references that follow are held so that B pictures can be shown before them.
        runningDelay = true;
        if (decodeFlags & kDecodeNoOutput) {
            return finish();
        }
        if (noBFrames || !tail || !tail->olderRef) {
            // The procedural build skips a B picture without its references.
            return m_procedural && !noBFrames ? finish() : errorExit(PIA_FAILURE);
        }
        DecodedFrame* older = tail->olderRef;
        // A B picture is dropped without an error when its newer reference was already shown or
        // its temporal reference lies outside the pair: showing it now would break the display
        // order.
        if (tail->isOutput || !betweenInWrapOrder(older->header.temporalRef, header.temporalRef, tail->header.temporalRef)) {
            return finish();
        }
        if (tail->header.width != header.width || tail->header.height != header.height ||
            older->header.width != header.width || older->header.height != header.height) {
            return errorExit(PIA_FAILURE);
        }
        // The procedural build has one B buffer.
        DecodedFrame* frame = lastBBuffer == &bBuffers[0] && !m_procedural ? &bBuffers[1] : &bBuffers[0];
        // Outside the procedural build the two buffers alternate, so the B picture decoded last
        // keeps its samples while the next one is decoded.
        lastBBuffer = frame;
        frame->olderRef = older;
        frame->newerRef = tail;
        currentFrame = pendingOutput = frame;
    } else {
        if (!tail) {
            // The first reference fixes the time base used for output timestamps. If it is a P
            // picture the call fails with the list still empty, so the next reference sets the
            // base again.
            startTimestamp = input.timestamp;
            startTR = header.temporalRef;
            if (header.picType == PIC_P) {
                return errorExit(PIA_FAILURE);
            }
        } else if ((runningDelay || tail == m_heldAtDelayOff) && !tail->isOutput && !(decodeFlags & kDecodeNoOutput)) {
            const bool heldAtDelayOff = tail == m_heldAtDelayOff;
            m_heldAtDelayOff = nullptr;
            // The held reference is written before the new picture is decoded. On one thread both
            // use regions.mbInfoIP, and the new picture would overwrite the records that the
            // output step needs.
            pendingOutput = tail;
            mbInfoCurrent = regions.mbInfoIP;
            if (upsampleFrameRate && !m_procedural && !(decodeFlags & kDecodeNextPending)) {
                if (stages->SetUpFRU(*this, lastOutput, tail, tail->olderRef, tail) == PIA_OUT_OF_MEMORY) {
                    return errorExit(PIA_OUT_OF_MEMORY);
                }
                // If one interpolated picture was all there was, kOutPending is now set and the
                // held reference stays in pendingOutput while decoding goes on. If more remain,
                // the phase ends here without a current frame.
                if (stages->IsThereMoreFRUFrames()) {
                    const int status = outputInterpolated(*tail, output, outFlags);
                    if (status != PIA_OK) {
                        return errorExit(status);
                    }
                    if (stages->IsThereMoreFRUFrames()) {
                        pendingOutput = nullptr;
                        return PIA_OK;
                    }
                }
            }
            if (!(outFlags & kOutPending)) {
                const int status = outputAFrame(tail, output, outFlags);
                if (status != PIA_OK) {
                    return errorExit(status);
                }
                wroteReference = true;
                pendingOutput = nullptr;
                // The delay was switched off with this reference held: the new picture waits
                // for the repeated call.
                if (heldAtDelayOff) {
                    outFlags |= kOutPending;
                }
            }
        }
        PIA_Image_Format size = m_inputFormat;
        size.width = header.width;
        size.height = header.height;
        int status = CheckInput(size);
        if (status != PIA_OK) {
            return errorExit(status);
        }
        // tail is not null here, since a P picture without a reference has already left.
        // Prediction needs equal sizes, so the reference is resampled to the size of the new
        // picture.
        if (header.picType == PIC_P && (tail->header.width != header.width || tail->header.height != header.height)) {
            if (controller) {
                // The reference is scaled in place: no earlier picture may still read it.
                if (tail->growth) {
                    ThreadPool_WaitGrowth(tail->growth, 0, threadpool::kPictureComplete, poolIndex);
                }
                ThreadPool_WaitOthersIdle(controller, poolIndex);
            }
            status = workspace.allocate(header.width, header.height);
            if (status == PIA_OK) {
                status = stages->resampleYUVFrame(*this, workspace, *tail, header);
            }
            if (status != PIA_OK) {
                return errorExit(status);
            }
            // The state flags travel with the samples through the swap, except for the borders,
            // which have to be built anew at the new size.
            workspace.isDeblocked = tail->isDeblocked;
            workspace.isPostFiltered = tail->isPostFiltered;
            workspace.isExpanded = 0;
            tail->swapWorkSpace(workspace);
            // Later size checks compare against this header, so it must follow the new samples.
            tail->header.width = header.width;
            tail->header.height = header.height;
        }
        // The lock covers the free list alone; the reference list is changed before decodeCall
        // passes the turn to the next worker. When no free frame is left, the oldest reference is
        // reused.
        freeListLock->Lock();
        DecodedFrame* frame = freeList.removeHead();
        freeListLock->Unlock();
        if (!frame) {
            frame = referenceList.removeHead();
        }
        referenceList.append(frame);
        currentFrame = frame;
        // With the delay in force the new reference is held back, the first one included.
        if (!runningDelay) {
            pendingOutput = frame;
        }
    }

    int status = currentFrame->allocate(header.width, header.height);
    if (status != PIA_OK) {
        return errorExit(status);
    }
    if (controller && header.picType != PIC_B) {
        if (takeGrowth(*currentFrame) != PIA_OK) {
            // No progress could be announced for the frame: it serves as no reference.
            referenceList.removeTail();
            freeListLock->Lock();
            freeList.append(currentFrame);
            freeListLock->Unlock();
            currentFrame = nullptr;
            return errorExit(PIA_FAILURE);
        }
        // Set only once the growth object exists, so finishWorkerCall has one to notify. B
        // pictures are not announced: no other picture predicts from them.
        m_announce = currentFrame;
    }
    currentFrame->header = header;
    if (DecodedFrame* older = currentFrame->olderRef) {
        // Temporal references wrap, trTime does not. With a modulus of 256, an older reference of
        // 250 and a new one of 4 give -246, corrected to 10, which is added to the older picture's
        // time.
        int32_t delta = int32_t(header.temporalRef) - int32_t(older->header.temporalRef);
        if (delta < 0) {
            delta += trModulus;
        }
        currentFrame->trTime = older->trTime + delta;
        if (header.picType == PIC_B) {
            // In the segmented form the temporal difference is used as the timestamp step
            // directly. Otherwise it counts frames: a difference of 3 at 30 frames per second
            // gives 100.
            const uint32_t step = m_inputFormat.fid == kFidSegmentedStream
                                      ? uint32_t(delta)
                                      : uint32_t(double(delta) * 1000.0 / nestra().frameRate());
            currentFrame->timestamp = older->timestamp + step;
        } else {
            currentFrame->timestamp = input.timestamp;
        }
    } else {
        // Without an older reference the time starts at the temporal reference itself. For the
        // first picture this equals startTR, so its output timestamp is exactly startTimestamp.
        currentFrame->trTime = header.temporalRef;
        currentFrame->timestamp = input.timestamp;
    }
    status = allocateParsedData(header.width, header.height, false);
    if (status != PIA_OK) {
        return errorExit(status);
    }
    if (multiThreaded()) {
        // Each picture decodes into its frame's records; a B picture reads its newer reference's.
        mbInfoCurrent = currentFrame->mbInfo;
        mvCurrent = currentFrame->motionVectors;
        const DecodedFrame* colocated = header.picType == PIC_B ? currentFrame->newerRef : currentFrame;
        mbInfoColocated = colocated->mbInfo;
        mvColocated = colocated->motionVectors;
    } else if (header.picType == PIC_B) {
        // B pictures get arrays of their own, because the records in mbInfoIP and mvIP are read as
        // those of the newer reference while the B picture is decoded.
        mbInfoCurrent = regions.mbInfoB;
        mvCurrent = regions.mvB;
    } else {
        mbInfoCurrent = regions.mbInfoIP;
        mvCurrent = regions.mvIP;
    }
    if (!multiThreaded()) {
        mbInfoColocated = regions.mbInfoIP;
        mvColocated = regions.mvIP;
    }
    // A picture already marked is not emitted again. finish then reports no picture, unless a
    // reference was written earlier in this phase.
    if (pendingOutput && pendingOutput->isOutput) {
        pendingOutput = nullptr;
    }
    if (controller && pendingOutput) {
        // A worker marks the picture it will write before the next worker looks at the lists.
        pendingOutput->isOutput = 1;
    }
    return finish();
}

void Decoder::fixSkippedQuantisers(const DecodedFrame& frame, DecoderMBInfo* info, const DecoderMBInfo* reference,
                                   DecoderMBInfo* copy, uint32_t count)
{
    if (!info) {
        return;
    }
    // A skipped macroblock carries no quantiser. In B and interpolated pictures it takes that of
    // the same position in the reference; elsewhere, or without reference records, it takes that
    // of the macroblock before it. With a header value of 8, the sequence skip, 12, skip becomes
    // 8, 12, 12.
    const bool fromReference = frame.header.picType == PIC_B || frame.header.picType == PIC_FRU;
    uint8_t previous = frame.header.quant;
    for (uint32_t i = 0; i < count; ++i) {
        DecoderMBInfo& mb = info[i];
        if (mb.mbType == MB_SKIP) {
            mb.qp = fromReference && reference ? reference[i].qp : previous;
        }
        // Updated for skipped macroblocks too, so a run of them passes one value along.
        previous = mb.qp;
        if (copy) {
            copy[i].qp = mb.qp;
            copy[i].mbType = mb.mbType;
            copy[i].cbp = mb.cbp;
        }
    }
}

int Decoder::outputAFrame(DecodedFrame* frame, PIA_Image& output, uint32_t& outFlags)
{
    if (!frame) {
        return PIA_FAILURE;
    }
    // Recorded before the size check and the write: interpolation and repeated calls use it as the
    // picture shown last.
    lastOutput = frame;
    constexpr uint32_t kTypeFlags[4] = {kOutKeyPicture, 0, kOutBPicture, kOutInterpolated};
    outFlags |= kTypeFlags[frame->header.picType & 3];
    // Segmented input keeps the timestamp stored with the frame. Otherwise the time is computed
    // from the start: at 25 frames per second, startTimestamp 1000, startTR 5 and trTime 8 give
    // 1000 + 40 * 3 = 1120.
    if (m_inputFormat.fid == kFidSegmentedStream) {
        output.timestamp = frame->timestamp;
    } else {
        output.timestamp = static_cast<uint32_t>(startTimestamp + (1000.0 / nestra().frameRate()) * (frame->trTime - startTR));
    }
    // The picture is reported at its own size; one larger than the caller's output format
    // would overrun the caller's buffer and is not written.
    output.width = output.visibleWidth = frame->header.width;
    output.height = output.visibleHeight = frame->header.height;
    output.visibleX = output.visibleY = 0;
    // Marked only where not yet: a worker's own picture was marked in its header phase, and the
    // next worker may be reading the mark by now.
    const bool tooLarge = frame->header.width > m_outputFormat.width || frame->header.height > m_outputFormat.height;
    if ((tooLarge || controller) && !frame->isOutput) {
        // A picture that is too large is marked although it is not written, so it is not offered
        // again on a later call.
        frame->isOutput = 1;
    }
    if (tooLarge) {
        outFlags |= kOutNoPicture;
        return PIA_SIZE_OUT_OF_RANGE;
    }
    if (controller) {
        // Written at the end of the call.
        m_deferredOutput = frame;
        return PIA_OK;
    }
    return writeFrame(*frame, output, outFlags);
}

int Decoder::writeFrame(DecodedFrame& frame, PIA_Image& output, uint32_t& outFlags)
{
    // A reference written after a B picture was decoded (at the end of the stream) is fixed and
    // smoothed with its own records, not the B picture's.
    const bool reference = frame.header.picType == PIC_I || frame.header.picType == PIC_P;
    DecoderMBInfo* info = reference && regions.mbInfoIP ? regions.mbInfoIP : mbInfoCurrent;
    const DecoderMBInfo* colocated = mbInfoColocated;
    uint32_t count = std::min(frame.mbCols * frame.mbRows, (parsedWidth / 16) * (parsedHeight / 16));
    if (controller && frame.mbInfo) {
        // Other workers may be reading the frame's records: the fix-up works on a copy, of
        // records complete by then.
        if (frame.header.picType == PIC_B && frame.newerRef && frame.newerRef->growth) {
            ThreadPool_WaitGrowth(frame.newerRef->growth, 0, threadpool::kPictureComplete, poolIndex);
        }
        // The copy covers the whole picture, so it needs no limit from parsedWidth and
        // parsedHeight.
        const uint32_t all = frame.mbCols * frame.mbRows;
        // The buffer only grows and is kept between calls. If the allocation fails, the count
        // drops to 0, so the next call tries again.
        if (m_outputRecordsCount < all) {
            m_outputRecords.reset(new (std::nothrow) DecoderMBInfo[all]);
            m_outputRecordsCount = m_outputRecords ? all : 0;
            if (!m_outputRecords) {
                return PIA_OUT_OF_MEMORY;
            }
        }
        std::copy(frame.mbInfo, frame.mbInfo + all, m_outputRecords.get());
        info = m_outputRecords.get();
        colocated = frame.header.picType == PIC_B && frame.newerRef ? frame.newerRef->mbInfo : nullptr;
        count = all;
    }
    fixSkippedQuantisers(frame, info, colocated, frame.mbInfoCopy, count);
    DecoderMBInfo* const current = mbInfoCurrent;
    // The smoothing filter reads the fixed records.
    mbInfoCurrent = info;
    const DecoderYUVWorkSpace* source = &frame;
    if (tw8Syntax) {
        const int status = applyPostFilters(frame, output, outFlags, source);
        if (status != PIA_OK) {
            mbInfoCurrent = current;
            return status;
        }
    }
    mbInfoCurrent = current;
    // source is null when the post filter has already written into the caller's image. Without an
    // output plane nothing is copied, but the picture still counts as written.
    if (source && output.yPlane) {
        (m_procedural ? OPT_C_YUV12ToYUV : C_YUV12ToYUV)(source->yPlane, source->vPlane, source->uPlane,
                                                          output.visibleWidth, output.visibleHeight, source->pitch,
                                                          source->pitch, 0, output.yPlane);
    }
    if (!controller) {
        frame.isOutput = 1;
    }
    return PIA_OK;
}

int Decoder::applyPostFilters(DecodedFrame& frame, PIA_Image& output, uint32_t& outFlags,
                              const DecoderYUVWorkSpace*& source)
{
    source = &frame;
    // Filtering runs when it is forced or cpuSetting is at least 70, and not on a picture that is
    // already filtered. On this exit source is the frame itself, so the unfiltered picture is
    // written.
    if ((!forcePostFilter && cpuSetting < 70) || frame.isPostFiltered) {
        return PIA_OK;
    }
    const uint32_t width = frame.header.width, height = frame.header.height;
    SmoothingTarget target;
    const bool intoOutput = m_inputFormat.fid == kFidSegmentedStream && output.yPlane &&
                            stages->smoothingCheckOutput(m_outputFormat, width, height);
    // Filtering straight into the caller's image saves the later copy. The pitches are computed
    // for the picture's own size, and the plane pointers are then derived from them.
    if (intoOutput) {
        PIA_Image_Format format = PIA_Image_Format::Make(kFidYUV420, width, height);
        output.yPitch = format.yPitch, output.uPitch = format.uPitch, output.vPitch = format.vPitch;
        output.Set_Buffer_Pointers(output.yPlane);
        target = {output.yPlane, output.uPlane, output.vPlane, output.yPitch, output.uPitch, output.vPitch, width, height};
    } else {
        int status = workspace.allocate(width, height);
        if (status != PIA_OK) {
            return status;
        }
        workspace.isDeblocked = frame.isDeblocked;
        workspace.isPostFiltered = frame.isPostFiltered;
        workspace.isExpanded = 0;
        target = {workspace.yPlane, workspace.uPlane, workspace.vPlane, frame.pitch, frame.pitch, frame.pitch,
                  workspace.width, workspace.height};
    }
    int result = stages->smoothingFilterYUVFrame(*this, frame, target);
    // The target is shown in place of the frame, so it must hold a full picture even when no
    // sample needed smoothing. The planes are copied row by row because the pitches can differ.
    if (result == PIA_NOTHING_TO_FILTER) {
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(target.y + size_t(row) * target.yPitch, frame.yPlane + size_t(row) * frame.pitch, width);
        }
        for (uint32_t row = 0; row < height / 2; ++row) {
            std::memcpy(target.u + size_t(row) * target.uPitch, frame.uPlane + size_t(row) * frame.pitch, width / 2);
            std::memcpy(target.v + size_t(row) * target.vPitch, frame.vPlane + size_t(row) * frame.pitch, width / 2);
        }
        result = PIA_OK;
    }
    postFilterTime = static_cast<float>(stages->smoothingTime());
    // source still names the frame here, so a format the filter cannot handle is written
    // unfiltered and without the post-filter flag.
    if (result == PIA_UNSUPPORTED_FORMAT) {
        return PIA_OK;
    }
    if (result != PIA_OK) {
        return result;
    }
    outFlags |= kOutPostFiltered;
    if (intoOutput) {
        source = nullptr;
    } else {
        // The smoothed samples stay in the workspace. The frame is not replaced by them, because
        // later pictures may still predict from it.
        workspace.isPostFiltered = 1;
        workspace.isDeblocked = 1;
        source = &workspace;
    }
    return PIA_OK;
}

}  // namespace vistrel
