/*
 * Turns quantised levels into residual samples and, in the other direction, picks levels that come
 * near a wanted residual. For decoding, the separately coded DC block is dequantised and inverted
 * first, because its 16 results become the first coefficient of the 16 luma blocks; each block is
 * then scaled and inverted on its own. Choosing levels applies the transposed transform in
 * floating point and divides by the same multipliers. Both directions share the quantiser tables,
 * so a table change affects them together.
 */
#include "tests/support/vistrel/vistrel_residual_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vistrel_writer {

namespace {

// Multipliers in sixteenths, indexed by a quantiser of 0 to 31. The tables below hold indexes into
// this one, not multipliers, so their entries must stay below 32.
constexpr int32_t kModelMultipliers[32] = {60,  67,  76,  85,  96,  108, 121, 136, 152, 171,  192,
                                           216, 242, 272, 305, 341, 383, 432, 481, 544, 606,  683,
                                           767, 854, 963, 1074, 1212, 1392, 1566, 1708, 1978, 2211};
constexpr uint8_t kModelChromaAC[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                        16, 17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 25};
constexpr uint8_t kModelChromaDC[32] = {0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                        14, 15, 15, 16, 17, 18, 18, 19, 20, 20, 21, 21, 22, 22, 23, 23};
constexpr uint8_t kModelIntraDC[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                       16, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 22, 22, 22, 22};
constexpr uint8_t kModelInterDC[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                       16, 17, 18, 19, 20, 20, 21, 21, 22, 23, 23, 23, 24, 24, 24, 24};
constexpr uint8_t kModelTW8DC[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                     16, 17, 18, 19, 20, 21, 22, 22, 22, 23, 23, 23, 24, 24, 25, 25};

// Rounds to the nearest integer, with an exact half going up: level 3 at index 4 gives (288 + 8)
// >> 4 = 18, and level -2 at index 2 gives (-152 + 8) >> 4 = -9.
int32_t scaled(int32_t level, uint32_t index) { return level == 0 ? 0 : (level * kModelMultipliers[index] + 8) >> 4; }

// One butterfly: x0..x3 -> (z0 + z3, z1 + z2, z1 - z2, z0 - z3).
void butterfly(const int64_t (&x)[4], int64_t bias, int64_t (&out)[4])
{
    // The bias enters both z0 and z1, so each of the four outputs carries it exactly once.
    const int64_t z0 = 13 * (x[0] + x[2]) + bias, z1 = 13 * (x[0] - x[2]) + bias;
    const int64_t z2 = 7 * x[1] - 17 * x[3], z3 = 17 * x[1] + 7 * x[3];
    out[0] = z0 + z3;
    out[1] = z1 + z2;
    out[2] = z1 - z2;
    out[3] = z0 - z3;
}

// Rows, then columns; each column output through finish.
template <typename Finish>
void inverse(int32_t (&c)[16], int64_t columnBias, Finish finish)
{
    // The row results stay unshifted in 64 bits. Only the column pass adds the bias and shifts, so
    // rounding happens once per sample.
    int64_t m[16];
    for (int r = 0; r < 4; ++r) {
        const int64_t x[4] = {c[4 * r], c[4 * r + 1], c[4 * r + 2], c[4 * r + 3]};
        int64_t out[4];
        butterfly(x, 0, out);
        for (int i = 0; i < 4; ++i) {
            m[4 * r + i] = out[i];
        }
    }
    for (int col = 0; col < 4; ++col) {
        const int64_t x[4] = {m[col], m[4 + col], m[8 + col], m[12 + col]};
        int64_t out[4];
        butterfly(x, columnBias, out);
        for (int i = 0; i < 4; ++i) {
            c[4 * i + col] = static_cast<int32_t>(finish(out[i]));
        }
    }
}

// Adding 512 before the shift by 10 rounds to nearest. A lone first coefficient of 64 gives (64 *
// 169 + 512) >> 10 = 11 in all 16 samples.
void inverseBlock(int32_t (&c)[16])
{
    inverse(c, 512, [](int64_t y) { return y >> 10; });
}

// Rows of the transform's basis: the inverse gives M c (rows, then columns); M's columns are
// orthogonal with squared norm 676.
constexpr int kModelBasis[4][4] = {{13, 17, 13, 7}, {13, 7, -13, -17}, {13, -7, -13, 17}, {13, -17, 13, -7}};

// M^T y M: the coefficients whose inverse (before scaling) gives y.
void modelForward(const int32_t (&y)[16], double (&c)[16])
{
    // First M^T y into t, then t M into c. Since M^T M is 676 times the identity, applying this to
    // M c M^T returns c times 676 squared, which the caller's scale divides out.
    double t[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += kModelBasis[k][i] * double(y[4 * k + j]);
            }
            t[4 * i + j] = sum;
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += t[4 * i + k] * kModelBasis[k][j];
            }
            c[4 * i + j] = sum;
        }
    }
}

}  // namespace

