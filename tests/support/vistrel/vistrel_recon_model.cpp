/*
 * Builds the expected samples of one macroblock at a time and predicts motion vectors, in plain
 * per-sample arithmetic. modelReconstructMacroblock picks the path by macroblock type; each path
 * forms a prediction in a 16x16 array, adds the 4x4 residual blocks, clips and stores into the
 * current picture, and returns 1 when it refuses the macroblock, 0 otherwise. Intra prediction
 * reads neighbours from the picture being built, so macroblocks must come in raster order. The
 * vector predictors work on a VistrelModelVectorField whose entries for the current macroblock's
 * type and edges, and for the neighbours already coded, must be filled in first.
 */
#include "tests/support/vistrel/vistrel_recon_model.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vistrel_writer {

// Coordinates outside the plane are clamped, which repeats the border samples without end. In a
// plane 64 wide, x = -3 reads column 0 and x = 70 reads column 63. Interpolation and the edge
// collection rely on this and do no bounds checks of their own.
int VistrelModelPlane::at(int x, int y) const
{
    const int cx = std::clamp(x, 0, width - 1);
    const int cy = std::clamp(y, 0, height - 1);
    return samples[static_cast<size_t>(cy * width + cx)];
}

namespace {

int clip255(int value)
{
    return std::clamp(value, 0, 255);
}

// Draws one noise value per sample, also where the checkerboard then replaces it, so the random
// sequence depends only on the plane's size.
void fillPlane(VistrelModelPlane& plane, std::mt19937& random, int phase)
{
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            // The ramp spans 40 to 199 and the noise adds at most 12 either way, so these values
            // stay within 28 to 211.
            int value = 40 + (x * 5 + y * 3 + phase) % 160 + noise(random);
            // One 8x8 cell in five, along diagonals, becomes a checkerboard of 4 and 250. With
            // phase 0 these are the cells whose column and row add up to 0, 5, 10 and so on.
            if ((x / 8 + y / 8 + phase) % 5 == 0) {
                value = (x + y) % 2 ? 250 : 4;
            }
            plane(x, y) = static_cast<uint8_t>(clip255(value));
        }
    }
}

// ---- intra ----

// The neighbours of a 4x4 block, in the model's terms: t(i) for i = -1..7 (t(-1) the corner),
// l(i) likewise.
struct ModelIntraEdges {
    // Entry 0 is the corner and entries 1 to 8 are samples 0 to 7, hence the shift by one in the
    // accessors. An index of 8 would run past the array.
    int top[9];
    int left[9];
    int t(int i) const { return top[i + 1]; }
    int l(int i) const { return left[i + 1]; }
};

// Collects the edges so that the mode formulas need no cases for missing neighbours: each missing
// sample gets a substitute here. Reading the plane at a missing position does no harm, because
// at() clamps and the value is then dropped.
ModelIntraEdges modelEdges4x4(const VistrelModelPlane& plane, int bx, int by, bool topMissing, bool leftMissing,
                              bool aboveRight, bool belowLeft)
{
    ModelIntraEdges e{};
    for (int i = 0; i < 4; ++i) {
        const int above = plane.at(bx + i, by - 1);
        const int beside = plane.at(bx - 1, by + i);
        // A missing side borrows the sample of the same index from the other side, and 128 is used
        // only when both are missing. With the top missing and left samples 10, 20, 30, 40, the
        // top becomes 10, 20, 30, 40 as well.
        e.top[i + 1] = topMissing ? (leftMissing ? 128 : beside) : above;
        e.left[i + 1] = leftMissing ? (topMissing ? 128 : above) : beside;
    }
    e.top[0] = e.left[0] = (topMissing || leftMissing) ? 128 : plane.at(bx - 1, by - 1);
    const bool both = !topMissing && !leftMissing;
    for (int i = 4; i < 8; ++i) {
        // The far half is read only when both near sides exist; otherwise sample 3 is repeated
        // four times. In the example with the missing top, t(4) to t(7) are all 40. The first loop
        // must have run, since entry 4 is its last result.
        e.top[i + 1] = both && aboveRight ? plane.at(bx + i, by - 1) : e.top[4];
        e.left[i + 1] = both && belowLeft ? plane.at(bx - 1, by + i) : e.left[4];
    }
    return e;
}

int f2(int a, int b)
{
    return (a + b + 1) >> 1;
}

int f3(int a, int b, int c)
{
    return (a + 2 * b + c + 2) >> 2;
}

