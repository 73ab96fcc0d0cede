// A per-sample model of the TW8 output smoothing for tests: every sample of the vertical pass
// and then of the horizontal pass computed from its formula, the limits from the level and the
// macroblock's quantiser by their ranges.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/vistrel/vistrel_recon_model.h"

namespace vistrel_writer {

// The limit triple (t0, t1, t2) of a level and quantiser.
struct VistrelSmoothingLimits {
    int t[3] = {};
};
VistrelSmoothingLimits modelSmoothingLimits(uint32_t level, uint32_t qp);

// The smoothed picture: qps holds the quantiser of every macroblock, ceil(width / 16) per row.
// Level 0 (or limits all 0) gives the picture unchanged.
VistrelModelPicture modelSmoothTW8(const VistrelModelPicture& picture, const std::vector<uint8_t>& qps,
                                   uint32_t level);

}  // namespace vistrel_writer
