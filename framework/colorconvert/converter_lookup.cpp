// The converter lists, searched by input and output colour-format id, and the whole-picture
// wrappers.
#include <cstddef>

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/rgb_to_rgb.h"
#include "framework/colorconvert/rgb_to_yuv.h"
#include "framework/colorconvert/yuv_to_rgb.h"
#include "framework/colorconvert/yuv_to_yuv.h"
#include "framework/runtime/qz_result.h"

namespace colorconvert {
namespace {

// The whole-picture I420-to-RGB converters in the order of their format codes.
using OldYUVtoRGBFunc = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint8_t*, int32_t,
                                 int32_t, int32_t);
constexpr OldYUVtoRGBFunc kOldYUVtoRGB[6] = {oldI420toRGB24,   oldI420toRGB555,   oldI420toRGB565,
                                             oldI420toRGB24x2, oldI420toRGB555x2, oldI420toRGB565x2};

template <class F>
struct Entry {
  int32_t output;
  F converter;
};
using Pair = Entry<ConverterFunc>;
using Pair2 = Entry<ConverterFunc2>;

constexpr Pair kEnd{CID_LIST_END, nullptr};

constexpr Pair kFromI420[] = {{CID_I420, I420toI420},     {CID_YV12, I420toYV12},     {CID_YUY2, I420toYUY2},
                              {CID_UYVY, I420toUYVY},     {CID_RGB32, I420toRGB32},   {CID_RGB24, I420toRGB24},
                              {CID_RGB565, I420toRGB565}, {CID_RGB555, I420toRGB555}, {CID_RGB8, I420toRGB8},
                              {CID_BGR32, I420toBGR32},   {CID_ARGB, I420toRGB32},    kEnd};
constexpr Pair kFromYV12[] = {{CID_I420, YV12toI420},     {CID_YV12, YV12toYV12},     {CID_YUY2, YV12toYUY2},
                              {CID_UYVY, YV12toUYVY},     {CID_RGB32, YV12toRGB32},   {CID_RGB24, YV12toRGB24},
                              {CID_RGB565, YV12toRGB565}, {CID_RGB555, YV12toRGB555}, {CID_RGB8, YV12toRGB8},
                              {CID_BGR32, YV12toBGR32},   {CID_ARGB, YV12toRGB32},    kEnd};
constexpr Pair kFromYVU9[] = {{CID_I420, YVU9toI420}, kEnd};
constexpr Pair kFromYUY2[] = {
    {CID_YUY2, YUY2toYUY2}, {CID_I420, YUY2toI420}, {CID_UYVY, YUY2toUYVY}, {CID_YV12, YUY2toYV12}, kEnd};
constexpr Pair kFromUYVY[] = {
    {CID_I420, UYVYtoI420}, {CID_YV12, UYVYtoYV12}, {CID_YUY2, UYVYtoYUY2}, {CID_UYVY, UYVYtoUYVY}, kEnd};
constexpr Pair kFromRGB32[] = {{CID_I420, RGB32toI420},     {CID_RGB32, RGB32toRGB32},   {CID_RGB24, RGB32toRGB24},
                               {CID_RGB565, RGB32toRGB565}, {CID_RGB555, RGB32toRGB555}, {CID_RGB8, RGB32toRGB8},
                               {CID_BGR32, RGB32toBGR32},   {CID_ARGB, RGB32toRGB32},    {CID_YUVA, ARGBtoYUVA},
                               {CID_YUY2, RGB32toYUY2},     kEnd};
constexpr Pair kFromRGB24[] = {{CID_I420, RGB24toI420},     {CID_RGB32, RGB24toRGB32},   {CID_RGB24, RGB24toRGB24},
                               {CID_RGB565, RGB24toRGB565}, {CID_RGB555, RGB24toRGB555}, {CID_RGB8, RGB24toRGB8},
                               {CID_BGR32, RGB24toBGR32},   {CID_ARGB, RGB24toRGB32},    kEnd};
constexpr Pair kFromRGB565[] = {{CID_I420, RGB565toI420},     {CID_RGB32, RGB565toRGB32},
                                {CID_RGB24, RGB565toRGB24},   {CID_RGB565, RGB565toRGB565},
                                {CID_RGB555, RGB565toRGB555}, {CID_RGB8, RGB565toRGB8},
                                {CID_BGR32, RGB565toBGR32},   {CID_ARGB, RGB565toRGB32},
                                kEnd};
constexpr Pair kFromRGB555[] = {{CID_I420, RGB555toI420},     {CID_RGB32, RGB555toRGB32},
                                {CID_RGB24, RGB555toRGB24},   {CID_RGB565, RGB555toRGB565},
                                {CID_RGB555, RGB555toRGB555}, {CID_RGB8, RGB555toRGB8},
                                {CID_BGR32, RGB555toBGR32},   {CID_ARGB, RGB555toRGB32},
                                kEnd};
constexpr Pair kFromRGB8[] = {{CID_I420, RGB8toI420},     {CID_RGB32, RGB8toRGB32},   {CID_RGB24, RGB8toRGB24},
                              {CID_RGB565, RGB8toRGB565}, {CID_RGB555, RGB8toRGB555}, {CID_RGB8, RGB8toRGB8},
                              {CID_BGR32, RGB8toBGR32},   {CID_ARGB, RGB8toRGB32},    kEnd};
constexpr Pair kFromXING[] = {{CID_YV12, XINGtoYV12},   {CID_I420, XINGtoI420},   {CID_YUY2, XINGtoYUY2},
                              {CID_UYVY, XINGtoUYVY},   {CID_RGB32, XINGtoRGB32}, {CID_RGB24, XINGtoRGB24},
                              {CID_RGB565, XINGtoRGB565}, {CID_RGB8, XINGtoRGB8}, {CID_ARGB, XINGtoRGB32},
                              kEnd};
constexpr Pair kFromARGB[] = {{CID_I420, RGB32toI420},     {CID_RGB32, RGB32toRGB32},   {CID_ARGB, RGB32toRGB32},
                              {CID_RGB24, RGB32toRGB24},   {CID_RGB565, RGB32toRGB565}, {CID_RGB555, RGB32toRGB555},
                              {CID_RGB8, RGB32toRGB8},     {CID_BGR32, RGB32toBGR32},   {CID_RGB32, RGB32toRGB32},
                              {CID_YUVA, ARGBtoYUVA},      {CID_YUY2, RGB32toYUY2},     kEnd};
constexpr Pair kFromYUVU[] = {{CID_I420, YUVUtoI420}, kEnd};
constexpr Pair kFromBGR32[] = {{CID_I420, BGR_32toI420}, kEnd};
constexpr Pair kFromBGR24[] = {{CID_I420, BGR24toI420}, kEnd};
constexpr Pair kFromLIBVA[] = {{CID_LIBVA, LIBVAtoLIBVA}, kEnd};
constexpr Pair kFromNV21[] = {{CID_NV21, NV21toNV21}, kEnd};
constexpr Pair kEmpty[] = {kEnd};

constexpr const Pair* kLists[26] = {
    kFromI420,  kFromYV12, kFromYVU9,  kFromYUY2,  kFromUYVY, kFromRGB32, kFromRGB24, kFromRGB565, kFromRGB555,
    kFromRGB8,  kFromXING, kFromARGB,  kEmpty,     kFromYUVU, kEmpty,     kFromBGR32, kFromBGR24,  kEmpty,
    kEmpty,     kEmpty,    kEmpty,     kEmpty,     kEmpty,    kEmpty,     kFromLIBVA, kFromNV21};

constexpr Pair2 kEnd2{CID_LIST_END, nullptr};
constexpr Pair2 kFromI420x[] = {
    {CID_I420, I420toI420x},     {CID_YV12, I420toYV12x},     {CID_YUY2, I420toYUY2x},   {CID_UYVY, I420toUYVYx},
    {CID_RGB32, I420toRGB32x},   {CID_RGB24, I420toRGB24x},   {CID_RGB565, I420toRGB565x},
    {CID_RGB555, I420toRGB555x}, {CID_RGB8, I420toRGB8x},     {CID_BGR32, I420toBGR32x}, {CID_ARGB, I420toRGB32x},
    kEnd2};
constexpr Pair2 kFromYV12x[] = {
    {CID_I420, YV12toI420x},     {CID_YV12, YV12toYV12x},     {CID_YUY2, YV12toYUY2x},   {CID_UYVY, YV12toUYVYx},
    {CID_RGB32, YV12toRGB32x},   {CID_RGB24, YV12toRGB24x},   {CID_RGB565, YV12toRGB565x},
    {CID_RGB555, YV12toRGB555x}, {CID_RGB8, YV12toRGB8x},     {CID_BGR32, YV12toBGR32x}, {CID_ARGB, YV12toRGB32x},
    kEnd2};
constexpr Pair2 kFromYUY2x[] = {{CID_I420, YUY2toI420x}, {CID_YV12, YUY2toYV12x}, kEnd2};
constexpr Pair2 kFromUYVYx[] = {{CID_I420, UYVYtoI420x}, {CID_YV12, UYVYtoYV12x}, kEnd2};

template <class F>
F search(const Entry<F>* list, int32_t output) {
  for (; list->output != CID_LIST_END; ++list) {
    if (list->output == output) return list->converter;
  }
  return nullptr;
}

int32_t rgb24RowBytes(int32_t width) { return (3 * width + 3) & ~3; }

}  // namespace
}  // namespace colorconvert

