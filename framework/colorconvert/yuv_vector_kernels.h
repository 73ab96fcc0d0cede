// Vector converters of whole chroma pairs into 32-bit pixels, for the YUV-to-RGB row converters.
// They give exactly the pixels of the scalar walks, which remain for other processors.
#pragma once

#include <cstdint>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert {

// The vector converters that run: the widest the processor has. Tests choose a narrower level
// (or none, for the scalar walks) to compare them; a level above the processor's is lowered.
enum class VectorLevel { kNone, kSse2, kAvx2 };
VectorLevel vectorLevel();
void setVectorLevel(VectorLevel level);
inline bool vectorKernelsOn() { return vectorLevel() != VectorLevel::kNone; }

// Whole chroma pairs of two luma lines into 32-bit rows a and b (memory B, G, R, 0; R, G, B, 0
// when Bgr), up to thirty-two pixels of both lines per step, from sample k (which opens a pair)
// while sixteen samples remain before n; p is the parity of the source x. Returns the first sample
// not converted. Only while vectorKernelsOn(); at SSE2 only sets with fitted terms are converted.
template <bool Hue, bool Bgr>
int32_t convertPairs32(uint8_t* a, uint8_t* b, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                       const uint8_t* v, int32_t k, int32_t p, int32_t n, const ColorTables& t);

}  // namespace colorconvert
