// Dequantisation fused with the inverse 4x4 transforms, and the DC-only transform. The values
// stay in 32-bit lanes: 16-bit lanes would wrap a level of 238 at the largest multiplier and
// change the picture.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>

#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel {
namespace {

struct Block {
    int32x4_t row[4];
};

bool allZero(const int32_t* coefs)
{
    const int32x4_t any = vorrq_s32(vorrq_s32(vld1q_s32(coefs), vld1q_s32(coefs + 4)),
                                    vorrq_s32(vld1q_s32(coefs + 8), vld1q_s32(coefs + 12)));
    const uint32x4_t bits = vreinterpretq_u32_s32(any);
    const uint32x2_t half = vorr_u32(vget_low_u32(bits), vget_high_u32(bits));
    return vget_lane_u32(vpmax_u32(half, half), 0) == 0;
}

// (level x multiplier + 8) >> 4 per lane, the multipliers of one row given per lane.
int32x4_t dequantRow(const int32_t* levels, int32x4_t multipliers)
{
    return vshrq_n_s32(vaddq_s32(vmulq_s32(vld1q_s32(levels), multipliers), vdupq_n_s32(8)), 4);
}

Block dequant(const int32_t* coefs, uint32_t quantPair, bool intra16x16)
{
    const int32_t dc = int32_t(quantPair >> 16), ac = int16_t(quantPair & 0xFFFF);
    const int32_t first[4] = {dc, intra16x16 ? dc : ac, ac, ac};
    const int32_t second[4] = {intra16x16 ? dc : ac, ac, ac, ac};
    Block b;
    b.row[0] = dequantRow(coefs, vld1q_s32(first));
    b.row[1] = dequantRow(coefs + 4, vld1q_s32(second));
    b.row[2] = dequantRow(coefs + 8, vdupq_n_s32(ac));
    b.row[3] = dequantRow(coefs + 12, vdupq_n_s32(ac));
    return b;
}

// Rows become columns and columns rows.
Block transpose(const Block& b)
{
    const int32x4x2_t t01 = vtrnq_s32(b.row[0], b.row[1]);
    const int32x4x2_t t23 = vtrnq_s32(b.row[2], b.row[3]);
    Block out;
    out.row[0] = vcombine_s32(vget_low_s32(t01.val[0]), vget_low_s32(t23.val[0]));
    out.row[1] = vcombine_s32(vget_low_s32(t01.val[1]), vget_low_s32(t23.val[1]));
    out.row[2] = vcombine_s32(vget_high_s32(t01.val[0]), vget_high_s32(t23.val[0]));
    out.row[3] = vcombine_s32(vget_high_s32(t01.val[1]), vget_high_s32(t23.val[1]));
    return out;
}

// The butterfly on four vectors x0..x3 (one transform per lane).
void butterfly(int32x4_t (&x)[4], int32_t round)
{
    const int32x4_t r = vdupq_n_s32(round);
    const int32x4_t z0 = vaddq_s32(vmulq_n_s32(vaddq_s32(x[0], x[2]), 13), r);
    const int32x4_t z1 = vaddq_s32(vmulq_n_s32(vsubq_s32(x[0], x[2]), 13), r);
    const int32x4_t z2 = vsubq_s32(vmulq_n_s32(x[1], 7), vmulq_n_s32(x[3], 17));
    const int32x4_t z3 = vaddq_s32(vmulq_n_s32(x[1], 17), vmulq_n_s32(x[3], 7));
    x[0] = vaddq_s32(z0, z3);
    x[1] = vaddq_s32(z1, z2);
    x[2] = vsubq_s32(z1, z2);
    x[3] = vsubq_s32(z0, z3);
}

// Row pass, then column pass; intra16x16 scales the columns by 3 / 2048 instead of rounding by
// 512 / 1024.
void transformAndStore(Block b, int32_t* coefs, bool intra16x16)
{
    // Transposed, lane r of vector k is element k of row r: each lane runs one row.
    Block t = transpose(b);
    butterfly(t.row, 0);
    // Transposed back, lane c of vector k is element k of column c: each lane runs a column,
    // and vector k comes out as row k.
    Block rows = transpose(t);
    butterfly(rows.row, intra16x16 ? 0 : 512);
    for (int k = 0; k < 4; ++k) {
        const int32x4_t v = intra16x16 ? vshrq_n_s32(vmulq_n_s32(rows.row[k], 3), 11) : vshrq_n_s32(rows.row[k], 10);
        vst1q_s32(coefs + 4 * k, v);
    }
}

}  // namespace

void C_ITransform4x4_DCOnly_NEON(int32_t* coefs, int32_t dc)
{
    const int32x4_t v = vdupq_n_s32((169 * dc + 512) >> 10);
    for (int k = 0; k < 4; ++k) {
        vst1q_s32(coefs + 4 * k, v);
    }
}

void C_DQIT4x4_NEON(int32_t* coefs, uint32_t quantPair)
{
    if (allZero(coefs)) {
        return;
    }
    transformAndStore(dequant(coefs, quantPair, false), coefs, false);
}

void C_DQIT4x4_RestoreDC_NEON(int32_t* coefs, uint32_t quantPair, int32_t dc)
{
    // The zero test counts the DC that replaces the stored one.
    if (dc == 0 && allZero(coefs)) {
        return;
    }
    Block b = dequant(coefs, quantPair, false);
    b.row[0] = vsetq_lane_s32(dc, b.row[0], 0);
    transformAndStore(b, coefs, false);
}

void C_DQIT4x4_Intra16x16_NEON(int32_t* coefs, uint32_t quantPair)
{
    if (allZero(coefs)) {
        return;
    }
    transformAndStore(dequant(coefs, quantPair, true), coefs, true);
}

}  // namespace vistrel
