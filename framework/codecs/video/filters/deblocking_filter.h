// The in-loop deblocking filter of TW9/10 pictures: the edges of the 4x4 blocks of luma and both
// chroma planes are smoothed by the macroblocks' quantisers, types, coded-block bits and
// motion-edge bits; B pictures add forced edges between macroblocks predicted from different
// directions. Both builds share the per-macroblock rules: the class build's object, and the
// procedural record with its whole-picture and one-macroblock drivers and the low-CPU B path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"

namespace vistrel {

extern const uint8_t alpha_tab[32];
extern const uint8_t beta_tab[32];
extern const int8_t deblockClipTable[3][32];
extern const uint8_t ditherL[16];
extern const uint8_t ditherR[16];

// One 4-line segment of an edge: pix is the first sample past the edge (q0) of the first line.
using DeblockEdgeKernel = void (*)(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP,
                                   int32_t alpha, int32_t beta, int32_t beta2, int32_t chroma, int32_t edgeMode);
// Vertical edge: p samples pix[-1..-4], lines pitch apart.
void C_EdgeFilter4V(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,
                    int32_t beta, int32_t beta2, int32_t chroma, int32_t edgeMode);
// Horizontal edge: p samples pix[-pitch .. -4 pitch], lines (columns) 1 apart.
void C_EdgeFilter4H(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,
                    int32_t beta, int32_t beta2, int32_t chroma, int32_t edgeMode);

// The macroblock data the filter reads, as base pointers and strides (in elements) into the
// picture's record array.
struct DeblockingMbArrays {
    const uint8_t* qp = nullptr;
    uint32_t qpStride = 12;
    const uint32_t* cbp = nullptr;
    uint32_t cbpStride = 3;
    const uint8_t* type = nullptr;
    uint32_t typeStride = 12;
    const uint32_t* deblockBits = nullptr;
    uint32_t deblockBitsStride = 3;

    static DeblockingMbArrays of(const DecoderMBInfo* records);
};

class DeblockingFilter {
public:
    // Filters the whole picture (planes: luma, then V, then U; one pitch); returns 0.
    int FilterYUVFrameNew(uint8_t* yPlane, uint8_t* vPlane, uint8_t* uPlane, uint32_t width, uint32_t height,
                          uint32_t pitch, uint32_t implementationId, const DeblockingMbArrays& mbs, uint32_t picType,
                          uint32_t bQp);
    // The class build drops the filtering of low-CPU B pictures.
    int FilterYUVFrameLowCPU(uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                             const DeblockingMbArrays&, uint32_t)
    {
        return 0;
    }
    void EdgeFilter4x4StrongOptimizedNSM(uint8_t* yPlane, uint8_t* vPlane, uint8_t* uPlane, uint32_t width,
                                         uint32_t height, uint32_t pitch, const DeblockingMbArrays& mbs,
                                         uint32_t picType, uint32_t bQp);

    const uint8_t* tw8StrengthTable = nullptr;
    DeblockEdgeKernel vertical = nullptr;
    DeblockEdgeKernel horizontal = nullptr;
};

// Procedural build. Slots: horizontal / vertical edge, ordinary mode (any plane), edge mode for
// luma, edge mode for chroma. They hold the scalar kernels until the vector kernels replace them.
struct DeblockingFilterRecord {
    const uint8_t* tw8StrengthTable = nullptr;
    DeblockEdgeKernel HW = nullptr, HLS = nullptr, HCS = nullptr, VW = nullptr, VLS = nullptr, VCS = nullptr;
    uint8_t* mapAllocation = nullptr;
    uint8_t* verticalMap = nullptr;
    uint8_t* horizontalMap = nullptr;
    uint32_t mapSize = 0;
    uint32_t mapEmpty = 1;
    // Where the low-CPU map comes from (PIA_Allocate unless a test makes it fail).
    void* (*allocate)(size_t) = nullptr;
};

void DeblockingFilter_Init(DeblockingFilterRecord& record, const uint8_t* tw8StrengthTable);
void DeblockingFilter_InstallScalarKernels(DeblockingFilterRecord& record);
void DeblockingFilter_Delete(DeblockingFilterRecord& record);
void DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM(DeblockingFilterRecord& record, uint8_t* yPlane, uint8_t* vPlane,
                                                       uint8_t* uPlane, uint32_t width, uint32_t height,
                                                       uint32_t pitch, const DeblockingMbArrays& mbs,
                                                       uint32_t picType, uint32_t bQp);
// One macroblock (sample pointers of its luma, V and U); the neighbours are the records at -1,
// -mbCols and +mbCols; edgeFlags: MB_EDGE_LEFT, MB_EDGE_TOP, MB_EDGE_BOTTOM = no such neighbour.
void DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM2(DeblockingFilterRecord& record, uint8_t* yMb, uint8_t* vMb,
                                                        uint8_t* uMb, uint32_t pitch, uint32_t mbCols,
                                                        const DecoderMBInfo* mbInfo, uint32_t bQp,
                                                        uint32_t useDeblockBits, uint32_t edgeFlags);
// B pictures at a low CPU setting: luma only, with the TW8 edge filter and one strength. Returns
// 2 when the map cannot be had (nothing is filtered then), else 0.
int DeblockingFilter_FilterYUVFrameLowCPU(DeblockingFilterRecord& record, uint8_t* yPlane, uint8_t* vPlane,
                                          uint8_t* uPlane, uint32_t width, uint32_t height, uint32_t pitch,
                                          uint32_t implementationFlag, const DeblockingMbArrays& mbs,
                                          uint32_t picType);
// The map of the luma plane in the TW8 edge filter's layout, every byte the strength of
// macroblock 0's quantiser or 0; sets mapEmpty.
int DeblockingFilter_SetUpStrengthMapBpicLowCPU(DeblockingFilterRecord& record, uint32_t width, uint32_t height,
                                                const DeblockingMbArrays& mbs);

}  // namespace vistrel
