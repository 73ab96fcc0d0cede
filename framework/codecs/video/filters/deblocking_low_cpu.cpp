// The procedural build's low-CPU path for B pictures: one strength for the whole picture, a map
// of the luma edges to filter and the TW8 edge filter over luma.
#include <algorithm>
#include <cstring>

#include "framework/codecs/video/entry/pia_image.h"
#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/filters/deblocking_filter_tw8.h"

namespace vistrel {

namespace {

// Tells whether prediction direction alone puts an edge between t, the right or lower block, and
// u, the left or upper one. Forward beside backward gives true, skip beside direct gives false.
// The order matters: a t outside the five named types gives false whatever u is, while a one-way t
// gives true for every different u.
bool lowCpuForcedEdge(uint8_t t, uint8_t u)
{
    if (t == MB_B_FORWARD || t == MB_B_BACKWARD) {
        return u != t;
    }
    return (t == MB_SKIP || t == MB_B_DIRECT || t == MB_B_BIDIR) && (u == MB_B_FORWARD || u == MB_B_BACKWARD);
}

// Luma-only lookup in which cbp and deblockBits share one bit numbering: block (6, 5) is in
// macroblock column 1, row 1, at bit 4 * 1 + 2 = 6.
struct LowCpuBlocks {
    const DeblockingMbArrays& mbs;
    uint32_t mbCols;

    uint32_t mbOf(uint32_t bx, uint32_t by) const { return (by / 4) * mbCols + bx / 4; }
    uint32_t bitOf(uint32_t bx, uint32_t by) const { return 4 * (by % 4) + bx % 4; }
    bool coded(uint32_t bx, uint32_t by) const { return (mbs.cbp[mbOf(bx, by) * mbs.cbpStride] >> bitOf(bx, by)) & 1; }
    bool motion(uint32_t bx, uint32_t by) const
    {
        return (mbs.deblockBits[mbOf(bx, by) * mbs.deblockBitsStride] >> bitOf(bx, by)) & 1;
    }
    uint8_t type(uint32_t bx, uint32_t by) const { return mbs.type[mbOf(bx, by) * mbs.typeStride]; }
};

}  // namespace

int DeblockingFilter_SetUpStrengthMapBpicLowCPU(DeblockingFilterRecord& record, uint32_t width, uint32_t height,
                                                const DeblockingMbArrays& mbs)
{
    const uint32_t verticalSize = tw8VerticalMapSize(width, height);
    const uint32_t horizontalSize = tw8HorizontalMapSize(width, height);
    // Takes the larger of a fixed formula and the space the two maps really use. For 16x16 the
    // formula gives 128 * 3 / 2 + 20 = 212 against 48 + 48 + 8 = 104.
    const uint32_t needed = std::max((width * (height / 4) + height * (width / 4)) * 3 / 2 + 20,
                                     verticalSize + horizontalSize + 8);
    if (!record.mapAllocation || record.mapSize < needed) {
        PIA_Free(record.mapAllocation);
        record.mapAllocation = static_cast<uint8_t*>(deblockingMapAllocate(record.allocate, needed));
        if (!record.mapAllocation) {
            // Leaves the record without pointers into freed memory and with size 0, so a later
            // call tries to allocate again.
            record.verticalMap = record.horizontalMap = nullptr;
            record.mapSize = 0;
            record.mapEmpty = 1;
            return PIA_OUT_OF_MEMORY;
        }
        record.mapSize = needed;
    }
    record.verticalMap = record.mapAllocation;
    record.horizontalMap = record.mapAllocation + ((verticalSize + 7) & ~7u);
    // The first macroblock's quantiser stands for the whole picture. If it maps to 0, every byte
    // written is 0, mapEmpty stays 1 and the caller skips the filter.
    const uint8_t s = record.tw8StrengthTable[mbs.qp[0] & 31];
    const LowCpuBlocks blocks{mbs, width / 16};
    bool any = false;
    if (width >= 5) {
        const uint32_t edges = (width - 1) / 4, blockRows = height / 4;
        for (uint32_t band = 0; band * 8 < height; ++band) {
            for (uint32_t e = 0; e < edges; ++e) {
                const uint32_t rx = e + 1, lx = e;
                uint8_t* out = record.verticalMap + (band * edges + e) * 8;
                const uint32_t upper = 2 * band;
                // The motion bit is read once per band, from the upper block row, and switches on
                // both halves of the edge; the lower row's own motion bit is not consulted here.
                const bool motion = upper < blockRows && blocks.motion(rx, upper);
                for (uint32_t half = 0; half < 2; ++half) {
                    const uint32_t by = upper + half;
                    bool on = motion;
                    // A half below the last full block row has no block data and keeps only the
                    // motion result. If that is on, the kernel's row check drops the rows outside
                    // the plane.
                    if (by < blockRows) {
                        // The left block's coded bit counts except when the right block is in
                        // macroblock 0; there only the right block, motion or the types can switch
                        // the edge on.
                        on = on || blocks.coded(rx, by) || (blocks.mbOf(rx, by) != 0 && blocks.coded(lx, by)) ||
                             lowCpuForcedEdge(blocks.type(rx, by), blocks.type(lx, by));
                    }
                    std::memset(out + 4 * half, on ? s : 0, 4);
                    any = any || (on && s);
                }
            }
        }
    }
    if (height >= 5) {
        const uint32_t pitch = tw8HorizontalMapPitch(width);
        for (uint32_t e = 0; (e + 1) * 4 < height; ++e) {
            uint8_t* row = record.horizontalMap + e * pitch;
            std::memset(row, 0, pitch);
            const uint32_t below = e + 1, above = e;
            for (uint32_t g = 0; 4 * g < width; ++g) {
                // Unlike the vertical edges, motion is read for each block here. The upper block's
                // coded bit counts only from macroblock mbCols + 1 onwards.
                const bool on = blocks.coded(g, below) || (blocks.mbOf(g, below) > blocks.mbCols && blocks.coded(g, above)) ||
                                blocks.motion(g, below) || lowCpuForcedEdge(blocks.type(g, below), blocks.type(g, above));
                std::memset(row + 4 * g, on ? s : 0, 4);
                any = any || (on && s);
            }
        }
    }
    record.mapEmpty = any ? 0 : 1;
    return PIA_OK;
}

// Pictures other than B return success with no sample or map touched. For B pictures only luma is
// filtered, the chroma pointers being ignored, and a failed map allocation returns before any
// sample changes.
int DeblockingFilter_FilterYUVFrameLowCPU(DeblockingFilterRecord& record, uint8_t* yPlane, uint8_t*, uint8_t*,
                                          uint32_t width, uint32_t height, uint32_t pitch, uint32_t,
                                          const DeblockingMbArrays& mbs, uint32_t picType)
{
    if (picType != PIC_B) {
        return PIA_OK;
    }
    const int status = DeblockingFilter_SetUpStrengthMapBpicLowCPU(record, width, height, mbs);
    if (status != PIA_OK) {
        return status;
    }
    if (!record.mapEmpty) {
        OPT_C_EdgeFilter4x4_TW8(yPlane, pitch, width, height, record.verticalMap, record.horizontalMap);
    }
    return PIA_OK;
}

}  // namespace vistrel
