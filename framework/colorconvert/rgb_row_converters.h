// The RGB-to-RGB row converters: for each ordered pair of the six RGB formats and each horizontal
// scaling mode, a single-row member (one source row into one destination row) and a double-row
// member (also the mean of that row with the row above, into the row between them).
//
// Members read the palettes from the table set the conversion took at its start, passed last.
#pragma once

#include <array>
#include <cstdint>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert {

// Horizontal or vertical scaling mode, chosen from the destination extent d and the source
// extent s: SHRINK d < s, COPY d = s, STRETCH s < d < 2s, STRETCH2X d = 2s, STRETCH2XPLUS d > 2s.
enum ScaleMode : int32_t { SHRINK = 0, COPY = 1, STRETCH = 2, STRETCH2X = 3, STRETCH2XPLUS = 4 };

inline ScaleMode chooseScaleMode(int32_t d, int32_t s) {
  if (d == s) return COPY;
  if (d < s) return SHRINK;
  if (d < 2 * int64_t{s}) return STRETCH;
  return d == 2 * int64_t{s} ? STRETCH2X : STRETCH2XPLUS;
}

// The number of final rows or columns of STRETCH2XPLUS that repeat the one before them.
inline int32_t stretch2xPlusFinalRun(int32_t d, int32_t s) {
  return static_cast<int32_t>((2 * int64_t{d} - (d >> 1)) / (2 * int64_t{s}));
}

// RGB format numbers of the row tables; 5 is no format.
enum RGBFormat : int32_t { FMT_RGB32 = 0, FMT_BGR32 = 1, FMT_RGB24 = 2, FMT_RGB565 = 3, FMT_RGB555 = 4,
                           FMT_NONE = 5, FMT_RGB8 = 6 };

inline constexpr int32_t bpp[8] = {4, 4, 3, 2, 2, 2, 1, 0};

using RowFunc = void (*)(uint8_t* dst, int32_t dstWidth, const uint8_t* src, int32_t srcWidth,
                         const ColorTables& tables);
using Row2xFunc = void (*)(const uint8_t* upper, uint8_t* middle, uint8_t* lower, int32_t dstWidth,
                           const uint8_t* src, int32_t srcWidth, const ColorTables& tables);

// Index dst x 35 + src x 5 + mode; null exactly where either format is 5.
extern const std::array<RowFunc, 245> RowFuncs;
extern const std::array<Row2xFunc, 245> Row2xFuncs;

// X(name, format number) for the six formats; two copies so that pairs can be listed.
#define COLORCVT_RGB_FORMATS_A(X) X(RGB32, 0) X(BGR32, 1) X(RGB24, 2) X(RGB565, 3) X(RGB555, 4) X(RGB8, 6)
#define COLORCVT_RGB_FORMATS_B(X, S, s) \
  X(S, s, RGB32, 0) X(S, s, BGR32, 1) X(S, s, RGB24, 2) X(S, s, RGB565, 3) X(S, s, RGB555, 4) X(S, s, RGB8, 6)
// X(mode suffix, mode number).
#define COLORCVT_SCALE_MODES(X, S, D) \
  X(S, D, SHRINK, 0) X(S, D, COPY, 1) X(S, D, STRETCH, 2) X(S, D, STRETCH2X, 3) X(S, D, STRETCH2XPLUS, 4)

#define COLORCVT_DECLARE_ROW(S, D, MODE, m)                                                          \
  void S##to##D##_ROW_##MODE(uint8_t* dst, int32_t dstWidth, const uint8_t* src, int32_t srcWidth, \
                             const ColorTables& tables);                                           \
  void S##to##D##_ROW2X_##MODE(const uint8_t* upper, uint8_t* middle, uint8_t* lower, int32_t dstWidth, \
                               const uint8_t* src, int32_t srcWidth, const ColorTables& tables);
#define COLORCVT_DECLARE_PAIR(S, s, D, d) COLORCVT_SCALE_MODES(COLORCVT_DECLARE_ROW, S, D)
#define COLORCVT_DECLARE_SOURCE(S, s) COLORCVT_RGB_FORMATS_B(COLORCVT_DECLARE_PAIR, S, s)
COLORCVT_RGB_FORMATS_A(COLORCVT_DECLARE_SOURCE)
#undef COLORCVT_DECLARE_SOURCE
#undef COLORCVT_DECLARE_PAIR
#undef COLORCVT_DECLARE_ROW

}  // namespace colorconvert
