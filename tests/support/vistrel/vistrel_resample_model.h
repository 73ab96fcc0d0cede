// A per-sample model of reference resampling for plain scaling (no edge displacements, edge
// samples repeated): the exact factor-of-two cases and the general 1/16-sample bilinear warp,
// each output sample computed on its own from its position formula.
#pragma once

#include "tests/support/vistrel/vistrel_recon_model.h"

namespace vistrel_writer {

VistrelModelPicture modelResamplePicture(const VistrelModelPicture& source, int width, int height);

}  // namespace vistrel_writer
