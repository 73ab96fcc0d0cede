// The class build's frame-rate upsampler: between two output pictures 60 ms or more apart it
// derives a motion field from the decoder's vectors, lets the interpolation engine classify the
// pair, and then fills the pictures to show between them, stamped at even steps.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/fru/fru_engine.h"

namespace vistrel {

// What the upsampler reads of a decoded picture; identity is the frame the view stands for.
struct FruPicture {
    const void* identity = nullptr;
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    uint32_t pitch = 0;
    uint32_t mbCols = 0;
    uint32_t mbRows = 0;
    uint32_t timestamp = 0;
    uint32_t picType = PIC_I;
};

class FrameRateUpsampler {
public:
    FrameRateUpsampler() = default;
    virtual ~FrameRateUpsampler();
    FrameRateUpsampler(const FrameRateUpsampler&) = delete;
    FrameRateUpsampler& operator=(const FrameRateUpsampler&) = delete;

    // prev: the picture output last; cur: the one about to be output; newest: the newest decoded
    // picture, ref its forward reference; info/vectors of the B picture involved and of newest
    // (vector rows mvStride apart). count: 0, or one more than the pictures to make. Answers 0,
    // QZR_OUTOFMEMORY, or the engine's failure or decline.
    int32_t SetUpFRU(const FruPicture* prev, const FruPicture* cur, const FruPicture* ref, const FruPicture* newest,
                     const DecoderMBInfo* infoB, const DecoderMBInfo* infoN, const DecoderPackedMotionVector* vecB,
                     const DecoderPackedMotionVector* vecN, uint32_t mvStride, uint32_t& count);
    bool IsThereMoreFRUFrames() const { return m_index < m_count; }
    // The next picture lies index / count of the way from prev to cur.
    uint32_t nextIndex() const { return m_index; }
    uint32_t count() const { return m_count; }
    // Fills the next picture (planes Y, U, V at the setup's pitch) and its time stamp; 0, or 1
    // when there is none.
    int32_t FillAFRUFrame(uint8_t* const planes[3], uint32_t& timestamp);
    double timeSpent() const { return m_timeSpent; }
    uint32_t mode() const { return m_mode; }
    // The motion field of the last setup.
    const tag_FRU_MV_INFO& motionField() const { return m_field; }

private:
    void buildMotionField(const FruPicture& prev, const FruPicture& cur, const FruPicture& ref,
                          const FruPicture& newest, const DecoderMBInfo* infoB, const DecoderMBInfo* infoN,
                          const DecoderPackedMotionVector* vecB, const DecoderPackedMotionVector* vecN,
                          uint32_t mvStride, uint32_t diff);

    tag_FRU_STATS* m_state = nullptr;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_lumaPitch = 0, m_chromaPitch = 0;
    double m_timeSpent = 0;
    uint32_t m_mode = 4;
    uint32_t m_step = 0;
    uint32_t m_baseTime = 0;
    uint32_t m_count = 0;
    uint32_t m_index = 0;
    tag_FRU_MV_INFO m_field;
};

}  // namespace vistrel
