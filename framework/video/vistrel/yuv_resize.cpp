#include "framework/video/vistrel/yuv_resize.h"

void resize_plane(unsigned char* dst, int w, int h, int dstPitch, const unsigned char* src, int W, int H,
                  int srcPitch, int* /*scratch*/, int /*flag*/)
{
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        return;
    }
    const int32_t sx = static_cast<int32_t>(((int64_t(W) << 16) + w / 2) / w);
    const int32_t sy = static_cast<int32_t>(((int64_t(H) << 16) + h / 2) / h);
    const int64_t lastX = int64_t(W - 1) << 16;
    const int64_t lastY = int64_t(H - 1) << 16;
    int64_t Y = 0;
    for (int j = 0; j < h; ++j, Y += sy) {
        unsigned char* out = dst + int64_t(j) * dstPitch;
        const int y = int(Y >> 16);
        const int fy = int((Y >> 13) & 7);
        if (Y < lastY) {
            const unsigned char* top = src + int64_t(y) * srcPitch;
            const unsigned char* bottom = top + srcPitch;
            // The right-edge value, once per row.
            const int t = top[W - 1];
            const int u = bottom[W - 1];
            const unsigned char edge = static_cast<unsigned char>((8 * t + fy * (u - t)) >> 3);
            int64_t X = 0;
            for (int i = 0; i < w; ++i, X += sx) {
                if (X >= lastX) {
                    out[i] = edge;
                    continue;
                }
                const int x = int(X >> 16);
                const int fx = int((X >> 13) & 7);
                const int a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
                const int T = 8 * a + fx * (b - a);
                const int U = 8 * c + fx * (d - c);
                out[i] = static_cast<unsigned char>((8 * T + fy * (U - T)) >> 6);
            }
        } else {
            const unsigned char* row = src + int64_t(H - 1) * srcPitch;
            int64_t X = 0;
            for (int i = 0; i < w; ++i, X += sx) {
                if (X >= lastX) {
                    out[i] = row[W - 1];
                    continue;
                }
                const int x = int(X >> 16);
                const int fx = int((X >> 13) & 7);
                out[i] = static_cast<unsigned char>((8 * row[x] + fx * (row[x + 1] - row[x])) >> 3);
            }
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
