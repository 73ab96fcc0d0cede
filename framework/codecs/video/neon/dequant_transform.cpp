// Dequantisation fused with the inverse 4x4 transforms, and the DC-only transform. The values
// stay in 32-bit lanes: 16-bit lanes would wrap a level of 238 at the largest multiplier and
// change the picture. The operations are SIMDe's 128-bit x86 ones, native on x86 (where the
// Advanced SIMD 32-bit multiplies and 64-bit halves are emulated slowly) and mapped to Advanced
// SIMD elsewhere; the transform's constant products are shifts and adds.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel::inline VISTREL_VECTOR_SET {
namespace {

using Quad = simde__m128i;

struct Block {
    Quad row[4];
};

Quad loadQuad(const int32_t* p) { return simde_mm_loadu_si128(reinterpret_cast<const Quad*>(p)); }

bool allZero(const int32_t* coefs)
{
    const Quad any = simde_mm_or_si128(simde_mm_or_si128(loadQuad(coefs), loadQuad(coefs + 4)),
                                       simde_mm_or_si128(loadQuad(coefs + 8), loadQuad(coefs + 12)));
    return simde_mm_movemask_epi8(simde_mm_cmpeq_epi32(any, simde_mm_setzero_si128())) == 0xFFFF;
}

// The low 32 bits of each lane's product, which signed and unsigned products share.
Quad multiply(Quad a, Quad b)
{
    const Quad even = simde_mm_mul_epu32(a, b);
    const Quad odd = simde_mm_mul_epu32(simde_mm_srli_epi64(a, 32), simde_mm_srli_epi64(b, 32));
    return simde_mm_unpacklo_epi32(simde_mm_shuffle_epi32(even, SIMDE_MM_SHUFFLE(0, 0, 2, 0)),
                                   simde_mm_shuffle_epi32(odd, SIMDE_MM_SHUFFLE(0, 0, 2, 0)));
}

// (level x multiplier + 8) >> 4 per lane, the multipliers of one row given per lane.
Quad dequantRow(const int32_t* levels, Quad multipliers)
{
    return simde_mm_srai_epi32(simde_mm_add_epi32(multiply(loadQuad(levels), multipliers), simde_mm_set1_epi32(8)), 4);
}

Block dequant(const int32_t* coefs, uint32_t quantPair, bool intra16x16)
{
    const int32_t dc = int32_t(quantPair >> 16), ac = int16_t(quantPair & 0xFFFF);
    const Quad acs = simde_mm_set1_epi32(ac);
    Block b;
    b.row[0] = dequantRow(coefs, simde_mm_setr_epi32(dc, intra16x16 ? dc : ac, ac, ac));
    b.row[1] = dequantRow(coefs + 4, simde_mm_setr_epi32(intra16x16 ? dc : ac, ac, ac, ac));
    b.row[2] = dequantRow(coefs + 8, acs);
    b.row[3] = dequantRow(coefs + 12, acs);
    return b;
}

// Rows become columns and columns rows.
Block transpose(const Block& b)
{
    const Quad t0 = simde_mm_unpacklo_epi32(b.row[0], b.row[1]), t1 = simde_mm_unpacklo_epi32(b.row[2], b.row[3]);
    const Quad t2 = simde_mm_unpackhi_epi32(b.row[0], b.row[1]), t3 = simde_mm_unpackhi_epi32(b.row[2], b.row[3]);
    Block out;
    out.row[0] = simde_mm_unpacklo_epi64(t0, t1);
    out.row[1] = simde_mm_unpackhi_epi64(t0, t1);
    out.row[2] = simde_mm_unpacklo_epi64(t2, t3);
    out.row[3] = simde_mm_unpackhi_epi64(t2, t3);
    return out;
}

Quad plus(Quad a, Quad b) { return simde_mm_add_epi32(a, b); }
Quad minus(Quad a, Quad b) { return simde_mm_sub_epi32(a, b); }
Quad times7(Quad x) { return minus(simde_mm_slli_epi32(x, 3), x); }
Quad times13(Quad x) { return plus(plus(simde_mm_slli_epi32(x, 3), simde_mm_slli_epi32(x, 2)), x); }
Quad times17(Quad x) { return plus(simde_mm_slli_epi32(x, 4), x); }

// The butterfly on four vectors x0..x3 (one transform per lane).
void butterfly(Quad (&x)[4], int32_t round)
{
    const Quad r = simde_mm_set1_epi32(round);
    const Quad z0 = plus(times13(plus(x[0], x[2])), r);
    const Quad z1 = plus(times13(minus(x[0], x[2])), r);
    const Quad z2 = minus(times7(x[1]), times17(x[3]));
    const Quad z3 = plus(times17(x[1]), times7(x[3]));
    x[0] = plus(z0, z3);
    x[1] = plus(z1, z2);
    x[2] = minus(z1, z2);
    x[3] = minus(z0, z3);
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
        const Quad y = rows.row[k];
        const Quad v = intra16x16 ? simde_mm_srai_epi32(plus(simde_mm_slli_epi32(y, 1), y), 11) : simde_mm_srai_epi32(y, 10);
        simde_mm_storeu_si128(reinterpret_cast<Quad*>(coefs + 4 * k), v);
    }
}

}  // namespace

void C_ITransform4x4_DCOnly_NEON(int32_t* coefs, int32_t dc)
{
    const Quad v = simde_mm_set1_epi32((169 * dc + 512) >> 10);
    for (int k = 0; k < 4; ++k) {
        simde_mm_storeu_si128(reinterpret_cast<Quad*>(coefs + 4 * k), v);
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
    const Quad keep = simde_mm_setr_epi32(0, -1, -1, -1);
    b.row[0] = simde_mm_or_si128(simde_mm_and_si128(b.row[0], keep), simde_mm_cvtsi32_si128(dc));
    transformAndStore(b, coefs, false);
}

void C_DQIT4x4_Intra16x16_NEON(int32_t* coefs, uint32_t quantPair)
{
    if (allZero(coefs)) {
        return;
    }
    transformAndStore(dequant(coefs, quantPair, true), coefs, true);
}

}  // namespace vistrel::inline VISTREL_VECTOR_SET
