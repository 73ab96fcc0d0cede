// Motion-vector prediction: the median predictors of P macroblocks (TW9/10 and TW8 rules), the
// neighbour-type predictors of single-direction and bidirectional B macroblocks, and the split
// of a vector component into a whole-sample offset and a phase.
//
// The block vector array holds one vector per 4x4 luma block (mvStride entries per row) and
// zero vectors for intra, skipped and missing macroblocks; the backward array one vector per
// macroblock.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"

namespace vistrel {

// Per 8x8 block k (raster order) of a macroblock.
extern const uint8_t xoff8[4];
extern const uint8_t yoff8[4];
extern const uint8_t top_edge_tab4[4];
extern const uint8_t not_available8[4];
extern const uint8_t OPT_xoff8[4];
extern const uint8_t OPT_yoff8[4];
extern const uint8_t OPT_left_edge_tab4[4];
extern const uint8_t OPT_top_edge_tab4[4];
extern const uint8_t OPT_not_available8[4];

// What the predictors read of the picture being parsed.
struct VectorPredictionContext {
    bool procedural = false;
    // The picture's extension flag (procedural B predictors use the extended type groups).
    bool extFlagA = false;
    uint32_t mvStride = 0;
    uint32_t mbCols = 0;
    // Types of the picture's macroblocks, by number.
    const DecoderMBInfo* mbInfo = nullptr;
    const DecoderPackedMotionVector* backward = nullptr;
};

// entry: the block's top-left entry; k: the vector's number within the macroblock. Returns 0,
// or 1 with (0, 0) for a type without a rule.
int computeMotionVectorPredictors(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                  const DecoderPackedMotionVector* entry, uint32_t k, int32_t& x, int32_t& y);
int computeMotionVectorPredictors_TW8(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                      const DecoderPackedMotionVector* entry, uint32_t k, int32_t& x, int32_t& y);
// MB_B_FORWARD and MB_B_BACKWARD (procedural: also the extension B types); entry: the
// macroblock's first entry.
void computeMotionVectorPredictorsBFrame(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                         const DecoderPackedMotionVector* entry, int32_t& x, int32_t& y,
                                         uint32_t mbIndex);
// MB_B_BIDIR: k 0 forward, 1 backward; other k leave the outputs.
void computeMotionVectorPredictorsBFrameBidir(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                              const DecoderPackedMotionVector* entry, int32_t& x, int32_t& y,
                                              uint32_t mbIndex, uint32_t k);

// integer = floor(component / 4), phase = component - 4 * integer (TW8: by 3).
void MV_Sub2FullPels(int32_t component, int32_t& integer, int32_t& phase);
void OPT_MV_Sub2FullPels(int32_t component, int32_t& integer, int32_t& phase);
void MV_Sub2FullPels_B(int32_t component, int32_t& integer, int32_t& phase);
void MV_Sub2FullPels_BC(int32_t component, int32_t& integer, int32_t& phase);
void MV_Sub2FullPels_TW8(int32_t component, int32_t& integer, int32_t& phase);
void OPT_MV_Sub2FullPels_TW8(int32_t component, int32_t& integer, int32_t& phase);

}  // namespace vistrel
