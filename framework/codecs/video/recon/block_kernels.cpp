/*
 * Rebuilds 4x4 sample blocks from coefficient levels. A block is dequantised in place, then
 * inverse transformed in place, and an add kernel sums the result onto the prediction and clamps
 * it to 0..255; the copy kernels move samples without a residual. The public functions mostly fix
 * a pitch or a rounding mode and leave the work to the helpers in the unnamed namespace. The
 * tables are constant after start-up, so calls share no mutable state.
 */
#include "framework/codecs/video/recon/block_kernels.h"

#include <array>
#include <cstring>

namespace vistrel {

// Each entry must fit in 16 bits, because packQuantTable stores two of them in one 32-bit word.
const int32_t B[32] = {60,  67,  76,  85,  96,  108, 121, 136,  152,  171,  192,  216,  242,  272,  305,  341,
                       383, 432, 481, 544, 606, 683, 767, 854, 963, 1074, 1212, 1392, 1566, 1708, 1978, 2211};

const uint8_t chroma_quant[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                  16, 17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 25};
const uint8_t chroma_quant_DC[32] = {0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                     14, 15, 15, 16, 17, 18, 18, 19, 20, 20, 21, 21, 22, 22, 23, 23};
const uint8_t luma_intra_quant_DC[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                         16, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 22, 22, 22, 22};
const uint8_t luma_inter_quant_DC[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                         16, 17, 18, 19, 20, 20, 21, 21, 22, 23, 23, 23, 24, 24, 24, 24};
const uint8_t luma_quant_DC_TW8[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                       16, 17, 18, 19, 20, 21, 22, 22, 22, 23, 23, 23, 24, 24, 25, 25};
// The first three entries, 0, 1 and 4, are the positions that C_Dequant4x4_Intra16x16 scales with
// qDC.
const uint8_t dec_single_scan[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};

namespace {

using PackedQuantTable = std::array<uint32_t, 32>;

// A null index means the quantiser indexes B directly. With luma_intra_quant_DC and a null
// acIndex, q = 18 gives B[17] = 432 in the high half and B[18] = 481 in the low half.
PackedQuantTable packQuantTable(const uint8_t* dcIndex, const uint8_t* acIndex)
{
    PackedQuantTable table{};
    for (int q = 0; q < 32; ++q) {
        const uint32_t dc = static_cast<uint32_t>(B[dcIndex ? dcIndex[q] : q]);
        const uint32_t ac = static_cast<uint32_t>(B[acIndex ? acIndex[q] : q]);
        table[q] = (dc << 16) | ac;
    }
    return table;
}

template <int Bias, int Size>
std::array<uint8_t, Size> makeClampTable()
{
    std::array<uint8_t, Size> table{};
    for (int i = 0; i < Size; ++i) {
        table[i] = clampSample(i - Bias);
    }
    return table;
}

// Adding 8 before the arithmetic shift rounds to nearest for both signs: level 1 with multiplier
// 60 gives 68 >> 4 = 4, and level -1 gives -52 >> 4 = -4.
int32_t dequantLevel(int32_t level, int32_t multiplier)
{
    return (level * multiplier + 8) >> 4;
}

// The butterfly on four values a stride apart; round is added to z0 and z1 and the outputs are
// shifted right by shift.
void transformButterfly(int32_t* v, int stride, int32_t round, int shift)
{
    // All four inputs are read before the first store, which lets the butterfly run in place.
    const int32_t x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride];
    // Each output contains exactly one of z0 and z1, so adding round here applies it once per
    // output.
    const int32_t z0 = 13 * (x0 + x2) + round;
    const int32_t z1 = 13 * (x0 - x2) + round;
    const int32_t z2 = 7 * x1 - 17 * x3;
    const int32_t z3 = 17 * x1 + 7 * x3;
    v[0] = (z0 + z3) >> shift;
    v[stride] = (z1 + z2) >> shift;
    v[2 * stride] = (z1 - z2) >> shift;
    v[3 * stride] = (z0 - z3) >> shift;
}

// Each sample is read before its own position is written, so pred and dst may be the same block
// with the same pitch, as in C_Add4x4_Direct.
void addBlock4x4(const uint8_t* pred, uint32_t predPitch, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            dst[r * dstPitch + c] = clampSample(pred[r * predPitch + c] + coefs[4 * r + c]);
        }
    }
}

void copyBlock4x4(const uint8_t* src, uint32_t srcPitch, uint32_t dstPitch, uint8_t* dst)
{
    for (int r = 0; r < 4; ++r) {
        std::memcpy(dst + r * dstPitch, src + r * srcPitch, 4);
    }
}

void copyWords(uint8_t* dst, const uint8_t* src, uint32_t pitch, int size)
{
    // Both pointers advance by the reduced step, not by the pitch: pitch 37 puts row 1 at offset
    // 36 in source and destination.
    const uint32_t step = pitch & ~3u;
    for (int r = 0; r < size; ++r) {
        std::memcpy(dst + r * step, src + r * step, static_cast<size_t>(size));
    }
}

}  // namespace

