// The YUV-to-YUV converters from packed 4:2:2 (YUY2, UYVY, YUVU) and planar 4:1:0 (YVU9) sources,
// the packed copies and byte swaps, and the LIBVA and NV21 pass-through copies.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/yuv_to_yuv.h"
#include "framework/colorconvert/yuv_vector_kernels.h"

namespace colorconvert {
namespace {

// Byte positions of the two luma and two chroma samples in a 4-byte group; YUVU chroma is signed.
struct YUY2Layout {
  static constexpr int kY0 = 0, kU = 1, kY1 = 2, kV = 3;
  static constexpr bool kSigned = false;
};
struct UYVYLayout {
  static constexpr int kU = 0, kY0 = 1, kV = 2, kY1 = 3;
  static constexpr bool kSigned = false;
};
struct YUVULayout : YUY2Layout {
  static constexpr bool kSigned = true;
};

enum class Resampling { kAverage = 0, kTop = 1, kBottom = 2, kFields = 3 };

// One output chroma value from n samples: a truncating average, or for signed chroma 7/8 of the
// signed mean moved to 128.
template <class Layout>
inline uint8_t chromaOf(int32_t sum, int32_t n) {
  if constexpr (Layout::kSigned) {
    return static_cast<uint8_t>((7 * sum) / (8 * n) + 128);
  } else {
    return static_cast<uint8_t>(sum / n);
  }
}

template <class Layout>
inline int32_t sampleAt(const uint8_t* p) {
  if constexpr (Layout::kSigned) {
    return static_cast<int8_t>(*p);
  } else {
    return *p;
  }
}

// A packed picture seen from the rectangle's origin: the 4-byte group holding the source x in
// each row.
template <class Layout>
struct PackedRows {
  const uint8_t* base;  // row 0 of the picture
  ptrdiff_t pitch;
  int32_t srcX, srcY;

  const uint8_t* row(int32_t r) const {
    return base + static_cast<ptrdiff_t>(srcY + r) * pitch + ((2 * static_cast<ptrdiff_t>(srcX)) & ~3);
  }
  bool odd() const { return srcX & 1; }

  // Even x: Y0 and Y1 of each group; odd x: Y1 of a group and Y0 of the next.
  void luma(int32_t r, uint8_t* out, int32_t pairs) const {
    const uint8_t* g = row(r);
    if (odd()) {
      for (int32_t i = 0; i < pairs; ++i) {
        out[2 * i] = g[4 * i + Layout::kY1];
        out[2 * i + 1] = g[4 * i + 4 + Layout::kY0];
      }
    } else {
      int32_t i = vectorKernelsOn() ? lumaOfGroups(g, out, pairs) : 0;
      for (; i < pairs; ++i) {
        out[2 * i] = g[4 * i + Layout::kY0];
        out[2 * i + 1] = g[4 * i + Layout::kY1];
      }
    }
  }

