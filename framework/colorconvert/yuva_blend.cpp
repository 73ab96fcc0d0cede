// The blend of a YUVA picture (a site's picture with its transparency, as ARGBtoYUVA writes
// it) over an I420 frame, into a third I420 picture that may be the frame itself.
//
// Layout of a picture of height h and pitch p: the Y plane (h rows of p bytes), then U and V
// (h/2 rows of p/2 bytes each); a YUVA picture follows them with its A plane (h rows of p).
// A is a transparency: 0 opaque, 255 fully transparent. Each sample mixes as the surface's
// alpha blend does: v = 255 - A, plus 1 when above 128, out = (frame * 256 + (yuva - frame)
// * v) >> 8; chroma samples use the mean of the 2 x 2 A samples they cover.
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Eight samples of 16-bit lanes by their transparencies: frame * (256 - v) + over * v stays
// below 65536.
inline __m128i BlendLanes(__m128i f, __m128i o, __m128i a)
{
    __m128i v = _mm_sub_epi16(_mm_set1_epi16(255), a);
    v = _mm_add_epi16(v, _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(128)), _mm_set1_epi16(1)));
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(f, _mm_sub_epi16(_mm_set1_epi16(256), v)), _mm_mullo_epi16(o, v)), 8);
}

// A row of luma samples by their transparencies, sixteen a step; the samples done.
int BlendLumaRow(const uint8_t* frame, const uint8_t* over, const uint8_t* alpha, uint8_t* out, int count)
{
    int x = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= count; x += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + x));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + x));
        const __m128i low =
            BlendLanes(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(o, zero), _mm_unpacklo_epi8(a, zero));
        const __m128i high =
            BlendLanes(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(o, zero), _mm_unpackhi_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    return x;
}

// A row of chroma samples, each by the mean of the 2 x 2 transparencies of its two alpha rows,
// eight a step over whole pairs of alpha columns only; the samples done.
int BlendChromaRow(const uint8_t* alpha0, const uint8_t* alpha1, const uint8_t* frameU, const uint8_t* frameV,
                   const uint8_t* overU, const uint8_t* overV, uint8_t* outU, uint8_t* outV, int pairs)
{
    int col = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i two = _mm_set1_epi16(2);
    for (; col + 8 <= pairs; col += 8) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha0 + 2 * col));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha1 + 2 * col));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a0, low), _mm_srli_epi16(a0, 8)),
                                          _mm_add_epi16(_mm_and_si128(a1, low), _mm_srli_epi16(a1, 8)));
        const __m128i mean = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        const auto plane = [&](const uint8_t* f, const uint8_t* o, uint8_t* d) {
            const __m128i fv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + col)), zero);
            const __m128i ov = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + col)), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + col), _mm_packus_epi16(BlendLanes(fv, ov, mean), zero));
        };
        plane(frameU, overU, outU);
        plane(frameV, overV, outV);
    }
    return col;
}
#else
// Without SSE2 every sample is done one by one.
int BlendLumaRow(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int) { return 0; }
int BlendChromaRow(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                   uint8_t*, uint8_t*, int)
{
    return 0;
}
#endif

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
        for (int32_t x = BlendLumaRow(fy, oy, oa, dst, dx); x < dx; ++x)
            dst[x] = BlendSample(fy[x], oy[x], BlendWeight(oa[x]));
    }
    const ptrdiff_t fc = frame.pitch / 2;
    const ptrdiff_t oc = over.pitch / 2;
    const ptrdiff_t dc = out.pitch / 2;
    for (int32_t row = 0; row < (dy + 1) / 2; ++row) {
        const int32_t a0 = y2 + 2 * row;
        const int32_t a1 = 2 * row + 1 < dy ? a0 + 1 : a0;
        const ptrdiff_t f0 = (y1 / 2 + row) * fc + x1 / 2;
        const ptrdiff_t o0 = (y2 / 2 + row) * oc + x2 / 2;
        const ptrdiff_t d0 = (y3 / 2 + row) * dc + x3 / 2;
        const int32_t done = BlendChromaRow(over.a + a0 * over.pitch + x2, over.a + a1 * over.pitch + x2,
                                            frame.u + f0, frame.v + f0, over.u + o0, over.v + o0, out.u + d0,
                                            out.v + d0, dx / 2);
        for (int32_t col = done; col < (dx + 1) / 2; ++col) {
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
