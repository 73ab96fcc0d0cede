/*
 * Converts a rectangle of planar 4:2:0 YUV to an RGB format, copying or scaling it on the way. The
 * entry points work out the plane addresses and go through YUVtoRGB, which checks the arguments,
 * picks a row function by width ratio, format and hue, and picks an image driver by height ratio;
 * the old whole-picture functions call a driver directly. A driver walks the source lines and
 * converts two at once where they share a chroma line. Unwanted output of a row call goes to
 * per-thread scratch lines, and rows that merely repeat are copied after the row above them is
 * final.
 */
#include "framework/colorconvert/yuv_to_rgb.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace colorconvert {
namespace {

// Per-thread scratch lines, grown to the widest destination line converted on the thread.
ScratchLines scratchLines(size_t bytes) {
  // Both vectors grow together, so testing one is enough. Old contents are not cleared when the
  // size suffices, and the returned pointers hold until a wider request on the same thread
  // reallocates.
  thread_local std::vector<uint8_t> row, row2;
  if (row.size() < bytes) {
    row.assign(bytes, 0);
    row2.assign(bytes, 0);
  }
  return {row.data(), row2.data()};
}

// The rows and lines of one rectangle, as the image drivers address them.
struct Lines {
  uint8_t* dst;
  // May be negative for a bottom-up picture; at(k) then steps backwards through memory.
  ptrdiff_t pitch;
  size_t rowBytes;
  int32_t dstX, dstDx;
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  ptrdiff_t yPitch, uPitch, vPitch;
  int32_t srcX, srcY, srcDx;
  YUVRowFunc row;
  YUVRow2xFunc row2x;
  // These are references, so the tables and the scratch lines must outlive this object; it is
  // meant to live within one driver call.
  const ColorTables& t;
  const ScratchLines& scratch;

  uint8_t* at(int32_t k) const { return dst + k * pitch; }
  const uint8_t* luma(int32_t j) const { return y + j * yPitch; }
  // Line j shares the chroma line of picture line srcY + j.
  ptrdiff_t chromaLine(int32_t j) const { return ((srcY + j) >> 1) - (srcY >> 1); }
  const uint8_t* uLine(int32_t j) const { return u + chromaLine(j) * uPitch; }
  const uint8_t* vLine(int32_t j) const { return v + chromaLine(j) * vPitch; }
  bool opensPair(int32_t j) const { return ((srcY + j) & 1) == 0; }

  // Needs opensPair(j) and a line j + 1 inside the rectangle, since both luma lines are converted
  // with the chroma of line j.
  void pair(int32_t j, uint8_t* a, uint8_t* b) const {
    row(a, b, dstX, dstDx, luma(j), luma(j + 1), uLine(j), vLine(j), srcX, srcDx, t);
  }
  // The row functions always produce two rows, so the same luma is passed twice and the second
  // result is thrown away in the scratch line.
  void alone(int32_t j, uint8_t* a) const {
    row(a, scratch.row, dstX, dstDx, luma(j), luma(j), uLine(j), vLine(j), srcX, srcDx, t);
  }
  // Chroma is taken from line j for both luma lines. j2 is j + 1 for a pair, or j again when the
  // last line has no partner.
  void doubleRow(const uint8_t* upper, uint8_t* m1, uint8_t* first, uint8_t* m2, uint8_t* second, int32_t j,
                 int32_t j2) const {
    row2x(upper, m1, first, m2, second, dstX, dstDx, luma(j), luma(j2), uLine(j), vLine(j), srcX, srcDx, t);
  }
  void copy(int32_t from, int32_t to) const { std::memcpy(at(to), at(from), rowBytes); }
};

Lines makeLines(uint8_t* dst, int32_t dstX, int32_t dstDx, int32_t dstPitch, int32_t dstBpp, const uint8_t* y,
                const uint8_t* u, const uint8_t* v, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t yPitch,
                int32_t uPitch, int32_t vPitch, YUVRowFunc row, YUVRow2xFunc row2x, const ColorTables& t,
                const ScratchLines& scratch) {
  // The values are matched to the members by position, so a member added or moved in Lines must be
  // moved here as well.
  return Lines{dst,    dstPitch, static_cast<size_t>(dstDx) * static_cast<size_t>(dstBpp),
               dstX,   dstDx,    y,
               u,      v,        yPitch,
               uPitch, vPitch,   srcX,
               srcY,   srcDx,    row,
               row2x,  t,        scratch};
}

// Relies on the parameter names that COLORCVT_YUV_IMAGE_PARAMS gives each driver. The casts
// silence warnings in drivers that do not use all of them.
#define COLORCVT_LINES                                                                                              \
  const Lines L = makeLines(dst, dstX, dstDx, dstPitch, dstBpp, y, u, v, srcX, srcY, srcDx, yPitch, uPitch, vPitch, \
                            row, row2x, tables, scratch);                                                           \
  (void)dstY;                                                                                                       \
  (void)dstDy;                                                                                                      \
  (void)srcDy

}  // namespace