using namespace colorconvert;

int32_t COLORCVT_GetQZColorGUID(void* guid) { return guid ? QZR_OK : QZR_FAIL; }

ConverterFunc COLORCVT_GetColorConverter(int32_t inputId, int32_t outputId) {
  const auto input = static_cast<uint32_t>(inputId);
  const auto output = static_cast<uint32_t>(outputId);
  if (input > 25 || output > 27) return nullptr;
  return search(kLists[input], outputId);
}

ConverterFunc2 COLORCVT_GetColorConverter2(int32_t inputId, int32_t outputId) {
  switch (inputId) {
    case CID_I420: return search(kFromI420x, outputId);
    case CID_YV12: return search(kFromYV12x, outputId);
    case CID_YUY2: return search(kFromYUY2x, outputId);
    case CID_UYVY: return search(kFromUYVYx, outputId);
    default: return nullptr;
  }
}

int32_t COLORCVT_ScanCompatibleColorFormats(int32_t inputId, uint32_t outputMask, void* context,
                                            ColorFormatScanFunc callback) {
  if (static_cast<uint32_t>(inputId) > 25 || !callback) return 0;
  for (const Pair* p = kLists[inputId]; p->output != CID_LIST_END; ++p) {
    if (((outputMask >> p->output) & 1) && callback(context, p->output, p->converter, nullptr)) {
      return 1;
    }
  }
  return 0;
}

