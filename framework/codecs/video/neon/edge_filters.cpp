// The TW9/10 deblocking edge filters on one 4-line segment in 16-bit lanes. Both sides of the
// edge sit in one vector: side[k] holds p_k of the four lines in its low half and q_k in its high
// half, and opposite(side[k]) holds them swapped. The strong and weak formulas are mirror images
// of each other across the edge, so one expression filters both sides. Every intermediate fits
// (the largest, the strong filter's p2 sum, is 32704). The operations are SIMDe's 128-bit x86
// ones, native on x86 (where the 64-bit Advanced SIMD forms are emulated slowly) and mapped to
// Advanced SIMD elsewhere.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

#include <cstring>

#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel::inline VISTREL_VECTOR_SET {
namespace {

using Vec = simde__m128i;

// Bytes of a segment, position-major: near = p3 p2 p1 p0, far = q0 q1 q2 q3, four lines each.
struct SegmentBytes {
    Vec near, far;
};

SegmentBytes loadAcrossRows(const uint8_t* pix, ptrdiff_t pitch)
{
    auto row = [&](int k) {
        int32_t word;
        std::memcpy(&word, pix + k * pitch, 4);
        return simde_mm_cvtsi32_si128(word);
    };
    const Vec p32 = simde_mm_unpacklo_epi32(row(-4), row(-3)), p10 = simde_mm_unpacklo_epi32(row(-2), row(-1));
    const Vec q01 = simde_mm_unpacklo_epi32(row(0), row(1)), q23 = simde_mm_unpacklo_epi32(row(2), row(3));
    return {simde_mm_unpacklo_epi64(p32, p10), simde_mm_unpacklo_epi64(q01, q23)};
}

// Four rows of eight samples transposed to position-major order.
SegmentBytes loadAlongRows(const uint8_t* pix, ptrdiff_t pitch)
{
    auto row = [&](int line) { return simde_mm_loadl_epi64(reinterpret_cast<const Vec*>(pix + line * pitch - 4)); };
    const Vec r01 = simde_mm_unpacklo_epi8(row(0), row(1)), r23 = simde_mm_unpacklo_epi8(row(2), row(3));
    return {simde_mm_unpacklo_epi16(r01, r23), simde_mm_unpackhi_epi16(r01, r23)};
}

// Rows p2 .. q2 (p3 and q3 never change).
void storeAcrossRows(uint8_t* pix, ptrdiff_t pitch, const SegmentBytes& s)
{
    auto put = [&](int k, Vec v) {
        const int32_t word = simde_mm_cvtsi128_si32(v);
        std::memcpy(pix + k * pitch, &word, 4);
    };
    put(-3, simde_mm_srli_si128(s.near, 4));
    put(-2, simde_mm_srli_si128(s.near, 8));
    put(-1, simde_mm_srli_si128(s.near, 12));
    put(0, s.far);
    put(1, simde_mm_srli_si128(s.far, 4));
    put(2, simde_mm_srli_si128(s.far, 8));
}

// A 4x4 byte block, position-major to line-major.
Vec transposeGroups(Vec v)
{
    const Vec t = simde_mm_unpacklo_epi8(v, simde_mm_srli_si128(v, 8));
    return simde_mm_unpacklo_epi8(t, simde_mm_srli_si128(t, 8));
}

void storeAlongRows(uint8_t* pix, ptrdiff_t pitch, const SegmentBytes& s)
{
    const Vec p = transposeGroups(s.near), q = transposeGroups(s.far);
    const Vec rows01 = simde_mm_unpacklo_epi32(p, q), rows23 = simde_mm_unpackhi_epi32(p, q);
    simde_mm_storel_epi64(reinterpret_cast<Vec*>(pix - 4), rows01);
    simde_mm_storel_epi64(reinterpret_cast<Vec*>(pix + pitch - 4), simde_mm_srli_si128(rows01, 8));
    simde_mm_storel_epi64(reinterpret_cast<Vec*>(pix + 2 * pitch - 4), rows23);
    simde_mm_storel_epi64(reinterpret_cast<Vec*>(pix + 3 * pitch - 4), simde_mm_srli_si128(rows23, 8));
}

Vec opposite(Vec v) { return simde_mm_shuffle_epi32(v, SIMDE_MM_SHUFFLE(1, 0, 3, 2)); }

Vec splat(int32_t value) { return simde_mm_set1_epi16(int16_t(value)); }

// p side in the low half, q side in the high half.
Vec sides(int32_t p, int32_t q) { return simde_mm_unpacklo_epi64(splat(p), splat(q)); }

Vec select(Vec mask, Vec yes, Vec no) { return simde_mm_or_si128(simde_mm_and_si128(mask, yes), simde_mm_andnot_si128(mask, no)); }

Vec absolute(Vec v) { return simde_mm_max_epi16(v, simde_mm_sub_epi16(simde_mm_setzero_si128(), v)); }

Vec clampSamples(Vec v) { return simde_mm_max_epi16(simde_mm_min_epi16(v, splat(255)), simde_mm_setzero_si128()); }

Vec limit(Vec v, Vec c) { return simde_mm_max_epi16(simde_mm_min_epi16(v, c), simde_mm_sub_epi16(simde_mm_setzero_si128(), c)); }

Vec around(Vec v, Vec centre, Vec reach)
{
    return simde_mm_max_epi16(simde_mm_min_epi16(v, simde_mm_add_epi16(centre, reach)), simde_mm_sub_epi16(centre, reach));
}

// |v| < limit in 32-bit lanes.
Vec absBelow32(Vec v, int32_t limit)
{
    const Vec sign = simde_mm_srai_epi32(v, 31);
    return simde_mm_cmplt_epi32(simde_mm_sub_epi32(simde_mm_xor_si128(v, sign), sign), simde_mm_set1_epi32(limit));
}

// The per-line mask of alpha x |q0 - p0| < threshold (32-bit lanes) in both halves, from the
// line differences of the low half. The product is formed in 32 bits; alpha beyond 16 bits
// decides as its saturated value does.
Vec productBelow(Vec difference, int32_t alpha, Vec threshold)
{
    const int32_t a = alpha < -32768 ? -32768 : (alpha > 32767 ? 32767 : alpha);
    const Vec d = simde_mm_madd_epi16(simde_mm_unpacklo_epi16(difference, simde_mm_setzero_si128()),
                                    simde_mm_set1_epi32(a & 0xFFFF));
    const Vec below = simde_mm_cmplt_epi32(d, threshold);
    return simde_mm_packs_epi32(below, below);
}

// The dither of the four lines: ditherL in the low half, ditherR in the high half. The tables
// are read from doubled copies, so that four entries from any index are contiguous.
Vec dither(uint32_t index)
{
    struct Doubled {
        uint8_t left[32], right[32];
    };
    static const Doubled doubled = [] {
        Doubled d;
        for (int i = 0; i < 32; ++i) {
            d.left[i] = ditherL[i & 15];
            d.right[i] = ditherR[i & 15];
        }
        return d;
    }();
    int32_t left, right;
    std::memcpy(&left, doubled.left + (index & 15), 4);
    std::memcpy(&right, doubled.right + (index & 15), 4);
    const Vec bytes = simde_mm_unpacklo_epi32(simde_mm_cvtsi32_si128(left), simde_mm_cvtsi32_si128(right));
    return simde_mm_unpacklo_epi8(bytes, simde_mm_setzero_si128());
}

Vec mul(Vec v, int16_t factor) { return simde_mm_mullo_epi16(v, simde_mm_set1_epi16(factor)); }

// Every decision (which sides are flat, strong or weak, which lines change) is a lane mask, and
// both filters are computed: the segment is filtered without a data-dependent branch, so that
// consecutive segments overlap in the processor instead of waiting on mispredicted decisions.
// Decisions are uniform over a half (or the whole vector) where the scalar filter makes them
// per segment, and per line where it makes them per line.
template <bool Vertical, bool StrongAllowed, bool Chroma>
void edgeFilter(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,
                int32_t beta, int32_t beta2)
{
    const ptrdiff_t step = ptrdiff_t(pitch);
    SegmentBytes bytes = Vertical ? loadAlongRows(pix, step) : loadAcrossRows(pix, step);
    const Vec zero = simde_mm_setzero_si128();
    // near reversed is p0 p1 p2 p3, in the order of far.
    const Vec nearOut = simde_mm_shuffle_epi32(bytes.near, SIMDE_MM_SHUFFLE(0, 1, 2, 3));
    const Vec p01 = simde_mm_unpacklo_epi8(nearOut, zero), p23 = simde_mm_unpackhi_epi8(nearOut, zero);
    const Vec q01 = simde_mm_unpacklo_epi8(bytes.far, zero), q23 = simde_mm_unpackhi_epi8(bytes.far, zero);
    const Vec s0 = simde_mm_unpacklo_epi64(p01, q01), s1 = simde_mm_unpackhi_epi64(p01, q01);
    const Vec s2 = simde_mm_unpacklo_epi64(p23, q23), s3 = simde_mm_unpackhi_epi64(p23, q23);
    const Vec o0 = opposite(s0), o1 = opposite(s1);

    // Sums over the lines of (p1 - p0, q1 - q0) and (p1 - p2, q1 - q2), in the 32-bit lanes of
    // their half: a mask of the p side in the low half, of the q side in the high half.
    const Vec ones = simde_mm_set1_epi16(1);
    auto sums = [&](Vec v) {
        const Vec pairs = simde_mm_madd_epi16(v, ones);
        return simde_mm_add_epi32(pairs, simde_mm_shuffle_epi32(pairs, SIMDE_MM_SHUFFLE(2, 3, 0, 1)));
    };
    const Vec flat = absBelow32(sums(simde_mm_sub_epi16(s1, s0)), 4 * beta);
    const Vec flatOther = opposite(flat);
    const Vec both = simde_mm_and_si128(flat, flatOther);
    const Vec difference = absolute(simde_mm_sub_epi16(o0, s0));
    // Lines with p0 != q0, on a segment with a flat side.
    const Vec differ =
        simde_mm_andnot_si128(simde_mm_cmpeq_epi16(difference, zero), simde_mm_or_si128(flat, flatOther));
    const Vec two = splat(2);
    const Vec lims = simde_mm_add_epi16(splat(2 + ((clipQ + clipP) & 0xFF)),
                                        simde_mm_add_epi16(simde_mm_and_si128(flat, two), simde_mm_and_si128(flatOther, two)));
    const Vec halfLims = simde_mm_srai_epi16(lims, 1);

    // The weak filter: t of the p side, then t in the low half and -t in the high half.
    const Vec weakFiltered = simde_mm_and_si128(
        differ, productBelow(difference, alpha, select(both, simde_mm_set1_epi32(384), simde_mm_set1_epi32(512))));
    const Vec tBoth = limit(simde_mm_srai_epi16(simde_mm_add_epi16(simde_mm_add_epi16(simde_mm_slli_epi16(simde_mm_sub_epi16(o0, s0), 2),
                                                                                     simde_mm_sub_epi16(s1, o1)),
                                                                 splat(4)),
                                              3),
                            halfLims);
    const Vec tOne = limit(simde_mm_srai_epi16(simde_mm_add_epi16(simde_mm_sub_epi16(o0, s0), splat(1)), 1),
                           simde_mm_srai_epi16(lims, 2));
    const Vec t = select(both, tBoth, tOne);
    const Vec negateHigh = simde_mm_unpacklo_epi64(zero, simde_mm_set1_epi16(-1));
    const Vec low = simde_mm_unpacklo_epi64(t, t);
    const Vec signedT = simde_mm_sub_epi16(simde_mm_xor_si128(low, negateHigh), negateHigh);
    Vec side0 = select(weakFiltered, clampSamples(simde_mm_add_epi16(s0, signedT)), s0);
    const Vec reach = select(both, sides(clipP, clipQ), sides(clipP >> 1, clipQ >> 1));
    const Vec close = simde_mm_cmpgt_epi16(splat(beta + 1), absolute(simde_mm_sub_epi16(s1, s2)));
    const Vec change = simde_mm_and_si128(simde_mm_and_si128(weakFiltered, flat), close);
    const Vec c = limit(simde_mm_srai_epi16(simde_mm_sub_epi16(simde_mm_add_epi16(simde_mm_sub_epi16(s1, s2),
                                                                                simde_mm_sub_epi16(s1, s0)),
                                                             signedT),
                                          1),
                      reach);
    Vec side1 = select(change, clampSamples(simde_mm_sub_epi16(s1, c)), s1);
    Vec side2 = s2;

    if constexpr (StrongAllowed) {
        // Strong where both sides are flat and both far sums are below beta2.
        const Vec farBelow = absBelow32(sums(simde_mm_sub_epi16(s1, s2)), beta2);
        const Vec strong = simde_mm_and_si128(both, simde_mm_and_si128(farBelow, opposite(farBelow)));
        const Vec filtered = simde_mm_and_si128(differ, productBelow(difference, alpha, simde_mm_set1_epi32(256)));
        const Vec clamped =
            simde_mm_andnot_si128(productBelow(difference, alpha, simde_mm_set1_epi32(128)), simde_mm_set1_epi16(-1));
        const Vec d = dither(ditherIndex);
        // (26 a + 25 b + dither) >> 7 on both sides.
        auto mix = [&](Vec a26, Vec b25) {
            return simde_mm_srli_epi16(simde_mm_add_epi16(simde_mm_add_epi16(mul(a26, 26), mul(b25, 25)), d), 7);
        };
        Vec n0 = mix(simde_mm_add_epi16(simde_mm_add_epi16(s1, s0), o0), simde_mm_add_epi16(o1, s2));
        n0 = select(clamped, around(n0, s0, halfLims), n0);
        Vec n1 = mix(simde_mm_add_epi16(simde_mm_add_epi16(s2, s1), n0), simde_mm_add_epi16(o0, s3));
        n1 = select(clamped, around(n1, s1, halfLims), n1);
        side0 = select(strong, select(filtered, n0, s0), side0);
        side1 = select(strong, select(filtered, n1, s1), side1);
        if constexpr (!Chroma) {
            const Vec n2 = simde_mm_srli_epi16(
                simde_mm_add_epi16(simde_mm_add_epi16(mul(simde_mm_add_epi16(s3, n1), 26), mul(n0, 25)),
                                   simde_mm_add_epi16(mul(s2, 51), splat(64))),
                7);
            side2 = select(simde_mm_and_si128(strong, filtered), n2, s2);
        }
    }
    // Back to bytes: p0 p1 p2 p3 reversed into near, q0 .. q3 into far.
    const Vec pOut = simde_mm_packus_epi16(simde_mm_unpacklo_epi64(side0, side1), simde_mm_unpacklo_epi64(side2, s3));
    bytes.near = simde_mm_shuffle_epi32(pOut, SIMDE_MM_SHUFFLE(0, 1, 2, 3));
    bytes.far = simde_mm_packus_epi16(simde_mm_unpackhi_epi64(side0, side1), simde_mm_unpackhi_epi64(side2, s3));
    if constexpr (Vertical) {
        storeAlongRows(pix, step, bytes);
    } else {
        storeAcrossRows(pix, step, bytes);
    }
}

}  // namespace

