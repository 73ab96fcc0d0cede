/*
 * Holds the frame size tables, indexed by AMRFlavor and the four-bit type; each maximum is its
 * row's largest valid entry.
 */
#include "framework/renderers/audio/payload/amr_frame_info.h"

const uint32_t CAMRFrameInfo::zm_frameBits[2][16] = {
    {95, 103, 118, 134, 148, 159, 204, 244, 39, 43, 38, 37, kInvalid, kInvalid, kInvalid, 0},
    {132, 177, 253, 285, 317, 365, 397, 461, 477, 40, kInvalid, kInvalid, kInvalid, kInvalid, 0, 0},
};

const uint32_t CAMRFrameInfo::zm_maxFrameBits[2] = {244, 477};
