// Luma sharpening: a non-linear diagonal difference filter with a soft-coring curve, applied in
// place to an 8-bit luma plane, with or without a fixed curve at the borders of 8 x 8 blocks.
#pragma once

#include <array>
#include <cstdint>

namespace colorconvert {

// A curve over differences -255..255, the entry for d at 255 + d.
using SoftCoreCurve = std::array<int32_t, 511>;

// The adjustable curve: zero below the coring threshold a, a dip of depth b (0 in every use), a
// triangle of height c peaking halfway between a and 255.
SoftCoreCurve Inittriangleluts(float a, float b, float c);
// The fixed block-border curve.
SoftCoreCurve Inittrianglelutsconst();

// The adjustable curve in use now; all zero until sharpness is set or the uniform filter has run.
SoftCoreCurve currentSoftCore();

}  // namespace colorconvert
