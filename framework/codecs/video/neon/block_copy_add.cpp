// Copies and residual adds of 4x4 blocks and the skipped-macroblock copy. The operations are
// SIMDe's 128-bit x86 ones, native on x86 (where the 64-bit Advanced SIMD forms are emulated
// slowly) and mapped to Advanced SIMD elsewhere.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

#include <cstring>

#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel::inline VISTREL_VECTOR_SET {
namespace {

using Pixels = simde__m128i;

// Four bytes of a row as one lane of a vector.
uint32_t loadRow(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void storeRow(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Row offsets in pointer-sized arithmetic, without 32-bit wraps between rows.
void copy4x4(const uint8_t* src, size_t srcPitch, size_t dstPitch, uint8_t* dst)
{
    for (size_t r = 0; r < 4; ++r) {
        storeRow(dst + r * dstPitch, loadRow(src + r * srcPitch));
    }
}

// The four rows of four bytes of v.
void storeRows(uint8_t* dst, size_t pitch, Pixels v)
{
    storeRow(dst, uint32_t(simde_mm_cvtsi128_si32(v)));
    storeRow(dst + pitch, uint32_t(simde_mm_cvtsi128_si32(simde_mm_srli_si128(v, 4))));
    storeRow(dst + 2 * pitch, uint32_t(simde_mm_cvtsi128_si32(simde_mm_srli_si128(v, 8))));
    storeRow(dst + 3 * pitch, uint32_t(simde_mm_cvtsi128_si32(simde_mm_srli_si128(v, 12))));
}

// Two rows of four samples as 16-bit lanes.
Pixels widenRows(const uint8_t* first, const uint8_t* second)
{
    const Pixels rows = simde_mm_unpacklo_epi32(simde_mm_cvtsi32_si128(int32_t(loadRow(first))),
                                                simde_mm_cvtsi32_si128(int32_t(loadRow(second))));
    return simde_mm_unpacklo_epi8(rows, simde_mm_setzero_si128());
}

// Rows of four samples plus residuals, saturated to 0..255 (residuals saturate to 16 bits first,
// which keeps every sum on the same side of the clamp).
void add4x4(const uint8_t* pred, size_t predPitch, const int32_t* coefs, size_t dstPitch, uint8_t* dst)
{
    auto residuals = [&](int k) { return simde_mm_loadu_si128(reinterpret_cast<const Pixels*>(coefs + 4 * k)); };
    const Pixels top = simde_mm_adds_epi16(widenRows(pred, pred + predPitch), simde_mm_packs_epi32(residuals(0), residuals(1)));
    const Pixels bottom = simde_mm_adds_epi16(widenRows(pred + 2 * predPitch, pred + 3 * predPitch),
                                              simde_mm_packs_epi32(residuals(2), residuals(3)));
    const Pixels out = simde_mm_packus_epi16(top, bottom);
    storeRows(dst, dstPitch, out);
}

template <int Rows, bool Wide>
void copyRows(uint8_t* dst, const uint8_t* src, size_t pitch)
{
    for (size_t r = 0; r < Rows; ++r) {
        const auto* from = reinterpret_cast<const Pixels*>(src + r * pitch);
        auto* to = reinterpret_cast<Pixels*>(dst + r * pitch);
        if constexpr (Wide) {
            simde_mm_storeu_si128(to, simde_mm_loadu_si128(from));
        } else {
            simde_mm_storel_epi64(to, simde_mm_loadl_epi64(from));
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
    copyRows<16, true>(dstY, srcY, pitch);
    copyRows<8, false>(dstU, srcU, pitch);
    copyRows<8, false>(dstV, srcV, pitch);
}

}  // namespace vistrel::inline VISTREL_VECTOR_SET
