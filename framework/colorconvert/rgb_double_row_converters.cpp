// The 180 double-row converters: the lower row is the single-row result, the middle row the mean
// of the lower row and the upper row (a row already holding the previous source row converted by
// the same mapping), both written in one pass.
#include <cstring>

#include "framework/colorconvert/rgb_pixel_formats.h"
#include "framework/colorconvert/rgb_row_converters.h"

namespace colorconvert {
namespace {

using pixels::loadConverted;

template <class S, class D>
void row2xShrink(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t d, const uint8_t* src, int32_t s,
                 const ColorTables& t) {
  int32_t e = s >> 1;
  int32_t j = 0;
  for (int32_t k = 0; k < d; ++k) {
    const uint32_t v = loadConverted<S, D>(src, j, t);
    D::store(low, k, v);
    D::store(mid, k, D::mean(D::load(up, k), v, t));
    do {
      e -= d;
      ++j;
    } while (e >= 0);
    e += s;
  }
}

template <class S, class D>
void row2xCopy(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t d, const uint8_t* src, int32_t,
               const ColorTables& t) {
  for (int32_t k = 0; k < d; ++k) {
    const uint32_t v = loadConverted<S, D>(src, k, t);
    D::store(low, k, v);
    D::store(mid, k, D::mean(D::load(up, k), v, t));
  }
}

template <class S, class D>
void row2xStretch(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t d, const uint8_t* src, int32_t s,
                  const ColorTables& t) {
  if (d <= 0) return;
  int32_t e = d >> 1;
  int32_t j = 0;
  uint32_t v = loadConverted<S, D>(src, 0, t);
  uint32_t m = D::mean(D::load(up, 0), v, t);
  for (int32_t k = 0; k < d; ++k) {
    D::store(low, k, v);
    D::store(mid, k, m);
    e -= s;
    if (e < 0) {
      e += d;
      ++j;
      if (k + 1 < d) {
        v = loadConverted<S, D>(src, j, t);
        m = D::mean(D::load(up, k + 1), v, t);
      }
    }
  }
}

// Even middle columns are the means of the rows; odd ones the mean of the middle columns beside
// them, so the odd columns of the upper row are never read.
template <class S, class D>
void row2xStretch2x(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t, const uint8_t* src, int32_t s,
                    const ColorTables& t) {
  if (s <= 0) return;
  uint32_t prev = loadConverted<S, D>(src, 0, t);
  uint32_t prevMid = D::mean(D::load(up, 0), prev, t);
  D::store(low, 0, prev);
  D::store(mid, 0, prevMid);
  for (int32_t i = 1; i < s; ++i) {
    const uint32_t cur = loadConverted<S, D>(src, i, t);
    const uint32_t curMid = D::mean(D::load(up, 2 * i), cur, t);
    D::store(low, 2 * i - 1, D::mean(prev, cur, t));
    D::store(low, 2 * i, cur);
    D::store(mid, 2 * i - 1, D::mean(prevMid, curMid, t));
    D::store(mid, 2 * i, curMid);
    prev = cur;
    prevMid = curMid;
  }
  D::store(low, 2 * s - 1, prev);
  D::store(mid, 2 * s - 1, prevMid);
}

template <class S, class D>
void row2xStretch2xPlus(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t d, const uint8_t* src, int32_t s,
                        const ColorTables& t) {
  const int32_t finalRun = stretch2xPlusFinalRun(d, s);
  if (d <= 0) return;
  const int32_t walked = d - finalRun;
  int32_t e = d >> 1;
  int32_t h = 0;
  uint32_t left = loadConverted<S, D>(src, 0, t);
  uint32_t right = left;
  uint32_t v = left;
  uint32_t m = D::mean(D::load(up, 0), v, t);
  for (int32_t k = 0; k < walked; ++k) {
    D::store(low, k, v);
    D::store(mid, k, m);
    e -= 2 * s;
    if (e < 0) {
      e += d;
      ++h;
      if (k + 1 < walked) {
        if (h & 1) {
          right = loadConverted<S, D>(src, (h + 1) >> 1, t);
          v = D::mean(left, right, t);
        } else {
          left = right;
          v = left;
        }
        m = D::mean(D::load(up, k + 1), v, t);
      }
    }
  }
  for (int32_t k = walked; k < d; ++k) {
    D::store(low, k, v);
    D::store(mid, k, m);
  }
}

}  // namespace

#define COLORCVT_ROW2X_ARGS \
  const uint8_t *up, uint8_t *mid, uint8_t *low, int32_t dw, const uint8_t *src, int32_t sw, const ColorTables &t
#define COLORCVT_DEFINE_ROWS2X(S, s, D, d)                                          \
  void S##to##D##_ROW2X_SHRINK(COLORCVT_ROW2X_ARGS) {                               \
    row2xShrink<pixels::S, pixels::D>(up, mid, low, dw, src, sw, t);                \
  }                                                                                 \
  void S##to##D##_ROW2X_COPY(COLORCVT_ROW2X_ARGS) {                                 \
    row2xCopy<pixels::S, pixels::D>(up, mid, low, dw, src, sw, t);                  \
  }                                                                                 \
  void S##to##D##_ROW2X_STRETCH(COLORCVT_ROW2X_ARGS) {                              \
    row2xStretch<pixels::S, pixels::D>(up, mid, low, dw, src, sw, t);               \
  }                                                                                 \
  void S##to##D##_ROW2X_STRETCH2X(COLORCVT_ROW2X_ARGS) {                            \
    row2xStretch2x<pixels::S, pixels::D>(up, mid, low, dw, src, sw, t);             \
  }                                                                                 \
  void S##to##D##_ROW2X_STRETCH2XPLUS(COLORCVT_ROW2X_ARGS) {                        \
    row2xStretch2xPlus<pixels::S, pixels::D>(up, mid, low, dw, src, sw, t);         \
  }
#define COLORCVT_DEFINE_SOURCE2X(S, s) COLORCVT_RGB_FORMATS_B(COLORCVT_DEFINE_ROWS2X, S, s)
COLORCVT_RGB_FORMATS_A(COLORCVT_DEFINE_SOURCE2X)
#undef COLORCVT_DEFINE_SOURCE2X
#undef COLORCVT_DEFINE_ROWS2X
#undef COLORCVT_ROW2X_ARGS

namespace {

constexpr std::array<Row2xFunc, 245> makeRow2xFuncs() {
  std::array<Row2xFunc, 245> table{};
#define COLORCVT_ROW2X_SLOT(S, D, MODE, m) table[dstFormat * 35 + srcFormat * 5 + m] = S##to##D##_ROW2X_##MODE;
#define COLORCVT_ROW2X_PAIR(S, s, D, d)                 \
  {                                                     \
    constexpr int srcFormat = s;                        \
    constexpr int dstFormat = d;                        \
    COLORCVT_SCALE_MODES(COLORCVT_ROW2X_SLOT, S, D)     \
  }
#define COLORCVT_ROW2X_SOURCE(S, s) COLORCVT_RGB_FORMATS_B(COLORCVT_ROW2X_PAIR, S, s)
  COLORCVT_RGB_FORMATS_A(COLORCVT_ROW2X_SOURCE)
#undef COLORCVT_ROW2X_SOURCE
#undef COLORCVT_ROW2X_PAIR
#undef COLORCVT_ROW2X_SLOT
  return table;
}

}  // namespace

const std::array<Row2xFunc, 245> Row2xFuncs = makeRow2xFuncs();

}  // namespace colorconvert
