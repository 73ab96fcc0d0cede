// Copies and residual adds of 4x4 blocks and the skipped-macroblock copy.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>

#include <cstring>

#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel {
namespace {

// Four bytes of a row as one lane of a vector.
uint32_t loadRow(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void storeRow(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void copy4x4(const uint8_t* src, uint32_t srcPitch, uint32_t dstPitch, uint8_t* dst)
{
    uint32x4_t rows = vdupq_n_u32(0);
    rows = vsetq_lane_u32(loadRow(src), rows, 0);
    rows = vsetq_lane_u32(loadRow(src + srcPitch), rows, 1);
    rows = vsetq_lane_u32(loadRow(src + 2 * srcPitch), rows, 2);
    rows = vsetq_lane_u32(loadRow(src + 3 * srcPitch), rows, 3);
    storeRow(dst, vgetq_lane_u32(rows, 0));
    storeRow(dst + dstPitch, vgetq_lane_u32(rows, 1));
    storeRow(dst + 2 * dstPitch, vgetq_lane_u32(rows, 2));
    storeRow(dst + 3 * dstPitch, vgetq_lane_u32(rows, 3));
}

// One row of four samples plus four residuals, saturated to 0..255 (residuals saturate to 16
// bits first, which keeps every sum on the same side of the clamp).
uint32_t addRow(const uint8_t* pred, const int32_t* coefs)
{
    const uint8x8_t p = vreinterpret_u8_u32(vdup_n_u32(loadRow(pred)));
    const int16x4_t r = vqmovn_s32(vld1q_s32(coefs));
    const int16x8_t sum = vqaddq_s16(vreinterpretq_s16_u16(vmovl_u8(p)), vcombine_s16(r, r));
    return vget_lane_u32(vreinterpret_u32_u8(vqmovun_s16(sum)), 0);
}

void add4x4(const uint8_t* pred, uint32_t predPitch, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst)
{
    for (int r = 0; r < 4; ++r) {
        storeRow(dst + r * dstPitch, addRow(pred + r * predPitch, coefs + 4 * r));
    }
}

void copyRows(uint8_t* dst, const uint8_t* src, uint32_t pitch, int rows, int width)
{
    for (int r = 0; r < rows; ++r) {
        if (width == 16) {
            vst1q_u8(dst + r * pitch, vld1q_u8(src + r * pitch));
        } else {
            vst1_u8(dst + r * pitch, vld1_u8(src + r * pitch));
        }
    }
}

}  // namespace

void S_Copy4x4_NEON(const uint8_t* src, uint32_t dstPitch, uint8_t* dst) { copy4x4(src, 16, dstPitch, dst); }

void S_Copy4x4_PredPitch4_NEON(const uint8_t* src, uint32_t dstPitch, uint8_t* dst)
{
    copy4x4(src, 4, dstPitch, dst);
}

void S_Add4x4_NEON(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst)
{
    add4x4(pred, 16, coefs, dstPitch, dst);
}

void S_Add4x4_PredPitch4_NEON(const uint8_t* pred, const int32_t* coefs, uint32_t dstPitch, uint8_t* dst)
{
    add4x4(pred, 4, coefs, dstPitch, dst);
}

void S_Add4x4_Direct_NEON(uint8_t* dst, const int32_t* coefs, uint32_t pitch)
{
    add4x4(dst, pitch, coefs, pitch, dst);
}

void S_CopyMBLumaChroma_NEON(uint8_t* dstY, const uint8_t* srcY, uint8_t* dstU, const uint8_t* srcU, uint8_t* dstV,
                             const uint8_t* srcV, uint32_t pitch)
{
    copyRows(dstY, srcY, pitch, 16, 16);
    copyRows(dstU, srcU, pitch, 8, 8);
    copyRows(dstV, srcV, pitch, 8, 8);
}

}  // namespace vistrel
