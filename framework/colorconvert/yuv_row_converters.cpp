// The 120 YUV-to-RGB row converters: single rows and double rows, without and with hue rotation,
// for six destination formats and five horizontal walks. One engine per walk over destination
// traits; a double row is the single row that also writes the two middle rows.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "framework/colorconvert/rgb_pixel_formats.h"
#include "framework/colorconvert/yuv_to_rgb.h"
#include "framework/colorconvert/yuv_vector_kernels.h"

namespace colorconvert {
namespace {

// Rounding offsets added before the clip look-up, as fractions of one step of a field: a half for
// a lone pixel and in SHRINK, three quarters and a quarter across a chroma pair (a 2 x 2 dither).
struct Dither {
  int32_t o5, o6, o4;
};
constexpr Dither kPlain{4, 2, 8};
constexpr Dither kHigh{6, 3, 12};
constexpr Dither kLow{2, 1, 4};

struct Clips {
  const uint8_t* c4;
  const uint8_t* c5;
  const uint8_t* c6;
  const uint8_t* c8;
  explicit Clips(const ColorTables& t)
      : c4(t.clip + kClip4 + kClipBias),
        c5(t.clip + kClip5 + kClipBias),
        c6(t.clip + kClip6 + kClipBias),
        c8(t.clip + kClip8 + kClipBias) {}
};

// The three sums of a pixel without luma: red, green and blue chroma terms.
struct Terms {
  int32_t r, g, b;
};

template <bool Hue>
inline Terms chromaTerms(const ColorTables& t, uint8_t u, uint8_t v) {
  if constexpr (Hue) {
    return {t.rutab[u] + t.rvtab[v], t.gutab[u] + t.gvtab[v], t.butab[u] + t.bvtab[v]};
  } else {
    return {t.rvtab[v], t.gutab[u] + t.gvtab[v], t.butab[u]};
  }
}

// Packing of the three sums per destination, with the pixel layouts of the RGB formats.
template <class D>
struct Pack;
template <>
struct Pack<pixels::RGB32> {
  static uint32_t at(const Clips& c, const ColorTables&, int32_t r, int32_t g, int32_t b, Dither) {
    return uint32_t{c.c8[b]} | uint32_t{c.c8[g]} << 8 | uint32_t{c.c8[r]} << 16;
  }
};
template <>
struct Pack<pixels::BGR32> {
  static uint32_t at(const Clips& c, const ColorTables&, int32_t r, int32_t g, int32_t b, Dither) {
    return uint32_t{c.c8[r]} | uint32_t{c.c8[g]} << 8 | uint32_t{c.c8[b]} << 16;
  }
};
template <>
struct Pack<pixels::RGB24> : Pack<pixels::RGB32> {};
template <>
struct Pack<pixels::RGB565> {
  static uint32_t at(const Clips& c, const ColorTables&, int32_t r, int32_t g, int32_t b, Dither d) {
    return uint32_t{c.c5[r + d.o5]} << 11 | uint32_t{c.c6[g + d.o6]} << 5 | uint32_t{c.c5[b + d.o5]};
  }
};
template <>
struct Pack<pixels::RGB555> {
  static uint32_t at(const Clips& c, const ColorTables&, int32_t r, int32_t g, int32_t b, Dither d) {
    return uint32_t{c.c5[r + d.o5]} << 10 | uint32_t{c.c5[g + d.o5]} << 5 | uint32_t{c.c5[b + d.o5]};
  }
};
template <>
struct Pack<pixels::RGB8> {
  static uint32_t at(const Clips& c, const ColorTables& t, int32_t r, int32_t g, int32_t b, Dither d) {
    return t.pmap[c.c4[r + d.o4] << 8 | c.c4[g + d.o4] << 4 | c.c4[b + d.o4]];
  }
};

// One output column in both rows.
struct RowPair {
  uint32_t a, b;
};

// 32-bit destinations, whose pixels have no rounding class: the vector converters serve them.
template <class D>
constexpr bool kWords32 = std::is_same_v<D, pixels::RGB32> || std::is_same_v<D, pixels::BGR32>;

// The source lines of a call: converts pixel k of both luma lines with its chroma and class.
template <class D, bool Hue>
class Source {
 public:
  Source(const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u, const uint8_t* v, int32_t srcX, int32_t srcDx,
         bool dithered, const ColorTables& t)
      : lumaA_(lumaA),
        lumaB_(lumaB),
        u_(u),
        v_(v),
        p_(srcX & 1),
        last_(srcDx - 1),
        dithered_(dithered),
        t_(t),
        clips_(t) {}

