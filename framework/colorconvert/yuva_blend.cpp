// The blend of a YUVA picture (a site's picture with its transparency, as ARGBtoYUVA writes
// it) over an I420 frame, into a third I420 picture that may be the frame itself.
//
// Layout of a picture of height h and pitch p: the Y plane (h rows of p bytes), then U and V
// (h/2 rows of p/2 bytes each); a YUVA picture follows them with its A plane (h rows of p).
// A is a transparency: 0 opaque, 255 fully transparent. Each sample mixes as the surface's
// alpha blend does: v = 255 - A, plus 1 when above 128, out = (frame * 256 + (yuva - frame)
// * v) >> 8; chroma samples use the mean of the 2 x 2 A samples they cover.
#include <cstddef>

#include "framework/colorconvert/colorcvt.h"

namespace {

inline int BlendWeight(int transparency)
{
    const int v = 255 - transparency;
    return v > 128 ? v + 1 : v;
}

inline uint8_t BlendSample(int frame, int over, int weight)
{
    return static_cast<uint8_t>((frame * 256 + (over - frame) * weight) >> 8);
}

bool InsidePicture(const uint8_t* pixels, int width, int height, int pitch, int x, int y, int dx, int dy)
{
    return pixels && width > 0 && height > 0 && pitch >= width && x >= 0 && y >= 0 && x + dx <= width &&
           y + dy <= height;
}

struct PlanarPicture {
    PlanarPicture(uint8_t* pixels, int height, int pitch)
        : y(pixels), u(pixels + static_cast<ptrdiff_t>(height) * pitch),
          v(u + (static_cast<ptrdiff_t>(height) * pitch) / 4),
          a(v + (static_cast<ptrdiff_t>(height) * pitch) / 4), pitch(pitch)
    {
    }
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint8_t* a;
    ptrdiff_t pitch;
};

}  // namespace

int32_t COLORCVT_I420andYUVA(uint8_t* pixels1, int32_t width1, int32_t height1, int32_t pitch1, int32_t x1, int32_t y1,
                             uint8_t* pixels2, int32_t width2, int32_t height2, int32_t pitch2, int32_t x2, int32_t y2,
                             uint8_t* pixels3, int32_t width3, int32_t height3, int32_t pitch3, int32_t x3, int32_t y3,
                             int32_t dx, int32_t dy, int32_t /*flag*/)
{
    if (dx <= 0 || dy <= 0 || ((x1 | y1 | x2 | y2 | x3 | y3) & 1) ||
        !InsidePicture(pixels1, width1, height1, pitch1, x1, y1, dx, dy) ||
        !InsidePicture(pixels2, width2, height2, pitch2, x2, y2, dx, dy) ||
        !InsidePicture(pixels3, width3, height3, pitch3, x3, y3, dx, dy))
        return -1;
    const PlanarPicture frame(pixels1, height1, pitch1);
    const PlanarPicture over(pixels2, height2, pitch2);
    const PlanarPicture out(pixels3, height3, pitch3);
    for (int32_t row = 0; row < dy; ++row) {
        const uint8_t* fy = frame.y + (y1 + row) * frame.pitch + x1;
        const uint8_t* oy = over.y + (y2 + row) * over.pitch + x2;
        const uint8_t* oa = over.a + (y2 + row) * over.pitch + x2;
        uint8_t* dst = out.y + (y3 + row) * out.pitch + x3;
        for (int32_t x = 0; x < dx; ++x)
            dst[x] = BlendSample(fy[x], oy[x], BlendWeight(oa[x]));
    }
    const ptrdiff_t fc = frame.pitch / 2;
    const ptrdiff_t oc = over.pitch / 2;
    const ptrdiff_t dc = out.pitch / 2;
    for (int32_t row = 0; row < (dy + 1) / 2; ++row) {
        const int32_t a0 = y2 + 2 * row;
        const int32_t a1 = 2 * row + 1 < dy ? a0 + 1 : a0;
        for (int32_t col = 0; col < (dx + 1) / 2; ++col) {
            const int32_t c0 = x2 + 2 * col;
            const int32_t c1 = 2 * col + 1 < dx ? c0 + 1 : c0;
            const int mean = (over.a[a0 * over.pitch + c0] + over.a[a0 * over.pitch + c1] +
                              over.a[a1 * over.pitch + c0] + over.a[a1 * over.pitch + c1] + 2) >> 2;
            const int weight = BlendWeight(mean);
            const ptrdiff_t f = (y1 / 2 + row) * fc + x1 / 2 + col;
            const ptrdiff_t o = (y2 / 2 + row) * oc + x2 / 2 + col;
            const ptrdiff_t d = (y3 / 2 + row) * dc + x3 / 2 + col;
            out.u[d] = BlendSample(frame.u[f], over.u[o], weight);
            out.v[d] = BlendSample(frame.v[f], over.v[o], weight);
        }
    }
    return 0;
}
