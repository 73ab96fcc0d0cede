// The in-loop deblocking filter of TW8 pictures: every 4-sample segment of a 4x4 block edge gets
// one strength from the quantiser of a coded block beside it, written into strength maps for the
// whole picture; the edge filter then corrects the two samples next to each edge, all vertical
// edges of a plane before its horizontal ones. Luma always, chroma in I pictures only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/codecs/video/filters/deblocking_filter.h"

namespace vistrel {

extern const uint8_t tw8StrengthTable[32];

// x bounded to [-c, c].
int32_t clipd1(int32_t x, int32_t c);

// Map layout. Vertical map: for each band of 8 rows and each edge x = 4, 8, ... below width, 8
// bytes (the band's upper 4 rows, then its lower 4). Horizontal map: for each edge y = 4, 8, ...
// below height, one byte per column (rows of tw8HorizontalMapPitch(width) bytes).
uint32_t tw8VerticalMapSize(uint32_t width, uint32_t height);
uint32_t tw8HorizontalMapPitch(uint32_t width);
uint32_t tw8HorizontalMapSize(uint32_t width, uint32_t height);

void C_EdgeFilter4x4_TW8(uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height, const uint8_t* verticalMap,
                         const uint8_t* horizontalMap);
void OPT_C_EdgeFilter4x4_TW8(uint8_t* plane, uint32_t pitch, uint32_t width, uint32_t height,
                             const uint8_t* verticalMap, const uint8_t* horizontalMap);

class DeblockingFilter_TW8 {
public:
    DeblockingFilter_TW8();
    ~DeblockingFilter_TW8();
    DeblockingFilter_TW8(const DeblockingFilter_TW8&) = delete;
    DeblockingFilter_TW8& operator=(const DeblockingFilter_TW8&) = delete;

    // Returns 2 when the maps cannot be had (nothing is filtered then), else 0.
    int FilterYUVFrame(uint8_t* yPlane, uint8_t* vPlane, uint8_t* uPlane, uint32_t width, uint32_t height,
                       uint32_t pitch, uint32_t implementationId, const DeblockingMbArrays& mbs, uint32_t skipLuma,
                       uint32_t chromaFlag);
    int SetUpStrengthMap(uint32_t width, uint32_t height, const DeblockingMbArrays& mbs, uint32_t skipLuma,
                         uint32_t chromaFlag);

    const uint8_t* strengthTable = tw8StrengthTable;
    uint8_t* allocation = nullptr;
    // Luma vertical, luma horizontal, U vertical, U horizontal, V vertical, V horizontal.
    uint8_t* maps[6] = {};
    uint32_t allocatedSize = 0;
    uint32_t lumaEmpty = 1;
    uint32_t chromaEmpty = 1;
    // Where the maps come from (PIA_Allocate unless a test makes it fail).
    void* (*allocate)(size_t) = nullptr;

private:
    void release();
};

// The procedural build's record: the same object with the OPT_ kernel.
using DeblockingFilterTW8Record = DeblockingFilter_TW8;
int DeblockingFilterTW8_SetUpStrengthMap(DeblockingFilterTW8Record& record, uint32_t width, uint32_t height,
                                         const DeblockingMbArrays& mbs, uint32_t skipLuma, uint32_t chromaFlag);
int DeblockingFilterTW8_FilterYUVFrame(DeblockingFilterTW8Record& record, uint8_t* yPlane, uint8_t* vPlane,
                                       uint8_t* uPlane, uint32_t width, uint32_t height, uint32_t pitch,
                                       uint32_t implementationId, const DeblockingMbArrays& mbs, uint32_t skipLuma,
                                       uint32_t chromaFlag);

// Allocation through the object's hook.
void* deblockingMapAllocate(void* (*hook)(size_t), size_t size);

}  // namespace vistrel