#define VISTREL_NEON_EDGE(name, vertical, strong, chroma)                                                              \
    void name(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,         \
              int32_t beta, int32_t beta2, int32_t, int32_t)                                                           \
    {                                                                                                                  \
        edgeFilter<vertical, strong, chroma>(pix, pitch, ditherIndex, clipQ, clipP, alpha, beta, beta2);               \
    }

VISTREL_NEON_EDGE(S_EdgeFilter4HW_NEON, false, false, false)
VISTREL_NEON_EDGE(S_EdgeFilter4HLS_NEON, false, true, false)
VISTREL_NEON_EDGE(S_EdgeFilter4HCS_NEON, false, true, true)
VISTREL_NEON_EDGE(S_EdgeFilter4VW_NEON, true, false, false)
VISTREL_NEON_EDGE(S_EdgeFilter4VLS_NEON, true, true, false)
VISTREL_NEON_EDGE(S_EdgeFilter4VCS_NEON, true, true, true)

#undef VISTREL_NEON_EDGE

void installEdgeFilterSet(DeblockingFilterRecord& record)
{
    record.HW = S_EdgeFilter4HW_NEON;
    record.HLS = S_EdgeFilter4HLS_NEON;
    record.HCS = S_EdgeFilter4HCS_NEON;
    record.VW = S_EdgeFilter4VW_NEON;
    record.VLS = S_EdgeFilter4VLS_NEON;
    record.VCS = S_EdgeFilter4VCS_NEON;
}

}  // namespace vistrel::inline VISTREL_VECTOR_SET