// Returns one predicted sample; note that the row comes before the column. Modes 0 to 2 are
// average, vertical and horizontal, and the others run along diagonals. The last branch serves
// mode 8, so callers must refuse larger modes beforehand.
int modelIntra4x4Sample(int mode, const ModelIntraEdges& e, int y, int x)
{
    const int q = e.t(-1);
    switch (mode) {
    case 0: {
        int sum = 4;
        for (int i = 0; i < 4; ++i) {
            sum += e.t(i) + e.l(i);
        }
        return sum >> 3;
    }
    case 1:
        return e.t(x);
    case 2:
        return e.l(y);
    case 3:
        if (x > y) {
            // For x - y = 1 the first index is -1, the corner, so the diagonal runs from the top
            // row through the corner to the left column without a further case.
            return f3(e.t(x - y - 2), e.t(x - y - 1), e.t(x - y));
        }
        if (x == y) {
            return f3(e.l(0), q, e.t(0));
        }
        return f3(e.l(y - x - 2), e.l(y - x - 1), e.l(y - x));
    case 4: {
        const int s = x + y;
        // The general formula would need index s + 2 = 8, which is past the edge arrays, so the
        // last sample averages the two final samples of both sides.
        if (s == 6) {
            return (e.l(6) + e.l(7) + e.t(6) + e.t(7) + 2) >> 2;
        }
        return (e.l(s) + 2 * e.l(s + 1) + e.l(s + 2) + e.t(s) + 2 * e.t(s + 1) + e.t(s + 2) + 4) >> 3;
    }
    case 5: {
        // Rows 2 and 3 repeat rows 0 and 1 one column to the right.
        if (y >= 2 && x == 0) {
            // Column 0 of the lower rows has no column to its left to repeat, so its values come
            // from the left edge instead.
            return y == 2 ? f3(q, e.l(0), e.l(1)) : f3(e.l(0), e.l(1), e.l(2));
        }
        const int row = y >= 2 ? y - 2 : y;
        const int col = y >= 2 ? x - 1 : x;
        const int a = col == 0 ? q : e.t(col - 1);
        if (row == 0) {
            return f2(a, e.t(col));
        }
        return col == 0 ? f3(e.l(0), q, e.t(0)) : f3(e.t(col - 2), e.t(col - 1), e.t(col));
    }
    case 6:
        // The first two samples of column 0 also mix in left samples; all the others depend on the
        // top row alone.
        if (x == 0 && y == 0) {
            return (2 * e.t(0) + 2 * e.t(1) + e.l(1) + 2 * e.l(2) + e.l(3) + 4) >> 3;
        }
        if (x == 0 && y == 1) {
            return (e.t(0) + 2 * e.t(1) + e.t(2) + e.l(2) + 2 * e.l(3) + e.l(4) + 4) >> 3;
        }
        {
            // Rows 2 and 3 are rows 0 and 1 moved one sample along the top edge: row 2, column 3
            // averages t(4) and t(5).
            const int start = y >= 2 ? x + 1 : x;
            return y % 2 == 0 ? f2(e.t(start), e.t(start + 1)) : f3(e.t(start), e.t(start + 1), e.t(start + 2));
        }
    case 7: {
        // Positions along the anti-diagonal share values: index = y + ... as listed.
        const int key = 10 * y + x;
        // The key holds the row in its tens and the column in its units, so 12 is row 1, column 2.
        // Samples with equal x + 2 * y share a value, which is why 12 and 20 (row 2, column 0)
        // stand together.
        switch (key) {
        case 0:
            return (e.t(1) + 2 * e.t(2) + e.t(3) + 2 * e.l(0) + 2 * e.l(1) + 4) >> 3;
        case 1:
            return (e.l(0) + 2 * e.l(1) + e.l(2) + e.t(2) + 2 * e.t(3) + e.t(4) + 4) >> 3;
        case 2:
        case 10:
            return (e.t(3) + 2 * e.t(4) + e.t(5) + 2 * e.l(1) + 2 * e.l(2) + 4) >> 3;
        case 3:
        case 11:
            return (e.l(1) + 2 * e.l(2) + e.l(3) + e.t(4) + 2 * e.t(5) + e.t(6) + 4) >> 3;
        case 12:
        case 20:
            return (e.t(5) + 2 * e.t(6) + e.t(7) + 2 * e.l(2) + 2 * e.l(3) + 4) >> 3;
        case 13:
        case 21:
            // There is no t(8), so t(7) counts three times, and l(3) does the same on its side.
            // The weights still add up to 8, as the shift requires.
            return (e.l(2) + 3 * e.l(3) + e.t(6) + 3 * e.t(7) + 4) >> 3;
        case 22:
        case 30:
            return (e.l(3) + e.l(4) + e.t(6) + e.t(7) + 2) >> 2;
        case 23:
        case 31:
            return f3(e.l(3), e.l(4), e.l(5));
        case 32:
            return f2(e.l(4), e.l(5));
        default:
            return f3(e.l(4), e.l(5), e.l(6));
        }
    }
    default: {
        // Each row repeats the one above two columns to the right.
        if (y > 0 && x >= 2) {
            // The recursion ends because each step goes up one row: row 3, column 3 becomes row 2,
            // column 1, which is computed directly.
            return modelIntra4x4Sample(8, e, y - 1, x - 2);
        }
        if (y == 0) {
            const int values[4] = {f2(q, e.l(0)), f3(e.l(0), q, e.t(0)), f3(q, e.t(0), e.t(1)), f3(e.t(0), e.t(1), e.t(2))};
            return values[x];
        }
        // Row 1 needs the sample above l(0), which is the corner.
        const int a = y == 1 ? q : e.l(y - 2);
        return x == 0 ? f2(e.l(y - 1), e.l(y)) : f3(a, e.l(y - 1), e.l(y));
    }
    }
}

// Stores one 4x4 block taken from position (px, py) of the prediction. An empty block adds zero
// whatever its residual array holds, so that array need not be cleared.
void modelWriteBlock(VistrelModelPlane& plane, int bx, int by, const int (&pred)[16][16], int px, int py,
                     const VistrelModelMacroblock& mb, int block, int rowStep = 1)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int residual = mb.blockEmpty[block] ? 0 : mb.residual[block][4 * r + c];
            plane(bx + c, by + rowStep * r) = static_cast<uint8_t>(clip255(pred[py + r][px + c] + residual));
        }
    }
}

// In edgeFlags a set bit means a missing neighbour: 1 left, 2 above right, 4 above. The 4x4 path
// checks each mode as it reaches the block, so a refusal there leaves earlier blocks already
// written, while the 16x16 path refuses before it writes anything.
int modelIntraMacroblock(VistrelModelPicture& pic, const VistrelModelMacroblock& mb)
{
    const bool top = mb.edgeFlags & 4, left = mb.edgeFlags & 1, right = mb.edgeFlags & 2;
    int pred[16][16] = {};
    if (mb.mbType == kModelIntra) {
        for (int i = 0; i < 16; ++i) {
            const int col = i % 4, row = i / 4;
            if (mb.intraModes[i] > 8) {
                return 1;
            }
            // Blocks above and to the right inside the macroblock are done by raster order. In
            // column 3 they lie in the macroblock to the right, which is not built yet for rows 1
            // to 3; for row 0 they lie in the row above and depend on the flag.
            const bool aboveRight = !(col == 3 && (row > 0 || right));
            // Below-left samples exist only beside a finished left macroblock, thus in column 0,
            // and not for row 3, which would reach into the next macroblock row.
            const ModelIntraEdges e = modelEdges4x4(pic.y, mb.x + 4 * col, mb.y + 4 * row, row == 0 && top,
                                                    col == 0 && left, aboveRight, col == 0 && row < 3);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    pred[y][x] = modelIntra4x4Sample(mb.intraModes[i], e, y, x);
                }
            }
            // The block must be stored before the next one is predicted, because its samples with
            // residual are the next block's edges.
            modelWriteBlock(pic.y, mb.x + 4 * col, mb.y + 4 * row, pred, 0, 0, mb, i);
        }
        for (int plane = 0; plane < 2; ++plane) {
            VistrelModelPlane& chroma = plane == 0 ? pic.u : pic.v;
            for (int k = 0; k < 4; ++k) {
                // Chroma has no modes of its own and borrows those of four luma blocks: 0, 2, 8
                // and 10 in the ordinary layout, 0, 2, 4 and 6 in the field layout.
                const int mode = mb.intraModes[(k / 2) * (mb.fieldLayout ? 4 : 8) + (k % 2) * 2];
                if (mode > 8) {
                    break;
                }
                const int bx = mb.x / 2 + 4 * (k % 2), by = mb.y / 2 + 4 * (k / 2);
                // Same availability rule as luma on a 2x2 grid: block 3 has no above-right
                // samples, block 1 has them if the flag allows, and only block 0 has below-left
                // samples.
                const ModelIntraEdges e =
                    modelEdges4x4(chroma, bx, by, k < 2 && top, k % 2 == 0 && left, !(k == 3 || (k == 1 && right)), k == 0);
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        pred[y][x] = modelIntra4x4Sample(mode, e, y, x);
                    }
                }
                modelWriteBlock(chroma, bx, by, pred, 0, 0, mb, 16 + 4 * plane + k);
            }
        }
        return 0;
    }
    // 16x16 modes.
    const int mode = mb.intraModes[0];
    // Modes 1, 2 and 3 need the top, the left and both sides respectively. Mode 0 is accepted with
    // either side missing, since the samples are then substituted.
    if (mode > 3 || (mode == 3 && (top || left)) || (mode == 1 && top) || (mode == 2 && left)) {
        return 1;
    }
    for (int plane = 0; plane < 3; ++plane) {
        VistrelModelPlane& p = plane == 0 ? pic.y : (plane == 1 ? pic.u : pic.v);
        const int size = plane == 0 ? 16 : 8;
        const int ox = plane == 0 ? mb.x : mb.x / 2, oy = plane == 0 ? mb.y : mb.y / 2;
        // A missing side is replaced by the other one, so the average below becomes that of the
        // one present side counted twice, and 128 when both are missing.
        auto above = [&](int i) { return top ? (left ? 128 : p.at(ox - 1, oy + i)) : p.at(ox + i, oy - 1); };
        auto beside = [&](int i) { return left ? (top ? 128 : p.at(ox + i, oy - 1)) : p.at(ox - 1, oy + i); };
        // Only luma has the plane mode; with mode 3 the chroma planes fall through to the average
        // in the other branch.
        if (plane == 0 && mode == 3) {
            int h = 0, v = 0;
            for (int k = 1; k <= 8; ++k) {
                // At k = 8 the lower index is ox - 1, the corner sample, which therefore enters
                // both sums.
                h += k * (p.at(ox + 7 + k, oy - 1) - p.at(ox + 7 - k, oy - 1));
                v += k * (p.at(ox - 1, oy + 7 + k) - p.at(ox - 1, oy + 7 - k));
            }
            // This scales the sum by about 5/64 in two floored steps. A top row that rises by 1
            // per column gives h = 408, then (408 + 102) >> 4 = 31, close to one sample per column
            // after the final shift by 5.
            const int b = (h + (h >> 2)) >> 4;
            const int c = (v + (v >> 2)) >> 4;
            const int a = 16 * (p.at(ox + 15, oy - 1) + p.at(ox - 1, oy + 15)) + 16;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    pred[y][x] = clip255((a + b * (x - 7) + c * (y - 7)) >> 5);
                }
            }
        } else {
            // The start value is half the number of samples summed, for rounding: 16 of 32 in
            // luma, 8 of 16 in chroma, matching the shifts by 5 and 4.
            int dc = size;
            for (int i = 0; i < size; ++i) {
                dc += above(i) + beside(i);
            }
            dc >>= (plane == 0 ? 5 : 4);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    pred[y][x] = mode == 1 ? above(x) : (mode == 2 ? beside(y) : dc);
                }
            }
        }
        const int blocks = plane == 0 ? 16 : 4, across = plane == 0 ? 4 : 2;
        for (int i = 0; i < blocks; ++i) {
            const int px = 4 * (i % across), py = 4 * (i / across);
            // The base 12 + 4 * plane gives residual blocks 16 to 19 for the first chroma plane
            // and 20 to 23 for the second.
            modelWriteBlock(p, ox + px, oy + py, pred, px, py, mb, plane == 0 ? i : 12 + 4 * plane + i);
        }
    }
    return 0;
}