  int32_t parity() const { return p_; }
  int32_t last() const { return last_; }
  // Sample L has no partner inside the rectangle.
  bool loneLast() const { return ((last_ + p_) & 1) == 0; }

  RowPair pixel(int32_t k) {
    const int32_t c = (k + p_) >> 1;
    if (c != chromaIndex_) {
      chromaIndex_ = c;
      terms_ = chromaTerms<Hue>(t_, u_[c], v_[c]);
    }
    Dither da = kPlain, db = kPlain;
    if (dithered_ && !((k == 0 && p_ == 1) || (k == last_ && loneLast()))) {
      const bool opens = ((k + p_) & 1) == 0;
      da = opens ? kHigh : kLow;
      db = opens ? kLow : kHigh;
    }
    return {convert(lumaA_[k], da), convert(lumaB_[k], db)};
  }

  // Whole pairs from sample k into 32-bit rows with vector instructions where the processor has
  // them; returns the first sample left.
  int32_t vectorPairs(uint8_t* a, uint8_t* b, int32_t k, int32_t n) const {
    if constexpr (kWords32<D>) {
      if (vectorKernelsOn()) {
        return convertPairs32<Hue, std::is_same_v<D, pixels::BGR32>>(a, b, lumaA_, lumaB_, u_, v_, k, p_, n, t_);
      }
    }
    return k;
  }

  // The two pixels k (opening) and k + 1 (closing) of one chroma pair.
  void pair(int32_t k, RowPair& first, RowPair& second) const {
    const int32_t c = (k + p_) >> 1;
    const Terms terms = chromaTerms<Hue>(t_, u_[c], v_[c]);
    first = {convert(lumaA_[k], terms, kHigh), convert(lumaB_[k], terms, kLow)};
    second = {convert(lumaA_[k + 1], terms, kLow), convert(lumaB_[k + 1], terms, kHigh)};
  }

 private:
  uint32_t convert(uint8_t luma, Dither d) const { return convert(luma, terms_, d); }
  uint32_t convert(uint8_t luma, const Terms& terms, Dither d) const {
    const int32_t y = t_.ytab[luma];
    return Pack<D>::at(clips_, t_, y + terms.r, y + terms.g, y + terms.b, d);
  }

  const uint8_t* lumaA_;
  const uint8_t* lumaB_;
  const uint8_t* u_;
  const uint8_t* v_;
  int32_t p_;
  int32_t last_;
  bool dithered_;
  const ColorTables& t_;
  Clips clips_;
  int32_t chromaIndex_ = -1;
  Terms terms_{};
};

template <class D>
inline RowPair meanOf(RowPair x, RowPair y, const ColorTables& t) {
  return {D::mean(x.a, y.a, t), D::mean(x.b, y.b, t)};
}

// Where the rows go: rows A and B (first and second), and for a double row the two middle rows,
// formed once per run from the upper row's first column of the run.
template <class D, bool Middles>
struct Sink {
  uint8_t* a;
  uint8_t* b;
  const uint8_t* upper;
  uint8_t* m1;
  uint8_t* m2;
  const ColorTables& t;

