// The AVX2 kernels of the filter bank; each gives bit for bit what its scalar counterpart gives. Callers
// check ewac_VectorLevel() first.
#pragma once

#include <cstdint>

// ewac_DCT4 of 1024 points, es being the input shift it derives from the guard bits.
void ewac_DCT4LongAvx2(int32_t* coef, int es);