// ---- interpolation ----

// Sum of taps[i] * sample(i - 2) for the 6-tap filters, from the filter's definition per phase.
int sixTap(int phase, const int (&s)[6])
{
    // The weights add up to 64 for phases 1 and 3 and to 32 for phase 2, hence the two shifts
    // below. Phase 0 must not come here, as it would be filtered like phase 3; callers take whole
    // positions directly.
    const int middle = phase == 1 ? 52 * s[2] + 20 * s[3] : (phase == 2 ? 20 * s[2] + 20 * s[3] : 20 * s[2] + 52 * s[3]);
    const int sum = s[0] - 5 * s[1] + middle - 5 * s[4] + s[5];
    return phase == 2 ? (sum + 16) >> 5 : (sum + 32) >> 6;
}

// Filters the rows first, rounding and clipping each result to 8 bits, and then filters those
// results vertically. The order matters: filtering columns first, or keeping the full sums, would
// round differently. A rowStep of 2 keeps the filter on rows of one field.
int quarterSampleAt(const VistrelModelPlane& plane, int x, int y, int h, int v, int rowStep)
{
    // The position three quarters along both axes is an exception: it is the rounded mean of the
    // four surrounding whole samples, with no filter.
    if (h == 3 && v == 3) {
        return (plane.at(x, y) + plane.at(x + 1, y) + plane.at(x, y + rowStep) + plane.at(x + 1, y + rowStep) + 2) >> 2;
    }
    auto horizontal = [&](int row) {
        if (h == 0) {
            return plane.at(x, row);
        }
        int s[6];
        for (int i = 0; i < 6; ++i) {
            s[i] = plane.at(x + i - 2, row);
        }
        return clip255(sixTap(h, s));
    };
    if (v == 0) {
        return horizontal(y);
    }
    int s[6];
    for (int i = 0; i < 6; ++i) {
        // With rowStep 2 the six rows are two apart, but at() still clamps to the first or last
        // picture row, so near a border a field can read a row of the other parity.
        s[i] = horizontal(y + (i - 2) * rowStep);
    }
    return clip255(sixTap(v, s));
}

// The 4-tap third-sample filter weight of offset i (-1..2) for phase p.
int thirdWeight(int p, int i)
{
    if (p == 0) {
        return i == 0 ? 16 : 0;
    }
    // The four weights add up to 16 in both phases: -1, 12, 6, -1 for one third, and the middle
    // two swapped for two thirds.
    const int near = p == 1 ? 12 : 6, far = p == 1 ? 6 : 12;
    return i == -1 || i == 2 ? -1 : (i == 0 ? near : far);
}


// ---- inter ----

int wholePart(int v, int unit)
{
    // Division rounding down, so that the remaining phase is never negative. For v = -5 in
    // quarters the phase is 3 and the whole part (-5 - 3) / 4 = -2.
    const int phase = ((v % unit) + unit) % unit;
    return (v - phase) / unit;
}

struct ModelSplit {
    int integer, phase;
};

ModelSplit modelSplit(int v, int unit, bool reduced)
{
    // Reduced precision drops the phase and rounds by adding 1 and cutting toward zero: in
    // quarters 3 becomes 1, while 2 and -4 become 0.
    if (reduced) {
        return {(v + 1) / unit, 0};
    }
    const int integer = wholePart(v, unit);
    return {integer, v - unit * integer};
}

// The third-sample syntax ignores rowStep; fields matter only for quarter samples.
int lumaSample(const VistrelModelPlane& plane, bool tw8, int x, int y, int h, int v, int rowStep = 1)
{
    return tw8 ? modelLumaThird(plane, x, y, h, v) : quarterSampleAt(plane, x, y, h, v, rowStep);
}

int chromaSample(const VistrelModelPlane& plane, bool tw8, int x, int y, int h, int v)
{
    return tw8 ? modelChromaThird(plane, x, y, h, v) : modelChromaQuarter(plane, x, y, h, v, false);
}

// Halves a luma vector for chroma. The flag changes odd negative values only: -3 becomes -2 with
// it and -1 without it.
int halfOf(int v, bool shift)
{
    if (shift) {
        return v >= 0 ? v / 2 : -((-v + 1) / 2);
    }
    return v >= 0 ? v / 2 : -(-v / 2);
}

// Predicts an n x n luma block at (x, y) with vector v into pred at (ox, oy).
void modelLumaBlock(int (&pred)[16][16], const VistrelModelPlane& ref, bool tw8, int x, int y, VistrelModelVector v,
                    bool reduced, int n, int ox, int oy, int rowStep = 1)
{
    const int unit = tw8 ? 3 : 4;
    const ModelSplit sx = modelSplit(v.x, unit, reduced), sy = modelSplit(v.y, unit, reduced);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // rowStep spreads the block's rows but not the vector: the whole part counts picture
            // rows, so with rowStep 2 an odd vertical displacement reads the other field.
            pred[oy + r][ox + c] =
                lumaSample(ref, tw8, x + sx.integer + c, y + sy.integer + rowStep * r, sx.phase, sy.phase, rowStep);
        }
    }
}