  void run(int32_t j0, int32_t count, RowPair v) const {
    if constexpr (Middles) {
      const uint32_t first = D::mean(D::load(upper, j0), v.a, t);
      const uint32_t second = D::mean(v.a, v.b, t);
      for (int32_t j = j0; j < j0 + count; ++j) {
        D::store(a, j, v.a);
        D::store(b, j, v.b);
        D::store(m1, j, first);
        D::store(m2, j, second);
      }
    } else {
      for (int32_t j = j0; j < j0 + count; ++j) {
        D::store(a, j, v.a);
        D::store(b, j, v.b);
      }
    }
  }
};

template <class D, class S, bool Middles>
void walkShrink(const Sink<D, Middles>& out, int32_t n, S& src, int32_t m) {
  int32_t e = m >> 1;
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    out.run(j, 1, src.pixel(k));
    do {
      ++k;
      e -= n;
    } while (e >= 0);
    e += m;
  }
}

template <class D, class S, bool Middles>
void walkCopy(const Sink<D, Middles>& out, int32_t n, S& src, int32_t) {
  int32_t k = 0;
  if (src.parity() == 1 && n > 0) {
    out.run(0, 1, src.pixel(0));
    k = 1;
  }
  if constexpr (!Middles) k = src.vectorPairs(out.a, out.b, k, n);
  RowPair first, second;
  for (; k + 1 < n; k += 2) {
    src.pair(k, first, second);
    out.run(k, 1, first);
    out.run(k + 1, 1, second);
  }
  if (k < n) out.run(k, 1, src.pixel(k));
}

// Runs of pixel k while the error term stays non-negative; the last T outputs of a lone last pixel
// are a run of that pixel.
template <class D, class S, bool Middles>
void walkStretch(const Sink<D, Middles>& out, int32_t n, S& src, int32_t m) {
  const int32_t tail = src.loneLast() ? static_cast<int32_t>(((int64_t{n} - (n >> 1)) + n) / m) : 0;
  const int32_t walked = n - tail;
  int32_t e = n >> 1;
  int32_t k = 0;
  int32_t j = 0;
  while (j < walked) {
    const RowPair value = src.pixel(k);
    const int32_t j0 = j;
    while (j < walked) {
      ++j;
      e -= m;
      if (e < 0) {
        e += n;
        ++k;
        break;
      }
    }
    out.run(j0, j - j0, value);
  }
  if (tail > 0 && n > 0) out.run(walked, tail, src.pixel(src.last()));
}

// Writes 2m columns whatever the count: pixels at even columns, means at odd ones, the last pixel
// twice. Middle rows at odd columns are the means of the middle columns beside them.
template <class D, class S, bool Middles>
void walkStretch2x(const Sink<D, Middles>& out, int32_t, S& src, int32_t m) {
  if (m <= 0) return;
  const ColorTables& t = out.t;
  RowPair prev = src.pixel(0);
  uint32_t prevM1 = 0, prevM2 = 0;
  if constexpr (Middles) {
    prevM1 = D::mean(D::load(out.upper, 0), prev.a, t);
    prevM2 = D::mean(prev.a, prev.b, t);
    D::store(out.m1, 0, prevM1);
    D::store(out.m2, 0, prevM2);
  }
  D::store(out.a, 0, prev.a);
  D::store(out.b, 0, prev.b);
  for (int32_t i = 1; i < m; ++i) {
    const RowPair cur = src.pixel(i);
    const RowPair between = meanOf<D>(prev, cur, t);
    D::store(out.a, 2 * i - 1, between.a);
    D::store(out.b, 2 * i - 1, between.b);
    D::store(out.a, 2 * i, cur.a);
    D::store(out.b, 2 * i, cur.b);
    if constexpr (Middles) {
      const uint32_t curM1 = D::mean(D::load(out.upper, 2 * i), cur.a, t);
      const uint32_t curM2 = D::mean(cur.a, cur.b, t);
      D::store(out.m1, 2 * i - 1, D::mean(prevM1, curM1, t));
      D::store(out.m2, 2 * i - 1, D::mean(prevM2, curM2, t));
      D::store(out.m1, 2 * i, curM1);
      D::store(out.m2, 2 * i, curM2);
      prevM1 = curM1;
      prevM2 = curM2;
    }
    prev = cur;
  }
  D::store(out.a, 2 * m - 1, prev.a);
  D::store(out.b, 2 * m - 1, prev.b);
  if constexpr (Middles) {
    D::store(out.m1, 2 * m - 1, prevM1);
    D::store(out.m2, 2 * m - 1, prevM2);
  }
}

// Walks the 2m entries P(0), mean(P(0), P(1)), P(1), ..., P(L), P(L). The tail: P(L) when L closes
// its pair (or is the only pixel); when it is lone, the mean of P(L - 1) and P(L) on the first half
// of the tail and P(L) on the rest, so that nothing past sample L is read.
template <class D, class S, bool Middles>
void walkStretch2xPlus(const Sink<D, Middles>& out, int32_t n, S& src, int32_t m) {
  const ColorTables& t = out.t;
  const bool loneLast = src.loneLast();
  const int64_t tail = ((loneLast ? 5 * int64_t{n} : 3 * int64_t{n}) - (n >> 1)) / (2 * int64_t{m});
  const int32_t walked = tail >= n ? 0 : n - static_cast<int32_t>(tail);
  const int32_t last = src.last();
  int32_t e = n >> 1;
  int32_t h = 0;
  RowPair left{}, right{};
  int32_t leftIndex = -1;  // left holds P(leftIndex), right P(leftIndex + 1)
  int32_t j = 0;
  while (j < walked) {
    const int32_t k = h >> 1;
    if (leftIndex != k) {
      left = leftIndex >= 0 && leftIndex + 1 == k ? right : src.pixel(k);
      leftIndex = k;
      if (k < last) right = src.pixel(k + 1);
    }
    const RowPair value = (h & 1) && k < last ? meanOf<D>(left, right, t) : left;
    const int32_t j0 = j;
    while (j < walked) {
      ++j;
      e -= 2 * m;
      if (e < 0) {
        e += n;
        ++h;
        break;
      }
    }
    out.run(j0, j - j0, value);
  }
  const int32_t rest = n - walked;
  if (rest <= 0) return;
  const RowPair lastPixel = src.pixel(last);
  if (!loneLast || last == 0) {
    out.run(walked, rest, lastPixel);
    return;
  }
  const int32_t half = rest >> 1;
  if (half > 0) out.run(walked, half, meanOf<D>(src.pixel(last - 1), lastPixel, t));
  out.run(walked + half, rest - half, lastPixel);
}

template <int Mode, class D, class S, bool Middles>
void walkAny(const Sink<D, Middles>& out, int32_t n, S& src, int32_t m) {
  if constexpr (Mode == SHRINK) {
    walkShrink(out, n, src, m);
  } else if constexpr (Mode == COPY) {
    walkCopy(out, n, src, m);
  } else if constexpr (Mode == STRETCH) {
    walkStretch(out, n, src, m);
  } else if constexpr (Mode == STRETCH2X) {
    walkStretch2x(out, n, src, m);
  } else {
    walkStretch2xPlus(out, n, src, m);
  }
}

// Both lines of a 32-bit destination converted once, all pairs with the vector converters, for the
// walks that read pixels more than once: they then read the words.
template <class D, bool Hue>
class WordSource {
 public:
  WordSource(Source<D, Hue>& src, int32_t m, const ColorTables& t)
      : p_(src.parity()), last_(src.last()), loneLast_(src.loneLast()) {
    thread_local std::vector<uint8_t> lineA, lineB;
    const size_t bytes = 4 * static_cast<size_t>(m);
    if (lineA.size() < bytes) {
      lineA.resize(bytes);
      lineB.resize(bytes);
    }
    a_ = lineA.data();
    b_ = lineB.data();
    walkCopy(Sink<D, false>{a_, b_, nullptr, nullptr, nullptr, t}, m, src, m);
  }