const PackedQuantTable LumaQuant = packQuantTable(nullptr, nullptr);
const PackedQuantTable ChromaQuant = packQuantTable(chroma_quant_DC, chroma_quant);
const PackedQuantTable LumaQuantIntra16x16 = packQuantTable(luma_intra_quant_DC, nullptr);
const PackedQuantTable LumaQuantInter16x16 = packQuantTable(luma_inter_quant_DC, nullptr);
const PackedQuantTable LumaQuantIntraTW8 = packQuantTable(luma_quant_DC_TW8, luma_quant_DC_TW8);
const std::array<uint8_t, 512> TW30_ClampTbl = makeClampTable<128, 512>();
const std::array<uint8_t, 832> OPT_TW30_ClampTbl = makeClampTable<288, 832>();

int C_Dequant4x4(int32_t* coefs, uint32_t qDC, uint32_t qAC)
{
    int any = 0;
    for (int i = 0; i < 16; ++i) {
        // A zero level would stay zero anyway; the test exists to set the flag, which reports the
        // levels as they were on entry.
        if (coefs[i] != 0) {
            coefs[i] = dequantLevel(coefs[i], B[(i == 0 ? qDC : qAC) & 31]);
            any = 1;
        }
    }
    return any;
}

int C_Dequant4x4_Intra16x16(int32_t* coefs, uint32_t qDC, uint32_t qAC)
{
    int any = 0;
    for (int i = 0; i < 16; ++i) {
        if (coefs[i] != 0) {
            const bool dcPosition = i == 0 || i == 1 || i == 4;
            coefs[i] = dequantLevel(coefs[i], B[(dcPosition ? qDC : qAC) & 31]);
            any = 1;
        }
    }
    return any;
}

// Stores dc unscaled, so it has to follow any dequantisation of the same block, which would
// otherwise multiply it again.
void C_Intra16x16RestoreDC(int32_t dc, int32_t* coefs)
{
    coefs[0] = dc;
}

void C_ITransform4x4(int32_t* coefs)
{
    for (int r = 0; r < 4; ++r) {
        transformButterfly(coefs + 4 * r, 1, 0, 0);
    }
    // The row pass keeps full precision; the division by 1024 happens here, with 512 as its half.
    for (int c = 0; c < 4; ++c) {
        transformButterfly(coefs + c, 4, 512, 10);
    }
}

void C_Intra16x16ITransform4x4(int32_t* coefs)
{
    for (int r = 0; r < 4; ++r) {
        transformButterfly(coefs + 4 * r, 1, 0, 0);
    }
    for (int c = 0; c < 4; ++c) {
        transformButterfly(coefs + c, 4, 0, 0);
        // This scaling truncates downwards with no rounding term: a lone DC of 64 becomes 64 * 169
        // * 3 = 32448, and 32448 >> 11 is 15.
        for (int r = 0; r < 4; ++r) {
            // (3y * 16) >> 15, without the overflow of the product for the largest levels.
            coefs[c + 4 * r] = (3 * coefs[c + 4 * r]) >> 11;
        }
    }
}

void C_ITransform4x4_DCOnly(int32_t* coefs)
{
    // Both passes multiply a lone DC by 13, hence 169. Coefficients 1 to 15 are ignored and
    // overwritten, so they must be zero for the result to equal C_ITransform4x4; 64 gives 11328 >>
    // 10 = 11 everywhere.
    const int32_t value = (coefs[0] * 169 + 512) >> 10;
    for (int i = 0; i < 16; ++i) {
        coefs[i] = value;
    }
}

void C_Add4x4(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst)
{
    addBlock4x4(pred, 16, coefs, dstPitch, dst);
}

void C_Add4x4_PredPitch4(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst)
{
    addBlock4x4(pred, 4, coefs, dstPitch, dst);
}

void C_Add4x4_Direct(uint8_t* dst, const int32_t* coefs, uint32_t pitch)
{
    addBlock4x4(dst, pitch, coefs, pitch, dst);
}

void C_Copy4x4(const uint8_t* src, uint32_t dstPitch, uint8_t* dst)
{
    copyBlock4x4(src, 16, dstPitch, dst);
}

void C_Copy4x4_PredPitch4(const uint8_t* src, uint32_t dstPitch, uint8_t* dst)
{
    copyBlock4x4(src, 4, dstPitch, dst);
}

void C_Copy4x4_SrcDstPitch(const uint8_t* src, uint32_t pitch, uint8_t* dst)
{
    copyBlock4x4(src, pitch, pitch, dst);
}

void OPT_C_Copy4x4_SrcDstPitch(const uint8_t* src, uint32_t pitch, uint8_t* dst)
{
    copyBlock4x4(src, pitch, pitch, dst);
}

void C_CopyMBLuma(uint8_t* dst, const uint8_t* src, uint32_t pitch)
{
    copyWords(dst, src, pitch, 16);
}

void C_CopyMBChroma(uint8_t* dst, const uint8_t* src, uint32_t pitch)
{
    copyWords(dst, src, pitch, 8);
}

}  // namespace vistrel