// The vector is already halved and is split in the same unit as luma, thirds or quarters of a
// chroma sample. One call covers a 4x4 quarter of the chroma block.
void modelChromaBlock(int (&pred)[16][16], const VistrelModelPlane& ref, bool tw8, int x, int y, VistrelModelVector c,
                      bool reduced, int ox, int oy)
{
    const int unit = tw8 ? 3 : 4;
    const ModelSplit sx = modelSplit(c.x, unit, reduced), sy = modelSplit(c.y, unit, reduced);
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            pred[oy + r][ox + col] = chromaSample(ref, tw8, x + sx.integer + col, y + sy.integer + r, sx.phase, sy.phase);
        }
    }
}

// Derives block and coefficient from the sample position. In luma, row 5 and column 9 belong to
// block 6 and use its coefficient 5. With residual false, or for an empty block, the prediction is
// stored unchanged.
void modelAddResidual(VistrelModelPlane& plane, int x, int y, const int (&pred)[16][16], int size,
                      const VistrelModelMacroblock& mb, int firstBlock, bool residual)
{
    const int across = size / 4;
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const int block = firstBlock + (r / 4) * across + c / 4;
            const int add = residual && !mb.blockEmpty[block] ? mb.residual[block][4 * (r % 4) + c % 4] : 0;
            plane(x + c, y + r) = static_cast<uint8_t>(clip255(pred[r][c] + add));
        }
    }
}

// The lower limit is inclusive, the upper ones exclusive. Only the block's whole-sample corner is
// tested, so the samples read may still lie outside the picture, where at() repeats the border.
bool modelAccepted(int px, int py, int low, int extraX, int extraY)
{
    return px >= low && px < extraX && py >= low && py < extraY;
}

bool modelBackwardType(uint8_t t)
{
    return t == kModelBBackward || t == kModelExtB16 || t == kModelExtB18;
}

// Predicts from one reference with one vector or with four. All vectors are checked before the
// first sample is stored, so a refusal leaves the current picture untouched.
int modelSingleReference(VistrelModelPicture& cur, const VistrelModelPicture& ref, const VistrelModelMacroblock& mb,
                         const VistrelModelSettings& s)
{
    const bool tw8 = s.tw8;
    int blocks = 0;
    switch (mb.mbType) {
    case kModelP16x16:
    case kModelBForward:
    case kModelBBackward:
        blocks = 1;
        break;
    case kModelP8x8:
        blocks = 4;
        break;
    case kModelP16x16DC:
        blocks = tw8 ? 0 : 1;
        break;
    case kModelP16x8:
    case kModelP8x16:
        // The two-vector types are predicted as four 8x8 quarters, so the caller must have spread
        // each half's vector over the quarters it covers.
        blocks = tw8 ? 0 : 4;
        break;
    case kModelExtP16x16:
    case kModelExtB15:
    case kModelExtB16:
        // The extended types are accepted only in the quarter-sample syntax with the procedural
        // rules; otherwise they end in the refusal below.
        blocks = !tw8 && s.procedural ? 1 : 0;
        break;
    case kModelExtP16x8:
    case kModelExtP8x8:
    case kModelExtB17:
    case kModelExtB18:
        blocks = !tw8 && s.procedural ? 4 : 0;
        break;
    default:
        return 1;
    }
    if (blocks == 0) {
        return 1;  // the model describes no prediction for these
    }
    // Reduced precision touches only the plain B types; P types and the extended types keep their
    // fractions at any setting.
    const bool reduced = s.cpuSetting <= 40 && (mb.mbType == kModelBForward || mb.mbType == kModelBBackward);
    const int unit = tw8 ? 3 : 4;
    const int low = tw8 ? -15 : -14;
    const int w = cur.y.width, h = cur.y.height;
    int pred[16][16] = {};
    for (int k = 0; k < blocks; ++k) {
        const int ox = blocks == 4 ? 8 * (k % 2) : 0, oy = blocks == 4 ? 8 * (k / 2) : 0;
        const VistrelModelVector v = mb.quarter[blocks == 4 ? k : 0];
        const int px = mb.x + ox + modelSplit(v.x, unit, reduced).integer;
        const int py = mb.y + oy + modelSplit(v.y, unit, reduced).integer;
        // For a picture 64 wide, quarter vectors may put the corner at -14 to 75 and third vectors
        // at -15 to 76. The limits are the same for 8x8 and 16x16 blocks.
        if (!modelAccepted(px, py, low, w + (tw8 ? 13 : 12), h + (tw8 ? 13 : 12))) {
            return 1;
        }
        modelLumaBlock(pred, ref.y, tw8, mb.x + ox, mb.y + oy, v, reduced, blocks == 4 ? 8 : 16, ox, oy);
    }
    modelAddResidual(cur.y, mb.x, mb.y, pred, 16, mb, 0, true);
    // The downward rounding of halved vectors depends on the path: here it needs the procedural
    // rules and the third-sample syntax, in modelBidirectional the procedural rules alone, and in
    // modelDirect the quarter syntax.
    const bool shift = s.procedural && tw8;
    for (int plane = 0; plane < 2; ++plane) {
        for (int k = 0; k < 4; ++k) {
            const VistrelModelVector v = mb.quarter[blocks == 4 ? k : 0];
            const VistrelModelVector c{halfOf(v.x, shift), halfOf(v.y, shift)};
            modelChromaBlock(pred, plane == 0 ? ref.u : ref.v, tw8, mb.x / 2 + 4 * (k % 2), mb.y / 2 + 4 * (k / 2), c,
                             reduced, 4 * (k % 2), 4 * (k / 2));
        }
        modelAddResidual(plane == 0 ? cur.u : cur.v, mb.x / 2, mb.y / 2, pred, 8, mb, 16 + 4 * plane, true);
    }
    return 0;
}

// Each reference is weighted by the distance to the other one, so the nearer picture counts more.
// With sF = 5461 and sB = 10922, the samples 90 and 120 give 100. Equal scales, including both
// zero, take the plain rounded mean.
int modelBlend(int a, int b, bool copy, int sF, int sB)
{
    if (copy) {
        return a;
    }
    return sF == sB ? (a + b + 1) / 2 : (sB * a + sF * b + 8192) >> 14;
}

