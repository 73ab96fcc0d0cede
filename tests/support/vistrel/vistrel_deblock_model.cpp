/*
 * Models deblocking on whole pictures in plain integer arithmetic, working in place so that every
 * edge sees the samples left by the edges before it. The TW9 path walks the macroblocks in raster
 * order, derives clip and threshold values from their records and passes segments of four lines
 * through applySegment() to modelEdgeSegment(). The TW8 path is separate: it filters a whole
 * plane, vertical edges first, with a strength per 4x4 block edge. Since filtered samples feed
 * later edges, changing the order of any edges that share samples changes the result.
 */
#include "tests/support/vistrel/vistrel_deblock_model.h"

#include <cstdlib>

namespace vistrel_writer {

namespace {

// Scales the step across an edge before it is compared with fixed limits, so a larger index lets
// larger steps be filtered.
constexpr int kModelAlpha[32] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 122, 96, 75, 59, 47, 37,
                                 29,  23,  18,  15,  13,  11,  10,  9,   8,   7,   6,   5,  4,  3,  2,  1};
// Flatness threshold. The entries for 0..7 are 0, and as modelEdgeSegment() tests for strictly
// less, nothing is filtered there.
constexpr int kModelBeta[32] = {0, 0, 0, 0, 0, 0, 0, 0, 3,  3,  3,  4,  4,  4,  6,  6,
                                6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 13, 14, 15, 16, 17};
// Largest change for the second sample from the edge, also added to the limit for the first. At qp
// 29 a strong macroblock gets 7 and another 4.
int modelClip(bool strongMb, uint32_t qp)
{
    if (strongMb) {
        if (qp <= 8) return 0;
        if (qp <= 16) return 1;
        if (qp <= 20) return 2;
        if (qp <= 23) return 3;
        if (qp <= 25) return 4;
        if (qp <= 28) return 5;
        return qp == 29 ? 7 : (qp == 30 ? 8 : 9);
    }
    if (qp <= 10) return 0;
    if (qp <= 20) return 1;
    if (qp <= 24) return 2;
    if (qp <= 28) return 3;
    return qp == 29 ? 4 : 5;
}
// Rounding offsets for the strong filter, read as ditherIndex + line, so an edge that may reach
// that filter must start at 12 or less.
constexpr int kModelDitherL[16] = {64, 80, 32, 96, 48, 80, 64, 48, 80, 64, 80, 48, 96, 32, 80, 64};
constexpr int kModelDitherR[16] = {64, 48, 96, 32, 80, 48, 48, 64, 64, 64, 80, 48, 32, 96, 48, 64};

int sat(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// A limit of 0 gives 0, so a clip of 0 switches a correction off.
int bound(int v, int c) { return v < -c ? -c : (v > c ? c : v); }

// An edge segment of a plane: q0 of line 0 at (x, y); vertical edges run down, horizontal ones right.
void applySegment(VistrelModelPlane& plane, int x, int y, bool horizontalEdge, int dither, int clipQ, int clipP,
                  int alpha, int beta, int beta2, bool chroma, bool edgeMode)
{
    int p[4][4], q[4][4];
    // Negative k lies on the P side, left of or above the edge. The same filter thus serves both
    // directions, with index 0 always next to the edge.
    auto sample = [&](int line, int k) -> uint8_t& {
        return horizontalEdge ? plane(x + line, y + k) : plane(x + k, y + line);
    };
    // All four lines are read before filtering because the flatness decision is taken for the
    // segment as a whole.
    for (int line = 0; line < 4; ++line) {
        for (int k = 0; k < 4; ++k) {
            p[line][k] = sample(line, -1 - k);
            q[line][k] = sample(line, k);
        }
    }
    modelEdgeSegment(p, q, dither, clipQ, clipP, alpha, beta, beta2, chroma, edgeMode);
    for (int line = 0; line < 4; ++line) {
        for (int k = 0; k < 4; ++k) {
            sample(line, -1 - k) = static_cast<uint8_t>(p[line][k]);
            sample(line, k) = static_cast<uint8_t>(q[line][k]);
        }
    }
}

// Types that select the higher clip column and put their macroblock edges in edge mode.
bool strongType(uint8_t t) { return t == 0 || t == 1 || t == 11; }

// Tells whether a B picture filters the edge even when no block beside it is marked. It is not
// symmetric: t = 6 against u = 4 is forced, and so is 4 against 6, but 6 against 7 is not.
bool forcedEdge(uint8_t t, uint8_t u)
{
    if (t == 4 || t == 5) {
        return u != t;
    }
    return (t == 6 || t == 7 || t == 10) && (u == 4 || u == 5);
}

struct ModelSide {
    bool present = false;
    VistrelDeblockRecord r;
};

void modelDeblockMacroblock(VistrelModelPicture& pic, const VistrelDeblockPicture& info, int col, int row)
{
    const int cols = info.mbCols;
    const VistrelDeblockRecord& cur = info.records[static_cast<size_t>(row * cols + col)];
    auto side = [&](bool present, int c, int r) {
        ModelSide s;
        s.present = present;
        if (present) {
            s.r = info.records[static_cast<size_t>(r * cols + c)];
        } else {
            // A missing neighbour borrows the current type, for which forcedEdge() is false. This
            // keeps forced edges off the picture border, as lf, tf and bf do not test present
            // themselves.
            s.r.type = cur.type;
        }
        // With picType 0 the deblock bits are ignored on both sides of every edge; curBits below
        // does the same for the current macroblock.
        if (info.picType == 0) {
            s.r.deblockBits = 0;
        }
        return s;
    };
    const ModelSide left = side(col > 0, col - 1, row), top = side(row > 0, col, row - 1),
                    bottom = side(row + 1 < info.mbRows, col, row + 1);
    const uint32_t curBits = info.picType == 0 ? 0 : cur.deblockBits;
    const uint32_t qp = cur.qp & 31, bq = info.bQp & 31;
    const int alpha = kModelAlpha[qp], beta = kModelBeta[qp], betaB = kModelBeta[bq];
    const int samples = 16 * cols * 16 * info.mbRows;
    // The luma factor is 4 up to and including 25344 samples, which is 11 by 9 macroblocks, unless
    // procedural is set; chroma always uses 3.
    const int beta2L = (!info.procedural && samples <= 25344 ? 4 : 3) * beta, beta2C = 3 * beta;
    const bool sCur = strongType(cur.type);
    // Neighbours contribute only their type here: every one of these clips is looked up with the
    // current macroblock's qp.
    const int clipCur = modelClip(sCur, qp), clipLeft = modelClip(strongType(left.r.type), qp),
              clipTop = modelClip(strongType(top.r.type), qp), clipBottom = modelClip(strongType(bottom.r.type), qp);
    const int clipStrongQp = modelClip(true, qp), clipStrongB = modelClip(true, bq);
    const bool bPic = info.picType == 2;
    const bool lf = bPic && forcedEdge(cur.type, left.r.type);
    const bool tf = bPic && forcedEdge(cur.type, top.r.type);
    const bool bf = bPic && forcedEdge(cur.type, bottom.r.type);

    auto has = [](uint32_t word, int n) { return ((word >> n) & 1) != 0; };
    auto marked = [&](int n) { return has(cur.cbp, n) || has(curBits, n); };
    auto markedBelow = [&](int i) { return has(bottom.r.cbp, i) || has(bottom.r.deblockBits, i); };
    // An unmarked block gets clip 0, so its second sample stays put and the limit for the first
    // one shrinks.
    auto cl = [&](int n) { return marked(n) ? clipCur : 0; };
    const int x0 = 16 * col, y0 = 16 * row;

    for (int n = 0; n < 16; ++n) {
        const int j = n / 4, i = n % 4;
        const int bx = x0 + 4 * i, by = y0 + 4 * j;
        // For blocks in the top row or left column this is 0, 4, 8 or 12. Other blocks can reach
        // 15, but their edges are never in edge mode, so the dither tables are not read for them.
        const int dither = j == 0 ? 4 * i : 4 * j + i;
        // 1. The edge under the block.
        if (j < 3) {
            // The test is uneven: the lower block counts with its cbp or deblock bit, the upper
            // one only with its cbp bit.
            if (marked(n + 4) || has(cur.cbp, n)) {
                applySegment(pic.y, bx, by + 4, true, dither, cl(n + 4), cl(n), alpha, beta, beta2L, false, false);
            }
        } else {
            // The lower macroblock edge is filtered from here only when neither side is strong. A
            // strong one waits until the lower macroblock filters it as its own top edge in edge
            // mode.
            const bool ordinary =
                bottom.present && !sCur && !strongType(bottom.r.type) && (markedBelow(i) || has(cur.cbp, n));
            if (ordinary || bf) {
                int clipQ = markedBelow(i) ? clipBottom : 0, b = beta;
                if (n == 12) {
                    clipQ = markedBelow(0) ? clipCur : 0;
                } else if (bf) {
                    clipQ = clipStrongB;
                    b = betaB;
                }
                applySegment(pic.y, bx, by + 4, true, dither, clipQ, cl(n), alpha, b, beta2L, false, false);
            }
        }
        // 2. The edge left of the block (the macroblock edge in edge mode after the top edge).
        bool deferredLeft = false;
        int leftClipP = 0;
        if (i > 0) {
            if (marked(n) || has(cur.cbp, n - 1)) {
                applySegment(pic.y, bx, by, false, dither, cl(n), cl(n - 1), alpha, beta, beta2L, false, false);
            }
        } else {
            const bool wanted = left.present && (marked(n) || has(left.r.cbp, n + 3));
            if (wanted || lf) {
                leftClipP = has(left.r.cbp, n + 3) || has(left.r.deblockBits, n + 3) ? clipLeft : 0;
                // A forced edge is in edge mode only if a block would have asked for it anyway;
                // otherwise it takes the normal filter with the clip and beta of bQp.
                const bool edgeMode = sCur || strongType(left.r.type) || (lf && wanted);
                if (edgeMode) {
                    deferredLeft = true;
                } else {
                    applySegment(pic.y, bx, by, false, dither, lf ? clipStrongB : cl(n), leftClipP, alpha,
                                 lf ? betaB : beta, beta2L, false, false);
                }
            }
        }
        // 3. The macroblock's top edge, edge mode only.
        if (j == 0) {
            // An edge that does not qualify as strong is skipped here, because the macroblock
            // above has dealt with it as its lower edge.
            const bool wanted = top.present && (marked(n) || has(top.r.cbp, n + 12));
            const bool strongEdge = sCur || strongType(top.r.type) || (tf && wanted);
            if ((wanted || tf) && strongEdge) {
                const int clipP = has(top.r.cbp, n + 12) || has(top.r.deblockBits, n + 12) ? clipTop : 0;
                applySegment(pic.y, bx, by, true, dither, tf ? clipStrongQp : cl(n), clipP, alpha, beta, beta2L, false,
                             true);
            }
        }
        // The left edge in edge mode comes after the top edge; both change the samples in the
        // block's corner, so swapping them would give other values.
        if (deferredLeft) {
            applySegment(pic.y, bx, by, false, dither, lf ? clipStrongQp : cl(n), leftClipP, alpha, beta, beta2L,
                         false, true);
        }
    }

    VistrelModelPlane* planes[2] = {&pic.u, &pic.v};
    for (int p = 0; p < 2; ++p) {
        VistrelModelPlane& plane = *planes[p];
        // U uses cbp bits 16..19 and V bits 20..23, in raster order over the four blocks.
        const int base = 16 + 4 * p;
        // Chroma looks at cbp alone; the deblock bits play no part.
        auto cc = [&](const VistrelDeblockRecord& r, int k) { return has(r.cbp, base + k); };
        auto ck = [&](int k) { return cc(cur, k) ? clipCur : 0; };
        const int cx = 8 * col, cy = 8 * row;
        const bool strongTop = sCur || strongType(top.r.type), strongLeft = sCur || strongType(left.r.type);
        // Left macroblock edge of blocks 0 and 2, top macroblock edge of blocks 0 and 1.
        auto leftWanted = [&](int k) { return left.present && (cc(cur, k) || cc(left.r, k + 1)); };
        // Blocks 0 and 1 lie under blocks 2 and 3 of the macroblock above, hence k + 2.
        auto topWanted = [&](int k) { return top.present && (cc(cur, k) || cc(top.r, k + 2)); };
        auto leftEdgeMode = [&](int k) { return strongLeft || (lf && leftWanted(k)); };
        auto topEdgeMode = [&](int k) { return strongTop || (tf && topWanted(k)); };
        const int leftP0 = cc(left.r, 1) ? clipLeft : 0, leftP2 = cc(left.r, 3) ? clipLeft : 0;
        // Unlike luma, a forced lower edge is left out here altogether.
        const bool bottomOrdinary = bottom.present && !sCur && !strongType(bottom.r.type) && !bf;
        // Block 0.
        if (cc(cur, 2) || cc(cur, 0)) {
            applySegment(plane, cx, cy + 4, true, 0, ck(2), ck(0), alpha, beta, beta2C, true, false);
        }
        if ((leftWanted(0) || lf) && !leftEdgeMode(0)) {
            applySegment(plane, cx, cy, false, 0, lf ? clipStrongB : ck(0), leftP0, alpha, betaB, beta2C, true, false);
        }
        if ((topWanted(0) || tf) && topEdgeMode(0)) {
            applySegment(plane, cx, cy, true, 0, tf ? clipStrongQp : ck(0), cc(top.r, 2) ? clipTop : 0, alpha, beta,
                         beta2C, true, true);
        }
        // As in luma, the left edge in edge mode has to follow the top edge.
        if ((leftWanted(0) || lf) && leftEdgeMode(0)) {
            applySegment(plane, cx, cy, false, 0, lf ? clipStrongQp : ck(0), leftP0, alpha, beta, beta2C, true, true);
        }
        // Block 1.
        if (cc(cur, 3) || cc(cur, 1)) {
            applySegment(plane, cx + 4, cy + 4, true, 8, ck(3), ck(1), alpha, beta, beta2C, true, false);
        }
        if (cc(cur, 1) || cc(cur, 0)) {
            applySegment(plane, cx + 4, cy, false, 0, ck(1), ck(0), alpha, beta, beta2C, true, false);
        }
        if ((topWanted(1) || tf) && topEdgeMode(1)) {
            applySegment(plane, cx + 4, cy, true, 8, tf ? clipStrongQp : ck(1), cc(top.r, 3) ? clipTop : 0, alpha,
                         beta, beta2C, true, true);
        }
        // Block 2.
        if (bottomOrdinary && (cc(bottom.r, 0) || cc(cur, 2))) {
            applySegment(plane, cx, cy + 8, true, 0, cc(bottom.r, 0) ? clipCur : 0, ck(2), alpha, beta, beta2C, true,
                         false);
        }
        // Block 2 has no macroblock edge above it, so its left edge can be filtered at once in
        // either mode.
        if (leftWanted(2) || lf) {
            if (leftEdgeMode(2)) {
                applySegment(plane, cx, cy + 4, false, 8, lf ? clipStrongQp : ck(2), leftP2, alpha, beta, beta2C, true,
                             true);
            } else {
                applySegment(plane, cx, cy + 4, false, 8, lf ? clipStrongB : ck(2), leftP2, alpha, lf ? betaB : beta,
                             beta2C, true, false);
            }
        }
        // Block 3.
        if (bottomOrdinary && (cc(bottom.r, 1) || cc(cur, 3))) {
            applySegment(plane, cx + 4, cy + 8, true, 8, cc(bottom.r, 1) ? clipBottom : 0, ck(3), alpha, beta, beta2C,
                         true, false);
        }
        if (cc(cur, 3) || cc(cur, 2)) {
            applySegment(plane, cx + 4, cy + 4, false, 8, ck(3), ck(2), alpha, beta, beta2C, true, false);
        }
    }
}

int tw8Strength(uint32_t qp)
{
    qp &= 31;
    if (qp <= 10) return 0;
    if (qp <= 15) return 1;
    if (qp <= 20) return 2;
    if (qp <= 24) return 3;
    if (qp <= 28) return 4;
    return 5;
}

// blocksPerMb 4 (luma) or 2 (chroma); bit of block (bx, by) from base.
void modelTW8Plane(VistrelModelPlane& plane, const VistrelDeblockPicture& info, int blocksPerMb, int base)
{
    auto recordOf = [&](int bx, int by) -> const VistrelDeblockRecord& {
        return info.records[static_cast<size_t>((by / blocksPerMb) * info.mbCols + bx / blocksPerMb)];
    };
    // The bit counts through the blocks of one macroblock in raster order. With two blocks per row
    // and base 16, block (3, 1) belongs to macroblock column 1 and reads bit 16 + 2 + 1 = 19.
    auto coded = [&](int bx, int by) {
        return ((recordOf(bx, by).cbp >> (base + blocksPerMb * (by % blocksPerMb) + bx % blocksPerMb)) & 1) != 0;
    };
    // The right or lower block decides if it is coded, even when its own qp yields 0; the other
    // block's qp counts only when the first is not coded. With neither coded the edge is left
    // alone.
    auto strength = [&](int rx, int ry, int lx, int ly) {
        if (coded(rx, ry)) {
            return tw8Strength(recordOf(rx, ry).qp);
        }
        return coded(lx, ly) ? tw8Strength(recordOf(lx, ly).qp) : 0;
    };
    auto line = [](uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d, int s) {
        // Samples 10, 10, 18, 18 give (-8 + 32) >> 3 = 3; strength 2 limits this to 2, and the
        // middle pair becomes 12 and 16.
        const int delta = bound((int(a) - int(d) + 4 * (int(c) - int(b))) >> 3, s);
        b = static_cast<uint8_t>(sat(b + delta));
        c = static_cast<uint8_t>(sat(c - delta));
    };
    // Strengths depend only on the records; all vertical edges go before the horizontal ones.
    const int w = plane.width, h = plane.height;
    // This pass must cover the whole plane before the next one starts, because the horizontal
    // edges read its output.
    for (int x = 4; x < w; x += 4) {
        for (int y = 0; y + 3 < h; y += 4) {
            const int s = strength(x / 4, y / 4, x / 4 - 1, y / 4);
            for (int k = 0; k < 4 && s; ++k) {
                line(plane(x - 2, y + k), plane(x - 1, y + k), plane(x, y + k), plane(x + 1, y + k), s);
            }
        }
    }
    for (int y = 4; y < h; y += 4) {
        for (int x = 0; x + 3 < w; x += 4) {
            const int s = strength(x / 4, y / 4, x / 4, y / 4 - 1);
            for (int k = 0; k < 4 && s; ++k) {
                line(plane(x + k, y - 2), plane(x + k, y - 1), plane(x + k, y), plane(x + k, y + 1), s);
            }
        }
    }
}

}  // namespace

// Filters four lines across one edge, index 0 being nearest to it. Flatness is judged once per
// side for all the lines, then each line passes its own step test. Two flat sides in edge mode can
// get the strong filter, two flat sides otherwise the normal one, and a single flat side a weaker
// one.
void modelEdgeSegment(int (&p)[4][4], int (&q)[4][4], int ditherIndex, int clipQ, int clipP, int alpha, int beta,
                      int beta2, bool chroma, bool edgeMode)
{
    int sp = 0, sq = 0, sp2 = 0, sq2 = 0;
    for (int i = 0; i < 4; ++i) {
        // The sums are signed, so slopes of opposite sign on different lines cancel out.
        sp += p[i][1] - p[i][0];
        sq += q[i][1] - q[i][0];
        sp2 += p[i][1] - p[i][2];
        sq2 += q[i][1] - q[i][2];
    }
    const bool fp = std::abs(sp) < 4 * beta, fq = std::abs(sq) < 4 * beta;
    if (!fp && !fq) {
        return;
    }
    // Two flat sides with clips of 1 each give 8, allowing a change of 4; with one flat side the
    // sum is 6 and the quarter taken below allows 1.
    const int lims = (fp ? 3 : 1) + (fq ? 3 : 1) + ((clipQ + clipP) & 0xFF);
    const bool strong = edgeMode && fp && fq && std::abs(sp2) < beta2 && std::abs(sq2) < beta2;
    for (int i = 0; i < 4; ++i) {
        int* P = p[i];
        int* Q = q[i];
        const int P0 = P[0], P1 = P[1], P2 = P[2], P3 = P[3], Q0 = Q[0], Q1 = Q[1], Q2 = Q[2], Q3 = Q[3];
        if (P0 == Q0) {
            continue;
        }
        const int d = alpha * std::abs(Q0 - P0);
        if (strong) {
            // With alpha 4, steps of 64 or more are left alone here, against 96 and 128 in the two
            // branches below.
            if (d >= 256) {
                continue;
            }
            const int dl = kModelDitherL[ditherIndex + i], dr = kModelDitherR[ditherIndex + i];
            const int reach = lims / 2;
            // Small steps take the filtered value as it is; from d = 128 on, the change from the
            // old sample is held within reach.
            auto keep = [&](int v, int centre) { return d >= 128 ? centre + bound(v - centre, reach) : v; };
            // The weights add up to 128 and the dither stays below 128, so the result remains
            // within 0..255 without sat().
            const int np0 = keep((26 * (P1 + P0 + Q0) + 25 * (Q1 + P2) + dl) >> 7, P0);
            const int nq0 = keep((26 * (P0 + Q0 + Q1) + 25 * (Q2 + P1) + dr) >> 7, Q0);
            // Uses the new np0, so the nearest sample must be computed first; the line after next
            // relies on nq0 in the same way.
            const int np1 = keep((25 * (Q0 + P3) + 26 * (P2 + P1 + np0) + dl) >> 7, P1);
            const int nq1 = keep((25 * (P0 + Q3) + 26 * (Q2 + Q1 + nq0) + dr) >> 7, Q1);
            P[0] = np0, Q[0] = nq0, P[1] = np1, Q[1] = nq1;
            // Chroma changes two samples on each side, luma three.
            if (!chroma) {
                P[2] = (26 * (P3 + np1) + 25 * np0 + 51 * P2 + 64) >> 7;
                Q[2] = (26 * (Q3 + nq1) + 25 * nq0 + 51 * Q2 + 64) >> 7;
            }
        } else if (fp && fq) {
            if (d >= 384) {
                continue;
            }
            // P1 = P0 = 100 and Q0 = Q1 = 108 give 28 >> 3 = 3, so with lims of 6 or more the pair
            // becomes 103 and 105.
            const int t = bound((4 * (Q0 - P0) + P1 - Q1 + 4) >> 3, lims / 2);
            P[0] = sat(P0 + t);
            Q[0] = sat(Q0 - t);
            // The second sample follows only if it is close to the third, and moves by at most the
            // clip. The formula needs the old P0 together with t, not the value just stored.
            if (std::abs(P1 - P2) <= beta) {
                P[1] = sat(P1 - bound(((P1 - P2) + (P1 - P0) - t) >> 1, clipP));
            }
            if (std::abs(Q1 - Q2) <= beta) {
                Q[1] = sat(Q1 - bound(((Q1 - Q2) + (Q1 - Q0) + t) >> 1, clipQ));
            }
        } else {
            if (d >= 512) {
                continue;
            }
            // Only half the step is aimed for, under the tighter quarter limit. P0 = 100 and Q0 =
            // 108 give 4, which lims = 6 cuts to 1.
            const int t = bound((Q0 - P0 + 1) >> 1, lims / 4);
            P[0] = sat(P0 + t);
            Q[0] = sat(Q0 - t);
            // Only the flat side may move its second sample, and by no more than half its clip.
            if (fp && std::abs(P1 - P2) <= beta) {
                P[1] = sat(P1 - bound(((P1 - P2) + (P1 - P0) - t) >> 1, clipP / 2));
            }
            if (fq && std::abs(Q1 - Q2) <= beta) {
                Q[1] = sat(Q1 - bound(((Q1 - Q2) + (Q1 - Q0) + t) >> 1, clipQ / 2));
            }
        }
    }
}

void modelDeblockTW9(VistrelModelPicture& picture, const VistrelDeblockPicture& info)
{
    // Raster order is part of the result: each macroblock reads samples its left and upper
    // neighbours have already filtered, and it may change rows of the one below.
    for (int row = 0; row < info.mbRows; ++row) {
        for (int col = 0; col < info.mbCols; ++col) {
            modelDeblockMacroblock(picture, info, col, row);
        }
    }
}

void modelDeblockTW8(VistrelModelPicture& picture, const VistrelDeblockPicture& info, bool chroma)
{
    // Luma has four blocks per macroblock row starting at cbp bit 0, chroma two starting at bits
    // 16 and 20. The planes do not affect each other, so their order is free.
    modelTW8Plane(picture.y, info, 4, 0);
    if (chroma) {
        modelTW8Plane(picture.u, info, 2, 16);
        modelTW8Plane(picture.v, info, 2, 20);
    }
}

}  // namespace vistrel_writer