// Pairs must start on even picture lines. For srcY = 1 and four rows, row 0 is converted alone,
// rows 1 and 2 as a pair and row 3 alone again; with no rows at all nothing is written.
void YUV_IMAGE_COPY(COLORCVT_YUV_IMAGE_PARAMS) {
  COLORCVT_LINES;
  int32_t k = 0;
  if (!L.opensPair(0) && dstDy > 0) {
    L.alone(0, L.at(0));
    k = 1;
  }
  for (; k + 1 < dstDy; k += 2) L.pair(k, L.at(k), L.at(k + 1));
  if (k == dstDy - 1) L.alone(k, L.at(k));
}

void YUV_IMAGE_SHRINK(COLORCVT_YUV_IMAGE_PARAMS) {
  COLORCVT_LINES;
  // The source line of each row: s(k), then repeat { e -= D; s++ } until e < 0, then e += S.
  int32_t e = srcDy >> 1;
  int32_t next = 0;
  // Returns the current line and moves on to the next one, always by at least one, so no line
  // comes twice. For 16 lines to 5 rows the results are 0, 2, 5, 9 and 12.
  const auto advance = [&] {
    const int32_t line = next;
    do {
      e -= dstDy;
      ++next;
    } while (e >= 0);
    e += srcDy;
    return line;
  };
  int32_t line = advance();
  for (int32_t k = 0; k < dstDy;) {
    const int32_t following = k + 1 < dstDy ? advance() : -1;
    if (L.opensPair(line) && following == line + 1) {
      L.pair(line, L.at(k), L.at(k + 1));
      k += 2;
      // The looked-ahead line was used up by the pair, so a new one is fetched, but not past the
      // last row. The other branch keeps it as its next line.
      if (k < dstDy) line = advance();
    } else {
      L.alone(line, L.at(k));
      k += 1;
      line = following;
    }
  }
}

void YUV_IMAGE_STRETCH(COLORCVT_YUV_IMAGE_PARAMS) {
  COLORCVT_LINES;
  const int32_t S = srcDy, D = dstDy;
  // True when the last line opens a pair whose partner lies outside the rectangle.
  const bool oddEnd = ((srcY + S) & 1) != 0;
  const int32_t tail = ((D - (D >> 1)) + (oddEnd ? D : 0)) / S;
  const int32_t N = D - tail;
  // First pass: convert each line once into the first row that shows it, pairs in one call.
  int32_t e = D >> 1;
  int32_t line = 0;
  int32_t shown = -1;
  int32_t pending = -1;  // first row of a line that opens a pair, waiting for its partner
  for (int32_t k = 0; k < N; ++k) {
    if (line != shown) {
      shown = line;
      if (!L.opensPair(line)) {
        if (line == 0) {
          L.alone(0, L.at(k));
        } else {
          L.pair(line - 1, L.at(pending), L.at(k));
        }
      } else {
        pending = k;
      }
    }
    e -= S;
    if (e < 0) {
      ++line;
      e += D;
    }
  }
  if (oddEnd) L.alone(S - 1, L.at(N));
  // Second pass: every other row repeats the row above it, now final.
  e = D >> 1;
  line = 0;
  shown = -1;
  for (int32_t k = 0; k < D; ++k) {
    // Replays the same walk to tell converted rows from repeats; in the tail only row N was
    // converted. This must be evaluated before shown is updated.
    const bool converted = k < N ? line != shown : (oddEnd && k == N);
    if (k < N) shown = line;
    if (!converted) L.copy(k - 1, k);
    e -= S;
    if (e < 0) {
      ++line;
      e += D;
    }
  }
}

