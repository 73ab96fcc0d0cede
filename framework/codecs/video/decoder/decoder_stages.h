// The stages of a Decode call that other components provide: the macroblock layer (picture
// start and slice loop), deblocking, loss concealment, reference resampling, the TW8 smoothing
// post-filter and the frame-rate upsampler. The Decoder calls them through this interface; a
// process-wide factory chooses the implementation (tests install recording stand-ins).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/decoder/picture_buffers.h"
#include "framework/codecs/video/entry/pia_image.h"

namespace vistrel {

class Decoder;

enum class DeblockingKind {
    // TW9/10 B pictures when the CPU setting is below 46.
    LowCPU,
    // TW8 pictures.
    TW8,
    // All other TW9/10 pictures.
    Standard,
};

// Where the smoothing filter writes: three planes with their pitches and the visible size.
struct SmoothingTarget {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    uint32_t yPitch = 0, uPitch = 0, vPitch = 0;
    uint32_t width = 0, height = 0;
};

class VistrelDecoderStages {
public:
    virtual ~VistrelDecoderStages() = default;

    // Macroblock layer: prepares decoder.currentFrame, then parses the picture at the bit
    // reader's position into it. parseBitStream answers 0, 1 (not decodable) or 3 (bad
    // picture type) and sets decoder.lostMBCount.
    virtual void startNextFrame(Decoder& decoder) = 0;
    virtual int parseBitStream(Decoder& decoder) = 0;

    // quant: the first macroblock's (B pictures: the smaller of it and the reference's). Answers
    // 0, or 2 when the filter's memory cannot be had.
    virtual int deblock(Decoder&, DecodedFrame&, DeblockingKind, uint32_t /*picType*/, uint32_t /*quant*/)
    {
        return PIA_OK;
    }
    virtual void conceal(Decoder&, DecodedFrame&, bool /*keyState*/, uint32_t /*lostMBCount*/) {}

    // The decoding pool's row-by-row road (the procedural macroblock layer only): whether it is
    // there; the hooks of the macroblock loop (see SliceDecoder); whether the picture lost
    // macroblocks so far; and the TW9/10 filter of one macroblock row, which equals that row's
    // part of the whole-picture filter.
    virtual bool rowProgress() { return false; }
    virtual void setPoolHooks(std::function<void(uint32_t)> /*waitReferenceRows*/,
                              std::function<void(uint32_t)> /*reconstructedUpTo*/)
    {
    }
    virtual bool lossSeen() { return false; }
    virtual void deblockRow(Decoder&, DecodedFrame&, uint32_t /*row*/, uint32_t /*picType*/, uint32_t /*quant*/) {}
    // Scales reference into target (allocated at the header's size); 0 or a status.
    virtual int resampleYUVFrame(Decoder&, DecoderYUVWorkSpace& target, const DecodedFrame& reference,
                                 const PictureHeader& header) = 0;

    // Smoothing post-filter: whether it can write straight into an output of this format and
    // size; the filtering, answering 0 (filtered), 8 (nothing done) or 11 (not applied).
    virtual bool smoothingCheckOutput(const PIA_Image_Format&, uint32_t /*width*/, uint32_t /*height*/) { return false; }
    virtual int smoothingFilterYUVFrame(Decoder&, const DecodedFrame&, const SmoothingTarget&) { return PIA_NOTHING_TO_FILTER; }
    virtual double smoothingTime() { return 0; }
    // The filter's level 0..7: 0, or 10 for a level out of range.
    virtual int smoothingSetStrength(uint32_t level)
    {
        if (level > 7) {
            return PIA_VALUE_OUT_OF_RANGE;
        }
        m_smoothingStrength = level;
        return PIA_OK;
    }
    virtual uint32_t smoothingStrength() { return m_smoothingStrength; }

    // Frame-rate upsampler between the picture written last and the next reference to write:
    // status 0 or 2; IsThereMoreFRUFrames then says whether it asks for pictures, and each
    // FillAFRUFrame builds the next one.
    virtual int SetUpFRU(Decoder&, DecodedFrame* /*lastOutput*/, DecodedFrame* /*next*/, DecodedFrame* /*olderOfTail*/,
                         DecodedFrame* /*tail*/)
    {
        return PIA_OK;
    }
    virtual bool IsThereMoreFRUFrames() { return false; }
    virtual int FillAFRUFrame(Decoder&, DecodedFrame&) { return PIA_OK; }
    virtual double upsamplerTime() { return 0; }

private:
    uint32_t m_smoothingStrength = 1;
};

using VistrelDecoderStagesFactory = std::function<std::unique_ptr<VistrelDecoderStages>()>;

// Replaces the factory every new Decoder takes its stages from; an empty one restores the
// built-in stages: the macroblock layer, concealment, resampling, the filters and the frame-rate
// upsampler.
void SetVistrelDecoderStagesFactory(VistrelDecoderStagesFactory factory);
std::unique_ptr<VistrelDecoderStages> makeVistrelDecoderStages(bool procedural = false);

}  // namespace vistrel
