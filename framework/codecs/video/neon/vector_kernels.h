// The procedural build's vector kernels for block copy and add, the fused dequantisation and
// inverse 4x4 transforms, and intra 16x16 prediction with its residual add. They are written
// with ARM Advanced SIMD intrinsics (through SIMDe on other processors) and give the results of
// their scalar twins in block_kernels.h and intra_prediction.h.
#pragma once

#include <cstdint>

#include "framework/codecs/video/recon/kernel_table.h"

namespace vistrel {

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

// The vector kernels in their slots of the procedural build's table.
void installVectorKernels(VistrelKernelTable& table);

}  // namespace vistrel