  // The luma of eight groups at a time (sixteen pixels) for even x; returns the groups done.
  static int32_t lumaOfGroups(const uint8_t* g, uint8_t* out, int32_t pairs) {
    static_assert(Layout::kY1 == Layout::kY0 + 2, "luma at every second byte");
    int32_t i = 0;
    for (; i + 8 <= pairs; i += 8) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 4 * i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 4 * i + 16));
      if constexpr (Layout::kY0 == 0) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        a = _mm_and_si128(a, low);
        b = _mm_and_si128(b, low);
      } else {
        a = _mm_srli_epi16(a, 8);
        b = _mm_srli_epi16(b, 8);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packus_epi16(a, b));
    }
    return i;
  }

  // Both chroma rows as the truncating average of two source rows, eight groups at a time;
  // returns the groups done.
  static int32_t averagedChromaOfGroups(const uint8_t* top, const uint8_t* bottom, uint8_t* outU, uint8_t* outV,
                                        int32_t pairs) {
    static_assert(Layout::kV == Layout::kU + 2, "chroma at every fourth byte, U first");
    const auto chromaWords = [](const uint8_t* p) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if constexpr (Layout::kU & 1) {
        return _mm_srli_epi16(x, 8);
      } else {
        return _mm_and_si128(x, _mm_set1_epi16(0x00FF));
      }
    };
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    int32_t i = 0;
    for (; i + 8 <= pairs; i += 8) {
      // Each 32-bit lane holds one group's U in its low half and V in its high half.
      const __m128i m0 = _mm_srli_epi16(_mm_add_epi16(chromaWords(top + 4 * i), chromaWords(bottom + 4 * i)), 1);
      const __m128i m1 =
          _mm_srli_epi16(_mm_add_epi16(chromaWords(top + 4 * i + 16), chromaWords(bottom + 4 * i + 16)), 1);
      const __m128i u = _mm_packs_epi32(_mm_and_si128(m0, low16), _mm_and_si128(m1, low16));
      const __m128i v = _mm_packs_epi32(_mm_srli_epi32(m0, 16), _mm_srli_epi32(m1, 16));
      const __m128i uv = _mm_packus_epi16(u, v);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(outU + i), uv);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(outV + i), _mm_srli_si128(uv, 8));
    }
    return i;
  }

  // The U and V rows of one output chroma row from one or two source rows.
  void chromaRows(const uint8_t* top, const uint8_t* bottom, uint8_t* outU, uint8_t* outV, int32_t pairs) const {
    int32_t done = 0;
    if (!Layout::kSigned && !odd() && bottom && vectorKernelsOn())
      done = averagedChromaOfGroups(top, bottom, outU, outV, pairs);
    const uint8_t* rest = bottom ? bottom + 4 * done : nullptr;
    chroma(top + 4 * done, rest, Layout::kU, outU + done, pairs - done);
    chroma(top + 4 * done, rest, Layout::kV, outV + done, pairs - done);
  }

  // One output chroma row at byte position pos from one or two source rows; with odd x each row
  // gives the samples of two neighbouring groups.
  void chroma(const uint8_t* top, const uint8_t* bottom, int pos, uint8_t* out, int32_t pairs) const {
    if (!Layout::kSigned && !odd() && bottom) {
      for (int32_t i = 0; i < pairs; ++i) out[i] = static_cast<uint8_t>((top[4 * i + pos] + bottom[4 * i + pos]) >> 1);
      return;
    }
    const int32_t perRow = odd() ? 2 : 1;
    const int32_t n = perRow * (bottom ? 2 : 1);
    for (int32_t i = 0; i < pairs; ++i) {
      int32_t sum = 0;
      for (const uint8_t* g : {top, bottom}) {
        if (!g) continue;
        sum += sampleAt<Layout>(g + 4 * i + pos);
        if (perRow == 2) sum += sampleAt<Layout>(g + 4 * i + 4 + pos);
      }
      out[i] = chromaOf<Layout>(sum, n);
    }
  }
};

