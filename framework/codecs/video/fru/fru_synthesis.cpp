// Synthesis of an interpolated picture: the cross-fade, the motion-compensated picture per 8x8
// block, and the post-filter across block edges whose vectors differ.
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "framework/codecs/video/fru/fru_engine.h"

namespace vistrel {

namespace {

// Builds the picture at phase / 256 of the way from the previous picture to the current one.
// TmpInterpAverage blends without motion; TmpInterpMove goes through the 8x8 blocks and sends each
// to MoveAndAvgBlock or MoveBlock by its macroblock's averageFlags, the former falling back to the
// latter near the picture's edges. TmpInterpPF smooths luma in the output itself, so it has to run
// after the blocks are written. The statistics are only read here, and phase is expected within 0
// to 256.
bool fruOutside(int32_t position, int32_t highest)
{
    return position < 0 || position > highest;
}

// Copies whole samples without blending or bounds checks, so callers must pass a position whose
// 4x4 area lies inside the planes.
void fruCopyChroma(const tag_FRU_STATS& s, const uint8_t* const from[3], int32_t cx, int32_t cy,
                   uint8_t* const out[3], int32_t ox, int32_t oy)
{
    const uint32_t pitch = s.chromaPitch;
    for (int plane = 1; plane < 3; ++plane) {
        for (int r = 0; r < 4; ++r) {
            std::copy_n(from[plane] + size_t(cy + r) * pitch + size_t(cx), 4, out[plane] + size_t(oy + r) * pitch + size_t(ox));
        }
    }
}

}  // namespace

FruBlendTables::FruBlendTables(uint32_t phase)
{
    for (uint32_t v = 0; v < 256; ++v) {
        // The roundings 128 and 127 add up to 255, so equal samples come back unchanged and no sum
        // exceeds 255: at phase 128, 255 splits into 128 and 127. With 128 in both, that sum would
        // be 256 and wrap to 0.
        A[v] = uint8_t((128 + v * (256 - phase)) >> 8);
        B[v] = uint8_t((127 + v * phase) >> 8);
    }
}

void TmpInterpAverage(uint32_t phase, uint8_t* const out[3], const tag_FRU_STATS& s)
{
    const FruBlendTables t(phase);
    for (int plane = 0; plane < 3; ++plane) {
        const uint32_t w = plane ? s.width / 2 : s.width, h = plane ? s.height / 2 : s.height;
        const uint32_t pitch = plane ? s.chromaPitch : s.lumaPitch;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* p = s.prev[plane] + size_t(y) * pitch;
            const uint8_t* c = s.cur[plane] + size_t(y) * pitch;
            uint8_t* o = out[plane] + size_t(y) * pitch;
            for (uint32_t x = 0; x < w; ++x) {
                o[x] = uint8_t(t.A[p[x]] + t.B[c[x]]);
            }
        }
    }
}

