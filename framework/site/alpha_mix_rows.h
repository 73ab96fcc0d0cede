// The plain alpha blend of a site's ARGB pixels over the picture beneath, one row at a time:
// each pixel keeps its transparency T, and its colour becomes (below * (256 - v) + own * v) >> 8
// per channel, with v = 255 - T, one more above 128.
#pragma once

#include <cstdint>

// The mix of one pixel's colour channels by the weight v of 256 given to the own pixel d over
// the pixel s beneath, in two lanes per word (red with blue, then green), which neither lane
// carries out of; the top byte comes out 0.
inline uint32_t AlphaMixPixel(uint32_t s, uint32_t d, uint32_t v)
{
    const uint32_t w = 256 - v;
    const uint32_t rb = (((s & 0x00FF00FFu) * w + (d & 0x00FF00FFu) * v) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((s & 0x0000FF00u) * w + (d & 0x0000FF00u) * v) >> 8) & 0x0000FF00u;
    return rb | g;
}

// Blends count pixels of the row beneath into the own row in place, with the widest vector
// steps the processor has and the rest one by one.
void AlphaMixRow(const uint32_t* below, uint32_t* own, int count);

// A vector step of the blend: mixes whole steps from the start of the rows and returns how
// many pixels it did. Each one the processor has must give what the one-by-one rule gives.
struct AlphaMixKernel {
    const char* name;
    bool available;
    int (*mix)(const uint32_t* below, uint32_t* own, int count);
};
// The kernels of this build, widest first; the list ends with a null name.
const AlphaMixKernel* AlphaMixKernels();