// Line j lands in row 2 * j and its mean with line j + 1 in the row below. dstDy is not consulted,
// so the destination must have 2 * srcDy rows.
void YUV_IMAGE_STRETCH2X(COLORCVT_YUV_IMAGE_PARAMS) {
  COLORCVT_LINES;
  const int32_t S = srcDy;
  if (S <= 0) return;
  int32_t upper;
  int32_t j;
  if (S == 1 || !L.opensPair(0)) {
    L.alone(0, L.at(0));
    upper = 0;
    j = 1;
  } else {
    // There is no row above the first pair, so a scratch line stands in as upper and the mean made
    // from it is discarded.
    L.doubleRow(scratch.row2, scratch.row, L.at(0), L.at(1), L.at(2), 0, 1);
    upper = 2;
    j = 2;
  }
  // Here upper is always 2 * (j - 1), the row of the last converted line, which must be complete
  // because the first mean is computed from it.
  for (; j + 1 < S; j += 2, upper += 4) {
    L.doubleRow(L.at(upper), L.at(upper + 1), L.at(upper + 2), L.at(upper + 3), L.at(upper + 4), j, j + 1);
  }
  if (j == S - 1) {
    // The lone last line supplies its row and the mean above it; the other two results go to two
    // different scratch lines.
    L.doubleRow(L.at(upper), L.at(upper + 1), L.at(upper + 2), scratch.row2, scratch.row, j, j);
    upper += 2;
  }
  // The last line has no mean below it and is repeated. For three lines from an even start, the
  // calls fill rows 0 to 4 and row 5 copies row 4.
  L.copy(upper, upper + 1);
}

void YUV_IMAGE_STRETCH2XPLUS(COLORCVT_YUV_IMAGE_PARAMS) {
  COLORCVT_LINES;
  const int32_t S = srcDy, D = dstDy;
  // S lines and the S - 1 means between them: line j is item 2 * j, the mean below it item 2 * j +
  // 1.
  const int32_t items = 2 * S - 1;
  // first[i]: the first row that shows item i (even items lines, odd items means).
  thread_local std::vector<int32_t> first;
  first.assign(static_cast<size_t>(items), -1);
  int32_t e = D >> 1;
  int32_t item = 0;
  for (int32_t k = 0; k < D; ++k) {
    // Rows after the last item go on showing it. With D of at least 2 * S a row advances by one
    // item at most, so none is skipped and first keeps no -1. Four lines to twelve rows give 0, 1,
    // 3, 4, 6, 7, 9.
    const int32_t shown = item < items - 1 ? item : items - 1;
    if (first[static_cast<size_t>(shown)] < 0) first[static_cast<size_t>(shown)] = k;
    e -= 2 * S;
    if (e < 0) {
      ++item;
      e += D;
    }
  }
  const auto p = [&](int32_t i) { return L.at(first[static_cast<size_t>(i)]); };
  int32_t j;
  if (L.opensPair(0) && S >= 2) {
    L.doubleRow(scratch.row2, scratch.row, p(0), p(1), p(2), 0, 1);
    j = 2;
  } else {
    L.alone(0, L.at(0));
    j = 1;
  }
  for (; j + 1 < S; j += 2) L.doubleRow(p(2 * j - 2), p(2 * j - 1), p(2 * j), p(2 * j + 1), p(2 * j + 2), j, j + 1);
  if (j == S - 1) L.doubleRow(p(2 * j - 2), p(2 * j - 1), p(2 * j), scratch.row2, scratch.row, j, j);
  // Rows no call wrote repeat the row above, in order, each after that row is final.
  int32_t next = 0;
  for (int32_t k = 0; k < D; ++k) {
    // The entries of first ascend, so one running index finds them all. Row 0 is always the first
    // of them, so the copy below never reaches for row -1.
    if (next < items && first[static_cast<size_t>(next)] == k) {
      ++next;
    } else {
      L.copy(k - 1, k);
    }
  }
}

