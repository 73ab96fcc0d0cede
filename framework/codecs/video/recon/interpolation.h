// Sub-sample interpolation: one kernel per phase pair, in tables indexed by 4 * v + h. The
// caller points the kernel at the reference sample under the vector's integer part.
//   quarter-sample luma (6-tap), third-sample luma (4-tap), quarter- and third-sample chroma
//   (bilinear 4x4), and the field forms of the quarter-sample families (every second row).
// Luma kernels: (source, destination with pitch 16, source pitch, n) for n x n blocks, n 1..16.
// Chroma kernels: (source, destination with pitch 16, source pitch) for one 4x4 block; the
// field chroma kernels write with pitch 32.
#pragma once

#include <cstdint>

#include "framework/codecs/video/recon/kernel_table.h"

namespace vistrel {

#define VISTREL_LUMA_KERNEL(name) void name(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch, uint32_t n);
#define VISTREL_CHROMA_KERNEL(name) void name(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch);
#define VISTREL_PHASES4(MACRO, prefix)                                                                                 \
    MACRO(prefix##H00V00) MACRO(prefix##H01V00) MACRO(prefix##H02V00) MACRO(prefix##H03V00) MACRO(prefix##H00V01)      \
    MACRO(prefix##H01V01) MACRO(prefix##H02V01) MACRO(prefix##H03V01) MACRO(prefix##H00V02) MACRO(prefix##H01V02)      \
    MACRO(prefix##H02V02) MACRO(prefix##H03V02) MACRO(prefix##H00V03) MACRO(prefix##H01V03) MACRO(prefix##H02V03)
#define VISTREL_PHASES3(MACRO, prefix)                                                                                 \
    MACRO(prefix##H00V00) MACRO(prefix##H01V00) MACRO(prefix##H02V00) MACRO(prefix##H00V01) MACRO(prefix##H01V01)      \
    MACRO(prefix##H02V01) MACRO(prefix##H00V02) MACRO(prefix##H01V02) MACRO(prefix##H02V02)

VISTREL_PHASES4(VISTREL_LUMA_KERNEL, C_Interpolate4_)
VISTREL_LUMA_KERNEL(C_Interpolate4_H03V03)
VISTREL_PHASES4(VISTREL_LUMA_KERNEL, C_Interpolate4i2_)
VISTREL_LUMA_KERNEL(C_Interpolate4i2_H03V03)
VISTREL_PHASES3(VISTREL_LUMA_KERNEL, C_Interpolate_)
VISTREL_PHASES3(VISTREL_LUMA_KERNEL, OPT_C_Interpolate_)
VISTREL_PHASES4(VISTREL_CHROMA_KERNEL, C_MCCopyChroma4_)
VISTREL_PHASES4(VISTREL_CHROMA_KERNEL, C_MCCopyChroma4i2_)
VISTREL_CHROMA_KERNEL(C_MCCopyChroma4i2_H03V03)
VISTREL_PHASES3(VISTREL_CHROMA_KERNEL, C_MCCopyChroma_)
VISTREL_PHASES3(VISTREL_CHROMA_KERNEL, OPT_C_MCCopyChroma_)

#undef VISTREL_PHASES3
#undef VISTREL_PHASES4
#undef VISTREL_LUMA_KERNEL
#undef VISTREL_CHROMA_KERNEL

// Slot 15 of the frame chroma table holds the (2, 2) kernel; third-sample tables leave slots
// 3, 7 and 11..15 empty.
extern const LumaInterpolateKernel gc_C_InterpolateTable4[16];
extern const LumaInterpolateKernel gc_C_InterpolateTable[16];
extern const LumaInterpolateKernel OPT_gc_C_InterpolateTable[16];
extern const LumaInterpolateKernel gc_C_InterpolateTable4i2[16];
extern const ChromaInterpolateKernel gc_C_InterpolateChromaTable4[16];
extern const ChromaInterpolateKernel gc_C_InterpolateChromaTable[16];
extern const ChromaInterpolateKernel OPT_gc_C_InterpolateChromaTable[16];
extern const ChromaInterpolateKernel gc_C_InterpolateChromaTable4i2[16];

}  // namespace vistrel