// Averages two full predictions with equal weights, whatever the temporal distances. It works in
// quarter samples only and checks both vectors before it stores anything.
int modelBidirectional(VistrelModelPicture& cur, const VistrelModelPicture& older, const VistrelModelPicture& newer,
                       const VistrelModelMacroblock& mb, const VistrelModelSettings& s)
{
    const bool reduced = s.cpuSetting <= 40;
    const int w = cur.y.width, h = cur.y.height;
    // These limits are one sample wider on each side than those of single-reference quarter
    // vectors: -15 to 76 for a width of 64.
    for (const VistrelModelVector& v : {mb.quarter[0], mb.backward}) {
        if (!modelAccepted(mb.x + modelSplit(v.x, 4, reduced).integer, mb.y + modelSplit(v.y, 4, reduced).integer, -15,
                           w + 13, h + 13)) {
            return 1;
        }
    }
    int a[16][16], b[16][16], blended[16][16];
    modelLumaBlock(a, older.y, false, mb.x, mb.y, mb.quarter[0], reduced, 16, 0, 0);
    modelLumaBlock(b, newer.y, false, mb.x, mb.y, mb.backward, reduced, 16, 0, 0);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            blended[r][c] = (a[r][c] + b[r][c] + 1) >> 1;
        }
    }
    modelAddResidual(cur.y, mb.x, mb.y, blended, 16, mb, 0, true);
    const bool shift = s.procedural;
    const VistrelModelVector cf{halfOf(mb.quarter[0].x, shift), halfOf(mb.quarter[0].y, shift)};
    const VistrelModelVector cb{halfOf(mb.backward.x, shift), halfOf(mb.backward.y, shift)};
    for (int plane = 0; plane < 2; ++plane) {
        for (int k = 0; k < 4; ++k) {
            const int ox = 4 * (k % 2), oy = 4 * (k / 2);
            modelChromaBlock(a, plane == 0 ? older.u : older.v, false, mb.x / 2 + ox, mb.y / 2 + oy, cf, reduced, ox, oy);
            modelChromaBlock(b, plane == 0 ? newer.u : newer.v, false, mb.x / 2 + ox, mb.y / 2 + oy, cb, reduced, ox, oy);
        }
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                blended[r][c] = (a[r][c] + b[r][c] + 1) >> 1;
            }
        }
        modelAddResidual(plane == 0 ? cur.u : cur.v, mb.x / 2, mb.y / 2, blended, 8, mb, 16 + 4 * plane, true);
    }
    return 0;
}

// Forward and backward components of the co-located component v, the backward clamped.
void modelDerive(int v, int sF, int low, int high, int& f, int& b)
{
    // A zero vector skips the clamp, so both results stay exactly zero.
    if (v == 0) {
        f = b = 0;
        return;
    }
    // The product is formed in 64 bits so that a large vector cannot overflow, and the shift
    // rounds to the nearest unit. With sF = 8192 and v = 7, f is 4 and b is 4 - 7 = -3.
    f = static_cast<int>((static_cast<long long>(sF) * v + 8192) >> 14);
    b = std::min(std::max(f - v, low), high);
}

// Derives both vectors from the co-located macroblock's, scaled by temporal distance, and blends
// the two predictions. A skipped macroblock takes the same path without residual. Luma has three
// forms (fields, in place, displaced), while chroma has only the last two.
int modelDirect(VistrelModelPicture& cur, const VistrelModelPicture& older, const VistrelModelPicture& newer,
                const VistrelModelMacroblock& mb, const VistrelModelSettings& s)
{
    const bool tw8 = s.tw8;
    const int unit = tw8 ? 3 : 4;
    const int w = cur.y.width, h = cur.y.height;
    const bool reduced = s.cpuSetting <= 40 && !s.fieldDirect;
    const uint8_t t = mb.colocatedType;
    // A co-located intra or skipped macroblock has no vectors to scale, so its position is
    // predicted in place.
    const bool noVectors = t == kModelIntra || t == kModelIntra16x16 || t == kModelSkip;
    const bool one = t == kModelP16x16 || t == kModelP16x16DC;
    const bool residual = mb.mbType != kModelSkip;
    const bool inPlace = noVectors || (one && mb.colocated[0].x == 0 && mb.colocated[0].y == 0);
    // A co-located skip copies the older picture instead of blending. Such a macroblock also
    // counts as in place, so the displaced branches can pass false for copy.
    const bool copy = t == kModelSkip;
    int a[16][16] = {}, b[16][16] = {}, blended[16][16];
    if (s.fieldDirect) {
        for (int k = 0; k < 4; ++k) {
            // Quarters 0 and 1 start on row 0 and quarters 2 and 3 on row 1. Stepping two rows at
            // a time, each pair covers one field of the macroblock.
            const int bx = mb.x + 8 * (k % 2), by = mb.y + k / 2;
            // All four co-located vectors are read here, even for a type with a single vector, so
            // the caller must fill every entry; the displaced branch below reads only entry 0 in
            // that case.
            const VistrelModelVector v = noVectors ? VistrelModelVector{} : mb.colocated[k];
            int fx, bxv, fy, byv;
            modelDerive(v.x, s.sF, -4 * bx - 55, 4 * (w - bx) + 19, fx, bxv);
            modelDerive(v.y, s.sF, -4 * by - 43, 4 * (h - by) + 7, fy, byv);
            modelLumaBlock(a, older.y, false, bx, by, {fx, fy}, false, 8, 8 * (k % 2), 8 * (k / 2), 2);
            modelLumaBlock(b, newer.y, false, bx, by, {bxv, byv}, false, 8, 8 * (k % 2), 8 * (k / 2), 2);
        }
        // Rows 0..7 of the prediction are the top field, 8..15 the bottom field.
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                blended[r][c] = modelBlend(a[r][c], b[r][c], copy, s.sF, s.sB);
            }
        }
        // Picture rows y + 8 * (R mod 2) + (R div 2) + 2 * j (j = 0..3) hold residual row j of
        // block row R.
        int residualAt[16][16] = {};
        for (int R = 0; R < 4; ++R) {
            for (int j = 0; j < 4; ++j) {
                // For block row 3 and residual row 1 this gives 8 + 1 + 2 = 11. Block rows 0 and 1
                // thus fill the even picture rows and block rows 2 and 3 the odd ones.
                const int pictureRow = 8 * (R % 2) + R / 2 + 2 * j;
                for (int c = 0; c < 16; ++c) {
                    const int block = 4 * R + c / 4;
                    residualAt[pictureRow][c] = residual && !mb.blockEmpty[block] ? mb.residual[block][4 * j + c % 4] : 0;
                }
            }
        }
        for (int r = 0; r < 16; ++r) {
            // Interleaves the fields again: prediction row 9 is the second row of the bottom field
            // and lands on picture row 3, where it meets the residual of that row.
            const int row = r < 8 ? 2 * r : 2 * (r - 8) + 1;
            for (int c = 0; c < 16; ++c) {
                cur.y(mb.x + c, mb.y + row) = static_cast<uint8_t>(clip255(blended[r][c] + residualAt[row][c]));
            }
        }
    } else if (inPlace) {
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                blended[r][c] = modelBlend(older.y.at(mb.x + c, mb.y + r), newer.y.at(mb.x + c, mb.y + r), copy, s.sF, s.sB);
            }
        }
        modelAddResidual(cur.y, mb.x, mb.y, blended, 16, mb, 0, residual);
    } else {
        const int blocks = one ? 1 : 4, n = one ? 16 : 8;
        for (int k = 0; k < blocks; ++k) {
            const int ox = blocks == 4 ? 8 * (k % 2) : 0, oy = blocks == 4 ? 8 * (k / 2) : 0;
            const int bx = mb.x + ox, by = mb.y + oy;
            const VistrelModelVector v = mb.colocated[k];
            int lowX, highX, lowY, highY;
            if (tw8) {
                lowX = -3 * bx - 41;
                highX = 3 * (w - bx) + (n == 16 ? -10 : 14);
                lowY = -3 * by - 32;
                highY = 3 * (h - by) + (n == 16 ? -19 : 5);
            } else {
                // The limits keep the clamped backward vector within what the check below accepts.
                // At bx = 0 the value -55 is whole part -14 with phase 1, and -14 is the lowest
                // position allowed. The forward vector is not clamped, so it is the one that can
                // cause a refusal.
                lowX = -4 * bx - 55;
                highX = 4 * (w - bx) + (n == 16 ? -13 : 19);
                lowY = -4 * by - 43;
                highY = 4 * (h - by) + (n == 16 ? -25 : 7);
            }
            int fx, bxv, fy, byv;
            modelDerive(v.x, s.sF, lowX, highX, fx, bxv);
            modelDerive(v.y, s.sF, lowY, highY, fy, byv);
            // Runs before luma is stored, so a refused macroblock leaves no samples behind.
            for (const VistrelModelVector& d : {VistrelModelVector{fx, fy}, VistrelModelVector{bxv, byv}}) {
                if (!modelAccepted(bx + modelSplit(d.x, unit, reduced).integer, by + modelSplit(d.y, unit, reduced).integer,
                                   -14, w + 12, h + 12)) {
                    return 1;
                }
            }
            modelLumaBlock(a, older.y, tw8, bx, by, {fx, fy}, reduced, n, ox, oy);
            modelLumaBlock(b, newer.y, tw8, bx, by, {bxv, byv}, reduced, n, ox, oy);
        }
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                blended[r][c] = modelBlend(a[r][c], b[r][c], false, s.sF, s.sB);
            }
        }
        modelAddResidual(cur.y, mb.x, mb.y, blended, 16, mb, 0, residual);
    }
    // Chroma: the ordinary direct rules, also for field-predicted luma.
    const bool chromaShift = s.procedural && !tw8;
    // Field prediction suspends reduced precision for luma only; chroma still follows the setting.
    const bool chromaReduced = s.cpuSetting <= 40;
    const int w2 = w / 2, h2 = h / 2, cx = mb.x / 2, cy = mb.y / 2;
    for (int plane = 0; plane < 2; ++plane) {
        const VistrelModelPlane& o = plane == 0 ? older.u : older.v;
        const VistrelModelPlane& nw = plane == 0 ? newer.u : newer.v;
        if (inPlace) {
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) {
                    blended[r][c] = modelBlend(o.at(cx + c, cy + r), nw.at(cx + c, cy + r), copy, s.sF, s.sB);
                }
            }
        } else {
            for (int k = 0; k < 4; ++k) {
                const int ox = 4 * (k % 2), oy = 4 * (k / 2);
                const VistrelModelVector v = one ? mb.colocated[0] : mb.colocated[k];
                // With one vector the clamp limits are taken from the macroblock's corner for all
                // four quarters, so that they move together; with four vectors each quarter uses
                // its own position.
                const int ax = one ? cx : cx + ox, ay = one ? cy : cy + oy;
                const int below = tw8 ? -20 : -27;
                const int above = tw8 ? (one ? -4 : -10) : (one ? -5 : -13);
                int fx, bxv, fy, byv;
                // The co-located vector is halved first and scaled afterwards, and the order shows
                // in the result. With v = 2 and sF = 8192, chroma gets f = 1 and b = 0, whereas
                // halving the luma vectors 1 and -1 would give 0 and 0.
                modelDerive(halfOf(v.x, chromaShift), s.sF, -unit * ax + below, unit * (w2 - ax) + above, fx, bxv);
                modelDerive(halfOf(v.y, chromaShift), s.sF, -unit * ay + below, unit * (h2 - ay) + above, fy, byv);
                modelChromaBlock(a, o, tw8, cx + ox, cy + oy, {fx, fy}, chromaReduced, ox, oy);
                modelChromaBlock(b, nw, tw8, cx + ox, cy + oy, {bxv, byv}, chromaReduced, ox, oy);
            }
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) {
                    blended[r][c] = modelBlend(a[r][c], b[r][c], false, s.sF, s.sB);
                }
            }
        }
        modelAddResidual(plane == 0 ? cur.u : cur.v, cx, cy, blended, 8, mb, 16 + 4 * plane, residual);
    }
    return 0;
}

}  // namespace

