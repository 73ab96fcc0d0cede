#include "framework/video/vistrel/yuv_resize.h"

#include <cstdint>

#include "framework/video/vistrel/yuv_resize_kernels.h"

namespace {

// Every destination pixel computed from its own position (rows of any width).
void ResizeDirect(unsigned char* dst, int w, int h, int dstPitch, const unsigned char* src, int W, int H,
                  int srcPitch, int32_t sx, int32_t sy)
{
    const int64_t lastX = int64_t(W - 1) << 16;
    const int64_t lastY = int64_t(H - 1) << 16;
    int64_t Y = 0;
    for (int j = 0; j < h; ++j, Y += sy) {
        unsigned char* out = dst + int64_t(j) * dstPitch;
        const bool lastRow = Y >= lastY;
        const unsigned char* top = src + int64_t(lastRow ? H - 1 : int(Y >> 16)) * srcPitch;
        const unsigned char* bottom = lastRow ? top : top + srcPitch;
        const int fy = lastRow ? 0 : int((Y >> 13) & 7);
        int64_t X = 0;
        for (int i = 0; i < w; ++i, X += sx) {
            const bool lastCol = X >= lastX;
            const int x = lastCol ? W - 1 : int(X >> 16);
            const int x1 = lastCol ? x : x + 1;
            const int fx = lastCol ? 0 : int((X >> 13) & 7);
            const int T = 8 * top[x] + fx * (top[x1] - top[x]);
            const int U = 8 * bottom[x] + fx * (bottom[x1] - bottom[x]);
            out[i] = static_cast<unsigned char>((8 * T + fy * (U - T)) >> 6);
        }
    }
}

// T of the destination columns from first on, from one source row.
void FilterRow(const unsigned char* __restrict row, const int32_t* __restrict left, const int32_t* __restrict right,
               const int16_t* __restrict weight, int16_t* __restrict out, int first, int w)
{
    for (int i = first; i < w; ++i) {
        const int a = row[left[i]];
        out[i] = int16_t(8 * a + weight[i] * (row[right[i]] - a));
    }
}

}  // namespace

// The horizontal pass of a source row gives T (or U) for every destination column; a column
// at or past the last source column uses that column alone (weight 0), and the last source row
// is blended with itself, which gives the edge rules exactly: (8 * 8t + fy * 8(u - t)) >> 6 is
// (8t + fy(u - t)) >> 3. Each source row is filtered once and the vertical blend runs over
// contiguous rows.
void resize_plane(unsigned char* dst, int w, int h, int dstPitch, const unsigned char* src, int W, int H,
                  int srcPitch, int* /*scratch*/, int /*flag*/)
{
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        return;
    }
    const int32_t sx = static_cast<int32_t>(((int64_t(W) << 16) + w / 2) / w);
    const int32_t sy = static_cast<int32_t>(((int64_t(H) << 16) + h / 2) / h);
    if (w > kResizeMaxTableWidth) {
        ResizeDirect(dst, w, h, dstPitch, src, W, H, srcPitch, sx, sy);
        return;
    }
    int32_t left[kResizeMaxTableWidth];
    int32_t right[kResizeMaxTableWidth];
    int16_t weight[kResizeMaxTableWidth];
    const int64_t lastX = int64_t(W - 1) << 16;
    int64_t X = 0;
    for (int i = 0; i < w; ++i, X += sx) {
        const bool lastCol = X >= lastX;
        left[i] = lastCol ? W - 1 : int32_t(X >> 16);
        right[i] = lastCol ? left[i] : left[i] + 1;
        weight[i] = lastCol ? 0 : int16_t((X >> 13) & 7);
    }
    ResizeColumnBlocks blocks;
    if (resizeLevel() >= ResizeLevel::kSsse3) {
        BuildResizeColumnBlocks(left, right, weight, w, W, blocks);
    }
    int16_t rows[2][kResizeMaxTableWidth];
    int rowOf[2] = {-1, -1};
    auto filtered = [&](int y) -> const int16_t* {
        const int slot = y & 1;
        if (rowOf[slot] != y) {
            const unsigned char* row = src + int64_t(y) * srcPitch;
            FilterRow(row, left, right, weight, rows[slot], FilterRowVector(row, blocks, rows[slot]), w);
            rowOf[slot] = y;
        }
        return rows[slot];
    };
    const int64_t lastY = int64_t(H - 1) << 16;
    int64_t Y = 0;
    for (int j = 0; j < h; ++j, Y += sy) {
        unsigned char* out = dst + int64_t(j) * dstPitch;
        if (Y >= lastY) {
            const int16_t* T = filtered(H - 1);
            // A blend of the row with itself at weight 0 is T >> 3.
            for (int i = BlendRowsVector(out, T, T, 0, w); i < w; ++i) {
                out[i] = static_cast<unsigned char>(T[i] >> 3);
            }
            continue;
        }
        const int y = int(Y >> 16);
        const int fy = int((Y >> 13) & 7);
        const int16_t* T = filtered(y);
        const int16_t* U = filtered(y + 1);
        // In 16-bit lanes: the blend lies in 0-16,320, so arithmetic modulo 2^16 gives it exactly.
        const uint16_t weightY = uint16_t(fy);
        for (int i = BlendRowsVector(out, T, U, fy, w); i < w; ++i) {
            const uint16_t t = uint16_t(T[i]);
            const uint16_t blend = uint16_t(uint16_t(t << 3) + uint16_t(weightY * uint16_t(uint16_t(U[i]) - t)));
            out[i] = static_cast<unsigned char>(blend >> 6);
        }
    }
}

int QZCodec_ResizeYUV420(const unsigned char* src, unsigned char* dst, uint32_t sw, uint32_t sh, uint32_t dw,
                         uint32_t dh, uint32_t flag, std::vector<int>& scratch)
{
    const uint64_t needed = uint64_t(dh) * sw;
    if (needed > scratch.size()) {
        scratch.assign(needed, 0);
    }
    const int w = int(dw), h = int(dh), W = int(sw), H = int(sh);
    resize_plane(dst, w, h, w, src, W, H, W, scratch.data(), int(flag));
    const unsigned char* srcU = src + int64_t(W) * H;
    unsigned char* dstU = dst + int64_t(w) * h;
    resize_plane(dstU, w >> 1, h >> 1, w >> 1, srcU, W >> 1, H >> 1, W >> 1, scratch.data(), 0);
    resize_plane(dstU + int64_t(w >> 1) * (h >> 1), w >> 1, h >> 1, w >> 1, srcU + int64_t(W >> 1) * (H >> 1), W >> 1,
                 H >> 1, W >> 1, scratch.data(), 0);
    return 0;
}
