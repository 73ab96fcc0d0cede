// The output-side smoothing filter of TW8 pictures: a 5-tap correction down each column, then
// along each row, limited per sample by the macroblock's quantiser, a user level 0..7 and the
// sample's place in its 8-sample group. The decoded picture (a reference) is only read. The
// class build also times each call; the procedural record carries the same fields without the
// timing ring.
#pragma once

#include <array>
#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"

namespace vistrel {

// Limits (t0, t1, t2) by level and quantiser.
using SmoothingStrengthLevels = std::array<std::array<std::array<uint8_t, 3>, 32>, 8>;
extern const SmoothingStrengthLevels smoothingStrengthTable;
// Which limit a sample at position p mod 8 of its group takes.
extern const uint8_t smoothingPositionSelect[8];

using SmoothingKernel = void (*)(const uint8_t* src, uint8_t* dst, const uint8_t* map, uint32_t mapCols,
                                 uint32_t srcPitch, uint32_t dstPitch, uint32_t width, uint32_t height, uint32_t mbSize);

// One plane of width (a multiple of 8, at least 8) x height (at least 4) samples; mbSize 16 for
// luma, 8 for chroma.
void C_SmoothingFilter4x4(const uint8_t* src, uint8_t* dst, const uint8_t* map, uint32_t mapCols, uint32_t srcPitch,
                          uint32_t dstPitch, uint32_t width, uint32_t height, uint32_t mbSize);
void OPT_C_SmoothingFilter4x4(const uint8_t* src, uint8_t* dst, const uint8_t* map, uint32_t mapCols,
                              uint32_t srcPitch, uint32_t dstPitch, uint32_t width, uint32_t height, uint32_t mbSize);

struct SmoothingFilterRecord {
    SmoothingKernel kernel = nullptr;
    // 3 bytes per macroblock; the only layout.
    uint32_t layout = 0;
    uint32_t tw8 = 0;
    uint32_t strength = 1;
    uint8_t* mapAllocation = nullptr;
    uint8_t* map = nullptr;
    uint32_t mapLength = 0;
    uint32_t mapCols = 0;
    uint32_t mapEmpty = 1;
    uint32_t allocationSize = 0;
};

class SmoothingFilter {
public:
    explicit SmoothingFilter(uint32_t implementationId = 0);
    virtual ~SmoothingFilter();
    SmoothingFilter(const SmoothingFilter&) = delete;
    SmoothingFilter& operator=(const SmoothingFilter&) = delete;

    void SetMMX(uint32_t implementationId);
    void SetTW8(uint32_t flag) { m_record.tw8 = flag; }
    // 0, or 10 for a level above 7 (then unchanged).
    int SetStrength(uint32_t level);
    uint32_t GetStrength() const { return m_record.strength; }
    // 0 when a planar 4:2:0 output of this size and these pitches takes the filtered picture.
    int CheckOutput(uint32_t fid, uint32_t width, uint32_t height, uint32_t yPitch, uint32_t uPitch,
                    uint32_t vPitch) const;
    // 0, or 2 when the map's memory cannot be had.
    int SetUpStrengthMap(uint32_t width, uint32_t filteredWidth, uint32_t height, const DecoderMBInfo* mbInfo);
    // 0 filtered; 8 not done (in place, or smaller than 16x8); 3 wrong callCheck (must be 0);
    // 2 out of memory; 11 nothing to filter (the destination is untouched).
    int FilterYUVFrame(const uint8_t* srcY, const uint8_t* srcV, const uint8_t* srcU, uint32_t srcPitch,
                       uint32_t srcChromaPitch, uint8_t* dstY, uint8_t* dstV, uint8_t* dstU, uint32_t dstPitch,
                       uint32_t dstChromaPitch, uint32_t width, uint32_t height, const DecoderMBInfo* mbInfo,
                       uint32_t callCheck);
    // Mean of the last 16 calls' durations, milliseconds.
    double GetTiming() const;

    const SmoothingFilterRecord& record() const { return m_record; }

private:
    SmoothingFilterRecord m_record;
    double m_timing[16];
    uint32_t m_timingIndex = 0;
};

int SmoothingFilter_Init(SmoothingFilterRecord* record, uint32_t implementationId);
int SmoothingFilter_SetUpStrengthMap(SmoothingFilterRecord* record, uint32_t width, uint32_t filteredWidth,
                                     uint32_t height, const DecoderMBInfo* mbInfo);
// As the class, with callCheck 100.
int SmoothingFilter_FilterYUVFrame(SmoothingFilterRecord* record, const uint8_t* srcY, const uint8_t* srcV,
                                   const uint8_t* srcU, uint32_t srcPitch, uint32_t srcChromaPitch, uint8_t* dstY,
                                   uint8_t* dstV, uint8_t* dstU, uint32_t dstPitch, uint32_t dstChromaPitch,
                                   uint32_t width, uint32_t height, const DecoderMBInfo* mbInfo, uint32_t callCheck);
// Format id 120 with the class's size and pitch tests.
int SmoothingFilter_CheckOutput(const SmoothingFilterRecord* record, uint32_t fid, uint32_t width, uint32_t height,
                                uint32_t yPitch, uint32_t uPitch, uint32_t vPitch);
int SmoothingFilter_SetStrength(SmoothingFilterRecord* record, uint32_t level);
uint32_t SmoothingFilter_GetStrength(const SmoothingFilterRecord* record);
void SmoothingFilter_SetTW8(SmoothingFilterRecord* record, uint32_t flag);
double SmoothingFilter_GetTiming(const SmoothingFilterRecord* record);
void SmoothingFilter_Delete(SmoothingFilterRecord* record);

}  // namespace vistrel
