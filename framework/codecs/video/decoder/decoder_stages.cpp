/*
 * Runs the built-in stages of decoding a picture and keeps the process-wide factory that can
 * replace them. For each picture startNextFrame points the slice decoder at the decoder's buffers,
 * and parseBitStream then decodes into them; deblocking, concealment and smoothing afterwards read
 * the same macroblock records. A flag fixed at construction chooses between the class filters and
 * the record-based ones. The upsampler is driven in sequence: SetUpFRU first, then FillAFRUFrame
 * for as long as IsThereMoreFRUFrames answers true.
 */
#include "framework/codecs/video/decoder/decoder_stages.h"

#include <mutex>
#include <new>

#include "framework/codecs/video/bitstream/slice_decoder.h"
#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/filters/deblocking_filter_tw8.h"
#include "framework/codecs/video/filters/loss_concealment.h"
#include "framework/codecs/video/filters/reference_resampling.h"
#include "framework/codecs/video/filters/smoothing_filter.h"
#include "framework/codecs/video/neon/vector_kernels.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/fru/frame_rate_upsampler.h"
#include "framework/runtime/qz_result.h"

namespace vistrel {

namespace {

// A reference serves only at the current picture's size and pitch (an I picture may follow one
// of another size).
SlicePlanes planesOf(const DecodedFrame* frame, const DecodedFrame& current)
{
    // A frame that is null, has no storage or differs in size or pitch yields default planes, and
    // its temporal reference is not copied either. Passing the current picture as both arguments
    // always matches on size, so only missing storage can empty it.
    SlicePlanes planes;
    if (frame && frame->allocation && frame->width == current.width && frame->height == current.height &&
        frame->pitch == current.pitch) {
        planes.y = frame->yPlane;
        planes.u = frame->uPlane;
        planes.v = frame->vPlane;
        planes.temporalRef = frame->header.temporalRef;
    }
    return planes;
}

// The macroblock layer, loss concealment, reference resampling, the deblocking filters, the
// smoothing filter and the frame-rate upsampler of the class build.
class BuiltInDecoderStages : public VistrelDecoderStages {
public:
    // The procedural build smooths through its record (callCheck 100, no timing), filters
    // edges with its vector kernels and conceals with its own scalar 4x4 copy.
    explicit BuiltInDecoderStages(bool procedural) : m_procedural(procedural)
    {
        // Both records are initialised whichever build is chosen, because the destructor deletes
        // both without looking at the flag. The kernels are installed after DeblockingFilter_Init
        // so that they go into a record already set up.
        SmoothingFilter_Init(&m_smoothingRecord, 0);
        m_smoothingRecord.kernel = OPT_C_SmoothingFilter4x4;
        DeblockingFilter_Init(m_deblockRecord, tw8StrengthTable);
        if (procedural) {
            installVectorEdgeFilters(m_deblockRecord);
            m_conceal.copyKernel = OPT_C_Copy4x4_SrcDstPitch;
        } else {
            DeblockingFilter_InstallScalarKernels(m_deblockRecord);
        }
    }
    ~BuiltInDecoderStages() override
    {
        SmoothingFilter_Delete(&m_smoothingRecord);
        DeblockingFilter_Delete(m_deblockRecord);
    }
    BuiltInDecoderStages(const BuiltInDecoderStages&) = delete;
    BuiltInDecoderStages& operator=(const BuiltInDecoderStages&) = delete;