int32_t COLORCVT_ScanAllCompatibleColorFormats(int32_t inputId, void* context, ColorFormatScanAllFunc callback) {
  if (static_cast<uint32_t>(inputId) > 25 || !callback) return 0;
  for (const Pair* p = kLists[inputId]; p->output != CID_LIST_END; ++p) {
    if (callback(context, p->output, p->converter)) return 1;
  }
  return 0;
}

void COLORCVT_ConvertYUVtoRGB(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch, uint8_t* dst,
                              int32_t width, int32_t height, int32_t dstPitchPixels, int32_t formatCode,
                              int32_t flag) {
  if (formatCode < 7 || formatCode > 9) return;
  kOldYUVtoRGB[(flag & 0xFFFF) ? formatCode - 4 : formatCode - 7](y, u, v, yPitch, dst, width, height,
                                                                    dstPitchPixels);
}

int32_t COLORCVT_ConvertRGBtoYUV(const uint8_t* rgb24, uint8_t* i420, int32_t width, int32_t height) {
  return RGB24toI420(i420, width, height, width, 0, 0, width, height, rgb24, width, height, rgb24RowBytes(width), 0,
                     0, width, height);
}

int32_t COLORCVT_ConvertRGB24toXRGB(const uint8_t* rgb24, uint8_t* xrgb, int32_t, int32_t, int32_t width,
                                    int32_t height) {
  return RGB24toRGB32(xrgb, width, height, 4 * width, 0, 0, width, height, rgb24, width, height,
                      rgb24RowBytes(width), 0, 0, width, height);
}