// Packed 4:2:2 into planar 4:2:0: every usable row's luma, and one chroma row per pair of rows
// made by the resampling mode. Mode 3 takes rows in groups of four; a pair left after the last
// group is averaged as in mode 0.
template <class Layout>
int32_t packedToPlanar(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,
                       int32_t dstDx, int32_t dstDy, const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                       int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy, bool toYV12) {
  int32_t hr = 0, vr = 0;
  if (!CheckConversionRects(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth, srcHeight,
                            srcPitch, srcX, srcY, srcDx, srcDy, &hr, &vr)) {
    return -1;
  }
  const AlignedAxis ax = alignOddOrigin(dstX, dstDx, srcX, srcDx, hr);
  if (ax.empty) return 0;
  const AlignedAxis ay = alignOddOrigin(dstY, dstDy, srcY, srcDy, vr);
  if (ay.empty) return 0;
  if (toYV12 && (ax.src & 1)) return -1;
  if (dstPitch < 1 || hr != 1 || vr != 1) return -1;
  const Resampling mode = toYV12 ? Resampling::kAverage : static_cast<Resampling>(chromaResamplingMode());
  const PackedRows<Layout> in{firstRow(src, srcHeight, srcPitch), srcPitch, ax.src, ay.src};
  const int32_t pairs = ax.usable / 2;

  for (int32_t r = 0; r < ay.usable; ++r) {
    in.luma(r, dst + static_cast<ptrdiff_t>(ay.dst + r) * dstPitch + ax.dst, pairs);
  }

  const ptrdiff_t lumaBytes = static_cast<ptrdiff_t>(dstHeight) * dstPitch;
  uint8_t* planeU = dst + lumaBytes;
  uint8_t* planeV = planeU + lumaBytes / 4;
  if (toYV12) std::swap(planeU, planeV);
  const int32_t fieldRows = mode == Resampling::kFields ? ay.usable / 4 * 4 : 0;
  for (int32_t c = 0; c < ay.usable / 2; ++c) {
    // The source rows of output chroma row c.
    int32_t top = 2 * c, bottom = 2 * c + 1;
    if (2 * c < fieldRows) {
      top = (c / 2) * 4 + (c & 1);
      bottom = top + 2;
    }
    const uint8_t* topRow = mode == Resampling::kBottom ? in.row(bottom) : in.row(top);
    const uint8_t* bottomRow = mode == Resampling::kTop || mode == Resampling::kBottom ? nullptr : in.row(bottom);
    const ptrdiff_t outOffset = (static_cast<ptrdiff_t>(ay.dst / 2 + c) * dstPitch) / 2 + ax.dst / 2;
    in.chromaRows(topRow, bottomRow, planeU + outOffset, planeV + outOffset, pairs);
  }
  return 0;
}

// Copies (or swaps the bytes of every 16-bit half of) the rectangle of a packed picture, an even
// number of pixels of every row, row by row from the rectangle's origin on both sides.
template <bool Swap>
int32_t packedToPacked(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstPitch, int32_t dstX, int32_t dstY,
                       int32_t dstDx, int32_t dstDy, const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                       int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t srcDx, int32_t srcDy) {
  if (dstDx != srcDx || dstDy != srcDy) return -1;
  int32_t hr = 0, vr = 0;
  if (!CheckConversionRects(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth, srcHeight,
                            srcPitch, srcX, srcY, srcDx, srcDy, &hr, &vr)) {
    return -1;
  }
  const AlignedAxis ax = alignOddOrigin(dstX, dstDx, srcX, srcDx, hr);
  if (ax.empty) return 0;
  const AlignedAxis ay = alignOddOrigin(dstY, dstDy, srcY, srcDy, vr);
  if (ay.empty) return 0;
  if ((ax.src & 1) || dstPitch < 1 || srcPitch < 0) return -1;
  const size_t bytes = 2 * static_cast<size_t>(ax.usable);
  // Packed rows carry their own chroma, so every row of the rectangle is moved: a whole picture of
  // odd height keeps its last row.
  const int32_t rows = dstDy - (ay.dst - dstY);
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(ay.dst + r) * dstPitch + 2 * static_cast<ptrdiff_t>(ax.dst);
    const uint8_t* in = src + static_cast<ptrdiff_t>(ay.src + r) * srcPitch + 2 * static_cast<ptrdiff_t>(ax.src);
    if constexpr (Swap) {
      for (size_t i = 0; i < bytes; i += 4) {
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        w = ((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu);
        std::memcpy(out + i, &w, 4);
      }
    } else {
      std::memcpy(out, in, bytes);
    }
  }
  return 0;
}

}  // namespace

#define COLORCVT_PACKED_ARGS                                                                                           \
  dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth, srcHeight, srcPitch, srcX, srcY, srcDx, \
      srcDy
#define COLORCVT_PACKED_ARGS2                                                                                       \
  dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, planeY, srcWidth, srcHeight, srcPitchY, srcX, srcY, \
      srcDx, srcDy

