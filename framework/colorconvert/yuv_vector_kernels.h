// Vector converters of whole chroma pairs into 32-bit pixels, for the YUV-to-RGB row converters.
// They give exactly the pixels of the scalar walks, which remain for other processors.
#pragma once

#include <cstdint>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert {

// Whether the vector converters run: on where the processor has AVX2. Tests turn them off to
// compare with the scalar walks; turning them on again follows the processor.
bool vectorKernelsOn();
void setVectorKernels(bool on);

// Whole chroma pairs of two luma lines into 32-bit rows a and b (memory B, G, R, 0; R, G, B, 0
// when Bgr), sixteen pixels of both lines per step, from sample k (which opens a pair) while
// sixteen samples remain before n; p is the parity of the source x. Returns the first sample not
// converted. Only while vectorKernelsOn().
template <bool Hue, bool Bgr>
int32_t convertPairs32(uint8_t* a, uint8_t* b, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                       const uint8_t* v, int32_t k, int32_t p, int32_t n, const ColorTables& t);

}  // namespace colorconvert
