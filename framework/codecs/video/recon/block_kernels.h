// Scalar block kernels: dequantisation, the 4x4 inverse transforms, add-and-clamp and copies of
// 4x4 blocks and whole macroblocks, with the quantiser tables they use. A coefficient block is 16
// signed 32-bit values in raster order; samples are unsigned 8-bit.
#pragma once

#include <array>
#include <cstdint>

namespace vistrel {

// Quantiser multipliers by quantiser 0..31.
extern const int32_t B[32];
// Macroblock quantiser to an index into B.
extern const uint8_t chroma_quant[32];
extern const uint8_t chroma_quant_DC[32];
extern const uint8_t luma_intra_quant_DC[32];
extern const uint8_t luma_inter_quant_DC[32];
extern const uint8_t luma_quant_DC_TW8[32];
// Raster positions in zigzag order.
extern const uint8_t dec_single_scan[16];

// Packed multipliers for the vector kernels: high 16 bits for the DC positions, low 16 the others.
extern const std::array<uint32_t, 32> LumaQuant;
extern const std::array<uint32_t, 32> ChromaQuant;
extern const std::array<uint32_t, 32> LumaQuantIntra16x16;
extern const std::array<uint32_t, 32> LumaQuantInter16x16;
extern const std::array<uint32_t, 32> LumaQuantIntraTW8;

// Clamp tables: TW30_ClampTbl[v + 128] for v in -128..383, OPT_TW30_ClampTbl[v + 288] for
// v in -288..543. The kernels clamp any sum with clampSample.
extern const std::array<uint8_t, 512> TW30_ClampTbl;
extern const std::array<uint8_t, 832> OPT_TW30_ClampTbl;

inline uint8_t clampSample(int32_t value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Returns 1 when any of the 16 levels was non-zero.
int C_Dequant4x4(int32_t* coefs, uint32_t qDC, uint32_t qAC);
// Positions 0, 1 and 4 use B[qDC], the others B[qAC].
int C_Dequant4x4_Intra16x16(int32_t* coefs, uint32_t qDC, uint32_t qAC);
void C_Intra16x16RestoreDC(int32_t dc, int32_t* coefs);
void C_ITransform4x4(int32_t* coefs);
void C_Intra16x16ITransform4x4(int32_t* coefs);
void C_ITransform4x4_DCOnly(int32_t* coefs);

// Prediction pitch 16.
void C_Add4x4(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst);
// Prediction pitch 4.
void C_Add4x4_PredPitch4(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst);
void C_Add4x4_Direct(uint8_t* dst, const int32_t* coefs, uint32_t pitch);
// Source pitch 16.
void C_Copy4x4(const uint8_t* src, uint32_t dstPitch, uint8_t* dst);
// Source pitch 4.
void C_Copy4x4_PredPitch4(const uint8_t* src, uint32_t dstPitch, uint8_t* dst);
void C_Copy4x4_SrcDstPitch(const uint8_t* src, uint32_t pitch, uint8_t* dst);
void OPT_C_Copy4x4_SrcDstPitch(const uint8_t* src, uint32_t pitch, uint8_t* dst);
// 16 rows of 16 (8 of 8) bytes as 32-bit words; the pitch with its two low bits cleared.
void C_CopyMBLuma(uint8_t* dst, const uint8_t* src, uint32_t pitch);
void C_CopyMBChroma(uint8_t* dst, const uint8_t* src, uint32_t pitch);

}  // namespace vistrel
