// The colour-converter library's boundary: colour-format ids, the converter signatures and the
// COLORCVT_* entry points. Plain functions; everything else of the library is internal.
#pragma once

#include <cstdint>

// Colour-format ids. Id 14 names no format (CID_UNKNOWN) and ends every converter list.
enum : int32_t {
  CID_I420 = 0,
  CID_YV12 = 1,
  CID_YVU9 = 2,
  CID_YUY2 = 3,
  CID_UYVY = 4,
  CID_RGB32 = 5,
  CID_RGB24 = 6,
  CID_RGB565 = 7,
  CID_RGB555 = 8,
  CID_RGB8 = 9,
  CID_XING = 10,
  CID_ARGB = 11,
  CID_YUVA = 12,
  CID_YUVU = 13,
  CID_LIST_END = 14,
  CID_UNKNOWN = 14,
  CID_BGR32 = 15,
  CID_BGR24 = 16,
  CID_XRGB32 = 17,
  CID_RGB444 = 18,
  CID_MC12 = 19,
  CID_MCAM = 20,
  CID_MCS3 = 21,
  CID_IGOR = 22,
  CID_DVPF = 23,
  CID_LIBVA = 24,
  CID_NV21 = 25,
  // One past the last id that has a format record.
  CID_FORMAT_COUNT = 26,
};

// A converter: destination (pointer, width, height, pitch, x, y, dx, dy), then the source likewise.
// Pitches are signed bytes; a negative pitch stores the picture bottom-up. Results: 0 converted,
// 1 no row converter for the formats, -1 arguments refused; nothing is written unless 0.
using ConverterFunc = int32_t (*)(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                                  int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy,
                                  const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcPitch,
                                  int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy);

// A converter whose source comes as up to three planes (Y, U, V, with a pitch each).
using ConverterFunc2 = int32_t (*)(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch,
                                   int32_t dstX, int32_t dstY, int32_t dstDx, int32_t dstDy,
                                   const uint8_t* planeY, const uint8_t* planeU, const uint8_t* planeV,
                                   int32_t srcWidth, int32_t srcHeight,
                                   int32_t srcPitchY, int32_t srcPitchU, int32_t srcPitchV,
                                   int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy);

// Callbacks of the scans; a non-zero result accepts the entry and ends the scan.
using ColorFormatScanFunc = int32_t (*)(void* context, int32_t outputId, ConverterFunc converter, void* reserved);
using ColorFormatScanAllFunc = int32_t (*)(void* context, int32_t outputId, ConverterFunc converter);

int32_t COLORCVT_GetQZColorGUID(void* guid);
ConverterFunc COLORCVT_GetColorConverter(int32_t inputId, int32_t outputId);
ConverterFunc2 COLORCVT_GetColorConverter2(int32_t inputId, int32_t outputId);
int32_t COLORCVT_ScanCompatibleColorFormats(int32_t inputId, uint32_t outputMask, void* context,
                                            ColorFormatScanFunc callback);
int32_t COLORCVT_ScanAllCompatibleColorFormats(int32_t inputId, void* context, ColorFormatScanAllFunc callback);

// The whole-picture I420-to-RGB path: format code 7 RGB24, 8 RGB555, 9 RGB565; a flag whose low
// 16 bits are set selects the double-size converter. The destination pitch is in pixels.
void COLORCVT_ConvertYUVtoRGB(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch, uint8_t* dst,
                              int32_t width, int32_t height, int32_t dstPitchPixels, int32_t formatCode,
                              int32_t flag);
// Whole RGB24 picture (rows padded to 4 bytes) into I420 (luma pitch = width); source first.
int32_t COLORCVT_ConvertRGBtoYUV(const uint8_t* rgb24, uint8_t* i420, int32_t width, int32_t height);
// Whole RGB24 picture into a 32-bit picture (rows of 4 x width bytes); source first. The third and
// fourth arguments are not read.
int32_t COLORCVT_ConvertRGB24toXRGB(const uint8_t* rgb24, uint8_t* xrgb, int32_t unused1, int32_t unused2,
                                    int32_t width, int32_t height);

// Blends a YUVA picture (second) over an I420 frame (first) into an I420 picture (third,
// which may be the first), each at its even position, over dx by dy pixels; the last argument
// is not read. 0 blended, -1 arguments refused (nothing written).
int32_t COLORCVT_I420andYUVA(uint8_t* pixels1, int32_t width1, int32_t height1, int32_t pitch1, int32_t x1, int32_t y1,
                             uint8_t* pixels2, int32_t width2, int32_t height2, int32_t pitch2, int32_t x2, int32_t y2,
                             uint8_t* pixels3, int32_t width3, int32_t height3, int32_t pitch3, int32_t x3, int32_t y3,
                             int32_t dx, int32_t dy, int32_t flag);

// Colour tables and picture adjustments (brightness, contrast, saturation, hue in -1..1).
void COLORCVT_InitColorConverter();
void COLORCVT_SetColorAdjustments(float brightness, float contrast, float saturation, float hue);
void COLORCVT_GetColorAdjustments(float* brightness, float* contrast, float* saturation, float* hue);

// Eight-bit palettes; colour words hold R in bits 7-0, G in 15-8, B in 23-16.
int32_t COLORCVT_SetRGB8Palette(int32_t count, const uint32_t* colours, const uint32_t* indexes);
int32_t COLORCVT_SuggestRGB8Palette(int32_t count, uint32_t* colours);

// Luma sharpening in place.
int32_t COLORCVT_SetSharpnessAdjustments(float sharpness, int16_t expand);
void COLORCVT_GetSharpnessAdjustments(float* sharpness, int16_t* expand);
void COLORCVT_Enhance(uint8_t* luma, int32_t height, int32_t width, int32_t pitch, float sharpness);
void COLORCVT_EnhanceUniform(uint8_t* luma, int32_t height, int32_t width, int32_t pitch, float sharpness);
