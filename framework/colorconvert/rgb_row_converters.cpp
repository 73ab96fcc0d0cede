// The 180 single-row converters, one walk per scaling mode over the pixel formats.
#include "framework/colorconvert/rgb_row_converters.h"

#include <emmintrin.h>

#include <cstring>

#include "framework/colorconvert/rgb_pixel_formats.h"
#include "framework/colorconvert/rgb_row_walks.h"

namespace colorconvert {
namespace {

using pixels::loadConverted;

// Converts one source row into one destination row for each format pair and scaling mode. Each
// mode is a template over source and destination format; copying and exact doubling loop here,
// while the other three modes hand a storing callback to a shared walk. Macros then stamp out a
// named function for each combination, and makeRowFuncs() puts their addresses into RowFuncs,
// through which a caller can pick one by format numbers and mode.
template <class S, class D>
void rowShrink(uint8_t* dst, int32_t d, const uint8_t* src, int32_t s, const ColorTables& t) {
  walks::shrink<S, D>(d, src, s, t, [dst](int32_t k, uint32_t v, bool) { D::store(dst, k, v); });
}

// RGB32 into RGB565 eight pixels at a time: the top five, six and five bits of R, G and B, as
// the pixel formats' unpack and pack give them. Returns the pixels done.
int32_t rgb32ToRgb565Pixels(uint8_t* dst, int32_t d, const uint8_t* src) {
  // The masks mark where red, green and blue lie in an RGB565 pixel, one pixel per 32-bit lane.
  const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x07E0), blue = _mm_set1_epi32(0x001F);
  const auto pack = [&](__m128i w) {
    // One shift per channel moves its top bits straight into place, and the mask drops the rest,
    // fourth byte included. For 0x123456 the parts are 0x1000, 0x01A0 and 0x000A, together 0x11AA.
    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(w, 8), red),
                                                _mm_and_si128(_mm_srli_epi32(w, 5), green)),
                                   _mm_and_si128(_mm_srli_epi32(w, 3), blue));
    // Sign-extended from 16 bits, so that the saturating pack keeps every value.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
  };
  int32_t k = 0;
  // Runs only while eight whole pixels remain, so no load or store passes the row end. A width of
  // 13 returns 8 and leaves five pixels to the caller.
  for (; k + 8 <= d; k += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k + 16));
    // The pack puts the four pixels of a before those of b, which keeps column order. Without the
    // sign extension 0xF800 would count as 63488 and saturate to 0x7FFF.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * k), _mm_packs_epi32(pack(a), pack(b)));
  }
  return k;
}

template <class S, class D>
void rowCopy(uint8_t* dst, int32_t d, const uint8_t* src, int32_t, const ColorTables& t) {
  if constexpr (S::kFormat == D::kFormat) {
    // A negative width cast to size_t would become a huge length, so the test comes first. memcpy
    // also requires that the two rows do not overlap.
    if (d > 0) std::memcpy(dst, src, static_cast<size_t>(d) * D::kBytes);
  } else {
    int32_t k = 0;
    if constexpr (S::kFormat == pixels::RGB32::kFormat && D::kFormat == pixels::RGB565::kFormat)
      k = rgb32ToRgb565Pixels(dst, d, src);
    // Starts where the eight-pixel loop stopped, or at 0 for the other pairs, and yields the same
    // values for the remaining columns.
    for (; k < d; ++k) D::store(dst, k, loadConverted<S, D>(src, k, t));
  }
}

template <class S, class D>
void rowStretch(uint8_t* dst, int32_t d, const uint8_t* src, int32_t s, const ColorTables& t) {
  walks::stretch<S, D>(d, src, s, t, [dst](int32_t k, uint32_t v, bool) { D::store(dst, k, v); });
}

// Writes 2 * s pixels and ignores the destination width, so dst must have room for that many.
template <class S, class D>
void rowStretch2x(uint8_t* dst, int32_t, const uint8_t* src, int32_t s, const ColorTables& t) {
  // With no source pixel, the code below would still read pixel 0 and then store to column -1.
  if (s <= 0) return;
  uint32_t prev = loadConverted<S, D>(src, 0, t);
  D::store(dst, 0, prev);
  for (int32_t i = 1; i < s; ++i) {
    // Each source pixel is converted once and kept in prev for the next mean. Three pixels p0, p1,
    // p2 give p0, mean(p0, p1), p1, mean(p1, p2), p2, p2.
    const uint32_t cur = loadConverted<S, D>(src, i, t);
    D::store(dst, 2 * i - 1, D::mean(prev, cur, t));
    D::store(dst, 2 * i, cur);
    prev = cur;
  }
  D::store(dst, 2 * s - 1, prev);
}

