// The TW9/10 edge kernels and their tables: one call filters a 4-line segment of one edge with
// the strong, the two-sided weak or the one-sided filter, chosen by the flatness of both sides.
#include <cstddef>
#include <cstdlib>

#include "framework/codecs/video/filters/deblocking_filter.h"

namespace vistrel {

// Indexed by a quantiser of 0..31. The value falls as the quantiser rises, so larger steps across
// the edge still get filtered: with 128 the strong filter gives up from a step of 2 on (d = 256),
// with 1 no step between 8-bit samples reaches that limit.
const uint8_t alpha_tab[32] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 122, 96, 75, 59, 47, 37,
                               29,  23,  18,  15,  13,  11,  10,  9,   8,   7,   6,   5,  4,  3,  2,  1};
// The eight zeros switch filtering off at low quantisers: |sum| < 4 * 0 is never true, so neither
// side counts as flat and the kernel returns.
const uint8_t beta_tab[32] = {0, 0, 0, 0, 0, 0, 0, 0, 3,  3,  3,  4,  4,  4,  6,  6,
                              6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 13, 14, 15, 16, 17};
const int8_t deblockClipTable[3][32] = {
    {},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 5, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 7, 8, 9},
};
// Rounding terms for a shift by 7, scattered around the plain 64. All of them lie in 32..96, below
// 128, so a flat area keeps its value whichever entry is used.
const uint8_t ditherL[16] = {64, 80, 32, 96, 48, 80, 64, 48, 80, 64, 80, 48, 96, 32, 80, 64};
const uint8_t ditherR[16] = {64, 48, 96, 32, 80, 48, 48, 64, 64, 64, 80, 48, 32, 96, 48, 64};

