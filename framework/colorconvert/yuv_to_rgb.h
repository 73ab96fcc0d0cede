// The YUV-to-RGB converters: planar 4:2:0 pictures (I420, YV12, XING) into the six RGB formats at
// any scale. One driver checks the arguments and picks a row converter, a double-row converter
// (both by hue flag, destination format and horizontal scaling mode) and an image driver (by the
// vertical mode); the image drivers walk the lines, the row converters the columns.
//
// Members read the colour tables from the set the conversion took at its start, passed last.
#pragma once

#include <array>
#include <cstdint>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/rgb_row_converters.h"
#include "framework/colorconvert/rgb_to_rgb.h"

namespace colorconvert {

// Two luma lines that share one chroma line into destination lines A and B: destination (A, B, x
// not read, dx), luma A, luma B, the U and V samples of the first pixel, source x (parity only),
// source dx.
using YUVRowFunc = void (*)(uint8_t* dstA, uint8_t* dstB, int32_t dstX, int32_t dstDx, const uint8_t* lumaA,
                            const uint8_t* lumaB, const uint8_t* u, const uint8_t* v, int32_t srcX, int32_t srcDx,
                            const ColorTables& tables);

// The same pair into a first and a second row, with the first middle row (mean of the upper row,
// already converted, and the first row) and the second middle row (mean of the first and second).
using YUVRow2xFunc = void (*)(const uint8_t* upper, uint8_t* firstMiddle, uint8_t* first, uint8_t* secondMiddle,
                              uint8_t* second, int32_t dstX, int32_t dstDx, const uint8_t* luma1, const uint8_t* luma2,
                              const uint8_t* u, const uint8_t* v, int32_t srcX, int32_t srcDx,
                              const ColorTables& tables);

// Lines that receive what a conversion throws away; never part of a destination.
struct ScratchLines {
  uint8_t* row;   // discarded second lines and first middle rows
  uint8_t* row2;  // stands in for a missing upper row; discarded second middle rows
};

// Walks the lines of one rectangle: destination (first pixel, x, y, dx, dy, pitch, bytes per
// pixel), the first luma and chroma samples, source (x, y, dx, dy), the Y, U and V pitches (each
// chroma plane steps by its own), the row converters, the tables and the scratch lines.
using YUVImageFunc = void (*)(uint8_t* dst, int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy, int32_t dstPitch,
                              int32_t dstBpp, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t srcX,
                              int32_t srcY, int32_t srcDx, int32_t srcDy, int32_t yPitch, int32_t uPitch,
                              int32_t vPitch, YUVRowFunc row, YUVRow2xFunc row2x, const ColorTables& tables,
                              const ScratchLines& scratch);

#define COLORCVT_YUV_IMAGE_PARAMS                                                                                     \
  uint8_t *dst, int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy, int32_t dstPitch, int32_t dstBpp,           \
      const uint8_t *y, const uint8_t *u, const uint8_t *v, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy, \
      int32_t yPitch, int32_t uPitch, int32_t vPitch, YUVRowFunc row, YUVRow2xFunc row2x, const ColorTables &tables,  \
      const ScratchLines &scratch

void YUV_IMAGE_SHRINK(COLORCVT_YUV_IMAGE_PARAMS);
void YUV_IMAGE_COPY(COLORCVT_YUV_IMAGE_PARAMS);
void YUV_IMAGE_STRETCH(COLORCVT_YUV_IMAGE_PARAMS);
void YUV_IMAGE_STRETCH2X(COLORCVT_YUV_IMAGE_PARAMS);
void YUV_IMAGE_STRETCH2XPLUS(COLORCVT_YUV_IMAGE_PARAMS);

inline constexpr std::array<YUVImageFunc, 5> YUVImageFuncs = {YUV_IMAGE_SHRINK, YUV_IMAGE_COPY, YUV_IMAGE_STRETCH,
                                                              YUV_IMAGE_STRETCH2X, YUV_IMAGE_STRETCH2XPLUS};

// Index is_alpha x 35 + destination format x 5 + horizontal mode; the five slots of format 5 in
// each half and entries 70 and 71 are null.
extern const std::array<YUVRowFunc, 72> YUVRowFuncs;
extern const std::array<YUVRow2xFunc, 72> YUVRow2xFuncs;

// X(name, format number) for the six destination formats.
#define COLORCVT_YUV_DESTINATIONS(X) X(RGB32, 0) X(BGR32, 1) X(RGB24, 2) X(RGB565, 3) X(RGB555, 4) X(RGB8, 6)
// X(destination, format number, mode, mode number).
#define COLORCVT_YUV_MODES(X, D, d) \
  X(D, d, SHRINK, 0) X(D, d, COPY, 1) X(D, d, STRETCH, 2) X(D, d, STRETCH2X, 3) X(D, d, STRETCH2XPLUS, 4)

#define COLORCVT_YUV_ROW_PARAMS                                                                          \
  uint8_t *dstA, uint8_t *dstB, int32_t dstX, int32_t dstDx, const uint8_t *lumaA, const uint8_t *lumaB, \
      const uint8_t *u, const uint8_t *v, int32_t srcX, int32_t srcDx, const ColorTables &tables
#define COLORCVT_YUV_ROW2X_PARAMS                                                                                   \
  const uint8_t *upper, uint8_t *firstMiddle, uint8_t *first, uint8_t *secondMiddle, uint8_t *second, int32_t dstX, \
      int32_t dstDx, const uint8_t *luma1, const uint8_t *luma2, const uint8_t *u, const uint8_t *v, int32_t srcX,  \
      int32_t srcDx, const ColorTables &tables

#define COLORCVT_DECLARE_YUV_ROWS(D, d, MODE, m)             \
  void YUVto##D##_ROW_##MODE(COLORCVT_YUV_ROW_PARAMS);       \
  void YUVto##D##_ROW_##MODE##_HUE(COLORCVT_YUV_ROW_PARAMS); \
  void YUVto##D##_ROW2X_##MODE(COLORCVT_YUV_ROW2X_PARAMS);   \
  void YUVto##D##_ROW2X_##MODE##_HUE(COLORCVT_YUV_ROW2X_PARAMS);
#define COLORCVT_DECLARE_YUV_DESTINATION(D, d) COLORCVT_YUV_MODES(COLORCVT_DECLARE_YUV_ROWS, D, d)
COLORCVT_YUV_DESTINATIONS(COLORCVT_DECLARE_YUV_DESTINATION)
#undef COLORCVT_DECLARE_YUV_DESTINATION
#undef COLORCVT_DECLARE_YUV_ROWS

// Checks the arguments, picks the converters and converts: 0, or -1 for refused arguments.
int32_t YUVtoRGB(int32_t dstFormat, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX,
                 int32_t dstY, int32_t dstDx, int32_t dstDy, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                 int32_t srcWidth, int32_t srcHeight, int32_t yPitch, int32_t uPitch, int32_t vPitch, int32_t srcX,
                 int32_t srcY, int32_t srcDx, int32_t srcDy);

// The same with the row tables and image drivers given, so that tests can drive it with
// recording members.
int32_t YUVtoRGBWithTables(const YUVRowFunc* rowFuncs, const YUVRow2xFunc* row2xFuncs, const YUVImageFunc* images,
                           int32_t dstFormat, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                           int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy, const uint8_t* y, const uint8_t* u,
                           const uint8_t* v, int32_t srcWidth, int32_t srcHeight, int32_t yPitch, int32_t uPitch,
                           int32_t vPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy);

#define COLORCVT_CONVERTER2_PARAMS                                                                                \
  uint8_t *dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY, int32_t dstDx, \
      int32_t dstDy, const uint8_t *planeY, const uint8_t *planeU, const uint8_t *planeV, int32_t srcWidth,       \
      int32_t srcHeight, int32_t srcPitchY, int32_t srcPitchU, int32_t srcPitchV, int32_t srcX, int32_t srcY,     \
      int32_t srcDx, int32_t srcDy

// X(destination) for the destinations of the I420 and YV12 entry points; XING has no BGR32 and no
// RGB555 entry.
#define COLORCVT_YUV_RGB_TARGETS(X) X(RGB32) X(BGR32) X(RGB24) X(RGB565) X(RGB555) X(RGB8)
#define COLORCVT_XING_RGB_TARGETS(X) X(RGB32) X(RGB24) X(RGB565) X(RGB8)

#define COLORCVT_DECLARE_YUV_ENTRIES(D)             \
  int32_t I420to##D(COLORCVT_CONVERTER_PARAMS);     \
  int32_t YV12to##D(COLORCVT_CONVERTER_PARAMS);     \
  int32_t I420to##D##x(COLORCVT_CONVERTER2_PARAMS); \
  int32_t YV12to##D##x(COLORCVT_CONVERTER2_PARAMS);
COLORCVT_YUV_RGB_TARGETS(COLORCVT_DECLARE_YUV_ENTRIES)
#undef COLORCVT_DECLARE_YUV_ENTRIES
#define COLORCVT_DECLARE_XING_ENTRY(D) int32_t XINGto##D(COLORCVT_CONVERTER_PARAMS);
COLORCVT_XING_RGB_TARGETS(COLORCVT_DECLARE_XING_ENTRY)
#undef COLORCVT_DECLARE_XING_ENTRY

// The whole-picture converters: Y, U, V, Y pitch (the chroma pitch is half of it), destination,
// width, height, destination pitch in pixels (negative for bottom-up). No checks.
#define COLORCVT_OLD_YUV_PARAMS                                                                                      \
  const uint8_t *y, const uint8_t *u, const uint8_t *v, int32_t yPitch, uint8_t *dst, int32_t width, int32_t height, \
      int32_t dstPitchPixels
void oldI420toRGB24(COLORCVT_OLD_YUV_PARAMS);
void oldI420toRGB555(COLORCVT_OLD_YUV_PARAMS);
void oldI420toRGB565(COLORCVT_OLD_YUV_PARAMS);
void oldI420toRGB24x2(COLORCVT_OLD_YUV_PARAMS);
void oldI420toRGB555x2(COLORCVT_OLD_YUV_PARAMS);
void oldI420toRGB565x2(COLORCVT_OLD_YUV_PARAMS);

}  // namespace colorconvert
