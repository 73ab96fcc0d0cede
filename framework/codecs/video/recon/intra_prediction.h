// Intra prediction: the nine 4x4 modes with their neighbour substitutes at picture and slice
// edges, the four 16x16 modes with the plane prediction, and chroma, each followed by the
// residual of its blocks. Blocks are predicted from the picture as reconstructed so far.
//
// blockEmpty: 24 flags (0..15 luma raster, 16..19 U, 20..23 V), nonzero = no residual.
// coefs: the residual blocks (16 x i32 each) in the same order; the chroma functions take the
// plane's first block.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/recon/kernel_table.h"

namespace vistrel {

// Luma blocks in column 0 / row 0 of a macroblock, and chroma blocks in column 0.
extern const uint8_t left_edge_tab16[16];
extern const uint8_t top_edge_tab16[16];
extern const uint8_t left_edge_tab4[4];
// The luma block whose mode chroma block i uses (frame and field layouts).
extern const uint8_t chroma_block_address[4];
extern const uint8_t chroma_block_address_i[4];

// 16x16 plane prediction of the macroblock whose top-left sample is mbTopLeft, into buffer
// (pitch 16), from the row above and the column to the left.
void C_PlanarPredict(const uint8_t* mbTopLeft, uint32_t pitch, uint8_t* buffer);

// Returns 0, or 1 at the first block whose mode is above 8 (the blocks before it are written).
int reconstructLumaIntraMacroblock(const ReconContext& context, const DecoderMBInfo& mb, uint8_t* lumaPlane, uint32_t x,
                                   uint32_t y, const uint8_t* modes, const int8_t* blockEmpty, const int32_t* coefs,
                                   uint8_t* buffer);
// One chroma plane of a 4x4-mode macroblock; flagOffset is 16 (U) or 20 (V).
void reconstructChromaIntraBlock(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                                 uint8_t* chromaPlane, uint32_t x, uint32_t y, const uint8_t* modes,
                                 const int8_t* blockEmpty, uint8_t* buffer, uint32_t flagOffset,
                                 bool fieldLayout = false);
// False when the 16x16 luma mode is above 3 or needs a missing neighbour (vertical the upper,
// horizontal the left, plane both).
bool intra16x16LumaModeUsable(int mode, uint32_t edgeFlags);
// Returns 0, or 1 before writing anything when the mode needs a missing neighbour or is above 3.
int reconstructLumaIntraMacroblock_16x16(const ReconContext& context, const DecoderMBInfo& mb, uint8_t* lumaPlane,
                                         uint32_t x, uint32_t y, const uint8_t* modes, const int8_t* blockEmpty,
                                         const int32_t* coefs, uint8_t* buffer);
// Plane mode predicts DC in chroma; a mode above 3 writes nothing.
void reconstructChromaIntraBlock_16x16(const ReconContext& context, const int32_t* coefs, const DecoderMBInfo& mb,
                                       uint8_t* chromaPlane, uint32_t x, uint32_t y, uint32_t flagOffset,
                                       const uint8_t* modes, const int8_t* blockEmpty, uint8_t* buffer);

}  // namespace vistrel
