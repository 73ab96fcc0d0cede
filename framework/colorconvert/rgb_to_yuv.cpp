/*
 * Converts RGB pictures, without scaling, to planar I420, to planar YUV with an alpha plane and to
 * packed YUY2. RGBtoI420 validates, moves the rectangle to even coordinates and hands pairs or
 * groups of four rows to functions chosen by source format and chroma mode. Those read pixels
 * through small layout readers, then write one luma per pixel and one U and V per pixel group. The
 * planar converters work from the current color tables, RGB32toYUY2 from fixed coefficients.
 * Sources may be bottom-up everywhere, destinations only for YUY2.
 */
#include "framework/colorconvert/rgb_to_yuv.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "framework/colorconvert/rgb24_to_i420_fast.h"
#include "framework/colorconvert/rgb_pixel_formats.h"

namespace colorconvert {
namespace {

using pixels::load16;
using pixels::load32;
using pixels::Rgb;

// The memcpy allows a load from any address. byteAt counts bytes from the low end, which matches
// memory order on a little-endian machine.
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint32_t byteAt(uint64_t w, int i) { return static_cast<uint32_t>(w >> (8 * i)) & 0xFF; }

// Source layouts as the I420 converters read them. readPair reads two neighbouring pixels; with
// room behind them (at least 8 bytes from the first) it may read them in one wider load.
template <class L>
struct PairReader {
  static void readPair(const uint8_t* p, bool room, Rgb& a, Rgb& b, const ColorTables& t) {
    (void)room;
    a = L::read(p, t);
    b = L::read(p + L::kBytes, t);
  }
};

// A pair is exactly 8 bytes, so the wide load stays inside it and room can be ignored.
struct ReadRGB32 : PairReader<ReadRGB32> {
  static constexpr int kBytes = 4;
  static Rgb read(const uint8_t* p, const ColorTables&) { return {p[2], p[1], p[0]}; }
  static void readPair(const uint8_t* p, bool, Rgb& a, Rgb& b, const ColorTables&) {
    const uint64_t w = load64(p);
    a = {byteAt(w, 2), byteAt(w, 1), byteAt(w, 0)};
    b = {byteAt(w, 6), byteAt(w, 5), byteAt(w, 4)};
  }
};
// BGR32 as the RGB-to-RGB converters write it: R, G, B, then the fourth byte.
struct ReadBGR32 : PairReader<ReadBGR32> {
  static constexpr int kBytes = 4;
  static Rgb read(const uint8_t* p, const ColorTables&) { return {p[0], p[1], p[2]}; }
  static void readPair(const uint8_t* p, bool, Rgb& a, Rgb& b, const ColorTables&) {
    const uint64_t w = load64(p);
    a = {byteAt(w, 0), byteAt(w, 1), byteAt(w, 2)};
    b = {byteAt(w, 4), byteAt(w, 5), byteAt(w, 6)};
  }
};
struct ReadRGB24 : PairReader<ReadRGB24> {
  static constexpr int kBytes = 3;
  static Rgb read(const uint8_t* p, const ColorTables&) { return {p[2], p[1], p[0]}; }
  static void readPair(const uint8_t* p, bool room, Rgb& a, Rgb& b, const ColorTables& t) {
    // Two pixels take 6 bytes but load64 reads 8, so the last pair of a row, which may end the
    // buffer, is read pixel by pixel.
    if (!room) return PairReader<ReadRGB24>::readPair(p, room, a, b, t);
    const uint64_t w = load64(p);
    a = {byteAt(w, 2), byteAt(w, 1), byteAt(w, 0)};
    b = {byteAt(w, 5), byteAt(w, 4), byteAt(w, 3)};
  }
};
struct ReadBGR24 : PairReader<ReadBGR24> {
  static constexpr int kBytes = 3;
  static Rgb read(const uint8_t* p, const ColorTables&) { return {p[0], p[1], p[2]}; }
  static void readPair(const uint8_t* p, bool room, Rgb& a, Rgb& b, const ColorTables& t) {
    if (!room) return PairReader<ReadBGR24>::readPair(p, room, a, b, t);
    const uint64_t w = load64(p);
    a = {byteAt(w, 0), byteAt(w, 1), byteAt(w, 2)};
    b = {byteAt(w, 3), byteAt(w, 4), byteAt(w, 5)};
  }
};
struct ReadRGB565 : PairReader<ReadRGB565> {
  static constexpr int kBytes = 2;
  static Rgb read(const uint8_t* p, const ColorTables&) {
    const uint32_t v = load16(p);
    // The fields move to the top of their bytes and the low bits stay 0, so 0xFFFF reads as 248,
    // 252, 248 and not as 255 throughout.
    return {(v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8};
  }
};
struct ReadRGB555 : PairReader<ReadRGB555> {
  static constexpr int kBytes = 2;
  static Rgb read(const uint8_t* p, const ColorTables&) {
    const uint32_t v = load16(p);
    // Bit 15 is masked away, so 0x7FFF and 0xFFFF give the same pixel, 248 in each channel.
    return {(v >> 7) & 0xF8, (v >> 2) & 0xF8, (v << 3) & 0xF8};
  }
};
struct ReadRGB8 : PairReader<ReadRGB8> {
  static constexpr int kBytes = 1;
  static Rgb read(const uint8_t* p, const ColorTables& t) {
    const uint32_t w = t.palette[*p];
    return {w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF};
  }
};

int32_t fullRangeLuma(Rgb c, const ColorTables& t) { return t.yrtab[c.r] + t.ygtab[c.g] + t.ybtab[c.b]; }

// Sums over a group of pixels for its chroma.
struct ChromaSums {
  int32_t r = 0, b = 0, l = 0;
  void add(Rgb c, int32_t luma) {
    r += static_cast<int32_t>(c.r);
    b += static_cast<int32_t>(c.b);
    l += luma;
  }
};

// The group of n = 1 << shift pixels; the division by n rounds toward minus infinity.
template <int Shift>
void writeChroma(const ChromaSums& g, uint8_t* u, uint8_t* v, const ColorTables& t) {
  *v = static_cast<uint8_t>(t.vrytab[179 + ((g.r - g.l) >> Shift)]);
  *u = static_cast<uint8_t>(t.ubytab[226 + ((g.b - g.l) >> Shift)]);
}

// The values are the chroma mode numbers and also the order of the three functions per format in
// RGBtoI420RowFuncs, so they must change together. Mode 3 has no value here because it goes
// through fieldsToI420.
enum Chroma { AVERAGE = 0, TOP = 1, BOTTOM = 2 };

template <class L, int Mode>
void rowsToI420(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0, const uint8_t* s1,
                int32_t width, const ColorTables& t) {
  const int32_t pairs = width / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    const int32_t x = 2 * i;
    // Every pair but the last has the next pair's bytes behind it.
    const bool room = i + 1 < pairs;
    Rgb a, b, c, d;
    L::readPair(s0 + x * L::kBytes, room, a, b, t);
    L::readPair(s1 + x * L::kBytes, room, c, d, t);
    const int32_t la = fullRangeLuma(a, t), lb = fullRangeLuma(b, t), lc = fullRangeLuma(c, t),
                  ld = fullRangeLuma(d, t);
    y0[x] = static_cast<uint8_t>(t.yytab[la]);
    y0[x + 1] = static_cast<uint8_t>(t.yytab[lb]);
    y1[x] = static_cast<uint8_t>(t.yytab[lc]);
    y1[x + 1] = static_cast<uint8_t>(t.yytab[ld]);
    ChromaSums g;
    // All four lumas are already stored; the mode decides only which rows feed the chroma.
    if constexpr (Mode != BOTTOM) {
      g.add(a, la);
      g.add(b, lb);
    }
    if constexpr (Mode != TOP) {
      g.add(c, lc);
      g.add(d, ld);
    }
    // Averaging sums four pixels and the other modes two, so the shift has to follow Mode. With
    // four pixels, red and luma sums of 400 and 405 differ by -5, and -5 >> 2 is -2, so V comes
    // from vrytab[177].
    writeChroma<Mode == AVERAGE ? 2 : 1>(g, u + i, v + i, t);
  }
}

// RGB24 with averaged chroma takes the vector path for what it can.
template <class L, int Mode>
void rowsEntry(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0, const uint8_t* s1,
               int32_t width, const ColorTables& t) {
  if constexpr (std::is_same_v<L, ReadRGB24> && Mode == AVERAGE) {
    // done counts the pixels finished from the left and must be even, so that whole chroma samples
    // are skipped. With done 16 of width 18, luma moves 16 bytes, chroma 8 and source 48, and the
    // scalar loop converts the last 2 pixels.
    const int32_t done = rgb24RowsAverageVector(bestVectorPath(), y0, y1, u, v, s0, s1, width, t);
    y0 += done;
    y1 += done;
    u += done / 2;
    v += done / 2;
    s0 += 3 * done;
    s1 += 3 * done;
    width -= done;
  }
  rowsToI420<L, Mode>(y0, y1, u, v, s0, s1, width, t);
}

// Converts four rows as two interleaved fields: rows 0 and 2 share the chroma at u0 and v0, rows 1
// and 3 that at u1 and v1, so chroma never mixes the fields. Each sum gathers two pixels from each
// of its two rows, hence the shift of 2.
template <class L>
void fieldsToI420(uint8_t* y0, uint8_t* y1, uint8_t* y2, uint8_t* y3, uint8_t* u0, uint8_t* v0, uint8_t* u1,
                  uint8_t* v1, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3,
                  int32_t width, const ColorTables& t) {
  uint8_t* const ys[4] = {y0, y1, y2, y3};
  const uint8_t* const ss[4] = {s0, s1, s2, s3};
  for (int32_t x = 0; x + 1 < width; x += 2) {
    ChromaSums fields[2];
    for (int row = 0; row < 4; ++row) {
      for (int32_t i = 0; i < 2; ++i) {
        const Rgb c = L::read(ss[row] + (x + i) * L::kBytes, t);
        const int32_t l = fullRangeLuma(c, t);
        ys[row][x + i] = static_cast<uint8_t>(t.yytab[l]);
        fields[row & 1].add(c, l);
      }
    }
    writeChroma<2>(fields[0], u0 + x / 2, v0 + x / 2, t);
    writeChroma<2>(fields[1], u1 + x / 2, v1 + x / 2, t);
  }
}

}  // namespace

#define COLORCVT_ROWS_ARGS                                                                              \
  uint8_t *y0, uint8_t *y1, uint8_t *u, uint8_t *v, const uint8_t *s0, const uint8_t *s1, int32_t width, \
      const ColorTables &t
#define COLORCVT_DEFINE_I420_ROWS(SRC, LAYOUT)                                                              \
  void SRC##toI420_ROWS_AVERAGE(COLORCVT_ROWS_ARGS) { rowsEntry<LAYOUT, AVERAGE>(y0, y1, u, v, s0, s1, width, t); } \
  void SRC##toI420_ROWS_TOP(COLORCVT_ROWS_ARGS) { rowsToI420<LAYOUT, TOP>(y0, y1, u, v, s0, s1, width, t); }         \
  void SRC##toI420_ROWS_BOTTOM(COLORCVT_ROWS_ARGS) { rowsToI420<LAYOUT, BOTTOM>(y0, y1, u, v, s0, s1, width, t); }   \
  void SRC##toI420_ROWS_FIELDS(uint8_t* y0, uint8_t* y1, uint8_t* y2, uint8_t* y3, uint8_t* u0, uint8_t* v0,        \
                               uint8_t* u1, uint8_t* v1, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,   \
                               const uint8_t* s3, int32_t width, const ColorTables& t) {                            \
    fieldsToI420<LAYOUT>(y0, y1, y2, y3, u0, v0, u1, v1, s0, s1, s2, s3, width, t);                                 \
  }