void MoveBlock(uint32_t phase, uint32_t i, uint32_t j, const FruBlendTables& t, uint8_t* const out[3],
               const tag_FRU_STATS& s)
{
    const int32_t a = int32_t(phase);
    const FruVector v = s.blockVectors[s.blockAt(i, j)];
    const int32_t x0 = int32_t(i - 1) * 8, y0 = int32_t(j - 1) * 8;
    // Positions are compared in half samples, the highest being twice width - 8. An odd position
    // is at least one below it, which leaves room for the extra column or row that interpolation
    // reads.
    const int32_t highX = 2 * int32_t(s.width) - 16, highY = 2 * int32_t(s.height) - 16;
    bool nearIsP = a < 129;
    auto displacement = [&](bool towardP) {
        // The vector is scaled by the distance to the chosen picture, with opposite sign for the
        // current one: phase 64 and v.x = 8 give 2 from the previous picture and -6 from the
        // current.
        const int32_t k = towardP ? a : a - 256;
        return FruVector{k * v.x / 256, k * v.y / 256};
    };
    FruVector d = displacement(nearIsP);
    // If the block leaves the nearer picture, the other is tried, and a component that still
    // leaves it is set to zero while the other component is kept.
    if (fruOutside(2 * y0 + d.y, highY) || fruOutside(2 * x0 + d.x, highX)) {
        nearIsP = !nearIsP;
        d = displacement(nearIsP);
        if (fruOutside(2 * x0 + d.x, highX)) {
            d.x = 0;
        }
        if (fruOutside(2 * y0 + d.y, highY)) {
            d.y = 0;
        }
    }
    const uint8_t* const* S = nearIsP ? s.prev : s.cur;
    const uint32_t pitch = s.lumaPitch;
    uint8_t* o = out[0] + size_t(y0) * pitch + size_t(x0);
    // A block with a class is cross-faded in place, ignoring the displacement. Only luma is
    // blended; chroma comes from the one chosen picture.
    if (s.blockClass[s.blockAt(i, j)]) {
        for (int r = 0; r < 8; ++r) {
            const uint8_t* p = s.prev[0] + size_t(y0 + r) * pitch + size_t(x0);
            const uint8_t* c = s.cur[0] + size_t(y0 + r) * pitch + size_t(x0);
            for (int k = 0; k < 8; ++k) {
                o[size_t(r) * pitch + size_t(k)] = uint8_t(t.A[p[k]] + t.B[c[k]]);
            }
        }
        fruCopyChroma(s, S, x0 / 2, y0 / 2, out, x0 / 2, y0 / 2);
        return;
    }
    // The shift rounds down, so the odd bit adds half a sample for negative values too: -3 becomes
    // -2 plus a half, which is -1.5.
    const int32_t x = x0 + (d.x >> 1), y = y0 + (d.y >> 1);
    const bool oddX = d.x & 1, oddY = d.y & 1;
    for (int r = 0; r < 8; ++r) {
        const uint8_t* s0 = S[0] + size_t(y + r) * pitch + size_t(x);
        const uint8_t* s1 = s0 + pitch;
        for (int k = 0; k < 8; ++k) {
            int value;
            if (oddX && oddY) {
                value = (s0[k] + s0[k + 1] + s1[k] + s1[k + 1]) >> 2;
            } else if (oddX) {
                value = (s0[k] + s0[k + 1]) >> 1;
            } else if (oddY) {
                value = (s0[k] + s1[k]) >> 1;
            } else {
                value = s0[k];
            }
            o[size_t(r) * pitch + size_t(k)] = uint8_t(value);
        }
    }
    // A luma half sample is a quarter of a chroma sample, hence the division by 4; the fraction is
    // dropped, not interpolated.
    fruCopyChroma(s, S, x0 / 2 + d.x / 4, y0 / 2 + d.y / 4, out, x0 / 2, y0 / 2);
}

void MoveAndAvgBlock(uint32_t phase, uint32_t i, uint32_t j, const FruBlendTables& t, uint8_t* const out[3],
                     const tag_FRU_STATS& s)
{
    const int32_t a = int32_t(phase);
    const FruVector v = s.blockVectors[s.blockAt(i, j)];
    const int32_t x0 = int32_t(i - 1) * 8, y0 = int32_t(j - 1) * 8;
    // Dividing by 512 applies the phase and turns half samples into full ones. At phase 128, v.x =
    // 8 reads the previous picture at x0 + 2 and the current one at x0 - 2.
    const int32_t px = x0 + a * v.x / 512, py = y0 + a * v.y / 512;
    const int32_t cx = x0 + (a - 256) * v.x / 512, cy = y0 + (a - 256) * v.y / 512;
    const int32_t highX = int32_t(s.width) - 8, highY = int32_t(s.height) - 8;
    if (fruOutside(px, highX) || fruOutside(py, highY) || fruOutside(cx, highX) || fruOutside(cy, highY)) {
        MoveBlock(phase, i, j, t, out, s);
        return;
    }
    const uint32_t pitch = s.lumaPitch;
    for (int r = 0; r < 8; ++r) {
        const uint8_t* p = s.prev[0] + size_t(py + r) * pitch + size_t(px);
        const uint8_t* c = s.cur[0] + size_t(cy + r) * pitch + size_t(cx);
        uint8_t* o = out[0] + size_t(y0 + r) * pitch + size_t(x0);
        for (int k = 0; k < 8; ++k) {
            // The direct mean at phase 128 can differ from the tables by rounding: samples 1 and 2
            // give 1 here, but 1 + 1 = 2 from the tables.
            o[k] = uint8_t(a == 128 ? (p[k] + c[k]) >> 1 : t.A[p[k]] + t.B[c[k]]);
        }
    }
    fruCopyChroma(s, s.prev, x0 / 2 + a * v.x / 1024, y0 / 2 + a * v.y / 1024, out, x0 / 2, y0 / 2);
}

