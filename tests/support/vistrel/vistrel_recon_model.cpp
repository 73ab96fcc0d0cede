#include "tests/support/vistrel/vistrel_recon_model.h"

#include <algorithm>
#include <random>

namespace vistrel_writer {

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

void fillPlane(VistrelModelPlane& plane, std::mt19937& random, int phase)
{
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            int value = 40 + (x * 5 + y * 3 + phase) % 160 + noise(random);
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
    int top[9];
    int left[9];
    int t(int i) const { return top[i + 1]; }
    int l(int i) const { return left[i + 1]; }
};

ModelIntraEdges modelEdges4x4(const VistrelModelPlane& plane, int bx, int by, bool topMissing, bool leftMissing,
                              bool aboveRight, bool belowLeft)
{
    ModelIntraEdges e{};
    for (int i = 0; i < 4; ++i) {
        const int above = plane.at(bx + i, by - 1);
        const int beside = plane.at(bx - 1, by + i);
        e.top[i + 1] = topMissing ? (leftMissing ? 128 : beside) : above;
        e.left[i + 1] = leftMissing ? (topMissing ? 128 : above) : beside;
    }
    e.top[0] = e.left[0] = (topMissing || leftMissing) ? 128 : plane.at(bx - 1, by - 1);
    const bool both = !topMissing && !leftMissing;
    for (int i = 4; i < 8; ++i) {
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
            return f3(e.t(x - y - 2), e.t(x - y - 1), e.t(x - y));
        }
        if (x == y) {
            return f3(e.l(0), q, e.t(0));
        }
        return f3(e.l(y - x - 2), e.l(y - x - 1), e.l(y - x));
    case 4: {
        const int s = x + y;
        if (s == 6) {
            return (e.l(6) + e.l(7) + e.t(6) + e.t(7) + 2) >> 2;
        }
        return (e.l(s) + 2 * e.l(s + 1) + e.l(s + 2) + e.t(s) + 2 * e.t(s + 1) + e.t(s + 2) + 4) >> 3;
    }
    case 5: {
        // Rows 2 and 3 repeat rows 0 and 1 one column to the right.
        if (y >= 2 && x == 0) {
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
        if (x == 0 && y == 0) {
            return (2 * e.t(0) + 2 * e.t(1) + e.l(1) + 2 * e.l(2) + e.l(3) + 4) >> 3;
        }
        if (x == 0 && y == 1) {
            return (e.t(0) + 2 * e.t(1) + e.t(2) + e.l(2) + 2 * e.l(3) + e.l(4) + 4) >> 3;
        }
        {
            const int start = y >= 2 ? x + 1 : x;
            return y % 2 == 0 ? f2(e.t(start), e.t(start + 1)) : f3(e.t(start), e.t(start + 1), e.t(start + 2));
        }
    case 7: {
        // Positions along the anti-diagonal share values: index = y + ... as listed.
        const int key = 10 * y + x;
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
            return modelIntra4x4Sample(8, e, y - 1, x - 2);
        }
        if (y == 0) {
            const int values[4] = {f2(q, e.l(0)), f3(e.l(0), q, e.t(0)), f3(q, e.t(0), e.t(1)), f3(e.t(0), e.t(1), e.t(2))};
            return values[x];
        }
        const int a = y == 1 ? q : e.l(y - 2);
        return x == 0 ? f2(e.l(y - 1), e.l(y)) : f3(a, e.l(y - 1), e.l(y));
    }
    }
}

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
            const bool aboveRight = !(col == 3 && (row > 0 || right));
            const ModelIntraEdges e = modelEdges4x4(pic.y, mb.x + 4 * col, mb.y + 4 * row, row == 0 && top,
                                                    col == 0 && left, aboveRight, col == 0 && row < 3);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    pred[y][x] = modelIntra4x4Sample(mb.intraModes[i], e, y, x);
                }
            }
            modelWriteBlock(pic.y, mb.x + 4 * col, mb.y + 4 * row, pred, 0, 0, mb, i);
        }
        for (int plane = 0; plane < 2; ++plane) {
            VistrelModelPlane& chroma = plane == 0 ? pic.u : pic.v;
            for (int k = 0; k < 4; ++k) {
                const int mode = mb.intraModes[(k / 2) * 8 + (k % 2) * 2];
                if (mode > 8) {
                    break;
                }
                const int bx = mb.x / 2 + 4 * (k % 2), by = mb.y / 2 + 4 * (k / 2);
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
    if (mode > 3 || (mode == 3 && (top || left)) || (mode == 1 && top) || (mode == 2 && left)) {
        return 1;
    }
    for (int plane = 0; plane < 3; ++plane) {
        VistrelModelPlane& p = plane == 0 ? pic.y : (plane == 1 ? pic.u : pic.v);
        const int size = plane == 0 ? 16 : 8;
        const int ox = plane == 0 ? mb.x : mb.x / 2, oy = plane == 0 ? mb.y : mb.y / 2;
        auto above = [&](int i) { return top ? (left ? 128 : p.at(ox - 1, oy + i)) : p.at(ox + i, oy - 1); };
        auto beside = [&](int i) { return left ? (top ? 128 : p.at(ox + i, oy - 1)) : p.at(ox - 1, oy + i); };
        if (plane == 0 && mode == 3) {
            int h = 0, v = 0;
            for (int k = 1; k <= 8; ++k) {
                h += k * (p.at(ox + 7 + k, oy - 1) - p.at(ox + 7 - k, oy - 1));
                v += k * (p.at(ox - 1, oy + 7 + k) - p.at(ox - 1, oy + 7 - k));
            }
            const int b = (h + (h >> 2)) >> 4;
            const int c = (v + (v >> 2)) >> 4;
            const int a = 16 * (p.at(ox + 15, oy - 1) + p.at(ox - 1, oy + 15)) + 16;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    pred[y][x] = clip255((a + b * (x - 7) + c * (y - 7)) >> 5);
                }
            }
        } else {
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
            modelWriteBlock(p, ox + px, oy + py, pred, px, py, mb, plane == 0 ? i : 12 + 4 * plane + i);
        }
    }
    return 0;
}

