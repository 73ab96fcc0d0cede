// The TW9/10 deblocking edge filters with the four lines of a segment in the lanes of one vector
// per sample position (p3 .. q3). Values are widened to 32 bits, so every product of the
// strong filter is exact; the lines' choices become lane masks.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>

#include <cstdlib>
#include <cstring>

#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel {
namespace {

// Samples p3 p2 p1 p0 q0 q1 q2 q3 (index 0..7), each with lane i = line i.
struct Segment {
    int32x4_t s[8];
};

int32_t laneSum(int32x4_t v)
{
    const int32x2_t half = vadd_s32(vget_low_s32(v), vget_high_s32(v));
    return vget_lane_s32(vpadd_s32(half, half), 0);
}

int32x4_t widen4(const uint8_t* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    const uint8x8_t v = vreinterpret_u8_u32(vdup_n_u32(word));
    return vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(vmovl_u8(v))));
}

void narrow4(uint8_t* bytes, int32x4_t v)
{
    const uint16x4_t h = vqmovun_s32(v);
    const uint8x8_t b = vqmovn_u16(vcombine_u16(h, h));
    const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(b), 0);
    std::memcpy(bytes, &word, 4);
}

template <bool Vertical>
Segment load(const uint8_t* pix, uint32_t pitch)
{
    Segment seg;
    if constexpr (Vertical) {
        // Four rows of eight samples, transposed: lane i of position k is row i's sample k.
        uint8_t rows[8][4];
        for (int line = 0; line < 4; ++line) {
            for (int k = 0; k < 8; ++k) {
                rows[k][line] = pix[ptrdiff_t(line) * ptrdiff_t(pitch) + k - 4];
            }
        }
        for (int k = 0; k < 8; ++k) {
            seg.s[k] = widen4(rows[k]);
        }
    } else {
        for (int k = 0; k < 8; ++k) {
            seg.s[k] = widen4(pix + (k - 4) * ptrdiff_t(pitch));
        }
    }
    return seg;
}

template <bool Vertical>
void store(uint8_t* pix, uint32_t pitch, const Segment& seg)
{
    if constexpr (Vertical) {
        uint8_t rows[8][4];
        for (int k = 0; k < 8; ++k) {
            narrow4(rows[k], seg.s[k]);
        }
        for (int line = 0; line < 4; ++line) {
            for (int k = 0; k < 8; ++k) {
                pix[ptrdiff_t(line) * ptrdiff_t(pitch) + k - 4] = rows[k][line];
            }
        }
    } else {
        for (int k = 1; k < 7; ++k) {
            narrow4(pix + (k - 4) * ptrdiff_t(pitch), seg.s[k]);
        }
    }
}

int32x4_t clampSamples(int32x4_t v) { return vmaxq_s32(vminq_s32(v, vdupq_n_s32(255)), vdupq_n_s32(0)); }

int32x4_t limit(int32x4_t v, int32_t c) { return vmaxq_s32(vminq_s32(v, vdupq_n_s32(c)), vdupq_n_s32(-c)); }

int32x4_t around(int32x4_t v, int32x4_t centre, int32_t reach)
{
    return vmaxq_s32(vminq_s32(v, vaddq_s32(centre, vdupq_n_s32(reach))), vsubq_s32(centre, vdupq_n_s32(reach)));
}

int32x4_t select(uint32x4_t mask, int32x4_t yes, int32x4_t no) { return vbslq_s32(mask, yes, no); }