COLORCVT_DEFINE_I420_ROWS(RGB32, ReadRGB32)
COLORCVT_DEFINE_I420_ROWS(BGR_32, ReadBGR32)
COLORCVT_DEFINE_I420_ROWS(RGB24, ReadRGB24)
COLORCVT_DEFINE_I420_ROWS(BGR24, ReadBGR24)
COLORCVT_DEFINE_I420_ROWS(RGB565, ReadRGB565)
COLORCVT_DEFINE_I420_ROWS(RGB555, ReadRGB555)
COLORCVT_DEFINE_I420_ROWS(RGB8, ReadRGB8)
#undef COLORCVT_DEFINE_I420_ROWS
#undef COLORCVT_ROWS_ARGS

#define COLORCVT_I420_ROWS(SRC) SRC##toI420_ROWS_AVERAGE, SRC##toI420_ROWS_TOP, SRC##toI420_ROWS_BOTTOM
const std::array<RGBtoI420RowsFunc, 27> RGBtoI420RowFuncs = {
    COLORCVT_I420_ROWS(RGB32),  nullptr, nullptr, nullptr, COLORCVT_I420_ROWS(RGB24), COLORCVT_I420_ROWS(RGB565),
    COLORCVT_I420_ROWS(RGB555), nullptr, nullptr, nullptr, COLORCVT_I420_ROWS(RGB8),  COLORCVT_I420_ROWS(BGR_32),
    COLORCVT_I420_ROWS(BGR24)};
