// The procedural build's vector kernels: block copy and add, the fused dequantisation and
// inverse 4x4 transforms, intra 16x16 prediction with its residual add, quarter-sample
// interpolation, the direct-mode blends, the plane prediction and the deblocking edge filters.
// They are written with ARM Advanced SIMD intrinsics (through SIMDe on other processors) and give
// the results of their scalar twins (block_kernels.h, intra_prediction.h, interpolation.h,
// b_reconstruction.h, deblocking_filter.h).
//
// The sources are compiled once for the x86-64 baseline and, on x86-64, once more for processors
// with AVX2 (and FMA, BMI1 and BMI2), each build in its own namespace inside vistrel, named by
// VISTREL_VECTOR_SET (baseline unless the build sets it). The names below are those of the set
// the including code is built for; installVectorKernels and installVectorEdgeFilters fill the
// slots with the set the processor runs best, chosen once.
#pragma once

#include <cstdint>

#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/recon/kernel_table.h"

#ifndef VISTREL_VECTOR_SET
#define VISTREL_VECTOR_SET baseline
#endif

namespace vistrel {

inline namespace VISTREL_VECTOR_SET {

// Source pitch 16 / source pitch 4.
void S_Copy4x4_NEON(const uint8_t* src, uint32_t dstPitch, uint8_t* dst);
void S_Copy4x4_PredPitch4_NEON(const uint8_t* src, uint32_t dstPitch, uint8_t* dst);
// clamp(prediction + residual, 0, 255); prediction pitch 16 / 4 / in place.
void S_Add4x4_NEON(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst);
void S_Add4x4_PredPitch4_NEON(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst);
void S_Add4x4_Direct_NEON(uint8_t* dst, const int32_t* coefs, uint32_t pitch);
// A skipped macroblock: 16 rows of 16 luma bytes and 8 rows of 8 bytes of each chroma plane.
void S_CopyMBLumaChroma_NEON(uint8_t* dstY, const uint8_t* srcY, uint8_t* dstU, const uint8_t* srcU, uint8_t* dstV,
                             const uint8_t* srcV, uint32_t pitch);
// All 16 values become (169 x dc + 512) >> 10; the block is not read.
void C_ITransform4x4_DCOnly_NEON(int32_t* coefs, int32_t dc);
// Dequantisation (quantPair: DC multiplier in the high half, AC in the low) fused with the
// inverse transform, in 32-bit lanes throughout, so that every level the stream can carry gives
// the twin's result. An all-zero block is left as it is.
void C_DQIT4x4_NEON(int32_t* coefs, uint32_t quantPair);
// As C_DQIT4x4_NEON with the dequantised DC replaced by dc; a block whose stored levels are all
// zero is left as it is only when dc is zero too.
void C_DQIT4x4_RestoreDC_NEON(int32_t* coefs, uint32_t quantPair, int32_t dc);
// The luma DC block: positions 0, 1 and 4 take the DC multiplier; each column result y becomes
// (3 x y) >> 11.
void C_DQIT4x4_Intra16x16_NEON(int32_t* coefs, uint32_t quantPair);

// Intra 16x16 luma: mode 1 vertical, 2 horizontal, 3 plane; mode 0 writes nothing. A missing
// upper (left) neighbour is replaced by the left (upper) one, both by 128; blockEmpty[k] nonzero
// stores block k's prediction unchanged, else its residual is added.
void ReconstructLumaIntraBlock_16x16_NEON(uint8_t* dst, uint32_t pitch, const int32_t* coefs, uint8_t mode,
                                          uint32_t edgeFlags, const int8_t* blockEmpty);
// Intra 16x16 chroma of one plane: the two low bits of mode, 1 vertical, 2 horizontal, 0 and 3
// DC, with the same substitutions; byte k of noResidualWord is block k's blockEmpty.
void ReconstructChromaIntraBlock_16x16_NEON(uint8_t* dst, uint32_t pitch, const int32_t* coefs, uint32_t edgeFlags,
                                            uint8_t mode, uint32_t noResidualWord);

// Quarter-sample luma kernels (source, destination with pitch 16, source pitch, n), n 8 or 16
// (any other n gives 16), and the chroma kernels of one 4x4 block, in tables by 4 * v + h; slot
// 15 of the chroma table holds the (2, 2) kernel, which H03V03 also computes.
#define VISTREL_NEON_LUMA_KERNEL(h, v)                                                                                 \
    void C_Interpolate4_H0##h##V0##v##_NEON(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch,         \
                                             uint32_t n);
#define VISTREL_NEON_CHROMA_KERNEL(h, v)                                                                               \
    void C_MCCopyChroma4_H0##h##V0##v##_NEON(const uint8_t* source, uint8_t* destination, uint32_t sourcePitch);
#define VISTREL_NEON_KERNEL_ROW(v)                                                                                     \
    VISTREL_NEON_LUMA_KERNEL(0, v) VISTREL_NEON_LUMA_KERNEL(1, v) VISTREL_NEON_LUMA_KERNEL(2, v)                       \
    VISTREL_NEON_LUMA_KERNEL(3, v) VISTREL_NEON_CHROMA_KERNEL(0, v) VISTREL_NEON_CHROMA_KERNEL(1, v)                   \
    VISTREL_NEON_CHROMA_KERNEL(2, v) VISTREL_NEON_CHROMA_KERNEL(3, v)
VISTREL_NEON_KERNEL_ROW(0)
VISTREL_NEON_KERNEL_ROW(1)
VISTREL_NEON_KERNEL_ROW(2)
VISTREL_NEON_KERNEL_ROW(3)
#undef VISTREL_NEON_KERNEL_ROW
#undef VISTREL_NEON_CHROMA_KERNEL
#undef VISTREL_NEON_LUMA_KERNEL
extern const LumaInterpolateKernel C_InterpolateTable4_NEON[16];
extern const ChromaInterpolateKernel C_InterpolateChromaTable4_NEON[16];
// (dst, src0, src1, srcPitch, dstPitch, copyOnly, weight1, weight0): src0 copied, the rounded
// mean for equal weights, else (weight0 x s0 + weight1 x s1 + 8192) >> 14 in its low 8 bits.
void C_DirectB_InterpolMB_Lu_NEON(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, uint32_t srcPitch,
                                  uint32_t dstPitch, uint32_t copyOnly, int32_t weight1, int32_t weight0);
void C_DirectB_InterpolMB_Cr_NEON(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, uint32_t srcPitch,
                                  uint32_t dstPitch, uint32_t copyOnly, int32_t weight1, int32_t weight0);
// The 16x16 plane prediction of the macroblock at mbTopLeft into buffer (pitch 16).
void C_PlanarPredict_NEON(const uint8_t* mbTopLeft, uint32_t pitch, uint8_t* buffer);

// The TW9/10 edge filters of one 4-line segment, by edge (H horizontal, V vertical) and form
// (W never strong, LS strong with p2 and q2, CS strong without them), with the arguments of the
// record's slots; the chroma and strong-permission arguments are fixed by the kernel.
#define VISTREL_NEON_EDGE_KERNEL(name)                                                                                 \
    void name(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,         \
              int32_t beta, int32_t beta2, int32_t chroma, int32_t edgeMode);
VISTREL_NEON_EDGE_KERNEL(S_EdgeFilter4HW_NEON)
VISTREL_NEON_EDGE_KERNEL(S_EdgeFilter4HLS_NEON)
VISTREL_NEON_EDGE_KERNEL(S_EdgeFilter4HCS_NEON)
VISTREL_NEON_EDGE_KERNEL(S_EdgeFilter4VW_NEON)
VISTREL_NEON_EDGE_KERNEL(S_EdgeFilter4VLS_NEON)
VISTREL_NEON_EDGE_KERNEL(S_EdgeFilter4VCS_NEON)
#undef VISTREL_NEON_EDGE_KERNEL
// This set's six in the procedural deblocking record (slots HW, HLS, HCS, VW, VLS, VCS), and its
// kernels in their slots of the procedural build's table.
void installEdgeFilterSet(DeblockingFilterRecord& record);
void installKernelSet(VistrelKernelTable& table);

}  // namespace VISTREL_VECTOR_SET

// The six edge filters and the vector kernels of the chosen set in their slots, and the set's
// name ("baseline" or "avx2").
void installVectorEdgeFilters(DeblockingFilterRecord& record);
void installVectorKernels(VistrelKernelTable& table);
const char* vectorKernelSetName();

}  // namespace vistrel