    void startNextFrame(Decoder& decoder) override
    {
        DecodedFrame& frame = *decoder.currentFrame;
        const uint32_t picType = frame.header.picType;
        DecodedFrame* older = frame.olderRef;
        // On the pool each reference is expanded by the worker that decodes it.
        if ((picType == PIC_P || picType == PIC_B) && older && !decoder.controller) {
            // Motion vectors may point past the picture edge, so the border must be filled before
            // prediction reads it. The call returns at once for a reference already expanded,
            // which makes repeating it for each picture cheap.
            older->expand();
        }
        if (picType == PIC_B && frame.newerRef && !decoder.controller) {
            frame.newerRef->expand();
        }
        SliceDecoder& s = m_slices;
        // The slice decoder borrows the decoder's reader, kernel table and record arrays. They are
        // assigned again for each picture because the frame, its size and the current arrays can
        // differ from those of the picture before.
        s.reader = decoder.bitReader.get();
        s.kernels = &decoder.kernels;
        s.traits = decoder.traits();
        s.tw8 = decoder.tw8Syntax;
        s.header = frame.header;
        s.width = frame.width;
        s.height = frame.height;
        s.pitch = frame.pitch;
        s.cpuSetting = decoder.cpuSetting;
        s.trModulus = decoder.trModulus;
        s.current = planesOf(&frame, frame);
        s.older = planesOf(older, frame);
        // Only a B picture gets a newer reference. For other types the newerRef link may still be
        // set, since it also serves as a list link, so it is masked here and not left to the slice
        // decoder.
        s.newer = planesOf(picType == PIC_B ? frame.newerRef : nullptr, frame);
        s.mbInfo = decoder.mbInfoCurrent;
        s.mv = decoder.mvCurrent;
        s.mbInfoIP = decoder.mbInfoColocated;
        s.mvIP = decoder.mvColocated;
        s.backward = reinterpret_cast<DecoderPackedMotionVector*>(decoder.regions.mvBackward);
        s.aboveIntraModes = decoder.regions.columnAreas[0];
        // The procedural build parses 100 macroblocks at a time on one thread, a row on the pool.
        s.batchSize = !m_procedural ? kClassBatchSize : decoder.controller ? frame.mbCols : kProceduralBatchSize;
        s.startNextFrame();
    }

    int parseBitStream(Decoder& decoder) override
    {
        // Without macroblock records or destination planes nothing can be parsed. Returning here
        // leaves the reader position and the decoder's lost macroblock count as they were.
        if (!m_slices.mbInfo || !m_slices.current) {
            return PIA_FAILURE;
        }
        const int result = m_slices.parseBitStream();
        // A bad picture type leaves the decoder's earlier count in place; other results, failures
        // included, hand over the slice decoder's count.
        if (result != kSliceLoopBadPictureType) {
            decoder.lostMBCount = m_slices.lostMBCount;
        }
        // Pictures of the start-code form end on a byte boundary.
        CVistrelBs& reader = *decoder.bitReader;
        if (reader.fid() != kSegmentedFid) {
            // Rounds the bit position up to a multiple of eight: 13 becomes 16, while 16 stays 16.
            // The next picture is then read from a whole byte.
            reader.cursor().pos = (reader.cursor().pos + 7) & ~uint64_t(7);
        }
        return result;
    }

    int deblock(Decoder& decoder, DecodedFrame& frame, DeblockingKind kind, uint32_t picType, uint32_t quant) override
    {
        // The filters read the records of the picture parsed last, so deblocking has to run before
        // the decoder moves its current arrays on to another picture.
        const DeblockingMbArrays arrays = DeblockingMbArrays::of(decoder.mbInfoCurrent);
        if (m_procedural) {
            return deblockProcedural(decoder, frame, kind, arrays, picType, quant);
        }
        switch (kind) {
        case DeblockingKind::Standard:
            // The filters take the planes in the order Y, V, U, unlike the upsampler further down,
            // which takes Y, U, V. Swapping the two chroma pointers would compile without
            // complaint.
            return m_filter.FilterYUVFrameNew(frame.yPlane, frame.vPlane, frame.uPlane, frame.width, frame.height,
                                              frame.pitch, decoder.implementationId, arrays, picType, quant);
        case DeblockingKind::TW8:
            return m_filterTW8.FilterYUVFrame(frame.yPlane, frame.vPlane, frame.uPlane, frame.width, frame.height,
                                              frame.pitch, decoder.implementationId, arrays, 0, picType == PIC_I);
        case DeblockingKind::LowCPU:
            return m_filter.FilterYUVFrameLowCPU(frame.yPlane, frame.vPlane, frame.uPlane, frame.width, frame.height,
                                                 frame.pitch, decoder.implementationId, arrays, picType);
        }
        return PIA_OK;
    }

    // The procedural record's drivers: beta2 3 x beta at every size, and low-CPU B pictures
    // filtered with one strength.
    int deblockProcedural(Decoder& decoder, DecodedFrame& frame, DeblockingKind kind, const DeblockingMbArrays& arrays,
                          uint32_t picType, uint32_t quant)
    {
        // The Standard driver gives no status to pass on, so that case answers PIA_OK itself; the
        // other two return what their drivers report.
        switch (kind) {
        case DeblockingKind::Standard:
            DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM(m_deblockRecord, frame.yPlane, frame.vPlane, frame.uPlane,
                                                             frame.width, frame.height, frame.pitch, arrays, picType,
                                                             quant);
            return PIA_OK;
        case DeblockingKind::TW8:
            return DeblockingFilterTW8_FilterYUVFrame(m_filterTW8, frame.yPlane, frame.vPlane, frame.uPlane,
                                                      frame.width, frame.height, frame.pitch,
                                                      decoder.implementationId, arrays, 0, picType == PIC_I);
        case DeblockingKind::LowCPU:
            return DeblockingFilter_FilterYUVFrameLowCPU(m_deblockRecord, frame.yPlane, frame.vPlane, frame.uPlane,
                                                         frame.width, frame.height, frame.pitch,
                                                         decoder.implementationId, arrays, picType);
        }
        return PIA_OK;
    }