#undef COLORCVT_I420_ROWS

// One entry per format, at the positions the row table uses for its groups of three. Formats 1 and
// 5 are null in both tables; a new format needs its slot filled in each.
const std::array<RGBtoI420FieldsFunc, 9> RGBtoI420FieldFuncs = {
    RGB32toI420_ROWS_FIELDS,  nullptr, RGB24toI420_ROWS_FIELDS,  RGB565toI420_ROWS_FIELDS, RGB555toI420_ROWS_FIELDS,
    nullptr,                  RGB8toI420_ROWS_FIELDS, BGR_32toI420_ROWS_FIELDS, BGR24toI420_ROWS_FIELDS};

namespace {

// Extents must match; a rectangle at an odd destination origin starts one pixel later, and the
// extent is made even. Returns false when the odd-origin step leaves nothing.
bool evenRectangle(int32_t& dstPos, int32_t& srcPos, int32_t& extent) {
  // One chroma sample covers a 2 by 2 block, so blocks must start at even destination coordinates.
  // Position 3 with extent 6 becomes position 4 with extent 4, while extent 2 shrinks to 0 and
  // fails. The source moves along to keep the pixels matched.
  if (dstPos & 1) {
    ++dstPos;
    ++srcPos;
    --extent;
    extent &= ~1;
    return extent >= 1;
  }
  // An extent of 1 becomes 0 here and still returns true; the callers' loops then write nothing
  // and report success.
  extent &= ~1;
  return true;
}

bool yuvArgumentsValid(const uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX,
                       int32_t dstY, int32_t dstDx, int32_t dstDy, const uint8_t* src, int32_t srcWidth,
                       int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx,
                       int32_t srcDy) {
  return converterArgumentsValid(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth,
                                 srcHeight, srcPitch, srcX, srcY, srcDx, srcDy) &&
         dstDx == srcDx && dstDy == srcDy;
}

// Where the chroma sample of luma (x, y) of an I420 picture lies within its plane.
ptrdiff_t chromaOffset(int32_t x, int32_t y, int32_t pitch) {
  // Chroma rows advance by half the luma pitch. At pitch 16, luma (6, 4) gives 2 * 16 / 2 + 3 =
  // 19.
  return (static_cast<ptrdiff_t>(y / 2) * pitch) / 2 + x / 2;
}

}  // namespace