// Each coefficient is scaled, divided by its multiplier and rounded to the nearest level. A flat
// residual of 11 for a luma block at quant 4 gives c[0] = 29744, about 66.65 after scaling, and so
// level 11; modelResidual turns that back into 66 and then 11. Levels are limited to -100 to 100,
// so a large residual at a low quantiser is only approximated.
VistrelLevelBlock modelChooseLevels(const int32_t (&residual)[16], VistrelLevelKind kind, uint32_t quant)
{
    const uint32_t q = quant & 31;
    double c[16];
    modelForward(residual, c);
    // The inverse scales by 1 / 1024 (blocks) or 3 / 2048 (the DC block) after M c M^T.
    const double scale = kind == VistrelLevelKind::IntraDC ? 2048.0 / (3.0 * 676 * 676) : 1024.0 / (676.0 * 676);
    VistrelLevelBlock levels{};
    for (int i = 0; i < 16; ++i) {
        uint32_t index = q;
        if (kind == VistrelLevelKind::Chroma) {
            // The index choice has to mirror modelResidual, or the chosen levels would be
            // dequantised with a different multiplier.
            index = i == 0 ? kModelChromaDC[q] : kModelChromaAC[q];
        } else if (kind == VistrelLevelKind::IntraDC && (i == 0 || i == 1 || i == 4)) {
            index = kModelIntraDC[q];
        }
        const double level = c[i] * scale * 16.0 / kModelMultipliers[index];
        levels[size_t(i)] = std::clamp(int32_t(std::lround(level)), -100, 100);
    }
    return levels;
}

// Only the low five bits of quant count. Macroblock types 1 and 11 carry the separate DC block;
// for other types dcLevels is ignored.
VistrelResidualOutput modelResidual(const VistrelResidualInput& in)
{
    VistrelResidualOutput out;
    const uint32_t q = in.quant & 31;
    const bool intra16 = in.mbType == 1, dcBlock = in.mbType == 1 || in.mbType == 11;
    int32_t dc[16] = {};
    if (dcBlock) {
        uint32_t qDC = q, qAC = q;
        if (in.tw8) {
            if (in.iPicture) {
                qDC = qAC = kModelTW8DC[q];
            }
        } else {
            qDC = intra16 ? kModelIntraDC[q] : kModelInterDC[q];
        }
        bool any = false;
        for (int i = 0; i < 16; ++i) {
            const bool dcPosition = i == 0 || i == 1 || i == 4;
            dc[i] = scaled(in.dcLevels[static_cast<size_t>(i)], dcPosition ? qDC : qAC);
            any = any || dc[i] != 0;
        }
        // An all-zero block would invert to zeros as well, so skipping it does not change the
        // result.
        if (any) {
            inverse(dc, 0, [](int64_t y) { return (3 * y) >> 11; });
        }
    }
    for (int n = 0; n < 24; ++n) {
        out.blockEmpty[n] = true;
        int32_t c[16] = {};
        const bool coded = (in.cbp >> n) & 1;
        if (n < 16) {
            if (coded) {
                for (int i = 0; i < 16; ++i) {
                    c[i] = scaled(in.levels[static_cast<size_t>(n)][static_cast<size_t>(i)], q);
                }
                // Replaces the block's own level 0, which therefore has no effect in these
                // macroblock types. The value is already dequantised and must not go through
                // scaled again.
                if (dcBlock) {
                    c[0] = dc[n];
                }
                inverseBlock(c);
            } else if (dcBlock && dc[n] != 0) {
                // Same result as the full inverse of a block with only its first coefficient set,
                // since 13 * 13 = 169. A small value can round to 0, as dc = 1 does, yet the block
                // still counts as not empty.
                const int32_t v = (dc[n] * 169 + 512) >> 10;
                for (int32_t& s : c) {
                    s = v;
                }
            } else {
                // Leaves the residual at its initial zeros and blockEmpty true. A coded block is
                // reported as not empty even when its levels are all 0.
                continue;
            }
        } else {
            if (!coded) {
                continue;
            }
            for (int i = 0; i < 16; ++i) {
                c[i] = scaled(in.levels[static_cast<size_t>(n)][static_cast<size_t>(i)],
                              i == 0 ? kModelChromaDC[q] : kModelChromaAC[q]);
            }
            inverseBlock(c);
        }
        out.blockEmpty[n] = false;
        for (int i = 0; i < 16; ++i) {
            out.residual[n][i] = c[i];
        }
    }
    return out;
}

}  // namespace vistrel_writer