int32_t YUY2toI420(COLORCVT_CONVERTER_PARAMS) { return packedToPlanar<YUY2Layout>(COLORCVT_PACKED_ARGS, false); }
int32_t UYVYtoI420(COLORCVT_CONVERTER_PARAMS) { return packedToPlanar<UYVYLayout>(COLORCVT_PACKED_ARGS, false); }
int32_t YUVUtoI420(COLORCVT_CONVERTER_PARAMS) { return packedToPlanar<YUVULayout>(COLORCVT_PACKED_ARGS, false); }
int32_t YUY2toYV12(COLORCVT_CONVERTER_PARAMS) { return packedToPlanar<YUY2Layout>(COLORCVT_PACKED_ARGS, true); }
int32_t UYVYtoYV12(COLORCVT_CONVERTER_PARAMS) { return packedToPlanar<UYVYLayout>(COLORCVT_PACKED_ARGS, true); }

int32_t YUY2toI420x(COLORCVT_CONVERTER2_PARAMS) {
  (void)planeU, (void)planeV, (void)srcPitchU, (void)srcPitchV;
  return YUY2toI420(COLORCVT_PACKED_ARGS2);
}
int32_t UYVYtoI420x(COLORCVT_CONVERTER2_PARAMS) {
  (void)planeU, (void)planeV, (void)srcPitchU, (void)srcPitchV;
  return UYVYtoI420(COLORCVT_PACKED_ARGS2);
}
int32_t YUY2toYV12x(COLORCVT_CONVERTER2_PARAMS) {
  (void)planeU, (void)planeV, (void)srcPitchU, (void)srcPitchV;
  return YUY2toYV12(COLORCVT_PACKED_ARGS2);
}
int32_t UYVYtoYV12x(COLORCVT_CONVERTER2_PARAMS) {
  (void)planeU, (void)planeV, (void)srcPitchU, (void)srcPitchV;
  return UYVYtoYV12(COLORCVT_PACKED_ARGS2);
}

int32_t PackedYUVMemcpyWithPitch(COLORCVT_CONVERTER_PARAMS) { return packedToPacked<false>(COLORCVT_PACKED_ARGS); }
int32_t YUY2toUYVY(COLORCVT_CONVERTER_PARAMS) { return packedToPacked<true>(COLORCVT_PACKED_ARGS); }
int32_t UYVYtoYUY2(COLORCVT_CONVERTER_PARAMS) { return YUY2toUYVY(COLORCVT_PACKED_ARGS); }
int32_t YUY2toYUY2(COLORCVT_CONVERTER_PARAMS) { return PackedYUVMemcpyWithPitch(COLORCVT_PACKED_ARGS); }
int32_t UYVYtoUYVY(COLORCVT_CONVERTER_PARAMS) { return PackedYUVMemcpyWithPitch(COLORCVT_PACKED_ARGS); }

#undef COLORCVT_PACKED_ARGS2
#undef COLORCVT_PACKED_ARGS

