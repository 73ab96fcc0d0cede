// The 180 double-row converters: the lower row is the single-row result, the middle row the mean
// of the lower row and the upper row (a row already holding the previous source row converted by
// the same mapping), both written in one pass.
#include "framework/colorconvert/rgb_pixel_formats.h"
#include "framework/colorconvert/rgb_row_converters.h"
#include "framework/colorconvert/rgb_row_walks.h"

namespace colorconvert {
namespace {

using pixels::loadConverted;

// The put of a double-row walk: the value into the lower row, and into the middle row its mean
// with the upper row's pixel at the column where the value was new.
template <class D>
struct BelowAndBetween {
  const uint8_t* up;
  uint8_t* mid;
  uint8_t* low;
  const ColorTables& t;
  uint32_t m = 0;

  void operator()(int32_t k, uint32_t v, bool fresh) {
    if (fresh) m = D::mean(D::load(up, k), v, t);
    D::store(low, k, v);
    D::store(mid, k, m);
  }
};

template <class S, class D>
void row2xShrink(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t d, const uint8_t* src, int32_t s,
                 const ColorTables& t) {
  walks::shrink<S, D>(d, src, s, t, BelowAndBetween<D>{up, mid, low, t});
}

template <class S, class D>
void row2xCopy(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t d, const uint8_t* src, int32_t,
               const ColorTables& t) {
  walks::copy<S, D>(d, src, t, BelowAndBetween<D>{up, mid, low, t});
}

template <class S, class D>
void row2xStretch(const uint8_t* up, uint8_t* mid, uint8_t* low, int32_t d, const uint8_t* src, int32_t s,
                  const ColorTables& t) {
  walks::stretch<S, D>(d, src, s, t, BelowAndBetween<D>{up, mid, low, t});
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
  walks::stretch2xPlus<S, D>(d, src, s, t, BelowAndBetween<D>{up, mid, low, t});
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
