// The AVX2 kernels of the filter bank; each gives bit for bit what its scalar counterpart gives. Callers
// check ewac_VectorLevel() first.
#pragma once

#include <cstdint>

// ewac_DCT4 of 1024 points, es being the input shift it derives from the guard bits.
void ewac_DCT4LongAvx2(int32_t* coef, int es);

// ewac_DecWindowOverlapNoClip from the DCT-IV output y; with pcm, also the 16-bit samples of the raw
// output, every stride-th.
void ewac_WindowLongAvx2(const int32_t* y, int32_t* over, int32_t* out, const int32_t* prevWindow,
                         const int32_t* currWindow, int16_t* pcm, int stride);
// ewac_ClipToPCM of 1024 raw samples into every stride-th PCM sample.
void ewac_PCMFromRawAvx2(const int32_t* raw, int16_t* pcm, int stride);