  int32_t parity() const { return p_; }
  int32_t last() const { return last_; }
  bool loneLast() const { return loneLast_; }
  RowPair pixel(int32_t k) const { return {D::load(a_, k), D::load(b_, k)}; }
  void pair(int32_t k, RowPair& first, RowPair& second) const {
    first = pixel(k);
    second = pixel(k + 1);
  }

 private:
  int32_t p_;
  int32_t last_;
  bool loneLast_;
  uint8_t* a_ = nullptr;
  uint8_t* b_ = nullptr;
};

template <int Mode, class D, bool Hue, bool Middles>
void walk(const Sink<D, Middles>& out, int32_t n, Source<D, Hue>& src, int32_t m) {
  if constexpr (kWords32<D> && Mode != SHRINK && (Mode != COPY || Middles)) {
    if (vectorKernelsOn() && m > 0) {
      WordSource<D, Hue> words(src, m, out.t);
      walkAny<Mode>(out, n, words, m);
      return;
    }
  }
  walkAny<Mode>(out, n, src, m);
}

template <class D, int Mode, bool Hue>
void yuvRow(uint8_t* dstA, uint8_t* dstB, int32_t n, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
            const uint8_t* v, int32_t srcX, int32_t m, const ColorTables& t) {
  Source<D, Hue> src(lumaA, lumaB, u, v, srcX, m, Mode != SHRINK, t);
  const Sink<D, false> out{dstA, dstB, nullptr, nullptr, nullptr, t};
  walk<Mode>(out, n, src, m);
}

template <class D, int Mode, bool Hue>
void yuvRow2x(const uint8_t* upper, uint8_t* m1, uint8_t* first, uint8_t* m2, uint8_t* second, int32_t n,
              const uint8_t* luma1, const uint8_t* luma2, const uint8_t* u, const uint8_t* v, int32_t srcX, int32_t m,
              const ColorTables& t) {
  Source<D, Hue> src(luma1, luma2, u, v, srcX, m, Mode != SHRINK, t);
  const Sink<D, true> out{first, second, upper, m1, m2, t};
  walk<Mode>(out, n, src, m);
}

}  // namespace

