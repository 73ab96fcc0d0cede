/*
 * Scales and converts one rectangle between RGB layouts, one or two destination rows at a time.
 * RGBtoRGBWithTables checks the arguments, then picks the row converters by the two formats and
 * the horizontal scale and an image driver by the vertical scale, so the two directions scale
 * independently. The driver decides which source row feeds each destination row and works through
 * Rows. Repeated rows are copied from finished ones, so rows must be produced in order.
 */
#include "framework/colorconvert/rgb_to_rgb.h"

#include <cstddef>
#include <cstring>

namespace colorconvert {
namespace {

// Row addressing shared by the image drivers. Pitches are kept as ptrdiff_t, so a negative one
// steps towards lower addresses. The tables are held by reference and must outlive the object.
struct Rows {
  uint8_t* dst;
  ptrdiff_t dstPitch;
  size_t rowBytes;
  const uint8_t* src;
  ptrdiff_t srcPitch;
  int32_t dstDx;
  int32_t srcDx;
  RowFunc row;
  Row2xFunc row2x;
  const ColorTables& tables;

  uint8_t* at(int32_t k) const { return dst + k * dstPitch; }
  const uint8_t* source(int32_t j) const { return src + j * srcPitch; }
  void convert(int32_t j, int32_t k) const { row(at(k), dstDx, source(j), srcDx, tables); }
  // The drivers pass as upper a row that already holds the source row before j, as lower the row
  // meant for source row j, and as middle the row between them.
  void convertWithMean(int32_t upper, int32_t middle, int32_t lower, int32_t j) const {
    row2x(at(upper), at(middle), at(lower), dstDx, source(j), srcDx, tables);
  }
  // Copies the pixels but not the pitch padding, so bytes beside the rectangle stay as they are.
  // The two rows must not overlap.
  void copy(int32_t from, int32_t to) const { std::memcpy(at(to), at(from), rowBytes); }
};

Rows makeRows(uint8_t* dst, int32_t dstDx, int32_t dstPitch, int32_t dstBpp, const uint8_t* src, int32_t srcDx,
              int32_t srcPitch, RowFunc row, Row2xFunc row2x, const ColorTables& tables) {
  return Rows{dst, dstPitch, static_cast<size_t>(dstDx) * static_cast<size_t>(dstBpp), src, srcPitch, dstDx,
              srcDx, row, row2x, tables};
}

}  // namespace

void IMAGE_COPY(uint8_t* dst, int32_t dstDx, int32_t dstDy, int32_t dstPitch, int32_t dstBpp, const uint8_t* src,
                int32_t srcDx, int32_t, int32_t srcPitch, int32_t, RowFunc row, Row2xFunc row2x,
                const ColorTables& tables) {
  // Source row k feeds destination row k and the source height is ignored, so both heights have to
  // be equal. Widths may differ, as row does the horizontal scaling.
  const Rows r = makeRows(dst, dstDx, dstPitch, dstBpp, src, srcDx, srcPitch, row, row2x, tables);
  for (int32_t k = 0; k < dstDy; ++k) r.convert(k, k);
}

void IMAGE_SHRINK(uint8_t* dst, int32_t dstDx, int32_t dstDy, int32_t dstPitch, int32_t dstBpp, const uint8_t* src,
                  int32_t srcDx, int32_t srcDy, int32_t srcPitch, int32_t, RowFunc row, Row2xFunc row2x,
                  const ColorTables& tables) {
  const Rows r = makeRows(dst, dstDx, dstPitch, dstBpp, src, srcDx, srcPitch, row, row2x, tables);
  // The error e drops by dstDy for each source row passed and regains srcDy after each destination
  // row. With srcDy 5 and dstDy 2 it starts at 2 and falls to 0 and -2 while j reaches 2, so
  // source rows 0 and 2 are converted.
  int32_t e = srcDy >> 1;
  int32_t j = 0;
  for (int32_t k = 0; k < dstDy; ++k) {
    r.convert(j, k);
    do {
      e -= dstDy;
      ++j;
    } while (e >= 0);
    e += srcDy;
  }
}

void IMAGE_STRETCH(uint8_t* dst, int32_t dstDx, int32_t dstDy, int32_t dstPitch, int32_t dstBpp, const uint8_t* src,
                   int32_t srcDx, int32_t srcDy, int32_t srcPitch, int32_t, RowFunc row, Row2xFunc row2x,
                   const ColorTables& tables) {
  const Rows r = makeRows(dst, dstDx, dstPitch, dstBpp, src, srcDx, srcPitch, row, row2x, tables);
  // With srcDy 2 and dstDy 3, e starts at 1. Row 1 takes it to -1, so source row 1 is converted
  // and e becomes 2; row 2 takes it to 0 and copies row 1.
  int32_t e = dstDy >> 1;
  r.convert(0, 0);
  int32_t j = 0;
  for (int32_t k = 1; k < dstDy; ++k) {
    e -= srcDy;
    if (e < 0) {
      e += dstDy;
      ++j;
      r.convert(j, k);
    } else {
      r.copy(k - 1, k);
    }
  }
}

void IMAGE_STRETCH2X(uint8_t* dst, int32_t dstDx, int32_t, int32_t dstPitch, int32_t dstBpp, const uint8_t* src,
                     int32_t srcDx, int32_t srcDy, int32_t srcPitch, int32_t, RowFunc row, Row2xFunc row2x,
                     const ColorTables& tables) {
  const Rows r = makeRows(dst, dstDx, dstPitch, dstBpp, src, srcDx, srcPitch, row, row2x, tables);
  r.convert(0, 0);
  if (srcDy == 1) {
    r.copy(0, 1);
    return;
  }
  // Source rows land on even destination rows. With srcDy 3 the calls cover rows 0 to 2 and 2 to
  // 4; the last source row has no successor, so row 5 repeats row 4. This writes 2 * srcDy rows,
  // which dstDy must match.
  for (int32_t j = 1; j < srcDy; ++j) r.convertWithMean(2 * j - 2, 2 * j - 1, 2 * j, j);
  r.copy(2 * srcDy - 2, 2 * srcDy - 1);
}

void IMAGE_STRETCH2XPLUS(uint8_t* dst, int32_t dstDx, int32_t dstDy, int32_t dstPitch, int32_t dstBpp,
                         const uint8_t* src, int32_t srcDx, int32_t srcDy, int32_t srcPitch, int32_t, RowFunc row,
                         Row2xFunc row2x, const ColorTables& tables) {
  const Rows r = makeRows(dst, dstDx, dstPitch, dstBpp, src, srcDx, srcPitch, row, row2x, tables);
  const int32_t finalRun = stretch2xPlusFinalRun(dstDy, srcDy);
  r.convert(0, 0);
  // At e >= 0 a row repeats the current source row, down to -dstDy it waits for a mean, and below
  // that it takes the next source row. With dstDy 7 and srcDy 3, e starts at 3: row 1 waits at -3,
  // row 2 converts at -9 and e becomes 5, rows 3 and 4 wait at -1 and -7, row 5 converts at -13.
  int32_t e = dstDy >> 1;
  int32_t last = 0;          // the last row holding the latest converted source row
  int32_t pendingFirst = 0;  // rows waiting for the next mean
  int32_t pendingCount = 0;
  int32_t j = 0;
  for (int32_t k = 1; k < dstDy - finalRun; ++k) {
    e -= 2 * srcDy;
    if (e >= 0) {
      r.copy(k - 1, k);
      last = k;
    } else if (e >= -dstDy) {
      if (pendingCount++ == 0) pendingFirst = k;
    } else {
      // Waiting rows can be filled only now that the next source row is at hand; the first gets
      // the mean and the others copy it. While 2 * srcDy is below dstDy, e cannot jump over the
      // waiting band, so pendingFirst is current here.
      r.convertWithMean(last, pendingFirst, k, ++j);
      for (int32_t p = 1; p < pendingCount; ++p) r.copy(pendingFirst + p - 1, pendingFirst + p);
      pendingCount = 0;
      last = k;
      e += 2 * dstDy;
    }
  }
  for (int32_t k = dstDy - finalRun; k < dstDy; ++k) r.copy(k - 1, k);
}

bool rectanglesValid(int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy,
                     int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy) {
  if (dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1) return false;
  if (dstX < 0 || dstDx < 1 || dstY < 0 || dstDy < 1 || srcX < 0 || srcDx < 1 || srcY < 0 || srcDy < 1) {
    return false;
  }
  // In 64 bits, so that huge offsets cannot wrap round.
  return int64_t{dstX} + dstDx <= dstWidth && int64_t{dstY} + dstDy <= dstHeight &&
         int64_t{srcX} + srcDx <= srcWidth && int64_t{srcY} + srcDy <= srcHeight;
}

bool converterArgumentsValid(const void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX,
                             int32_t dstY, int32_t dstDx, int32_t dstDy, const void* src, int32_t srcWidth,
                             int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx,
                             int32_t srcDy) {
  if (!multipleOf4(dst) || (dstPitch & 3) || !multipleOf4(src) || (srcPitch & 3)) return false;
  return rectanglesValid(dstWidth, dstHeight, dstX, dstY, dstDx, dstDy, srcWidth, srcHeight, srcX, srcY, srcDx,
                         srcDy);
}

int32_t RGBtoRGBWithTables(const RowFunc* rowFuncs, const Row2xFunc* row2xFuncs, int32_t dstFormat, uint8_t* dst,
                           int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,
                           int32_t dstDx, int32_t dstDy, int32_t srcFormat, const uint8_t* src, int32_t srcWidth,
                           int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx,
                           int32_t srcDy) {
  if (!converterArgumentsValid(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth,
                               srcHeight, srcPitch, srcX, srcY, srcDx, srcDy)) {
    return -1;
  }
  const ScaleMode horizontal = chooseScaleMode(dstDx, srcDx);
  const ScaleMode vertical = chooseScaleMode(dstDy, srcDy);
  // Five scale modes per source format and seven source formats per destination format:
  // destination 2, source 3 and mode 1 give 70 + 15 + 1 = 86.
  const int32_t slot = dstFormat * 35 + srcFormat * 5 + horizontal;
  const RowFunc row = rowFuncs[slot];
  const Row2xFunc row2x = row2xFuncs[slot];
  const ImageFunc image = ImageFuncs[vertical];
  if (!row || !row2x || !image) return 1;

  // For a negative pitch firstRow yields the highest address and dstY steps down from it: height
  // 4, pitch -16 and dstY 1 give byte 48 - 16 = 32.
  uint8_t* dstStart = firstRow(dst, dstHeight, dstPitch) + static_cast<ptrdiff_t>(dstY) * dstPitch +
                      static_cast<ptrdiff_t>(bpp[dstFormat]) * dstX;
  const uint8_t* srcStart = firstRow(src, srcHeight, srcPitch) + static_cast<ptrdiff_t>(srcY) * srcPitch +
                            static_cast<ptrdiff_t>(bpp[srcFormat]) * srcX;
  // The local shared pointer keeps this table set alive until the driver returns, even if another
  // one becomes current meanwhile.
  const std::shared_ptr<const ColorTables> tables = currentColorTables();
  image(dstStart, dstDx, dstDy, dstPitch, bpp[dstFormat], srcStart, srcDx, srcDy, srcPitch, bpp[srcFormat], row,
        row2x, *tables);
  return 0;
}

int32_t RGBtoRGB(int32_t dstFormat, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                 int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy, int32_t srcFormat, const uint8_t* src,
                 int32_t srcWidth, int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx,
                 int32_t srcDy) {
  return RGBtoRGBWithTables(RowFuncs.data(), Row2xFuncs.data(), dstFormat, dst, dstWidth, dstHeight, dstPitch, dstX,
                            dstY, dstDx, dstDy, srcFormat, src, srcWidth, srcHeight, srcPitch, srcX, srcY, srcDx,
                            srcDy);
}

#define COLORCVT_DEFINE_CONVERTER(S, D)                                                                        \
  int32_t S##to##D(COLORCVT_CONVERTER_PARAMS) {                                                                \
    return RGBtoRGB(FMT_##D, dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, FMT_##S, src,       \
                    srcWidth, srcHeight, srcPitch, srcX, srcY, srcDx, srcDy);                                  \
  }
COLORCVT_RGB_CONVERTERS(COLORCVT_DEFINE_CONVERTER)
#undef COLORCVT_DEFINE_CONVERTER

}  // namespace colorconvert
