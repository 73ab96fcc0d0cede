// Reconstruction of B macroblocks from both references: bidirectional macroblocks with their
// two vectors, and direct and skipped ones whose vectors come from the co-located macroblock of
// the newer reference by temporal scaling. Each reference gives a prediction, the two are
// blended with the Q14 weights sF (newer) and sB (older) and the residual is added in place.
//
// Prediction buffer: 512 bytes, pitch 16. Luma: older prediction in 0..255, newer in 256..511.
// Chroma: older at 256, newer at 0.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/recon/kernel_table.h"

namespace vistrel {

// The blends: copyFlag → the older sample; equal weights → (a + b + 1) >> 1; otherwise
// (sB * a + sF * b + 8192) >> 14. The field form writes blended rows 0..7 to the even rows and
// 8..15 to the odd rows of the destination.
void C_DirectB_InterpolMB_Lu(uint8_t* destination, const uint8_t* older, const uint8_t* newer, uint32_t predPitch,
                             uint32_t dstPitch, uint32_t copyFlag, int32_t sF, int32_t sB);
void C_DirectB_InterpolMB_Cr(uint8_t* destination, const uint8_t* older, const uint8_t* newer, uint32_t predPitch,
                             uint32_t dstPitch, uint32_t copyFlag, int32_t sF, int32_t sB);
void C_DirectB_InterpolMB_Lui(uint8_t* destination, const uint8_t* older, const uint8_t* newer, uint32_t predPitch,
                              uint32_t dstPitch, uint32_t copyFlag, int32_t sF, int32_t sB);

// The temporal weights of a B picture: TRb = TR(B) - TR(older), TRd = TR(newer) - TR(older),
// each plus trModulus when negative.
void computeDirectScales(int32_t trB, int32_t trOlder, int32_t trNewer, int32_t trModulus, int32_t& sF,
                         int32_t& sB);

// MB_B_BIDIR (TW9/10). Returns 1 when a vector fails the check: both vectors are zeroed and
// nothing is written.
int reconstructLumaMacroblockBidir(const ReconContext& context, uint8_t mbType, DecoderPackedMotionVector* forward,
                                   DecoderPackedMotionVector* backward, const uint8_t* newerLuma,
                                   const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y, int32_t sF,
                                   int32_t sB, const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction);
void reconstructChromaMacroBlockBidir(const ReconContext& context, uint8_t mbType, const int32_t* coefs,
                                      const DecoderPackedMotionVector* forward,
                                      const DecoderPackedMotionVector* backward, const uint8_t* newerChroma,
                                      const uint8_t* olderChroma, uint8_t* chromaPlane, uint32_t x, uint32_t y,
                                      int32_t sF, int32_t sB, uint32_t first, const int8_t* blockEmpty,
                                      uint8_t* prediction);

// MB_B_DIRECT and MB_SKIP. Returns 1 (nothing written) when a derived position fails the check.
int reconstructLumaMacroblockDirect(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                    const DecoderPackedMotionVector* colocated, const uint8_t* newerLuma,
                                    const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y, int32_t sF,
                                    int32_t sB, const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction);
int reconstructLumaMacroblockDirect_TW8(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                        const DecoderPackedMotionVector* colocated, const uint8_t* newerLuma,
                                        const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                                        int32_t sF, int32_t sB, const int8_t* blockEmpty, const int32_t* coefs,
                                        uint8_t* prediction);
// Procedural build, pictures with the extension flag: two fields of eight rows. Never fails.
int reconstructLumaMacroblockDirecti(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                     const DecoderPackedMotionVector* colocated, const uint8_t* newerLuma,
                                     const uint8_t* olderLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                                     int32_t sF, int32_t sB, const int8_t* blockEmpty, const int32_t* coefs,
                                     uint8_t* prediction);
void reconstructChromaMacroBlockDirect(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                       const int32_t* coefs, const DecoderPackedMotionVector* colocated,
                                       const uint8_t* newerChroma, const uint8_t* olderChroma, uint8_t* chromaPlane,
                                       uint32_t x, uint32_t y, int32_t sF, int32_t sB, uint32_t first,
                                       const int8_t* blockEmpty, uint8_t* prediction);
void reconstructChromaMacroBlockDirect_TW8(const ReconContext& context, uint8_t mbType, uint8_t colocatedType,
                                           const int32_t* coefs, const DecoderPackedMotionVector* colocated,
                                           const uint8_t* newerChroma, const uint8_t* olderChroma,
                                           uint8_t* chromaPlane, uint32_t x, uint32_t y, int32_t sF, int32_t sB,
                                           uint32_t first, const int8_t* blockEmpty, uint8_t* prediction);

// The chroma blend, then the residual of the plane's blocks unless mbType is MB_SKIP.
void reconDirectInterpChroma(const ReconContext& context, uint8_t* destination, const int32_t* coefs,
                             const uint8_t* older, const uint8_t* newer, uint32_t predPitch, uint32_t pitch,
                             uint8_t mbType, uint32_t copyFlag, int32_t sF, int32_t sB, uint32_t first,
                             const int8_t* blockEmpty);

}  // namespace vistrel