    // Row-by-row work is offered only in the procedural build, whose deblocking record deblockRow
    // uses.
    bool rowProgress() override { return m_procedural; }
    void setPoolHooks(std::function<void(uint32_t)> waitReferenceRows,
                      std::function<void(uint32_t)> reconstructedUpTo) override
    {
        // The hooks stay in the slice decoder across pictures until the next call replaces them,
        // so whatever they capture must live that long. Passing empty functions removes them.
        m_slices.waitReferenceRows = std::move(waitReferenceRows);
        m_slices.reconstructedUpTo = std::move(reconstructedUpTo);
    }
    bool lossSeen() override { return m_slices.lossSeen; }

    void deblockRow(Decoder& decoder, DecodedFrame& frame, uint32_t row, uint32_t picType, uint32_t quant) override
    {
        const uint32_t cols = frame.mbCols;
        for (uint32_t col = 0; col < cols; ++col) {
            // The index of the macroblock in raster order, which selects its record. With 11
            // columns, row 2 and column 3 give 2 * 11 + 3 = 25.
            const uint32_t k = row * cols + col;
            // Marks the sides where the macroblock meets the picture's border. The flags combine:
            // in a picture one macroblock high, the first one carries left, top and bottom
            // together. No flag is set for the right side.
            const uint32_t edges = (col == 0 ? MB_EDGE_LEFT : 0) | (row == 0 ? MB_EDGE_TOP : 0) |
                                   (row + 1 == frame.mbRows ? MB_EDGE_BOTTOM : 0);
            // Byte offsets of the macroblock's first samples. At a pitch of 208, row 2 and column
            // 3 give 32 * 208 + 48 = 6704 for luma and 16 * 208 + 24 = 3352 for chroma, which uses
            // the same pitch. The cast to size_t comes before the multiplication by the pitch, so
            // that product cannot wrap in 32 bits where size_t is wider.
            const size_t luma = size_t(16 * row) * frame.pitch + 16 * col;
            const size_t chroma = size_t(8 * row) * frame.pitch + 8 * col;
            DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM2(m_deblockRecord, frame.yPlane + luma,
                                                              frame.vPlane + chroma, frame.uPlane + chroma,
                                                              frame.pitch, cols, decoder.mbInfoCurrent + k, quant,
                                                              picType, edges);
        }
    }

    void conceal(Decoder& decoder, DecodedFrame& frame, bool keyState, uint32_t lostMBCount) override
    {
        auto planes = [&frame](const DecodedFrame* of) {
            // Going through planesOf means that a reference of another size reaches the
            // concealment as empty planes and is not read with the wrong geometry.
            const SlicePlanes p = planesOf(of, frame);
            return ConcealPlanes{p.y, p.u, p.v};
        };
        ConcealFrame view;
        view.current = planes(&frame);
        view.forward = planes(frame.olderRef);
        // For other picture types the backward planes keep their default, so concealment is not
        // handed a newer picture that the syntax does not let them use.
        if (frame.header.picType == PIC_B) {
            view.backward = planes(frame.newerRef);
        }
        view.width = int32_t(frame.width);
        view.height = int32_t(frame.height);
        view.pitch = int32_t(frame.pitch);
        view.mbCols = frame.mbCols;
        view.mbRows = frame.mbRows;
        view.picType = frame.header.picType;
        // Vectors are stored per 4x4 block, four to a macroblock side, so the stride is 44 for a
        // picture 11 macroblocks wide.
        view.mvStride = frame.blockCols;
        // The rules follow the stream's syntax, whatever format id carries it.
        m_conceal.tw910 = decoder.tw8Syntax ? 0 : 1;
        // Concealment reads the current record arrays, so it has to follow the parsing of this
        // same picture and come before those arrays are reused.
        m_conceal.Conceal(view, keyState ? 1 : 0, lostMBCount, decoder.mbInfoCurrent, decoder.mvCurrent);
    }

