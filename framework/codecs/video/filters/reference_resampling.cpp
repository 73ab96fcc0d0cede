/*
 * Produces a picture of another size from a reference picture, one plane at a time and in integer
 * arithmetic. ResampleYUVFrame chooses one path for the whole frame: exact doubling, exact
 * halving, or the general bilinear warp that also honours edge displacements and fill modes. Each
 * path writes the picture area first and then calls resamplePad, which extends it right and down
 * from the finished samples, so that order matters. The plane functions take luma dimensions even
 * for chroma and halve them when the plane index is not 0, but expect padding already in the
 * plane's own samples.
 */
#include "framework/codecs/video/filters/reference_resampling.h"

#include <algorithm>
#include <cstring>

namespace vistrel {

namespace {

// Smallest k with 2^k >= value.
int32_t resampleLog2Ceil(uint32_t value)
{
    // The 64-bit shift lets the loop end even for values above 2^31. 0 and 1 give 0, 5 and 8 give
    // 3.
    int32_t k = 0;
    while ((uint64_t(1) << k) < value) {
        ++k;
    }
    return k;
}

// a / b rounded half away from zero (b > 0).
int64_t resampleRoundedDivide(int64_t a, int64_t b)
{
    // Integer division truncates toward zero, so a negative value is negated around it to keep
    // rounding symmetric: 7 / 2 gives 4 and -7 / 2 gives -4.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

int32_t resampleFillValue(const T_RPR_FillParam& fill, uint32_t planeIndex)
{
    // The colour holds one byte per plane index, lowest byte first. Clip mode lands in the
    // default, but its callers then never use the value.
    switch (fill.mode) {
    case RPR_FILL_COLOUR:
        return int32_t((fill.colour >> (8 * planeIndex)) & 0xFF);
    case RPR_FILL_BLACK:
        return planeIndex == 0 ? 16 : 128;
    default:
        return 128;
    }
}

// Fills the right padding of the rows written and the bottom padding rows: clip mode repeats the
// last sample of each row and then the last row, the other modes write the fill value.
void resamplePad(uint8_t* data, int32_t pitch, uint32_t width, uint32_t height, uint32_t rightPad,
                 uint32_t bottomPad, bool clip, int32_t fill)
{
    // Clip mode reads the last sample of a row and the last row, which do not exist in an empty
    // plane.
    if (width == 0 || height == 0) {
        return;
    }
    for (uint32_t y = 0; y < height && rightPad > 0; ++y) {
        uint8_t* row = data + int64_t(y) * pitch;
        std::memset(row + width, clip ? row[width - 1] : fill, rightPad);
    }
    // The right padding is already written, so copying the full row length also fills the corner.
    const uint32_t rowLength = width + rightPad;
    const uint8_t* last = data + int64_t(height - 1) * pitch;
    for (uint32_t y = 0; y < bottomPad; ++y) {
        uint8_t* row = data + int64_t(height + y) * pitch;
        if (clip) {
            std::memcpy(row, last, rowLength);
        } else {
            std::memset(row, fill, rowLength);
        }
    }
}

}  // namespace

void ResamplePlane(const T_Plane* src, const T_Plane* dst, uint32_t rightPad, uint32_t bottomPad, uint32_t rounding,
                   const T_RPR_EdgeParams* edge, const T_RPR_FillParam* fill, uint32_t planeIndex)
{
    const int64_t W = src->width, Hs = src->height, n = dst->width, e = dst->height;
    // n and e are divisors below, and an empty source has no sample to clamp to.
    if (n == 0 || e == 0 || W == 0 || Hs == 0) {
        return;
    }
    const int32_t shift = planeIndex ? 1 : 0;
    const int32_t L = planeIndex ? 0 : 1;
    const int32_t w = int32_t(src->width >> shift), h = int32_t(src->height >> shift);
    const uint32_t wOut = dst->width >> shift, hOut = dst->height >> shift;
    const int64_t dxLeft = edge->dxLeft, dxRight = edge->dxRight, dyTop = edge->dyTop, dyBottom = edge->dyBottom;
    const int32_t u = resampleLog2Ceil(src->width), vb = resampleLog2Ceil(src->height);
    const int64_t pu = int64_t(1) << u, pv = int64_t(1) << vb;
    // wv and jv combine the size change with the edge displacements, which count in half luma
    // samples: a dxLeft of 2 moves the left edge by one luma sample.
    const int64_t wv = resampleRoundedDivide(16 * dxLeft * (n - pu) + (dxRight + 2 * (W - n)) * (pu << 4), n);
    const int64_t jv = resampleRoundedDivide(16 * dyTop * e + (16 * (dyBottom + 2 * (Hs - e)) - 16 * dyTop) * pv, e);
    const bool clip = fill->mode == RPR_FILL_CLIP;
    const int32_t m = resampleFillValue(*fill, planeIndex);
    // The weights of the four taps sum to 256, so rounding 1 adds exactly half and rounding 0
    // makes halves go down.
    const int32_t round = 127 + int32_t(rounding);
    auto sample = [&](int32_t x, int32_t y) -> int32_t {
        // The taps at V + 1 and S + 1 can pass the border even without displacement, so every read
        // is checked here.
        if (x < 0 || x > w - 1 || y < 0 || y > h - 1) {
            if (!clip) {
                return m;
            }
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
        }
        return src->data[int64_t(y) * src->pitch + x];
    };
    // One source sample is 1 << (u + 6) in X. Going from width 176 to 352 without displacement, u
    // is 8, wv is -4096 and xStep is 8192, half a sample. x0 is -3584, giving V = -1 and fx = 12:
    // a quarter sample left of the first one.
    const int64_t x0 = wv + 2 * pu + (16 * dxLeft) * (int64_t(1) << (u + L)) - 16 * dxLeft;
    const int64_t xStep = 64 * pu + 2 * (wv - 16 * dxLeft);
    const int64_t j0 = jv + dyTop * (16 * (pv << L) - 16);
    const int64_t jStep = 2 * (jv - 16 * dyTop);
    for (uint32_t j = 0; j < hOut; ++j) {
        const int64_t J = j0 + int64_t(j) * jStep;
        // J holds only the departure from row j, in a scale based on the height; it is brought to
        // the width-based scale of X, so both axes share the same shifts.
        const int64_t R = 2 * pu + int64_t(j) * 64 * pu + (J >> (vb + L)) * (int64_t(1) << (u + L));
        const int32_t S = int32_t(R >> (u + 6));
        const int32_t fy = int32_t((R >> (u + 2)) & 15);
        uint8_t* out = dst->data + int64_t(j) * dst->pitch;
        int64_t X = x0;
        for (uint32_t i = 0; i < wOut; ++i, X += xStep) {
            const int32_t V = int32_t(X >> (u + 6));
            const int32_t fx = int32_t((X >> (u + 2)) & 15);
            const int32_t top = (16 - fx) * sample(V, S) + fx * sample(V + 1, S);
            const int32_t bottom = (16 - fx) * sample(V, S + 1) + fx * sample(V + 1, S + 1);
            out[i] = uint8_t((round + (16 - fy) * top + fy * bottom) >> 8);
        }
    }
    resamplePad(dst->data, dst->pitch, wOut, hOut, rightPad, bottomPad, clip, m);
}

void RPRUpsamplePlane(const T_Plane* src, const T_Plane* dst, uint32_t rightPad, uint32_t bottomPad,
                      uint32_t rounding, uint32_t planeIndex)
{
    const uint32_t shift = planeIndex ? 1 : 0;
    const int32_t w = int32_t(src->width >> shift), h = int32_t(src->height >> shift);
    if (w == 0 || h == 0) {
        return;
    }
    // Along one axis: the source index and its weight (of 4) for the two taps of position X.
    struct Taps {
        int32_t first, second, weightFirst, weightSecond;
    };
    auto taps = [](int32_t X, int32_t size) -> Taps {
        if (X == 0) {
            return {0, 0, 4, 0};
        }
        // The first and last positions have one source sample only; the general rule would read
        // index size here.
        if (X == 2 * size - 1) {
            return {size - 1, size - 1, 4, 0};
        }
        // X = 3 takes samples 1 and 2 with weights 3 and 1, X = 4 the same two with 1 and 3.
        const int32_t k = (X - 1) / 2;
        return X % 2 ? Taps{k, k + 1, 3, 1} : Taps{k, k + 1, 1, 3};
    };
    const int32_t r = int32_t(rounding);
    for (int32_t Y = 0; Y < 2 * h; ++Y) {
        const Taps ty = taps(Y, h);
        const bool rowAlone = Y == 0 || Y == 2 * h - 1;
        const uint8_t* a = src->data + int64_t(ty.first) * src->pitch;
        const uint8_t* b = src->data + int64_t(ty.second) * src->pitch;
        uint8_t* out = dst->data + int64_t(Y) * dst->pitch;
        for (int32_t X = 0; X < 2 * w; ++X) {
            const Taps tx = taps(X, w);
            const bool columnAlone = X == 0 || X == 2 * w - 1;
            const int32_t sum = ty.weightFirst * (tx.weightFirst * a[tx.first] + tx.weightSecond * a[tx.second]) +
                                ty.weightSecond * (tx.weightFirst * b[tx.first] + tx.weightSecond * b[tx.second]);
            // Corners are copied, so rounding never alters them.
            if (rowAlone && columnAlone) {
                out[X] = a[tx.first];
            } else if (rowAlone || columnAlone) {
                // One axis alone: its weight 4 divides out.
                out[X] = uint8_t((sum / 4 + 1 + r) >> 2);
            } else {
                out[X] = uint8_t((sum + 7 + r) >> 4);
            }
        }
    }
    resamplePad(dst->data, dst->pitch, uint32_t(2 * w), uint32_t(2 * h), rightPad, bottomPad, true, 0);
}

void RPRDownsamplePlane(const T_Plane* src, const T_Plane* dst, uint32_t rightPad, uint32_t bottomPad,
                        uint32_t rounding, uint32_t planeIndex)
{
    const uint32_t shift = planeIndex ? 1 : 0;
    const int32_t w = int32_t(src->width >> shift), h = int32_t(src->height >> shift);
    int32_t wOut = 0, hOut = 0;
    for (int32_t y = 0; 2 * y < h; ++y) {
        // An odd last row or column pairs with itself.
        const uint8_t* a = src->data + int64_t(2 * y) * src->pitch;
        const uint8_t* b = src->data + int64_t(std::min(2 * y + 1, h - 1)) * src->pitch;
        uint8_t* out = dst->data + int64_t(y) * dst->pitch;
        wOut = 0;
        for (int32_t x = 0; 2 * x < w; ++x) {
            const int32_t x1 = std::min(2 * x + 1, w - 1);
            // Samples 10, 10, 11 and 11 sum to 42: rounding 0 gives 10, rounding 1 gives 11.
            out[x] = uint8_t((a[2 * x] + a[x1] + b[2 * x] + b[x1] + 1 + int32_t(rounding)) >> 2);
            ++wOut;
        }
        ++hOut;
    }
    resamplePad(dst->data, dst->pitch, uint32_t(wOut), uint32_t(hOut), rightPad, bottomPad, true, 0);
}

void ResampleYUVFrame(const T_RPR_Frame* src, const T_RPR_Frame* dst, const T_RPR_EdgeParams* edge,
                      const T_RPR_FillParam* fill, uint32_t rounding)
{
    // V comes before U, so plane index 1, and with it the second byte of the fill colour, means V.
    uint8_t* const srcPlanes[3] = {src->y, src->v, src->u};
    uint8_t* const dstPlanes[3] = {dst->y, dst->v, dst->u};
    // The padded size must not be below the picture size, or the unsigned difference wraps to a
    // huge count.
    const uint32_t rightPad = dst->paddedWidth - dst->width, bottomPad = dst->paddedHeight - dst->height;
    // The two fast paths take neither displacements nor fill and always pad by repetition, so they
    // can serve only undisplaced clip mode.
    const bool plain = edge->dxLeft == 0 && edge->dxRight == 0 && edge->dyTop == 0 && edge->dyBottom == 0 &&
                       fill->mode == RPR_FILL_CLIP;
    const bool twice = plain && dst->width == 2 * src->width && dst->height == 2 * src->height;
    const bool half = plain && dst->width == src->width >> 1 && dst->height == src->height >> 1;
    for (uint32_t plane = 0; plane < 3; ++plane) {
        const T_Plane from{srcPlanes[plane], src->pitch, src->width, src->height};
        const T_Plane to{dstPlanes[plane], dst->pitch, dst->width, dst->height};
        const uint32_t padShift = plane ? 1 : 0;
        if (twice) {
            RPRUpsamplePlane(&from, &to, rightPad >> padShift, bottomPad >> padShift, rounding, plane);
        } else if (half) {
            RPRDownsamplePlane(&from, &to, rightPad >> padShift, bottomPad >> padShift, rounding, plane);
        } else {
            ResamplePlane(&from, &to, rightPad >> padShift, bottomPad >> padShift, rounding, edge, fill, plane);
        }
    }
}

}  // namespace vistrel