int32_t RGBtoI420(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,
                  int32_t dstDx, int32_t dstDy, int32_t format, const uint8_t* src, int32_t srcWidth,
                  int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy) {
  if (!yuvArgumentsValid(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth, srcHeight,
                         srcPitch, srcX, srcY, srcDx, srcDy)) {
    return -1;
  }
  int32_t width = dstDx;
  int32_t height = dstDy;
  if (!evenRectangle(dstX, srcX, width) || !evenRectangle(dstY, srcY, height)) return -1;
  // The planes are addressed upward from dst, so a negative or zero pitch is refused for the
  // destination, while the source may run bottom-up.
  if (dstPitch < 1) return -1;

  const ptrdiff_t sp = srcPitch;
  const ptrdiff_t dp = dstPitch;
  const uint8_t* s = firstRow(src, srcHeight, srcPitch) + srcY * sp + RGBtoI420Bpp[format] * srcX;
  uint8_t* y = dst + dstY * dp + dstX;
  // U follows dstHeight luma rows and V starts a quarter of that size later: pitch 16 and height 8
  // put them at 128 and 160. The height of the whole picture counts, not that of the rectangle.
  uint8_t* u = dst + dstHeight * dp + chromaOffset(dstX, dstY, dstPitch);
  uint8_t* v = dst + dstHeight * dp + (dstHeight * dp) / 4 + chromaOffset(dstX, dstY, dstPitch);
  const ptrdiff_t cp = dp / 2;

  const std::shared_ptr<const ColorTables> tables = currentColorTables();
  // Read once, so that the whole rectangle is converted under one mode.
  const int32_t mode = chromaResamplingMode();
  int32_t pairs = height / 2;
  // Each group covers four luma rows and two chroma rows. Height 10 gives two groups, and the 2
  // rows left make one pair for the loop below.
  if (mode == 3) {
    const RGBtoI420FieldsFunc fields = RGBtoI420FieldFuncs[format];
    for (int32_t g = 0; g < height / 4; ++g) {
      fields(y, y + dp, y + 2 * dp, y + 3 * dp, u, v, u + cp, v + cp, s, s + sp, s + 2 * sp, s + 3 * sp, width,
             *tables);
      y += 4 * dp;
      u += 2 * cp;
      v += 2 * cp;
      s += 4 * sp;
    }
    pairs = (height % 4) / 2;
  }
  // A row pair left after the last field group converts as in mode 0.
  const RGBtoI420RowsFunc rows = RGBtoI420RowFuncs[format * 3 + (mode == 3 ? 0 : mode)];
  for (int32_t p = 0; p < pairs; ++p) {
    rows(y, y + dp, u, v, s, s + sp, width, *tables);
    y += 2 * dp;
    u += cp;
    v += cp;
    s += 2 * sp;
  }
  return 0;
}