template <class S, class D>
void rowStretch2xPlus(uint8_t* dst, int32_t d, const uint8_t* src, int32_t s, const ColorTables& t) {
  walks::stretch2xPlus<S, D>(d, src, s, t, [dst](int32_t k, uint32_t v, bool) { D::store(dst, k, v); });
}

}  // namespace

// Defines the five functions of one format pair. The widths are named dw and sw because the
// preprocessor would replace parameters called d and s with the format numbers.
#define COLORCVT_DEFINE_ROWS(S, s, D, d)                                                                  \
  void S##to##D##_ROW_SHRINK(uint8_t* dst, int32_t dw, const uint8_t* src, int32_t sw, const ColorTables& t) { \
    rowShrink<pixels::S, pixels::D>(dst, dw, src, sw, t);                                                 \
  }                                                                                                       \
  void S##to##D##_ROW_COPY(uint8_t* dst, int32_t dw, const uint8_t* src, int32_t sw, const ColorTables& t) {   \
    rowCopy<pixels::S, pixels::D>(dst, dw, src, sw, t);                                                   \
  }                                                                                                       \
  void S##to##D##_ROW_STRETCH(uint8_t* dst, int32_t dw, const uint8_t* src, int32_t sw, const ColorTables& t) { \
    rowStretch<pixels::S, pixels::D>(dst, dw, src, sw, t);                                                \
  }                                                                                                       \
  void S##to##D##_ROW_STRETCH2X(uint8_t* dst, int32_t dw, const uint8_t* src, int32_t sw,                 \
                                const ColorTables& t) {                                                   \
    rowStretch2x<pixels::S, pixels::D>(dst, dw, src, sw, t);                                              \
  }                                                                                                       \
  void S##to##D##_ROW_STRETCH2XPLUS(uint8_t* dst, int32_t dw, const uint8_t* src, int32_t sw,             \
                                    const ColorTables& t) {                                               \
    rowStretch2xPlus<pixels::S, pixels::D>(dst, dw, src, sw, t);                                          \
  }
// The outer list supplies the source and the inner one the destination. Two lists are needed
// because a macro is not expanded again inside its own expansion. Six by six pairs with five modes
// make the 180 functions.
#define COLORCVT_DEFINE_SOURCE(S, s) COLORCVT_RGB_FORMATS_B(COLORCVT_DEFINE_ROWS, S, s)
COLORCVT_RGB_FORMATS_A(COLORCVT_DEFINE_SOURCE)
#undef COLORCVT_DEFINE_SOURCE
#undef COLORCVT_DEFINE_ROWS

namespace {

constexpr std::array<RowFunc, 245> makeRowFuncs() {
  // Value initialisation sets each slot to null; the 65 slots that involve format 5 are not
  // assigned below and stay so.
  std::array<RowFunc, 245> table{};
// Uses srcFormat and dstFormat from the enclosing block. RGB565 to RGB24 with STRETCH lands in
// slot 2 * 35 + 3 * 5 + 2 = 87.
#define COLORCVT_ROW_SLOT(S, D, MODE, m) table[dstFormat * 35 + srcFormat * 5 + m] = S##to##D##_ROW_##MODE;
#define COLORCVT_ROW_PAIR(S, s, D, d) \
  {                                   \
    constexpr int srcFormat = s;      \
    constexpr int dstFormat = d;      \
    COLORCVT_SCALE_MODES(COLORCVT_ROW_SLOT, S, D)                                      \
  }
#define COLORCVT_ROW_SOURCE(S, s) COLORCVT_RGB_FORMATS_B(COLORCVT_ROW_PAIR, S, s)
  COLORCVT_RGB_FORMATS_A(COLORCVT_ROW_SOURCE)
#undef COLORCVT_ROW_SOURCE
#undef COLORCVT_ROW_PAIR
#undef COLORCVT_ROW_SLOT
  return table;
}

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// name would be local to this source.
const std::array<RowFunc, 245> RowFuncs = makeRowFuncs();

}  // namespace colorconvert
