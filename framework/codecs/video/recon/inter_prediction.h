// Inter reconstruction of P macroblocks and single-direction B macroblocks from one reference:
// the luma 16x16 (or four 8x8 quarters) and each chroma plane's four 4x4 blocks are predicted
// by the interpolation kernels, then the residual is added. Vectors are read at the quarters'
// top-left entries (0, 2, 2 * mvStride, 2 * mvStride + 2).
//
// Reference planes address sample (0, 0) and are padded (luma 16, chroma 8 samples); blocks
// whose reads would leave the padding are read through edge emulation.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/recon/kernel_table.h"

namespace vistrel {

// Returns 0, or 1 when a vector points outside the accepted area: the macroblock's vectors are
// then zeroed and nothing is written. The procedural build's extension types predict as their
// base types (12 as MB_P16x16, 13 as MB_P16x8, 14 as MB_P8x8, 15 and 16 as one block, 17 and
// 18 in quarters).
int reconstructLumaMacroblock(const ReconContext& context, uint8_t mbType, DecoderPackedMotionVector* vectors,
                              const uint8_t* referenceLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                              const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction);
int reconstructLumaMacroblock_TW8(const ReconContext& context, uint8_t mbType, DecoderPackedMotionVector* vectors,
                                  const uint8_t* referenceLuma, uint8_t* lumaPlane, uint32_t x, uint32_t y,
                                  const int8_t* blockEmpty, const int32_t* coefs, uint8_t* prediction);
// One chroma plane, only after its luma passed; first is 16 (U) or 20 (V); coefs the plane's
// four blocks.
void reconstructChromaBlock(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                            const DecoderPackedMotionVector* vectors, const uint8_t* referenceChroma,
                            uint8_t* chromaPlane, uint32_t x, uint32_t y, uint32_t first, const int8_t* blockEmpty,
                            uint8_t* prediction);
void reconstructChromaBlock_TW8(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                                const DecoderPackedMotionVector* vectors, const uint8_t* referenceChroma,
                                uint8_t* chromaPlane, uint32_t x, uint32_t y, uint32_t first,
                                const int8_t* blockEmpty, uint8_t* prediction);

// Shared with bidirectional and direct reconstruction.
namespace inter_detail {

struct SyntaxRules {
    bool tw8;
    int32_t unit;  // 4 (quarter samples) or 3 (third samples)
};

// Integer offset and phase of a component; reduced: whole samples, (v + 1) / unit toward zero.
void splitVector(const SyntaxRules& rules, int32_t component, bool reduced, int32_t& integer, int32_t& phase);
// Halves a luma component for chroma: toward zero, or by an arithmetic shift.
int32_t halveComponent(int32_t component, bool shift);
// Predicts an n x n luma block at integer position (px, py) into destination (pitch 16).
void predictLumaBlock(const ReconContext& context, const LumaInterpolateKernel* table, const uint8_t* reference,
                      int32_t px, int32_t py, int32_t phaseX, int32_t phaseY, int32_t n, uint8_t* destination,
                      int32_t rowStep = 1);
// Predicts one 4x4 chroma block at chroma position (px, py) into destination (pitch 16).
void predictChromaBlock(const ReconContext& context, const ChromaInterpolateKernel* table, const uint8_t* reference,
                        int32_t px, int32_t py, int32_t phaseX, int32_t phaseY, uint8_t* destination);
// Offsets of the four quarter entries in the block vector array.
void quarterEntries(uint32_t mvStride, uint32_t (&entries)[4]);

}  // namespace inter_detail

}  // namespace vistrel
