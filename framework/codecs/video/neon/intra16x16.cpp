// Intra 16x16 prediction with its residual add: luma vertical and plane modes, chroma DC,
// vertical and horizontal, with the substitutions for unusable neighbours.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#include <simde/x86/sse2.h>

#include <cstring>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel::inline VISTREL_VECTOR_SET {
namespace {

// The prediction (pitch 16) into dst, block by block: copied where the block has no residual,
// else added with clamping; the coefficients advance one block per block.
void writeBlocks(const uint8_t* prediction, int blocksPerSide, uint8_t* dst, uint32_t pitch, const int32_t* coefs,
                 const uint8_t* noResidual)
{
    for (int k = 0; k < blocksPerSide * blocksPerSide; ++k, coefs += 16) {
        const int row = 4 * (k / blocksPerSide), col = 4 * (k % blocksPerSide);
        const uint8_t* pred = prediction + 16 * row + col;
        uint8_t* out = dst + size_t(row) * pitch + size_t(col);
        if (noResidual[k]) {
            S_Copy4x4_NEON(pred, pitch, out);
        } else {
            S_Add4x4_NEON(pred, coefs, pitch, out);
        }
    }
}

// The 16 (or 8) samples above and to the left, with the substitutions: a missing side takes
// the other's samples, both missing give 128.
void edges(const uint8_t* dst, uint32_t pitch, int size, uint32_t edgeFlags, uint8_t* top, uint8_t* left)
{
    const bool topMissing = edgeFlags & MB_EDGE_TOP, leftMissing = edgeFlags & MB_EDGE_LEFT;
    for (int k = 0; k < size; ++k) {
        top[k] = topMissing ? 0 : dst[k - ptrdiff_t(pitch)];
        left[k] = leftMissing ? 0 : dst[ptrdiff_t(k) * ptrdiff_t(pitch) - 1];
    }
    if (topMissing && leftMissing) {
        std::memset(top, 128, size_t(size));
        std::memset(left, 128, size_t(size));
    } else if (topMissing) {
        std::memcpy(top, left, size_t(size));
    } else if (leftMissing) {
        std::memcpy(left, top, size_t(size));
    }
}

}  // namespace

void ReconstructLumaIntraBlock_16x16_NEON(uint8_t* dst, uint32_t pitch, const int32_t* coefs, uint8_t mode,
                                          uint32_t edgeFlags, const int8_t* blockEmpty)
{
    alignas(16) uint8_t prediction[256];
    if (mode == 3) {
        C_PlanarPredict_NEON(dst, pitch, prediction);
    } else if (mode == 1 || mode == 2) {
        uint8_t top[16], left[16];
        edges(dst, pitch, 16, edgeFlags, top, left);
        const uint8x16_t row = vld1q_u8(top);
        for (int y = 0; y < 16; ++y) {
            vst1q_u8(prediction + 16 * y, mode == 1 ? row : vdupq_n_u8(left[y]));
        }
    } else {
        return;
    }
    writeBlocks(prediction, 4, dst, pitch, coefs, reinterpret_cast<const uint8_t*>(blockEmpty));
}

void ReconstructChromaIntraBlock_16x16_NEON(uint8_t* dst, uint32_t pitch, const int32_t* coefs, uint32_t edgeFlags,
                                            uint8_t mode, uint32_t noResidualWord)
{
    uint8_t top[8], left[8];
    edges(dst, pitch, 8, edgeFlags, top, left);
    alignas(16) uint8_t prediction[128];
    const uint32_t kind = mode & 3;
    // The chroma rows are 8 bytes: the 128-bit x86 operations through SIMDe, native on x86, where
    // the 64-bit Advanced SIMD forms are emulated slowly.
    const simde__m128i topRow = simde_mm_loadl_epi64(reinterpret_cast<const simde__m128i*>(top));
    simde__m128i dcRow = simde_mm_setzero_si128();
    if (kind == 0 || kind == 3) {
        const simde__m128i leftRow = simde_mm_loadl_epi64(reinterpret_cast<const simde__m128i*>(left));
        const simde__m128i sums = simde_mm_sad_epu8(simde_mm_unpacklo_epi64(topRow, leftRow), simde_mm_setzero_si128());
        const uint32_t total = uint32_t(simde_mm_cvtsi128_si32(sums) + simde_mm_cvtsi128_si32(simde_mm_srli_si128(sums, 8)));
        dcRow = simde_mm_set1_epi8(int8_t((total + 8) >> 4));
    }
    for (int y = 0; y < 8; ++y) {
        const simde__m128i row = kind == 1 ? topRow : kind == 2 ? simde_mm_set1_epi8(int8_t(left[y])) : dcRow;
        simde_mm_storel_epi64(reinterpret_cast<simde__m128i*>(prediction + 16 * y), row);
    }
    uint8_t noResidual[4];
    for (int k = 0; k < 4; ++k) {
        noResidual[k] = uint8_t(noResidualWord >> (8 * k));
    }
    writeBlocks(prediction, 2, dst, pitch, coefs, noResidual);
}

}  // namespace vistrel::inline VISTREL_VECTOR_SET
