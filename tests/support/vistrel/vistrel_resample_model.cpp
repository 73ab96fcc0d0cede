/*
 * Computes each output sample of a scaled picture directly from its position, as a reference for
 * tests. One entry point compares the sizes and sends all three planes through the same path:
 * exact doubling, exact halving, or a bilinear warp for other ratios. The helpers are pure
 * functions without shared state, and the warp does its position arithmetic in 64-bit integers
 * with explicit rounding, so that negative positions floor instead of truncating toward zero.
 */
#include "tests/support/vistrel/vistrel_resample_model.h"

#include <cstdint>

namespace vistrel_writer {

namespace {

// Smallest k with 2^k >= value, so it rounds up: 176 gives 8, 128 gives 7, and values of 1 or less
// give 0.
int resampleModelLog2(int value)
{
    int k = 0;
    while ((1 << k) < value) {
        ++k;
    }
    return k;
}

// Rounds half away from zero.
int64_t resampleModelDivide(int64_t a, int64_t b)
{
    const int64_t q = (a < 0 ? -a : a) + b / 2;
    return a < 0 ? -(q / b) : q / b;
}

// Division rounding toward minus infinity, and the matching non-negative remainder.
int64_t resampleModelFloor(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Fraction of a position in sixteenths, 0 to 15, where one sample is 64 << u units. With u = 0,
// position 70 gives 17 - 16 = 1, and -4 gives -1 + 16 = 15, because both divisions floor.
int resampleModelSixteenth(int64_t position, int u)
{
    return int(resampleModelFloor(position, int64_t(4) << u) - 16 * resampleModelFloor(position, int64_t(64) << u));
}

// Doubling along one axis: the weights (of 4) of source samples k and k + 1 for output X.
void resampleModelTaps(int X, int size, int& k, int& wk, int& wk1)
{
    // The two outermost outputs copy the edge sample. Between them the weights alternate: X = 1
    // gives 3 and 1 on samples 0 and 1, X = 2 gives 1 and 3 on the same pair.
    if (X == 0 || X == 2 * size - 1) {
        k = X == 0 ? 0 : size - 1;
        wk = 4;
        wk1 = 0;
        return;
    }
    k = (X - 1) / 2;
    wk = X % 2 == 1 ? 3 : 1;
    wk1 = 4 - wk;
}

VistrelModelPlane resampleModelDouble(const VistrelModelPlane& s)
{
    VistrelModelPlane out(2 * s.width, 2 * s.height);
    for (int Y = 0; Y < out.height; ++Y) {
        int ky, wy0, wy1;
        resampleModelTaps(Y, s.height, ky, wy0, wy1);
        for (int X = 0; X < out.width; ++X) {
            int kx, wx0, wx1;
            resampleModelTaps(X, s.width, kx, wx0, wx1);
            const bool rowEdge = wy1 == 0, columnEdge = wx1 == 0;
            // On an edge, k + 1 may lie past the plane, but its weight is 0, so that sample does
            // not affect the sum.
            const int sum = wy0 * (wx0 * s.at(kx, ky) + wx1 * s.at(kx + 1, ky)) +
                            wy1 * (wx0 * s.at(kx, ky + 1) + wx1 * s.at(kx + 1, ky + 1));
            int value;
            if (rowEdge && columnEdge) {
                value = s.at(kx, ky);
            } else if (rowEdge || columnEdge) {
                // One axis has weight 4 here, so sum / 4 is exact and leaves a total weight of 4.
                // Adding 1 rounds an exact half down, as adding 7 does for the interior weight of
                // 16.
                value = (sum / 4 + 1) / 4;
            } else {
                value = (sum + 7) / 16;
            }
            out(X, Y) = uint8_t(value);
        }
    }
    return out;
}

VistrelModelPlane resampleModelHalve(const VistrelModelPlane& s)
{
    VistrelModelPlane out(s.width / 2, s.height / 2);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // An exact half rounds down: four samples summing to 2 give 0, summing to 3 give 1.
            out(x, y) = uint8_t((s.at(2 * x, 2 * y) + s.at(2 * x + 1, 2 * y) + s.at(2 * x, 2 * y + 1) +
                                 s.at(2 * x + 1, 2 * y + 1) + 1) / 4);
        }
    }
    return out;
}

// The warp with zero displacements; sizes are the luma ones, chroma halves them.
VistrelModelPlane resampleModelWarp(const VistrelModelPlane& s, int lumaW, int lumaH, int outW, int outH, bool chroma)
{
    const int u = resampleModelLog2(lumaW), vb = resampleModelLog2(lumaH);
    const int L = chroma ? 0 : 1;
    // Half of the extra step per output sample, in units of 1 / (64 << u). For 320 to 240, u is 9
    // and wv is 5461, so the step is 32768 + 10922 = 43690, about 1.333 samples. Enlarging makes
    // it negative. outW and outH must not be 0.
    const int64_t wv = resampleModelDivide(int64_t(2) * (lumaW - outW) * 16 * (int64_t(1) << u), outW);
    const int64_t jv = resampleModelDivide(int64_t(32) * (lumaH - outH) * (int64_t(1) << vb), outH);
    VistrelModelPlane out(chroma ? outW / 2 : outW, chroma ? outH / 2 : outH);
    for (int j = 0; j < out.height; ++j) {
        const int64_t J = jv + j * 2 * jv;
        // The vertical offset is rescaled from vb to u, flooring to 1/32 sample for luma and 1/64
        // for chroma. The leading 2 << u is half a sixteenth, so the later floor rounds to the
        // nearest sixteenth.
        const int64_t R = (int64_t(2) << u) + j * (int64_t(64) << u) +
                          resampleModelFloor(J, int64_t(1) << (vb + L)) * (int64_t(1) << (u + L));
        const int S = int(resampleModelFloor(R, int64_t(64) << u));
        const int fy = resampleModelSixteenth(R, u);
        for (int i = 0; i < out.width; ++i) {
            const int64_t X = wv + (int64_t(2) << u) + i * ((int64_t(64) << u) + 2 * wv);
            const int V = int(resampleModelFloor(X, int64_t(64) << u));
            const int fx = resampleModelSixteenth(X, u);
            const int top = (16 - fx) * s.at(V, S) + fx * s.at(V + 1, S);
            const int bottom = (16 - fx) * s.at(V, S + 1) + fx * s.at(V + 1, S + 1);
            // The weights total 256, so the result stays within 0 to 255, and the bias of 127
            // rounds an exact half down.
            out(i, j) = uint8_t((127 + (16 - fy) * top + fy * bottom) / 256);
        }
    }
    return out;
}

}  // namespace

// Both axes must match the same factor of two to take an exact path; doubling only the width goes
// to the warp. Equal sizes also go there and return the source samples, since the offsets and
// fractions are all 0.
VistrelModelPicture modelResamplePicture(const VistrelModelPicture& source, int width, int height)
{
    const int w = source.y.width, h = source.y.height;
    VistrelModelPicture out;
    if (width == 2 * w && height == 2 * h) {
        out.y = resampleModelDouble(source.y);
        out.u = resampleModelDouble(source.u);
        out.v = resampleModelDouble(source.v);
    } else if (width == w / 2 && height == h / 2) {
        out.y = resampleModelHalve(source.y);
        out.u = resampleModelHalve(source.u);
        out.v = resampleModelHalve(source.v);
    } else {
        out.y = resampleModelWarp(source.y, w, h, width, height, false);
        out.u = resampleModelWarp(source.u, w, h, width, height, true);
        out.v = resampleModelWarp(source.v, w, h, width, height, true);
    }
    return out;
}

}  // namespace vistrel_writer