namespace {

int32_t clampToSample(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

int32_t limitTo(int32_t v, int32_t c) { return v < -c ? -c : (v > c ? c : v); }

int32_t around(int32_t v, int32_t centre, int32_t reach)
{
    return v < centre - reach ? centre - reach : (v > centre + reach ? centre + reach : v);
}

// across: step from one sample to the next across the edge; along: from one line to the next.
void filterEdgeSegment(uint8_t* pix, ptrdiff_t across, ptrdiff_t along, uint32_t ditherIndex, int32_t clipQ,
                       int32_t clipP, int32_t alpha, int32_t beta, int32_t beta2, bool chroma, bool edgeMode)
{
    auto at = [&](int line, int k) -> uint8_t& { return pix[line * along + k * across]; };
    int32_t sumP = 0, sumQ = 0, sumP2 = 0, sumQ2 = 0;
    // The sums are signed and taken over all four lines before any sample is written, so the lines
    // share one decision and opposite differences cancel: 5, -5, 5, -5 sums to 0 and counts as
    // flat.
    for (int i = 0; i < 4; ++i) {
        sumP += at(i, -2) - at(i, -1);
        sumQ += at(i, 1) - at(i, 0);
        sumP2 += at(i, -2) - at(i, -3);
        sumQ2 += at(i, 1) - at(i, 2);
    }
    const bool flatP = std::abs(sumP) < 4 * beta;
    const bool flatQ = std::abs(sumQ) < 4 * beta;
    if (!flatP && !flatQ) {
        return;
    }
    // With clips of 0 and two flat sides this is 6, a reach of 3 after the halving below; with one
    // flat side it is 4, a reach of 1 after the quartering.
    const int32_t lims = (flatP ? 3 : 1) + (flatQ ? 3 : 1) + ((clipQ + clipP) & 0xFF);
    const bool strong = edgeMode && flatP && flatQ && std::abs(sumP2) < beta2 && std::abs(sumQ2) < beta2;
    for (int i = 0; i < 4; ++i) {
        const int32_t p3 = at(i, -4), p2 = at(i, -3), p1 = at(i, -2), p0 = at(i, -1);
        const int32_t q0 = at(i, 0), q1 = at(i, 1), q2 = at(i, 2), q3 = at(i, 3);
        if (q0 == p0) {
            continue;
        }
        // The strong, two-sided and one-sided filters skip a line from d = 256, 384 and 512 on. At
        // alpha 128 they therefore accept steps up to 1, 2 and 3.
        const int32_t d = alpha * std::abs(q0 - p0);
        if (strong) {
            if (d >= 256) {
                continue;
            }
            const int32_t dl = ditherL[(ditherIndex + i) & 15], dr = ditherR[(ditherIndex + i) & 15];
            // The weights of each strong formula add up to 128, so the shifted result stays within
            // 0..255 and needs no clamp, even with the largest dither term.
            int32_t np0 = (26 * (p1 + p0 + q0) + 25 * (q1 + p2) + dl) >> 7;
            int32_t nq0 = (26 * (p0 + q0 + q1) + 25 * (q2 + p1) + dr) >> 7;
            if (d >= 128) {
                np0 = around(np0, p0, lims >> 1);
                nq0 = around(nq0, q0, lims >> 1);
            }
            // Uses np0 after its limiting, as the p2 formula later uses np1, so the order of these
            // steps matters.
            int32_t np1 = (25 * (q0 + p3) + 26 * (p2 + p1 + np0) + dl) >> 7;
            int32_t nq1 = (25 * (p0 + q3) + 26 * (q2 + q1 + nq0) + dr) >> 7;
            if (d >= 128) {
                np1 = around(np1, p1, lims >> 1);
                nq1 = around(nq1, q1, lims >> 1);
            }
            at(i, -1) = uint8_t(np0);
            at(i, 0) = uint8_t(nq0);
            at(i, -2) = uint8_t(np1);
            at(i, 1) = uint8_t(nq1);
            if (!chroma) {
                at(i, -3) = uint8_t((26 * (p3 + np1) + 25 * np0 + 51 * p2 + 64) >> 7);
                at(i, 2) = uint8_t((26 * (q3 + nq1) + 25 * nq0 + 51 * q2 + 64) >> 7);
            }
            continue;
        }
        if (flatP && flatQ) {
            if (d >= 384) {
                continue;
            }
            const int32_t t = limitTo((4 * (q0 - p0) + p1 - q1 + 4) >> 3, lims >> 1);
            at(i, -1) = uint8_t(clampToSample(p0 + t));
            at(i, 0) = uint8_t(clampToSample(q0 - t));
            if (std::abs(p1 - p2) <= beta) {
                at(i, -2) = uint8_t(clampToSample(p1 - limitTo(((p1 - p2) + (p1 - p0) - t) >> 1, clipP)));
            }
            if (std::abs(q1 - q2) <= beta) {
                at(i, 1) = uint8_t(clampToSample(q1 - limitTo(((q1 - q2) + (q1 - q0) + t) >> 1, clipQ)));
            }
            continue;
        }
        if (d >= 512) {
            continue;
        }
        const int32_t t = limitTo((q0 - p0 + 1) >> 1, lims >> 2);
        at(i, -1) = uint8_t(clampToSample(p0 + t));
        at(i, 0) = uint8_t(clampToSample(q0 - t));
        // Only the flat side has its second sample corrected, with half the clip of the two-sided
        // filter.
        if (flatP && std::abs(p1 - p2) <= beta) {
            at(i, -2) = uint8_t(clampToSample(p1 - limitTo(((p1 - p2) + (p1 - p0) - t) >> 1, clipP >> 1)));
        }
        if (flatQ && std::abs(q1 - q2) <= beta) {
            at(i, 1) = uint8_t(clampToSample(q1 - limitTo(((q1 - q2) + (q1 - q0) + t) >> 1, clipQ >> 1)));
        }
    }
}

}  // namespace

void C_EdgeFilter4V(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,
                    int32_t beta, int32_t beta2, int32_t chroma, int32_t edgeMode)
{
    filterEdgeSegment(pix, 1, ptrdiff_t(pitch), ditherIndex, clipQ, clipP, alpha, beta, beta2, chroma != 0,
                      edgeMode != 0);
}

void C_EdgeFilter4H(uint8_t* pix, uint32_t pitch, uint32_t ditherIndex, int32_t clipQ, int32_t clipP, int32_t alpha,
                    int32_t beta, int32_t beta2, int32_t chroma, int32_t edgeMode)
{
    filterEdgeSegment(pix, ptrdiff_t(pitch), 1, ditherIndex, clipQ, clipP, alpha, beta, beta2, chroma != 0,
                      edgeMode != 0);
}

}  // namespace vistrel
