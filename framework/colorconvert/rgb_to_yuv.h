// The RGB-to-YUV converters: seven RGB layouts into I420 in four chroma resampling modes, ARGB
// into YUV with an alpha plane, and RGB32 into packed YUY2.
#pragma once

#include <array>
#include <cstdint>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/rgb_to_rgb.h"

namespace colorconvert {

// Source layout numbers of the I420 driver: the RGB format numbers plus 7 (BGR32) and 8 (BGR24).
enum RGBtoI420Format : int32_t { I420_FROM_RGB32 = 0, I420_FROM_RGB24 = 2, I420_FROM_RGB565 = 3,
                                 I420_FROM_RGB555 = 4, I420_FROM_RGB8 = 6, I420_FROM_BGR32 = 7,
                                 I420_FROM_BGR24 = 8 };

inline constexpr int32_t RGBtoI420Bpp[9] = {4, 4, 3, 2, 2, 2, 1, 4, 3};

// Two source rows (an even number of pixels) into two luma rows and one U and one V row.
using RGBtoI420RowsFunc = void (*)(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0,
                                   const uint8_t* s1, int32_t width, const ColorTables& tables);
// Four source rows into four luma rows and two chroma rows, each from the rows of one field.
using RGBtoI420FieldsFunc = void (*)(uint8_t* y0, uint8_t* y1, uint8_t* y2, uint8_t* y3, uint8_t* u0, uint8_t* v0,
                                     uint8_t* u1, uint8_t* v1, const uint8_t* s0, const uint8_t* s1,
                                     const uint8_t* s2, const uint8_t* s3, int32_t width,
                                     const ColorTables& tables);

// Index format number x 3 + mode (0 average, 1 top row, 2 bottom row); format number for mode 3.
extern const std::array<RGBtoI420RowsFunc, 27> RGBtoI420RowFuncs;
extern const std::array<RGBtoI420FieldsFunc, 9> RGBtoI420FieldFuncs;

int32_t RGBtoI420(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,
                  int32_t dstDx, int32_t dstDy, int32_t format, const uint8_t* src, int32_t srcWidth,
                  int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy);

int32_t RGB32toI420(COLORCVT_CONVERTER_PARAMS);
int32_t BGR_32toI420(COLORCVT_CONVERTER_PARAMS);
int32_t RGB24toI420(COLORCVT_CONVERTER_PARAMS);
int32_t BGR24toI420(COLORCVT_CONVERTER_PARAMS);
int32_t RGB565toI420(COLORCVT_CONVERTER_PARAMS);
int32_t RGB555toI420(COLORCVT_CONVERTER_PARAMS);
int32_t RGB8toI420(COLORCVT_CONVERTER_PARAMS);
int32_t ARGBtoYUVA(COLORCVT_CONVERTER_PARAMS);
int32_t RGB32toYUY2(COLORCVT_CONVERTER_PARAMS);

}  // namespace colorconvert