// YVU9 into I420: the luma block as it is, each 4 x 4 chroma sample repeated into 2 x 2 samples
// from the sample under the source origin, by the origin's phase within its 4 x 4 block.
int32_t YVU9toI420(COLORCVT_CONVERTER_PARAMS) {
  int32_t hr = 0, vr = 0;
  if (!CheckConversionRects(dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDx, dstDy, src, srcWidth, srcHeight,
                            srcPitch, srcX, srcY, srcDx, srcDy, &hr, &vr)) {
    return -1;
  }
  const AlignedAxis ax = alignOddOrigin(dstX, dstDx, srcX, srcDx, hr);
  if (ax.empty) return 0;
  const AlignedAxis ay = alignOddOrigin(dstY, dstDy, srcY, srcDy, vr);
  if (ay.empty) return 0;
  if (dstPitch < 1 || srcPitch < 1 || hr != 1 || vr != 1) return -1;

  for (int32_t r = 0; r < ay.usable; ++r) {
    std::memcpy(dst + static_cast<ptrdiff_t>(ay.dst + r) * dstPitch + ax.dst,
                src + static_cast<ptrdiff_t>(ay.src + r) * srcPitch + ax.src, static_cast<size_t>(ax.usable));
  }

  const ptrdiff_t srcLuma = static_cast<ptrdiff_t>(srcHeight) * srcPitch;
  const uint8_t* srcV = src + srcLuma;
  const uint8_t* srcU = srcV + srcLuma / 16;
  const ptrdiff_t dstLuma = static_cast<ptrdiff_t>(dstHeight) * dstPitch;
  uint8_t* dstU = dst + dstLuma;
  uint8_t* dstV = dstU + dstLuma / 4;
  const int32_t columns = ax.usable / 2;
  // Phase 0 or 1: each source sample twice from the origin sample; 2: the origin sample once, then
  // twice each from the next; 3: twice each from the next sample.
  const int32_t phaseX = ax.src & 3;
  const int32_t firstColumn = ax.src / 4 + (phaseX == 3 ? 1 : 0);
  const auto chromaRow = [&](const uint8_t* plane, int32_t sourceRow, uint8_t* out) {
    const uint8_t* in = plane + (static_cast<ptrdiff_t>(sourceRow) * srcPitch) / 4 + firstColumn;
    int32_t k = 0;
    if (phaseX == 2 && columns > 0) out[k++] = *in++;
    for (; k + 1 < columns; k += 2, ++in) out[k] = out[k + 1] = *in;
    if (k < columns) out[k] = *in;
  };
  const auto outRow = [&](uint8_t* plane, int32_t c) {
    return plane + (static_cast<ptrdiff_t>(ay.dst / 2 + c) * dstPitch) / 2 + ax.dst / 2;
  };
  int32_t c = 0;
  int32_t sourceRow = ay.src / 4;
  int32_t remaining = ay.usable;
  if ((ay.src & 3) >= 2) {
    chromaRow(srcU, sourceRow, outRow(dstU, c));
    chromaRow(srcV, sourceRow, outRow(dstV, c));
    ++c;
    ++sourceRow;
    remaining -= 2;
  }
  for (; remaining >= 4; remaining -= 4, ++sourceRow, c += 2) {
    for (uint8_t* plane : {dstU, dstV}) {
      chromaRow(plane == dstU ? srcU : srcV, sourceRow, outRow(plane, c));
      std::memcpy(outRow(plane, c + 1), outRow(plane, c), static_cast<size_t>(columns));
    }
  }
  if (remaining == 2) {
    chromaRow(srcU, sourceRow, outRow(dstU, c));
    chromaRow(srcV, sourceRow, outRow(dstV, c));
  }
  return 0;
}

int32_t LIBVAtoLIBVA(COLORCVT_CONVERTER_PARAMS) {
  (void)dstWidth, (void)dstHeight, (void)dstPitch, (void)dstX, (void)dstY, (void)dstDx, (void)dstDy;
  (void)srcWidth, (void)srcHeight, (void)srcPitch, (void)srcX, (void)srcY, (void)srcDx, (void)srcDy;
  if (!dst || !src) return -1;
  std::memcpy(dst, src, 4);
  return 0;
}

// The whole source block; refused unless the destination is at least as wide and as high.
int32_t NV21toNV21(COLORCVT_CONVERTER_PARAMS) {
  (void)dstPitch, (void)dstX, (void)dstY, (void)dstDx, (void)dstDy;
  (void)srcPitch, (void)srcX, (void)srcY, (void)srcDx, (void)srcDy;
  if (!dst || !src || srcWidth < 1 || srcHeight < 1 || dstWidth < srcWidth || dstHeight < srcHeight) return -1;
  std::memcpy(dst, src, static_cast<size_t>(int64_t{srcWidth} * srcHeight * 3 / 2));
  return 0;
}

}  // namespace colorconvert