int32_t YUVtoRGBWithTables(const YUVRowFunc* rowFuncs, const YUVRow2xFunc* row2xFuncs, const YUVImageFunc* images,
                           int32_t dstFormat, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                           int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy, const uint8_t* y, const uint8_t* u,
                           const uint8_t* v, int32_t srcWidth, int32_t srcHeight, int32_t yPitch, int32_t uPitch,
                           int32_t vPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy) {
  if (!converterArgumentsValid(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, y, srcWidth, srcHeight,
                               yPitch, srcX, srcY, srcDx, srcDy)) {
    return -1;
  }
  // The plane pitches must be positive, whereas the destination pitch may be negative. Entry
  // points count on this check to refuse a chroma pitch that came out as 0.
  if (yPitch < 1 || uPitch < 1 || vPitch < 1) return -1;
  // The two directions are chosen independently: the horizontal mode selects the row functions,
  // the vertical one the image driver, so any combination can occur.
  const ScaleMode horizontal = chooseScaleMode(dstDx, srcDx);
  const ScaleMode vertical = chooseScaleMode(dstDy, srcDy);
  // Holding the shared pointer keeps this set of tables alive to the end of the call, even if new
  // adjustments replace the current one meanwhile.
  const std::shared_ptr<const ColorTables> tables = currentColorTables();
  const int32_t slot = (tables->is_alpha ? 35 : 0) + dstFormat * 5 + horizontal;

  uint8_t* dstStart = firstRow(dst, dstHeight, dstPitch) + static_cast<ptrdiff_t>(dstY) * dstPitch +
                      static_cast<ptrdiff_t>(dstX) * bpp[dstFormat];
  const uint8_t* yStart = y + static_cast<ptrdiff_t>(srcY) * yPitch + srcX;
  const uint8_t* uStart = u + static_cast<ptrdiff_t>(srcY / 2) * uPitch + srcX / 2;
  const uint8_t* vStart = v + static_cast<ptrdiff_t>(srcY / 2) * vPitch + srcX / 2;
  const ScratchLines scratch = scratchLines(static_cast<size_t>(dstDx) * static_cast<size_t>(bpp[dstFormat]));
  images[vertical](dstStart, dstX, dstY, dstDx, dstDy, dstPitch, bpp[dstFormat], yStart, uStart, vStart, srcX, srcY,
                   srcDx, srcDy, yPitch, uPitch, vPitch, rowFuncs[slot], row2xFuncs[slot], *tables, scratch);
  return 0;
}

int32_t YUVtoRGB(int32_t dstFormat, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX,
                 int32_t dstY, int32_t dstDx, int32_t dstDy, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                 int32_t srcWidth, int32_t srcHeight, int32_t yPitch, int32_t uPitch, int32_t vPitch, int32_t srcX,
                 int32_t srcY, int32_t srcDx, int32_t srcDy) {
  return YUVtoRGBWithTables(YUVRowFuncs.data(), YUVRow2xFuncs.data(), YUVImageFuncs.data(), dstFormat, dst, dstWidth,
                            dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, y, u, v, srcWidth, srcHeight, yPitch, uPitch,
                            vPitch, srcX, srcY, srcDx, srcDy);
}

namespace {

// The planes of the plain entry points. A pitch below 1 is refused by the driver; the planes are
// then not derived from it.
struct Planes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t chromaPitch;
};

// For 48 rows with a pitch of 64, U starts at 3072 and V at 3840, with a chroma pitch of 32. A
// pitch of 1 yields a chroma pitch of 0, which the driver refuses with -1.
Planes i420Planes(const uint8_t* p, int32_t height, int32_t pitch) {
  if (pitch < 1 || height < 1) return {p, p, p, pitch};
  const ptrdiff_t luma = static_cast<ptrdiff_t>(height) * pitch;
  return {p, p + luma, p + luma + luma / 4, pitch / 2};
}

// The same layout with V stored before U, so the two chroma pointers change places.
Planes yv12Planes(const uint8_t* p, int32_t height, int32_t pitch) {
  const Planes i420 = i420Planes(p, height, pitch);
  return {i420.y, i420.v, i420.u, i420.chromaPitch};
}

Planes xingPlanes(const uint8_t* p, int32_t height, int32_t pitch) {
  if (pitch < 1 || height < 1) return {p, p, p, pitch};
  // Chroma starts after the luma height rounded up to a multiple of 16: for 100 rows, after (100 +
  // 15) & 0xFFF0 = 112. Each chroma row holds U in its left half and V in its right, hence the
  // full pitch.
  const uint8_t* chroma = p + static_cast<ptrdiff_t>((height + 15) & 0xFFF0) * pitch;
  return {p, chroma, chroma + (pitch >> 1), pitch};
}

}  // namespace

#define COLORCVT_PLANAR_ENTRY(NAME, PLANES, D)                                                                 \
  int32_t NAME##to##D(COLORCVT_CONVERTER_PARAMS) {                                                             \
    const Planes planes = PLANES(src, srcHeight, srcPitch);                                                    \
    const int32_t chroma = NAME##_IS_XING ? srcPitch : planes.chromaPitch;                                     \
    return YUVtoRGB(FMT_##D, dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, planes.y, planes.u, \
                    planes.v, srcWidth, srcHeight, srcPitch, chroma, chroma, srcX, srcY, srcDx, srcDy);        \
  }
