// The deblocking the encoder's reconstruction must go through, written per sample and per edge
// from the filters' rules (TW9/10 with both builds' thresholds, and TW8), sharing nothing with
// the decoder's filters.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/vistrel/vistrel_recon_model.h"

namespace vistrel_writer {

// What the filters read of one macroblock.
struct VistrelDeblockRecord {
    uint8_t qp = 0;
    uint8_t type = 0;
    uint32_t cbp = 0;
    uint32_t deblockBits = 0;
};

struct VistrelDeblockPicture {
    // 0 I, 1 P, 2 B.
    uint32_t picType = 0;
    int mbCols = 0;
    int mbRows = 0;
    std::vector<VistrelDeblockRecord> records;
    // The B quantiser.
    uint32_t bQp = 0;
    bool procedural = false;
};

// TW9/10: filters the whole picture in place.
void modelDeblockTW9(VistrelModelPicture& picture, const VistrelDeblockPicture& info);
// TW8: luma, and chroma when chroma is set (I pictures).
void modelDeblockTW8(VistrelModelPicture& picture, const VistrelDeblockPicture& info, bool chroma);

// One segment of four lines across an edge, for the kernel tests: p[line][k] = p_k (k 0..3,
// nearest first), q likewise.
void modelEdgeSegment(int (&p)[4][4], int (&q)[4][4], int ditherIndex, int clipQ, int clipP, int alpha, int beta,
                      int beta2, bool chroma, bool edgeMode);

}  // namespace vistrel_writer