    bool smoothingCheckOutput(const PIA_Image_Format& format, uint32_t width, uint32_t height) override
    {
        // Any status other than PIA_OK, whatever its cause, becomes false: the caller learns only
        // that the filter cannot write straight into this output.
        if (m_procedural) {
            return SmoothingFilter_CheckOutput(&m_smoothingRecord, format.fid, width, height, format.yPitch,
                                               format.uPitch, format.vPitch) == PIA_OK;
        }
        return m_smoothing.CheckOutput(format.fid, width, height, format.yPitch, format.uPitch, format.vPitch) ==
               PIA_OK;
    }

    int smoothingFilterYUVFrame(Decoder& decoder, const DecodedFrame& frame, const SmoothingTarget& target) override
    {
        if (m_procedural) {
            // The syntax flag is handed over before each filtering, so a change in the decoder's
            // setting takes effect with the next picture and needs no separate notification.
            SmoothingFilter_SetTW8(&m_smoothingRecord, decoder.tw8Syntax ? 1 : 0);
            // The frame's single pitch is given twice, for luma and for chroma. Of the target's
            // chroma pitches only uPitch is passed, so a target must use the same pitch for U and
            // V.
            return SmoothingFilter_FilterYUVFrame(&m_smoothingRecord, frame.yPlane, frame.vPlane, frame.uPlane,
                                                  frame.pitch, frame.pitch, target.y, target.v, target.u,
                                                  target.yPitch, target.uPitch, target.width, target.height,
                                                  decoder.mbInfoCurrent, 100);
        }
        m_smoothing.SetTW8(decoder.tw8Syntax ? 1 : 0);
        return m_smoothing.FilterYUVFrame(frame.yPlane, frame.vPlane, frame.uPlane, frame.pitch, frame.pitch, target.y,
                                          target.v, target.u, target.yPitch, target.uPitch, target.width,
                                          target.height, decoder.mbInfoCurrent, 0);
    }

    double smoothingTime() override
    {
        return m_procedural ? SmoothingFilter_GetTiming(&m_smoothingRecord) : m_smoothing.GetTiming();
    }
    int smoothingSetStrength(uint32_t level) override
    {
        // The level is kept by whichever filter this build uses, and smoothingStrength reads it
        // back from that same one. The base class's own strength field plays no part here.
        return m_procedural ? SmoothingFilter_SetStrength(&m_smoothingRecord, level) : m_smoothing.SetStrength(level);
    }
    uint32_t smoothingStrength() override
    {
        return m_procedural ? SmoothingFilter_GetStrength(&m_smoothingRecord) : m_smoothing.GetStrength();
    }

    int resampleYUVFrame(Decoder&, DecoderYUVWorkSpace& target, const DecodedFrame& reference,
                         const PictureHeader& header) override
    {
        // Each side is described by its plane pointers and pitch, then by pairs of the picture
        // size from the header and the allocated size, which is rounded up to whole macroblocks. A
        // picture 180 wide is therefore given as 180 and 192.
        const T_RPR_Frame from{reference.yPlane,         reference.vPlane, reference.uPlane,
                               int32_t(reference.pitch), reference.header.width, reference.width,
                               reference.header.height,  reference.height};
        const T_RPR_Frame to{target.yPlane, target.vPlane, target.uPlane, int32_t(target.pitch),
                             header.width,  target.width,  header.height, target.height};
        T_RPR_EdgeParams edge;
        T_RPR_FillParam fill;
        // The edge and fill parameters are taken from the header of the picture being decoded, not
        // from the reference's, because they describe how this picture wants its reference warped.
        if (header.rprPresent) {
            edge = {int32_t(header.rprParams[0]), int32_t(header.rprParams[1]), int32_t(header.rprParams[2]),
                    int32_t(header.rprParams[3])};
            fill = {header.rprFillMode, header.rprFillExtra};
        }
        ResampleYUVFrame(&from, &to, &edge, &fill, 0);
        return PIA_OK;
    }