int modelLumaQuarter(const VistrelModelPlane& plane, int x, int y, int h, int v)
{
    return quarterSampleAt(plane, x, y, h, v, 1);
}

int modelLumaThird(const VistrelModelPlane& plane, int x, int y, int h, int v)
{
    if (h == 0 && v == 0) {
        return plane.at(x, y);
    }
    // Two thirds along both axes uses its own 3x3 kernel with weights 6, 9, 1 per axis, which add
    // up to 16 and so to 256 in two dimensions.
    if (h == 2 && v == 2) {
        const int w[3] = {6, 9, 1};
        int sum = 0;
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                sum += w[i] * w[j] * plane.at(x + i, y + j);
            }
        }
        return clip255((sum + 128) >> 8);
    }
    int sum = 0;
    // Unlike the quarter-sample filter, both directions are summed in one pass, with rounding and
    // clipping only at the end.
    for (int j = -1; j <= 2; ++j) {
        for (int i = -1; i <= 2; ++i) {
            sum += thirdWeight(h, i) * thirdWeight(v, j) * plane.at(x + i, y + j);
        }
    }
    // A one-directional filter is 16 times the two-dimensional form's other weight.
    if (h == 0 || v == 0) {
        // The unused direction contributes a weight of exactly 16, so the division leaves no
        // remainder. For a flat area of 100 the sum is 25600, then 1600, then 100.
        return clip255((sum / 16 + 8) >> 4);
    }
    return clip255((sum + 128) >> 8);
}

int modelChromaQuarter(const VistrelModelPlane& plane, int x, int y, int h, int v, bool trueQuarter33)
{
    // Unless the caller asks for the true position, three quarters along both axes is predicted as
    // the half position, as the macroblock paths here do.
    if (h == 3 && v == 3 && !trueQuarter33) {
        h = v = 2;
    }
    const int a = plane.at(x, y), b = plane.at(x + 1, y), c = plane.at(x, y + 1), e = plane.at(x + 1, y + 1);
    const int full = (4 - h) * (4 - v) * a + h * (4 - v) * b + (4 - h) * v * c + h * v * e;
    // The bilinear sum in sixteenths, reduced by the common factor with each member's bias.
    struct Reduced {
        int factor, bias, shift;
    };
    // Indexed by v first, then h. The biases are not symmetric, so the axes must not be swapped:
    // samples 10 and 11 give 11 at the horizontal half position but 10 at the vertical one.
    static const Reduced reduced[4][4] = {
        {{16, 0, 0}, {4, 1, 2}, {8, 1, 1}, {4, 1, 2}},
        {{4, 2, 2}, {1, 7, 4}, {2, 4, 3}, {1, 7, 4}},
        {{8, 0, 1}, {2, 4, 3}, {4, 1, 2}, {2, 4, 3}},
        {{4, 2, 2}, {1, 7, 4}, {2, 4, 3}, {1, 7, 4}},
    };
    const Reduced& r = reduced[v][h];
    // The factor divides the weighted sum exactly. At the horizontal half position the sum is 8 *
    // (a + b), so the division leaves a + b for the bias and shift.
    return (full / r.factor + r.bias) >> r.shift;
}

