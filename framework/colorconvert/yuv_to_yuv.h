// The YUV-to-YUV converters: planar 4:2:0 sources (I420, YV12, XING) into I420, YV12, YUY2 and
// UYVY with chroma alignment and the picture adjustments; packed 4:2:2 sources into I420 and YV12;
// YUVU and YVU9 into I420; packed copies and byte swaps; LIBVA and NV21 pass-through. None scales.
#pragma once

#include <cstdint>

#include "framework/colorconvert/rgb_to_rgb.h"
#include "framework/colorconvert/yuv_to_rgb.h"

namespace colorconvert {

// The rectangle check of the YUV-to-YUV converters: pointers and pitches multiples of 4, the
// rectangles inside their pictures, and per axis a destination extent equal to the source extent
// (ratio 1) or twice it (ratio 2).
bool CheckConversionRects(const void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX,
                          int32_t dstY, int32_t dstDx, int32_t dstDy, const void* src, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy,
                          int32_t* horizontalRatio, int32_t* verticalRatio);

// One axis of a rectangle pair after the odd-origin adjustment: the destination starts on an even
// pixel and covers an even number of them; the source moves with it by the ratio.
struct AlignedAxis {
  int32_t dst;     // destination origin
  int32_t src;     // source origin
  int32_t usable;  // destination extent rounded down to even
  bool empty;      // nothing to convert
};

inline AlignedAxis alignOddOrigin(int32_t dst, int32_t dstExtent, int32_t src, int32_t srcExtent, int32_t ratio) {
  if (dst & 1) {
    ++dst;
    --dstExtent;
    src += ratio;
    srcExtent -= ratio;
  }
  const int32_t usable = dstExtent & ~1;
  const bool empty = usable < 1 || srcExtent - ((dstExtent & 1) ? ratio : 0) < 1;
  return {dst, src, usable, empty};
}

// From planar sources.
int32_t I420toI420x(COLORCVT_CONVERTER2_PARAMS);
int32_t I420toYV12x(COLORCVT_CONVERTER2_PARAMS);
int32_t YV12toYV12x(COLORCVT_CONVERTER2_PARAMS);
int32_t YV12toI420x(COLORCVT_CONVERTER2_PARAMS);
int32_t I420toYUY2x(COLORCVT_CONVERTER2_PARAMS);
int32_t I420toUYVYx(COLORCVT_CONVERTER2_PARAMS);
int32_t YV12toYUY2x(COLORCVT_CONVERTER2_PARAMS);
int32_t YV12toUYVYx(COLORCVT_CONVERTER2_PARAMS);
int32_t I420toI420(COLORCVT_CONVERTER_PARAMS);
int32_t I420toYV12(COLORCVT_CONVERTER_PARAMS);
int32_t YV12toYV12(COLORCVT_CONVERTER_PARAMS);
int32_t YV12toI420(COLORCVT_CONVERTER_PARAMS);
int32_t I420toYUY2(COLORCVT_CONVERTER_PARAMS);
int32_t I420toUYVY(COLORCVT_CONVERTER_PARAMS);
int32_t YV12toYUY2(COLORCVT_CONVERTER_PARAMS);
int32_t YV12toUYVY(COLORCVT_CONVERTER_PARAMS);
int32_t XINGtoI420(COLORCVT_CONVERTER_PARAMS);
int32_t XINGtoYV12(COLORCVT_CONVERTER_PARAMS);
int32_t XINGtoYUY2(COLORCVT_CONVERTER_PARAMS);
int32_t XINGtoUYVY(COLORCVT_CONVERTER_PARAMS);

// From packed and other sources.
int32_t YUY2toI420(COLORCVT_CONVERTER_PARAMS);
int32_t UYVYtoI420(COLORCVT_CONVERTER_PARAMS);
int32_t YUVUtoI420(COLORCVT_CONVERTER_PARAMS);
int32_t YUY2toYV12(COLORCVT_CONVERTER_PARAMS);
int32_t UYVYtoYV12(COLORCVT_CONVERTER_PARAMS);
int32_t YUY2toI420x(COLORCVT_CONVERTER2_PARAMS);
int32_t UYVYtoI420x(COLORCVT_CONVERTER2_PARAMS);
int32_t YUY2toYV12x(COLORCVT_CONVERTER2_PARAMS);
int32_t UYVYtoYV12x(COLORCVT_CONVERTER2_PARAMS);
int32_t PackedYUVMemcpyWithPitch(COLORCVT_CONVERTER_PARAMS);
int32_t YUY2toUYVY(COLORCVT_CONVERTER_PARAMS);
int32_t UYVYtoYUY2(COLORCVT_CONVERTER_PARAMS);
int32_t YUY2toYUY2(COLORCVT_CONVERTER_PARAMS);
int32_t UYVYtoUYVY(COLORCVT_CONVERTER_PARAMS);
int32_t YVU9toI420(COLORCVT_CONVERTER_PARAMS);
int32_t LIBVAtoLIBVA(COLORCVT_CONVERTER_PARAMS);
int32_t NV21toNV21(COLORCVT_CONVERTER_PARAMS);

}  // namespace colorconvert