#define COLORCVT_DEFINE_YUV_ROWS(D, d, MODE, m)                                                                      \
  void YUVto##D##_ROW_##MODE(uint8_t* dstA, uint8_t* dstB, int32_t, int32_t dstDx, const uint8_t* lumaA,             \
                             const uint8_t* lumaB, const uint8_t* u, const uint8_t* v, int32_t srcX, int32_t srcDx,  \
                             const ColorTables& t) {                                                                 \
    yuvRow<pixels::D, m, false>(dstA, dstB, dstDx, lumaA, lumaB, u, v, srcX, srcDx, t);                              \
  }                                                                                                                  \
  void YUVto##D##_ROW_##MODE##_HUE(uint8_t* dstA, uint8_t* dstB, int32_t, int32_t dstDx, const uint8_t* lumaA,       \
                                   const uint8_t* lumaB, const uint8_t* u, const uint8_t* v, int32_t srcX,           \
                                   int32_t srcDx, const ColorTables& t) {                                            \
    yuvRow<pixels::D, m, true>(dstA, dstB, dstDx, lumaA, lumaB, u, v, srcX, srcDx, t);                               \
  }                                                                                                                  \
  void YUVto##D##_ROW2X_##MODE(const uint8_t* up, uint8_t* m1, uint8_t* r1, uint8_t* m2, uint8_t* r2, int32_t,       \
                               int32_t dstDx, const uint8_t* luma1, const uint8_t* luma2, const uint8_t* u,          \
                               const uint8_t* v, int32_t srcX, int32_t srcDx, const ColorTables& t) {                \
    yuvRow2x<pixels::D, m, false>(up, m1, r1, m2, r2, dstDx, luma1, luma2, u, v, srcX, srcDx, t);                    \
  }                                                                                                                  \
  void YUVto##D##_ROW2X_##MODE##_HUE(const uint8_t* up, uint8_t* m1, uint8_t* r1, uint8_t* m2, uint8_t* r2, int32_t, \
                                     int32_t dstDx, const uint8_t* luma1, const uint8_t* luma2, const uint8_t* u,    \
                                     const uint8_t* v, int32_t srcX, int32_t srcDx, const ColorTables& t) {          \
    yuvRow2x<pixels::D, m, true>(up, m1, r1, m2, r2, dstDx, luma1, luma2, u, v, srcX, srcDx, t);                     \
  }
#define COLORCVT_DEFINE_YUV_DESTINATION(D, d) COLORCVT_YUV_MODES(COLORCVT_DEFINE_YUV_ROWS, D, d)
COLORCVT_YUV_DESTINATIONS(COLORCVT_DEFINE_YUV_DESTINATION)
#undef COLORCVT_DEFINE_YUV_DESTINATION
#undef COLORCVT_DEFINE_YUV_ROWS

namespace {

constexpr std::array<YUVRowFunc, 72> makeYUVRowFuncs() {
  std::array<YUVRowFunc, 72> table{};
#define COLORCVT_YUV_ROW_SLOT(D, d, MODE, m) \
  table[d * 5 + m] = YUVto##D##_ROW_##MODE;  \
  table[35 + d * 5 + m] = YUVto##D##_ROW_##MODE##_HUE;
#define COLORCVT_YUV_ROW_DESTINATION(D, d) COLORCVT_YUV_MODES(COLORCVT_YUV_ROW_SLOT, D, d)
  COLORCVT_YUV_DESTINATIONS(COLORCVT_YUV_ROW_DESTINATION)
#undef COLORCVT_YUV_ROW_DESTINATION
#undef COLORCVT_YUV_ROW_SLOT
  return table;
}

constexpr std::array<YUVRow2xFunc, 72> makeYUVRow2xFuncs() {
  std::array<YUVRow2xFunc, 72> table{};
#define COLORCVT_YUV_ROW2X_SLOT(D, d, MODE, m) \
  table[d * 5 + m] = YUVto##D##_ROW2X_##MODE;  \
  table[35 + d * 5 + m] = YUVto##D##_ROW2X_##MODE##_HUE;
#define COLORCVT_YUV_ROW2X_DESTINATION(D, d) COLORCVT_YUV_MODES(COLORCVT_YUV_ROW2X_SLOT, D, d)
  COLORCVT_YUV_DESTINATIONS(COLORCVT_YUV_ROW2X_DESTINATION)
#undef COLORCVT_YUV_ROW2X_DESTINATION
#undef COLORCVT_YUV_ROW2X_SLOT
  return table;
}

}  // namespace

const std::array<YUVRowFunc, 72> YUVRowFuncs = makeYUVRowFuncs();
const std::array<YUVRow2xFunc, 72> YUVRow2xFuncs = makeYUVRow2xFuncs();

}  // namespace colorconvert