int modelChromaThird(const VistrelModelPlane& plane, int x, int y, int h, int v)
{
    // Thirds are approximated in eighths, 5 to 3 and 3 to 5. The weights of both axes together add
    // up to 64, hence the final shift by 6.
    const int wx[3][2] = {{8, 0}, {5, 3}, {3, 5}};
    int sum = 0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            sum += wx[h][i] * wx[v][j] * plane.at(x + i, y + j);
        }
    }
    if (h == 0 && v == 0) {
        return sum >> 6;
    }
    if (h == 0 || v == 0) {
        return (sum / 8 + 4) >> 3;
    }
    return (sum + 32) >> 6;
}

// One generator runs through all three planes, so their order is part of the result: filling them
// in another order would change the picture for a given seed.
VistrelModelPicture syntheticPicture(int width, int height, uint32_t seed)
{
    VistrelModelPicture picture(width, height);
    std::mt19937 random(seed);
    fillPlane(picture.y, random, static_cast<int>(seed % 7));
    fillPlane(picture.u, random, static_cast<int>(seed % 5) + 11);
    fillPlane(picture.v, random, static_cast<int>(seed % 3) + 23);
    return picture;
}

// Bidirectional, direct and skipped macroblocks need both references, even where the result is a
// mere copy of the older one; single-reference types need the one their direction selects. Intra
// macroblocks use neither, so both pointers may then be null.
int modelReconstructMacroblock(VistrelModelPicture& current, const VistrelModelPicture* older,
                               const VistrelModelPicture* newer, const VistrelModelMacroblock& mb,
                               const VistrelModelSettings& settings)
{
    switch (mb.mbType) {
    case kModelIntra:
    case kModelIntra16x16:
        return modelIntraMacroblock(current, mb);
    case kModelBBidir:
        return modelBidirectional(current, *older, *newer, mb, settings);
    case kModelBDirect:
    case kModelSkip:
        return modelDirect(current, *older, *newer, mb, settings);
    default:
        return modelSingleReference(current, modelBackwardType(mb.mbType) ? *newer : *older, mb, settings);
    }
}

}  // namespace vistrel_writer