template <bool Vertical, bool StrongAllowed, bool Chroma>
void edgeFilter(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,
                int32_t beta, int32_t beta2)
{
    Segment seg = load<Vertical>(pix, pitch);
    const int32x4_t p3 = seg.s[0], p2 = seg.s[1], p1 = seg.s[2], p0 = seg.s[3];
    const int32x4_t q0 = seg.s[4], q1 = seg.s[5], q2 = seg.s[6], q3 = seg.s[7];
    const bool flatP = std::abs(laneSum(vsubq_s32(p1, p0))) < 4 * beta;
    const bool flatQ = std::abs(laneSum(vsubq_s32(q1, q0))) < 4 * beta;
    const uint32x4_t differ = vmvnq_u32(vceqq_s32(p0, q0));
    if ((!flatP && !flatQ) || laneSum(vreinterpretq_s32_u32(differ)) == 0) {
        return;
    }
    const int32_t lims = (flatP ? 3 : 1) + (flatQ ? 3 : 1) + ((clipQ + clipP) & 0xFF);
    const bool strong = StrongAllowed && flatP && flatQ && std::abs(laneSum(vsubq_s32(p1, p2))) < beta2 &&
                        std::abs(laneSum(vsubq_s32(q1, q2))) < beta2;
    const int32x4_t d = vmulq_n_s32(vabdq_s32(q0, p0), alpha);
    const int32x4_t betaV = vdupq_n_s32(beta);
    if (strong) {
        const uint32x4_t filtered = vandq_u32(differ, vcltq_s32(d, vdupq_n_s32(256)));
        const uint32x4_t clamped = vcgeq_s32(d, vdupq_n_s32(128));
        int32_t dl[4], dr[4];
        for (int i = 0; i < 4; ++i) {
            dl[i] = ditherL[(ditherIndex + uint32_t(i)) & 15];
            dr[i] = ditherR[(ditherIndex + uint32_t(i)) & 15];
        }
        const int32x4_t dL = vld1q_s32(dl), dR = vld1q_s32(dr);
        auto mix = [](int32x4_t a26, int32x4_t b25, int32x4_t round) {
            return vshrq_n_s32(vaddq_s32(vaddq_s32(vmulq_n_s32(a26, 26), vmulq_n_s32(b25, 25)), round), 7);
        };
        int32x4_t np0 = mix(vaddq_s32(vaddq_s32(p1, p0), q0), vaddq_s32(q1, p2), dL);
        int32x4_t nq0 = mix(vaddq_s32(vaddq_s32(p0, q0), q1), vaddq_s32(q2, p1), dR);
        np0 = select(clamped, around(np0, p0, lims >> 1), np0);
        nq0 = select(clamped, around(nq0, q0, lims >> 1), nq0);
        int32x4_t np1 = mix(vaddq_s32(vaddq_s32(p2, p1), np0), vaddq_s32(q0, p3), dL);
        int32x4_t nq1 = mix(vaddq_s32(vaddq_s32(q2, q1), nq0), vaddq_s32(p0, q3), dR);
        np1 = select(clamped, around(np1, p1, lims >> 1), np1);
        nq1 = select(clamped, around(nq1, q1, lims >> 1), nq1);
        seg.s[3] = select(filtered, np0, p0);
        seg.s[4] = select(filtered, nq0, q0);
        seg.s[2] = select(filtered, np1, p1);
        seg.s[5] = select(filtered, nq1, q1);
        if constexpr (!Chroma) {
            const int32x4_t r64 = vdupq_n_s32(64);
            const int32x4_t np2 = vshrq_n_s32(
                vaddq_s32(vaddq_s32(vmulq_n_s32(vaddq_s32(p3, np1), 26), vmulq_n_s32(np0, 25)),
                          vaddq_s32(vmulq_n_s32(p2, 51), r64)),
                7);
            const int32x4_t nq2 = vshrq_n_s32(
                vaddq_s32(vaddq_s32(vmulq_n_s32(vaddq_s32(q3, nq1), 26), vmulq_n_s32(nq0, 25)),
                          vaddq_s32(vmulq_n_s32(q2, 51), r64)),
                7);
            seg.s[1] = select(filtered, np2, p2);
            seg.s[6] = select(filtered, nq2, q2);
        }
        store<Vertical>(pix, pitch, seg);
        return;
    }
    const bool both = flatP && flatQ;
    const uint32x4_t filtered = vandq_u32(differ, vcltq_s32(d, vdupq_n_s32(both ? 384 : 512)));
    const int32x4_t t = both ? limit(vshrq_n_s32(vaddq_s32(vaddq_s32(vmulq_n_s32(vsubq_s32(q0, p0), 4),
                                                                     vsubq_s32(p1, q1)),
                                                           vdupq_n_s32(4)),
                                                 3),
                                     lims >> 1)
                             : limit(vshrq_n_s32(vaddq_s32(vsubq_s32(q0, p0), vdupq_n_s32(1)), 1), lims >> 2);
    seg.s[3] = select(filtered, clampSamples(vaddq_s32(p0, t)), p0);
    seg.s[4] = select(filtered, clampSamples(vsubq_s32(q0, t)), q0);
    const int32_t reachP = both ? clipP : clipP >> 1, reachQ = both ? clipQ : clipQ >> 1;
    if (flatP) {
        const uint32x4_t change = vandq_u32(filtered, vcleq_s32(vabdq_s32(p1, p2), betaV));
        const int32x4_t c = limit(vshrq_n_s32(vsubq_s32(vaddq_s32(vsubq_s32(p1, p2), vsubq_s32(p1, p0)), t), 1), reachP);
        seg.s[2] = select(change, clampSamples(vsubq_s32(p1, c)), p1);
    }
    if (flatQ) {
        const uint32x4_t change = vandq_u32(filtered, vcleq_s32(vabdq_s32(q1, q2), betaV));
        const int32x4_t c = limit(vshrq_n_s32(vaddq_s32(vaddq_s32(vsubq_s32(q1, q2), vsubq_s32(q1, q0)), t), 1), reachQ);
        seg.s[5] = select(change, clampSamples(vsubq_s32(q1, c)), q1);
    }
    store<Vertical>(pix, pitch, seg);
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

void installVectorEdgeFilters(DeblockingFilterRecord& record)
{
    record.HW = S_EdgeFilter4HW_NEON;
    record.HLS = S_EdgeFilter4HLS_NEON;
    record.HCS = S_EdgeFilter4HCS_NEON;
    record.VW = S_EdgeFilter4VW_NEON;
    record.VLS = S_EdgeFilter4VLS_NEON;
    record.VCS = S_EdgeFilter4VCS_NEON;
}

}  // namespace vistrel
