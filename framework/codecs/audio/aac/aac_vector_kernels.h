// The AVX2 kernels of the filter bank; each gives bit for bit what its scalar counterpart gives. Callers
// check ewac_VectorLevel() first.
#pragma once

#include <cstdint>

// The right shift of the DCT-IV's input that leaves it four guard bits.
inline int ewac_DCT4InputShift(int gb)
{
    return gb <= 3 ? 4 - gb : 0;
}

// ewac_DCT4 of 1024 points, es = ewac_DCT4InputShift(guard bits).
void ewac_DCT4LongAvx2(int32_t* coef, int es);
// ewac_DCT4 of 128 points on each of the eight windows of coef.
void ewac_DCT4ShortWindowsAvx2(int32_t* coef, int es);

// ewac_R4FFT of 64 points on eight transforms at once, stored lane by lane: the real part of point p of
// transform t at x[16p + t], the imaginary part at x[16p + 8 + t]; x 32-byte aligned.
void ewac_R4FFT64x8Avx2(int32_t* x);

// The ewac_DecWindowOverlap routine of the window sequence, from the DCT-IV output y; with pcm, also
// the 16-bit samples of the raw output, every stride-th.
void ewac_WindowOverlapAvx2(int winSequence, const int32_t* y, int32_t* over, int32_t* out, int shape, int prevShape,
                            int16_t* pcm, int stride);