namespace vistrel_writer {

// Temporal references wrap at the modulus, so negative distances are raised by it once. With a
// modulus of 256, older 250, B 2 and newer 6, the distances are 8 and 12, which gives sF = 10922
// and sB = 5461.
void modelDirectScales(int trB, int trOlder, int trNewer, int trModulus, int& sF, int& sB)
{
    const int trb = trB - trOlder < 0 ? trB - trOlder + trModulus : trB - trOlder;
    const int trd = trNewer - trOlder < 0 ? trNewer - trOlder + trModulus : trNewer - trOlder;
    // A B picture that lies beyond the newer reference is treated as lying at the older one, so sF
    // is 0 and sB 16384. References at zero distance give two zero scales, which modelBlend turns
    // into a plain mean.
    const int p = trb > trd ? 0 : trb;
    sF = trd < 1 ? 0 : p * 16384 / trd;
    sB = trd < 1 ? 0 : (trd - p) * 16384 / trd;
}

// Vectors are kept per 4x4 block, 16 to a macroblock, while backward vectors, types and edges have
// one entry per macroblock. Each macroblock starts as a skip with no edge flag set, meaning that
// its neighbours count as present.
VistrelModelVectorField::VistrelModelVectorField(int cols, int rows)
    : mbCols(cols), mbRows(rows), blocks(static_cast<size_t>(16 * cols * rows)), backward(static_cast<size_t>(cols * rows)),
      types(static_cast<size_t>(cols * rows), kModelSkip), edges(static_cast<size_t>(cols * rows), 0)
{
}

namespace {

int middleOf(int a, int b, int c)
{
    int v[3] = {a, b, c};
    std::sort(v, v + 3);
    return v[1];
}

// Takes the median of each component separately, so the result need not be one of the inputs: (1,
// 9), (5, 2) and (3, 1) give (3, 2).
VistrelModelVector medianOf(const VistrelModelVector& a, const VistrelModelVector& b, const VistrelModelVector& c)
{
    return {middleOf(a.x, b.x, c.x), middleOf(a.y, b.y, c.y)};
}

}  // namespace

// Predicts the vector of partition k as the median of the left, upper and upper-right block
// vectors. Earlier partitions of the same macroblock must already be in the field, because later
// ones read them. For a type without such a prediction it returns false and leaves a zero vector
// in out.
bool modelPredictP(const VistrelModelVectorField& field, int mb, int k, bool tw8, VistrelModelVector& out)
{
    out = {};
    const uint8_t type = field.types[static_cast<size_t>(mb)];
    const uint8_t edges = field.edges[static_cast<size_t>(mb)];
    const bool left = edges & 1, right = edges & 2, top = edges & 4;
    // Block position (in 4x4 units within the macroblock), the block's flags and width.
    int bx = 0, by = 0, width = 4, rowDistance = 1;
    // By default the block spans the macroblock and touches both its left and top edges; the
    // branches below narrow this for each partition.
    bool onLeft = true, onTop = true, rightMissing = right;
    const bool fourVector = type == kModelP8x8;
    if (!tw8 && type == kModelExtP16x8) {
        // Both halves look four block rows up, as if on the top edge.
        by = 2 * k;
        // For k = 1 the row is 2 - 4 = -2, still inside the macroblock above. Neither half
        // therefore depends on the other for its upper neighbours.
        rowDistance = 4;
    } else if (!tw8 && type == kModelExtP8x8) {
        bx = 2 * (k % 2);
        by = 2 * (k / 2);
        width = 2;
        onLeft = k % 2 == 0;
        // All upper neighbours lie in the macroblock row above, so even quarter 3 has an
        // upper-right one, unlike in the plain four-vector type.
        rightMissing = right && k % 2 == 1;
        rowDistance = 4;
    } else if (fourVector) {
        bx = 2 * (k % 2);
        by = 2 * (k / 2);
        width = 2;
        onLeft = k % 2 == 0;
        onTop = k < 2;
        // For quarter 3 the upper-right block belongs to the macroblock to the right, which is not
        // coded yet.
        rightMissing = k == 3 || (right && k % 2 == 1);
    } else if (!tw8 && type == kModelP16x8) {
        by = 2 * k;
        onTop = k == 0;
        // The lower half's upper-right block would lie in the macroblock to the right, so it
        // counts as missing.
        rightMissing = k == 1 || right;
    } else if (!tw8 && type == kModelP8x16) {
        bx = 2 * k;
        width = 2;
        onLeft = k == 0;
        rightMissing = k == 1 && right;
    } else if (!(type == kModelP16x16 || (!tw8 && (type == kModelP16x16DC || type == kModelExtP16x16)) ||
                 (tw8 && (type == kModelBForward || type == kModelBBackward)))) {
        return false;
    }
    const int stride = field.stride();
    const int col = 4 * (mb % field.mbCols) + bx, row = 4 * (mb / field.mbCols) + by;
    // Positions outside the field give a zero vector, which still takes part in the median rather
    // than being left out.
    auto entry = [&](int dx, int dy) {
        const int x = col + dx, y = row + dy;
        if (x < 0 || y < 0 || x >= stride || y >= 4 * field.mbRows) {
            return VistrelModelVector{};
        }
        return field.blocks[static_cast<size_t>(y * stride + x)];
    };
    const bool leftMissing = onLeft && left;
    const VistrelModelVector a = leftMissing ? VistrelModelVector{} : entry(-1, 0);
    // Without a row above there is no median: the left vector is used as it is, or zero if that is
    // missing too.
    if (onTop && top) {
        out = a;
        return true;
    }
    const VistrelModelVector b = entry(0, -rowDistance);
    VistrelModelVector c;
    if (!rightMissing) {
        // When the upper-right block is missing the upper-left one takes its place. In the quarter
        // syntax a missing left neighbour rules that out too and leaves zero, while the
        // third-sample syntax reads it all the same.
        c = entry(width, -rowDistance);
    } else if (!tw8 && leftMissing) {
        c = {};
    } else {
        c = entry(-1, -rowDistance);
    }
    out = medianOf(a, b, c);
    return true;
}

namespace {

// Three candidates give the median, two the mean, one itself and none zero. The rounding of the
// mean matters for negative odd sums: -3 becomes -2 under the procedural rules and -1 otherwise.
VistrelModelVector combineCandidates(const std::vector<VistrelModelVector>& found, bool procedural)
{
    if (found.size() == 3) {
        return medianOf(found[0], found[1], found[2]);
    }
    if (found.size() == 2) {
        const int sx = found[0].x + found[1].x, sy = found[0].y + found[1].y;
        if (procedural) {
            return {static_cast<int>(std::floor(sx / 2.0)), static_cast<int>(std::floor(sy / 2.0))};
        }
        return {static_cast<int>(std::trunc(sx / 2.0)), static_cast<int>(std::trunc(sy / 2.0))};
    }
    return found.empty() ? VistrelModelVector{} : found[0];
}

// Unlike the P prediction, a neighbour that is missing or of another direction is left out instead
// of counting as zero, so the number of candidates decides how they are combined.
VistrelModelVector modelPredictByNeighbours(const VistrelModelVectorField& field, int mb, bool backwardVectors,
                                            uint8_t usableA, uint8_t usableB, bool procedural)
{
    const uint8_t edges = field.edges[static_cast<size_t>(mb)];
    const int cols = field.mbCols;
    const int col = mb % cols, row = mb / cols;
    struct Candidate {
        bool available;
        int mbCol, mbRow;
        int blockX, blockY;  // the forward candidate's 4x4 block
    };
    const bool right = edges & 2;
    // The order is left, above, above right. The flag for a missing above-right neighbour moves
    // the third candidate to the bottom right block of the macroblock above left.
    const Candidate candidates[3] = {
        {!(edges & 1), col - 1, row, 4 * col - 1, 4 * row},
        {!(edges & 4), col, row - 1, 4 * col, 4 * row - 1},
        {!(edges & 4), right ? col - 1 : col + 1, row - 1, right ? 4 * col - 1 : 4 * col + 4, 4 * row - 1},
    };
    std::vector<VistrelModelVector> found;
    for (const Candidate& c : candidates) {
        // The bounds are tested in addition to the flags: in the last column an above-right
        // candidate whose flag is not set is dropped, not replaced by the one above left.
        if (!c.available || c.mbCol < 0 || c.mbRow < 0 || c.mbCol >= cols) {
            continue;
        }
        const int neighbour = c.mbRow * cols + c.mbCol;
        const uint8_t type = field.types[static_cast<size_t>(neighbour)];
        if (type != usableA && type != usableB) {
            continue;
        }
        found.push_back(backwardVectors ? field.backward[static_cast<size_t>(neighbour)]
                                        : field.blocks[static_cast<size_t>(c.blockY * field.stride() + c.blockX)]);
    }
    return combineCandidates(found, procedural);
}

}  // namespace

// A backward macroblock is predicted from the per-macroblock backward vectors, so those of plain
// backward neighbours must be stored there, not only in the 4x4 blocks.
VistrelModelVector modelPredictB(const VistrelModelVectorField& field, int mb, bool procedural)
{
    const uint8_t type = field.types[static_cast<size_t>(mb)];
    return modelPredictByNeighbours(field, mb, type == kModelBBackward, type, kModelBBidir, procedural);
}

// Here k = 0 asks for the forward vector and k = 1 for the backward one. Single-direction
// neighbours of the same direction count along with bidirectional ones.
VistrelModelVector modelPredictBidir(const VistrelModelVectorField& field, int mb, int k, bool procedural)
{
    return modelPredictByNeighbours(field, mb, k == 1, k == 1 ? kModelBBackward : kModelBForward, kModelBBidir,
                                    procedural);
}

// A variant that also admits the extended B types as neighbours. With rowDistance 1 the upper
// candidates come from the bottom block row of the macroblocks above, with 4 from their top block
// row. Plain backward neighbours must have their vector in the 4x4 blocks here, unlike for
// modelPredictB.
VistrelModelVector modelPredictBGroups(const VistrelModelVectorField& field, int mb, int k, int rowDistance)
{
    const uint8_t edges = field.edges[static_cast<size_t>(mb)];
    const int cols = field.mbCols;
    const int col = mb % cols, row = mb / cols;
    const bool right = edges & 2;
    // Bidirectional neighbours belong to both directions; the other types belong to one only.
    auto inGroup = [k](uint8_t t) {
        return t == kModelBBidir || (k == 0 ? (t == kModelBForward || t == kModelExtB15 || t == kModelExtB17)
                                            : (t == kModelBBackward || t == kModelExtB16 || t == kModelExtB18));
    };
    struct Candidate {
        bool available;
        int mbCol, mbRow;
        int blockX, blockY;
    };
    const Candidate candidates[3] = {
        {!(edges & 1), col - 1, row, 4 * col - 1, 4 * row},
        {!(edges & 4), col, row - 1, 4 * col, 4 * row - rowDistance},
        {!(edges & 4), right ? col - 1 : col + 1, row - 1, right ? 4 * col - 1 : 4 * col + 4, 4 * row - rowDistance},
    };
    std::vector<VistrelModelVector> found;
    for (const Candidate& c : candidates) {
        if (!c.available || c.mbCol < 0 || c.mbRow < 0 || c.mbCol >= cols) {
            continue;
        }
        const size_t neighbour = static_cast<size_t>(c.mbRow * cols + c.mbCol);
        const uint8_t type = field.types[neighbour];
        if (!inGroup(type)) {
            continue;
        }
        // Backward candidates of bidirectional neighbours come from their backward vector, all
        // others from the block vectors.
        const size_t block = static_cast<size_t>(c.blockY * field.stride() + c.blockX);
        found.push_back(k == 1 && type == kModelBBidir ? field.backward[neighbour] : field.blocks[block]);
    }
    // The mean of two candidates rounds down here without regard to any setting.
    return combineCandidates(found, true);
}

}  // namespace vistrel_writer