// The entry macro pastes these names together, so they must be defined before the expansions
// further down.
#define I420_IS_XING false
#define YV12_IS_XING false
#define XING_IS_XING true
// The x variants receive U and V as separate pointers, so YV12 needs no swap and forwards them as
// they are.
#define COLORCVT_DEFINE_YUV_ENTRIES(D)                                                                             \
  COLORCVT_PLANAR_ENTRY(I420, i420Planes, D)                                                                       \
  COLORCVT_PLANAR_ENTRY(YV12, yv12Planes, D)                                                                       \
  int32_t I420to##D##x(COLORCVT_CONVERTER2_PARAMS) {                                                               \
    return YUVtoRGB(FMT_##D, dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, planeY, planeU, planeV, \
                    srcWidth, srcHeight, srcPitchY, srcPitchU, srcPitchV, srcX, srcY, srcDx, srcDy);               \
  }                                                                                                                \
  int32_t YV12to##D##x(COLORCVT_CONVERTER2_PARAMS) {                                                               \
    return I420to##D##x(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, planeY, planeU, planeV,      \
                        srcWidth, srcHeight, srcPitchY, srcPitchU, srcPitchV, srcX, srcY, srcDx, srcDy);           \
  }
COLORCVT_YUV_RGB_TARGETS(COLORCVT_DEFINE_YUV_ENTRIES)
#undef COLORCVT_DEFINE_YUV_ENTRIES
#define COLORCVT_DEFINE_XING_ENTRY(D) COLORCVT_PLANAR_ENTRY(XING, xingPlanes, D)
COLORCVT_XING_RGB_TARGETS(COLORCVT_DEFINE_XING_ENTRY)
#undef COLORCVT_DEFINE_XING_ENTRY
#undef I420_IS_XING
#undef YV12_IS_XING
#undef XING_IS_XING
#undef COLORCVT_PLANAR_ENTRY

namespace {

// The whole-picture path: the COPY or STRETCH2X walk of one format in both directions.
void oldI420toRGB(int32_t format, bool twice, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch,
                  uint8_t* dst, int32_t width, int32_t height, int32_t dstPitchPixels) {
  const int32_t bytes = bpp[format];
  const int32_t pitch = dstPitchPixels * bytes;
  const int32_t rows = twice ? 2 * height : height;
  // For a bottom-up picture dst moves to the last row in memory: four rows with a pitch of -192
  // add (1 - 4) * -192 = 576 bytes, and the driver then steps back towards the start.
  if (pitch < 0) dst += (1 - static_cast<ptrdiff_t>(rows)) * pitch;
  const std::shared_ptr<const ColorTables> tables = currentColorTables();
  const ScaleMode mode = twice ? STRETCH2X : COPY;
  const int32_t slot = (tables->is_alpha ? 35 : 0) + format * 5 + mode;
  const int32_t dstDx = twice ? 2 * width : width;
  const ScratchLines scratch = scratchLines(static_cast<size_t>(dstDx) * static_cast<size_t>(bytes));
  const YUVImageFunc image = twice ? YUV_IMAGE_STRETCH2X : YUV_IMAGE_COPY;
  image(dst, 0, 0, dstDx, rows, pitch, bytes, y, u, v, 0, 0, width, height, yPitch, yPitch / 2, yPitch / 2,
        YUVRowFuncs[static_cast<size_t>(slot)], YUVRow2xFuncs[static_cast<size_t>(slot)], *tables, scratch);
}

}  // namespace

void oldI420toRGB24(COLORCVT_OLD_YUV_PARAMS) {
  oldI420toRGB(FMT_RGB24, false, y, u, v, yPitch, dst, width, height, dstPitchPixels);
}
void oldI420toRGB555(COLORCVT_OLD_YUV_PARAMS) {
  oldI420toRGB(FMT_RGB555, false, y, u, v, yPitch, dst, width, height, dstPitchPixels);
}
void oldI420toRGB565(COLORCVT_OLD_YUV_PARAMS) {
  oldI420toRGB(FMT_RGB565, false, y, u, v, yPitch, dst, width, height, dstPitchPixels);
}
// The x2 variants double both directions, so dst must hold 2 * width by 2 * height pixels. As in
// the others, the pitch counts pixels, not bytes.
void oldI420toRGB24x2(COLORCVT_OLD_YUV_PARAMS) {
  oldI420toRGB(FMT_RGB24, true, y, u, v, yPitch, dst, width, height, dstPitchPixels);
}
void oldI420toRGB555x2(COLORCVT_OLD_YUV_PARAMS) {
  oldI420toRGB(FMT_RGB555, true, y, u, v, yPitch, dst, width, height, dstPitchPixels);
}
void oldI420toRGB565x2(COLORCVT_OLD_YUV_PARAMS) {
  oldI420toRGB(FMT_RGB565, true, y, u, v, yPitch, dst, width, height, dstPitchPixels);
}

}  // namespace colorconvert