#define COLORCVT_DEFINE_TO_I420(NAME, FORMAT)                                                                  \
  int32_t NAME(COLORCVT_CONVERTER_PARAMS) {                                                                    \
    return RGBtoI420(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, FORMAT, src, srcWidth,      \
                     srcHeight, srcPitch, srcX, srcY, srcDx, srcDy);                                           \
  }
COLORCVT_DEFINE_TO_I420(RGB32toI420, I420_FROM_RGB32)
COLORCVT_DEFINE_TO_I420(BGR_32toI420, I420_FROM_BGR32)
COLORCVT_DEFINE_TO_I420(RGB24toI420, I420_FROM_RGB24)
COLORCVT_DEFINE_TO_I420(BGR24toI420, I420_FROM_BGR24)
COLORCVT_DEFINE_TO_I420(RGB565toI420, I420_FROM_RGB565)
COLORCVT_DEFINE_TO_I420(RGB555toI420, I420_FROM_RGB555)
COLORCVT_DEFINE_TO_I420(RGB8toI420, I420_FROM_RGB8)
#undef COLORCVT_DEFINE_TO_I420

int32_t ARGBtoYUVA(COLORCVT_CONVERTER_PARAMS) {
  if (!yuvArgumentsValid(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth, srcHeight,
                         srcPitch, srcX, srcY, srcDx, srcDy)) {
    return -1;
  }
  int32_t width = dstDx;
  int32_t height = dstDy;
  // A rectangle that vanishes in the odd-origin step returns 0 here, where RGBtoI420 returns -1.
  if (!evenRectangle(dstX, srcX, width) || !evenRectangle(dstY, srcY, height)) return 0;
  if (dstPitch < 1) return -1;

  const ptrdiff_t sp = srcPitch;
  const ptrdiff_t dp = dstPitch;
  const ptrdiff_t plane = dstHeight * dp;
  const uint8_t* s = firstRow(src, srcHeight, srcPitch) + srcY * sp + 4 * static_cast<ptrdiff_t>(srcX);
  uint8_t* y = dst + dstY * dp + dstX;
  // The alpha plane has the size and pitch of the luma plane and lies behind both chroma planes:
  // pitch 16 and height 8 put U at 128, V at 160 and alpha at 192.
  uint8_t* a = dst + plane + 2 * (plane / 4) + dstY * dp + dstX;
  uint8_t* u = dst + plane + chromaOffset(dstX, dstY, dstPitch);
  uint8_t* v = dst + plane + plane / 4 + chromaOffset(dstX, dstY, dstPitch);

  const std::shared_ptr<const ColorTables> tables = currentColorTables();
  const ColorTables& t = *tables;
  const int32_t mode = chromaResamplingMode();
  for (int32_t row = 0; row < height; row += 2) {
    for (int32_t x = 0; x < width; x += 2) {
      int32_t sumR = 0, sumB = 0, sumL = 0, n = 0;
      for (int32_t i = 0; i < 4; ++i) {
        const ptrdiff_t r = i >> 1;
        const int32_t c = x + (i & 1);
        const uint32_t w = load32(s + r * sp + 4 * c);
        const Rgb px{(w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF};
        const int32_t l = fullRangeLuma(px, t);
        y[r * dp + c] = static_cast<uint8_t>(t.yytab[l]);
        a[r * dp + c] = static_cast<uint8_t>(w >> 24);
        // Luma and alpha are stored before this skip, so the mode thins out only the chroma. Mode
        // 1 keeps the top row and mode 2 the bottom one; other modes, 3 included, use all four
        // pixels, so n is 2 or 4 and never 0.
        if ((mode == 1 && r == 1) || (mode == 2 && r == 0)) continue;
        sumR += static_cast<int32_t>(px.r);
        sumB += static_cast<int32_t>(px.b);
        sumL += l;
        ++n;
      }
      // This division rounds toward zero, unlike the shift in writeChroma: -5 / 4 is -1 where -5
      // >> 2 is -2, so the result can come from the table entry next to the one RGBtoI420 would
      // use.
      v[x / 2] = static_cast<uint8_t>(t.vrytab[179 + (sumR - sumL) / n]);
      u[x / 2] = static_cast<uint8_t>(t.ubytab[226 + (sumB - sumL) / n]);
    }
    s += 2 * sp;
    y += 2 * dp;
    a += 2 * dp;
    u += dp / 2;
    v += dp / 2;
  }
  return 0;
}

int32_t RGB32toYUY2(COLORCVT_CONVERTER_PARAMS) {
  // The destination pitch need only be even here, since a pixel takes 2 bytes, so the shared check
  // with its multiples of 4 is not used.
  if (!multipleOf4(dst) || !multipleOf4(src) || (srcPitch & 3) || (dstPitch & 1)) return -1;
  if (!rectanglesValid(dstWidth, dstHeight, dstX, dstY, dstDx, dstDy, srcWidth, srcHeight, srcX, srcY, srcDx,
                       srcDy) ||
      dstDx != srcDx || dstDy != srcDy) {
    return -1;
  }
  const ptrdiff_t sp = srcPitch;
  const ptrdiff_t dp = dstPitch;
  const uint8_t* s = firstRow(src, srcHeight, srcPitch) + srcY * sp + 4 * static_cast<ptrdiff_t>(srcX);
  uint8_t* d = firstRow(dst, dstHeight, dstPitch) + dstY * dp;
  for (int32_t row = 0; row < dstDy; ++row, s += sp, d += dp) {
    for (int32_t j = 0; j < dstDx; ++j) {
      const uint32_t w = load32(s + 4 * j);
      const int32_t r = static_cast<int32_t>((w >> 16) & 0xFF);
      const int32_t g = static_cast<int32_t>((w >> 8) & 0xFF);
      const int32_t b = static_cast<int32_t>(w & 0xFF);
      // Each pixel writes its own luma and one chroma byte, so chroma comes from single pixels and
      // not from a mean. A rectangle starting at column 1 begins with a V byte and leaves the U of
      // that pair as it was.
      const int32_t x = dstX + j;
      uint8_t* out = d + 2 * static_cast<ptrdiff_t>(x);
      // Fixed point with 13 fraction bits: 135168 is 16.5 * 8192 and 1052672 is 128.5 * 8192, the
      // half serving to round. White gives 1929348 >> 13 = 235 and black 16. The chroma
      // coefficients add up to 0, so gray gives 128, and chroma stays within 16 to 240 without
      // clamping.
      out[0] = static_cast<uint8_t>((2104 * r + 4130 * g + 802 * b + 135168) >> 13);
      // Chroma follows the destination column: U at even columns, V at odd ones.
      out[1] = static_cast<uint8_t>((x & 1) == 0 ? (-1214 * r - 2384 * g + 3598 * b + 1052672) >> 13
                                                 : (3598 * r - 3013 * g - 585 * b + 1052672) >> 13);
    }
  }
  return 0;
}

}  // namespace colorconvert