// ---- interpolation ----

// Sum of taps[i] * sample(i - 2) for the 6-tap filters, from the filter's definition per phase.
int sixTap(int phase, const int (&s)[6])
{
    const int middle = phase == 1 ? 52 * s[2] + 20 * s[3] : (phase == 2 ? 20 * s[2] + 20 * s[3] : 20 * s[2] + 52 * s[3]);
    const int sum = s[0] - 5 * s[1] + middle - 5 * s[4] + s[5];
    return phase == 2 ? (sum + 16) >> 5 : (sum + 32) >> 6;
}

int quarterSampleAt(const VistrelModelPlane& plane, int x, int y, int h, int v, int rowStep)
{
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
    const int near = p == 1 ? 12 : 6, far = p == 1 ? 6 : 12;
    return i == -1 || i == 2 ? -1 : (i == 0 ? near : far);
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
    for (int j = -1; j <= 2; ++j) {
        for (int i = -1; i <= 2; ++i) {
            sum += thirdWeight(h, i) * thirdWeight(v, j) * plane.at(x + i, y + j);
        }
    }
    // A one-directional filter is 16 times the two-dimensional form's other weight.
    if (h == 0 || v == 0) {
        return clip255((sum / 16 + 8) >> 4);
    }
    return clip255((sum + 128) >> 8);
}

int modelChromaQuarter(const VistrelModelPlane& plane, int x, int y, int h, int v, bool trueQuarter33)
{
    if (h == 3 && v == 3 && !trueQuarter33) {
        h = v = 2;
    }
    const int a = plane.at(x, y), b = plane.at(x + 1, y), c = plane.at(x, y + 1), e = plane.at(x + 1, y + 1);
    const int full = (4 - h) * (4 - v) * a + h * (4 - v) * b + (4 - h) * v * c + h * v * e;
    // The bilinear sum in sixteenths, reduced by the common factor with each member's bias.
    struct Reduced {
        int factor, bias, shift;
    };
    static const Reduced reduced[4][4] = {
        {{16, 0, 0}, {4, 1, 2}, {8, 1, 1}, {4, 1, 2}},
        {{4, 2, 2}, {1, 7, 4}, {2, 4, 3}, {1, 7, 4}},
        {{8, 0, 1}, {2, 4, 3}, {4, 1, 2}, {2, 4, 3}},
        {{4, 2, 2}, {1, 7, 4}, {2, 4, 3}, {1, 7, 4}},
    };
    const Reduced& r = reduced[v][h];
    return (full / r.factor + r.bias) >> r.shift;
}

int modelChromaThird(const VistrelModelPlane& plane, int x, int y, int h, int v)
{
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

VistrelModelPicture syntheticPicture(int width, int height, uint32_t seed)
{
    VistrelModelPicture picture(width, height);
    std::mt19937 random(seed);
    fillPlane(picture.y, random, static_cast<int>(seed % 7));
    fillPlane(picture.u, random, static_cast<int>(seed % 5) + 11);
    fillPlane(picture.v, random, static_cast<int>(seed % 3) + 23);
    return picture;
}

int modelReconstructMacroblock(VistrelModelPicture& current, const VistrelModelPicture* older,
                               const VistrelModelPicture* newer, const VistrelModelMacroblock& mb,
                               const VistrelModelSettings& settings)
{
    (void)older;
    (void)newer;
    (void)settings;
    if (mb.mbType == kModelIntra || mb.mbType == kModelIntra16x16) {
        return modelIntraMacroblock(current, mb);
    }
    return 1;
}

}  // namespace vistrel_writer