void TmpInterpMove(uint32_t phase, uint8_t* const out[3], const tag_FRU_STATS& s)
{
    // The engine's sizes are whole macroblocks here, so no partial last column or row is left.
    const FruBlendTables t(phase);
    for (uint32_t i = 1; i <= s.blockCols; ++i) {
        for (uint32_t j = 1; j <= s.blockRows; ++j) {
            if (s.averageFlags[s.mbAt((i + 1) / 2, (j + 1) / 2)]) {
                MoveAndAvgBlock(phase, i, j, t, out, s);
            } else {
                MoveBlock(phase, i, j, t, out, s);
            }
        }
    }
}

void TmpInterpPF(uint32_t phase, uint8_t* const out[3], const tag_FRU_STATS& s)
{
    if (s.qp < 5) {
        return;
    }
    const int64_t f = s.qp > 15 ? 2 : 1;
    // The larger of the two distances, from 128 at the middle phase up to 256 at either end.
    const int64_t g = phase < 129 ? 256 - int64_t(phase) : int64_t(phase);
    const int32_t pitch = int32_t(s.lumaPitch);
    // One edge: first the sample before it (q0) at first, the step across it, the step along it.
    auto filterEdge = [&](const FruVector& va, const FruVector& vb, bool mbEdge, int32_t flagXor, size_t first,
                          int32_t across, int32_t along) {
        int64_t w = g * (std::abs(va.x - vb.x) + std::abs(va.y - vb.y));
        if (mbEdge) {
            // With equal vectors, an edge between an averaged and a plain macroblock still gets
            // the small weight 1. Other edges with equal vectors end at zero and stay unfiltered.
            w += flagXor;
        }
        if (w == 0) {
            return;
        }
        for (int line = 0; line < 8; ++line) {
            const size_t q0 = first + size_t(int64_t(line) * along);
            const size_t q1 = size_t(int64_t(q0) + across);
            const int64_t u = std::abs(int(s.prev[0][q0]) - int(s.prev[0][q1]));
            const int64_t tt = std::abs(int(s.cur[0][q0]) - int(s.cur[0][q1]));
            uint8_t* o = out[0];
            int64_t strength = w * f * std::abs(int(o[q0]) - int(o[q1]));
            // A step already present in the source pictures weakens the filter. With w = 1, f = 2,
            // an output step of 12 and source steps summing to 6, strength is 24 / 6 = 4.
            if (u + tt > 0) {
                strength /= u + tt;
            }
            const int64_t n = std::min<int64_t>(strength, 64);
            // Pass k smooths the (k-1)th sample on each side; the first pass pairs the two
            // edge samples unfiltered.
            for (int64_t k = 1; (int64_t(1) << (k - 1)) < n; ++k) {
                const int64_t after = int64_t(q1) + (k - 1) * across, before = int64_t(q0) - (k - 1) * across;
                const int beforeValue = o[before], afterValue = o[after];
                o[after] = uint8_t((o[after - across] + afterValue + o[after + across]) / 3);
                const int inner = k == 1 ? afterValue : o[before + across];
                o[before] = uint8_t((o[before - across] + beforeValue + inner) / 3);
            }
        }
    };
    const uint32_t cols = s.blockCols, rows = s.blockRows;
    for (uint32_t i = 1; i <= cols; ++i) {
        for (uint32_t j = 1; j <= rows; ++j) {
            const FruVector& v = s.blockVectors[s.blockAt(i, j)];
            const size_t corner = size_t(j - 1) * 8 * size_t(pitch) + size_t(i - 1) * 8;
            const int32_t own = s.averageFlags[s.mbAt((i + 1) / 2, (j + 1) / 2)];
            // Each block handles its right and lower edges, so inner edges are filtered once and
            // the picture's border is left alone. Even indices end a macroblock, the only place
            // where the flags can differ.
            if (i < cols) {
                const int32_t other = s.averageFlags[s.mbAt((i + 2) / 2, (j + 1) / 2)];
                filterEdge(v, s.blockVectors[s.blockAt(i + 1, j)], i % 2 == 0, own ^ other, corner + 7, 1, pitch);
            }
            if (j < rows) {
                const int32_t other = s.averageFlags[s.mbAt((i + 1) / 2, (j + 2) / 2)];
                filterEdge(v, s.blockVectors[s.blockAt(i, j + 1)], j % 2 == 0, own ^ other, corner + 7 * size_t(pitch),
                           pitch, 1);
            }
        }
    }
}

}  // namespace vistrel