    int SetUpFRU(Decoder& decoder, DecodedFrame* lastOutput, DecodedFrame* next, DecodedFrame* olderOfTail,
                 DecodedFrame* tail) override
    {
        auto view = [](const DecodedFrame* f) {
            return FruPicture{f, f->yPlane, f->uPlane, f->vPlane, f->pitch, f->mbCols, f->mbRows, f->timestamp,
                              f->header.picType};
        };
        FruPicture pictures[4];
        // A frame that is missing or has no storage leaves a null at its own index. The entries
        // are not packed together, because the upsampler tells the four roles apart by position.
        const FruPicture* given[4] = {};
        DecodedFrame* frames[4] = {lastOutput, next, olderOfTail, tail};
        for (int k = 0; k < 4; ++k) {
            if (frames[k] && frames[k]->allocation) {
                pictures[k] = view(frames[k]);
                given[k] = &pictures[k];
            }
        }
        // The two end points are saved now because FillAFRUFrame needs them later, when the frames
        // themselves are no longer passed in.
        m_fromTR = lastOutput ? lastOutput->trTime : 0;
        m_toTR = next ? next->trTime : 0;
        uint32_t count = 0;
        const int32_t result =
            m_upsampler.SetUpFRU(given[0], given[1], given[2], given[3], decoder.regions.mbInfoB,
                                 decoder.regions.mbInfoIP, decoder.regions.mvB, decoder.regions.mvIP,
                                 next ? next->blockCols : 0, count);
        // Only lack of memory is reported. Any other outcome counts as success, and the caller
        // finds out from IsThereMoreFRUFrames whether there is a picture to build.
        return result == QZR_OUTOFMEMORY ? PIA_OUT_OF_MEMORY : PIA_OK;
    }

    bool IsThereMoreFRUFrames() override { return m_upsampler.IsThereMoreFRUFrames(); }

    int FillAFRUFrame(Decoder&, DecodedFrame& frame) override
    {
        uint8_t* const planes[3] = {frame.yPlane, frame.uPlane, frame.vPlane};
        // Both values are read before the fill call, so they describe the picture about to be
        // built and not the state the call leaves behind.
        const uint32_t index = m_upsampler.nextIndex(), count = m_upsampler.count();
        // A failed fill returns before trTime is written, so the frame keeps its former time.
        if (m_upsampler.FillAFRUFrame(planes, frame.timestamp) != 0) {
            return PIA_FAILURE;
        }
        // The start-code form times its output by the temporal reference: the interpolated
        // picture's lies between the two pictures' as its time stamp does.
        frame.trTime = m_fromTR + (m_toTR - m_fromTR) * index / count;
        return PIA_OK;
    }

    double upsamplerTime() override { return m_upsampler.timeSpent(); }

private:
    SliceDecoder m_slices;
    DeblockingFilter m_filter;
    // Serves both builds: the class build calls its method, and the procedural build passes it to
    // a free function.
    DeblockingFilter_TW8 m_filterTW8;
    // The format id given here does not settle the rules in use, since conceal sets tw910 from the
    // decoder's syntax before each run.
    LossConcealment m_conceal{kFidSegmentedStream};
    SmoothingFilter m_smoothing;
    const bool m_procedural;
    SmoothingFilterRecord m_smoothingRecord;
    DeblockingFilterRecord m_deblockRecord;
    FrameRateUpsampler m_upsampler;
    // Temporal references of the two pictures of the last setup.
    double m_fromTR = 0, m_toTR = 0;
};

std::mutex& stagesFactoryMutex()
{
    // A local static is constructed on first use, and the language makes that construction
    // thread-safe, so decoders created during static initialisation find a working mutex.
    static std::mutex mutex;
    return mutex;
}

// Callers must hold stagesFactoryMutex for as long as they use the returned reference.
VistrelDecoderStagesFactory& stagesFactory()
{
    static VistrelDecoderStagesFactory factory;
    return factory;
}

}  // namespace

// Affects only stages made afterwards; a decoder that already has its stages keeps them.
void SetVistrelDecoderStagesFactory(VistrelDecoderStagesFactory factory)
{
    std::lock_guard<std::mutex> lock(stagesFactoryMutex());
    stagesFactory() = std::move(factory);
}

std::unique_ptr<VistrelDecoderStages> makeVistrelDecoderStages(bool procedural)
{
    std::lock_guard<std::mutex> lock(stagesFactoryMutex());
    // An installed factory runs while the mutex is held, so it must not call
    // SetVistrelDecoderStagesFactory or makeVistrelDecoderStages itself: the mutex is not
    // recursive. It is not told which build asked, as the procedural flag reaches only the
    // built-in stages.
    if (stagesFactory()) {
        return stagesFactory()();
    }
    // When memory runs out the nothrow form gives a null pointer and no exception, so the caller
    // has to test the result.
    return std::unique_ptr<VistrelDecoderStages>(new (std::nothrow) BuiltInDecoderStages(procedural));
}

}  // namespace vistrel
