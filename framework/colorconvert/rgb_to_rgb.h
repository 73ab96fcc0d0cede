// The RGB-to-RGB scaling driver, its five image drivers (one per vertical scaling mode) and the
// thirty RGB-to-RGB converters.
#pragma once

#include <array>
#include <cstdint>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/rgb_row_converters.h"

namespace colorconvert {

// Walks the destination rows of one rectangle: destination (first pixel, dx, dy, pitch, bytes per
// pixel), source likewise, the row converters to use and the table set of the conversion.
using ImageFunc = void (*)(uint8_t* dst, int32_t dstDx, int32_t dstDy, int32_t dstPitch, int32_t dstBpp,
                           const uint8_t* src, int32_t srcDx, int32_t srcDy, int32_t srcPitch, int32_t srcBpp,
                           RowFunc row, Row2xFunc row2x, const ColorTables& tables);

void IMAGE_SHRINK(uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                  RowFunc, Row2xFunc, const ColorTables&);
void IMAGE_COPY(uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                RowFunc, Row2xFunc, const ColorTables&);
void IMAGE_STRETCH(uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                   RowFunc, Row2xFunc, const ColorTables&);
void IMAGE_STRETCH2X(uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                     int32_t, RowFunc, Row2xFunc, const ColorTables&);
void IMAGE_STRETCH2XPLUS(uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                         int32_t, RowFunc, Row2xFunc, const ColorTables&);

inline constexpr std::array<ImageFunc, 5> ImageFuncs = {IMAGE_SHRINK, IMAGE_COPY, IMAGE_STRETCH, IMAGE_STRETCH2X,
                                                        IMAGE_STRETCH2XPLUS};

// Checks the arguments, picks the row converters and image driver by the formats and scaling
// modes and converts: 0, 1 when a format has no row converters, -1 for refused arguments.
int32_t RGBtoRGB(int32_t dstFormat, uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                 int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy, int32_t srcFormat, const uint8_t* src,
                 int32_t srcWidth, int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx,
                 int32_t srcDy);

// The same with the row tables given, so that tests can drive it with recording rows.
int32_t RGBtoRGBWithTables(const RowFunc* rowFuncs, const Row2xFunc* row2xFuncs, int32_t dstFormat, uint8_t* dst,
                           int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,
                           int32_t dstDx, int32_t dstDy, int32_t srcFormat, const uint8_t* src, int32_t srcWidth,
                           int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx,
                           int32_t srcDy);

// The common argument checks of the scaling converters; true when the call may proceed.
bool converterArgumentsValid(const void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX,
                             int32_t dstY, int32_t dstDx, int32_t dstDy, const void* src, int32_t srcWidth,
                             int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx,
                             int32_t srcDy);

// Checks 2 to 4 of the above: sizes, rectangle origins and extents, rectangles inside the pictures.
bool rectanglesValid(int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy,
                     int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy);

inline bool multipleOf4(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

// Row 0 of a picture: the pointer itself, or for a negative pitch (bottom-up) the last row in memory.
inline const uint8_t* firstRow(const uint8_t* p, int32_t height, int32_t pitch) {
  return pitch < 0 ? p + (1 - static_cast<ptrdiff_t>(height)) * pitch : p;
}
inline uint8_t* firstRow(uint8_t* p, int32_t height, int32_t pitch) {
  return pitch < 0 ? p + (1 - static_cast<ptrdiff_t>(height)) * pitch : p;
}

#define COLORCVT_CONVERTER_PARAMS                                                                           \
  uint8_t *dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,          \
      int32_t dstDx, int32_t dstDy, const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch, \
      int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy

// X(source, destination) for the thirty converters.
#define COLORCVT_RGB_CONVERTERS(X)                                                                            \
  X(RGB32, RGB32) X(RGB32, BGR32) X(RGB32, RGB24) X(RGB32, RGB565) X(RGB32, RGB555) X(RGB32, RGB8)            \
  X(RGB24, RGB32) X(RGB24, BGR32) X(RGB24, RGB24) X(RGB24, RGB565) X(RGB24, RGB555) X(RGB24, RGB8)            \
  X(RGB565, RGB32) X(RGB565, BGR32) X(RGB565, RGB24) X(RGB565, RGB565) X(RGB565, RGB555) X(RGB565, RGB8)      \
  X(RGB555, RGB32) X(RGB555, BGR32) X(RGB555, RGB24) X(RGB555, RGB565) X(RGB555, RGB555) X(RGB555, RGB8)      \
  X(RGB8, RGB32) X(RGB8, BGR32) X(RGB8, RGB24) X(RGB8, RGB565) X(RGB8, RGB555) X(RGB8, RGB8)

#define COLORCVT_DECLARE_CONVERTER(S, D) int32_t S##to##D(COLORCVT_CONVERTER_PARAMS);
COLORCVT_RGB_CONVERTERS(COLORCVT_DECLARE_CONVERTER)
#undef COLORCVT_DECLARE_CONVERTER

}  // namespace colorconvert
