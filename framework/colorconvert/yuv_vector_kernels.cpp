#include "framework/colorconvert/yuv_vector_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace colorconvert {
namespace {

#define COLORCVT_AVX2 __attribute__((target("avx2")))

VectorLevel processorLevel() {
  static const VectorLevel level = __builtin_cpu_supports("avx2")   ? VectorLevel::kAvx2
                                   : __builtin_cpu_supports("sse2") ? VectorLevel::kSse2
                                                                    : VectorLevel::kNone;
  return level;
}

std::atomic<VectorLevel>& chosenLevel() {
  static std::atomic<VectorLevel> level{processorLevel()};
  return level;
}

// ---- SSE2: eight pixels of both lines per step, sets with fitted terms ----

struct Fit4 {
  __m128i a, b;
};

inline Fit4 fit4(const TermFit& f) { return {_mm_set1_epi32(f.a), _mm_set1_epi32(f.b)}; }

// The low 32 bits of four products (the same for signed and unsigned factors).
inline __m128i mullo32(__m128i x, __m128i a) {
  const __m128i even = _mm_mul_epu32(x, a);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(a, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The lines of four samples in 32-bit lanes, before the clamp.
inline __m128i line4(__m128i x, const Fit4& f) { return _mm_srai_epi32(_mm_add_epi32(mullo32(x, f.a), f.b), 16); }

// Two tables' lines narrowed into the halves of 16-bit lanes and clamped there: the saturation of
// the narrowing is monotone and the bounds lie inside 16 bits, so the clamp is the same.
inline __m128i clampPair(__m128i low, __m128i high, const TermFit& fl, const TermFit& fh) {
  const auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
  const __m128i lo =
      _mm_set_epi16(s16(fh.lo), s16(fh.lo), s16(fh.lo), s16(fh.lo), s16(fl.lo), s16(fl.lo), s16(fl.lo), s16(fl.lo));
  const __m128i hi =
      _mm_set_epi16(s16(fh.hi), s16(fh.hi), s16(fh.hi), s16(fh.hi), s16(fl.hi), s16(fl.hi), s16(fl.hi), s16(fl.hi));
  return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(low, high), lo), hi);
}

inline __m128i luma8(const uint8_t* p, const Fit4& f, const TermFit& fy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  return clampPair(line4(_mm_unpacklo_epi16(x, zero), f), line4(_mm_unpackhi_epi16(x, zero), f), fy, fy);
}

inline __m128i chroma4(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}

// Eight pixels of one line from their luma terms and the chroma terms of bytes 0, 1 and 2.
inline void storeSse8(uint8_t* out, __m128i y, __m128i t0, __m128i t1, __m128i t2) {
  const __m128i b02 = _mm_packus_epi16(_mm_add_epi16(y, t0), _mm_add_epi16(y, t2));
  const __m128i b13 = _mm_packus_epi16(_mm_add_epi16(y, t1), _mm_setzero_si128());
  const __m128i low = _mm_unpacklo_epi8(b02, b13);
  const __m128i high = _mm_unpackhi_epi8(b02, b13);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(low, high));
}

template <bool Hue, bool Bgr>
int32_t sse2Pairs32(uint8_t* a, uint8_t* b, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                    const uint8_t* v, int32_t k, int32_t p, int32_t n, const ColorTables& t) {
  const TermFit* f = t.fits;
  const Fit4 fy = fit4(f[0]), frv = fit4(f[1]), fgu = fit4(f[2]), fgv = fit4(f[3]), fbu = fit4(f[4]), fru = fit4(f[5]),
             fbv = fit4(f[6]);
  for (; k + 8 <= n; k += 8) {
    const int32_t c = (k + p) >> 1;
    const __m128i us = chroma4(u + c), vs = chroma4(v + c);
    const __m128i rvGu = clampPair(line4(vs, frv), line4(us, fgu), f[1], f[2]);
    const __m128i gvBu = clampPair(line4(vs, fgv), line4(us, fbu), f[3], f[4]);
    __m128i r = rvGu;
    __m128i g = _mm_add_epi16(_mm_srli_si128(rvGu, 8), gvBu);
    __m128i bl = _mm_srli_si128(gvBu, 8);
    if constexpr (Hue) {
      const __m128i ruBv = clampPair(line4(us, fru), line4(vs, fbv), f[5], f[6]);
      r = _mm_add_epi16(r, ruBv);
      bl = _mm_add_epi16(bl, _mm_srli_si128(ruBv, 8));
    }
    // The four terms of each, each twice: one per pixel.
    r = _mm_unpacklo_epi16(r, r);
    g = _mm_unpacklo_epi16(g, g);
    bl = _mm_unpacklo_epi16(bl, bl);
    const __m128i t0 = Bgr ? r : bl, t2 = Bgr ? bl : r;
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k);
    storeSse8(a + at, luma8(lumaA + k, fy, f[0]), t0, g, t2);
    storeSse8(b + at, luma8(lumaB + k, fy, f[0]), t0, g, t2);
  }
  return k;
}

// ---- tables as 16-bit arithmetic (sets with 16-bit fits) ----
//
// Sixteen pixels of a line sit in 16-bit lanes in the order 0-3, 8-11 | 4-7, 12-15: the byte
// interleaving that packs them into 32-bit pixels then writes pixels 0-7 and 8-15 as they stand,
// without moving data across the two halves of the register.

struct Fit16Vec {
  __m256i scale, k, c, d, lo, hi;
};

COLORCVT_AVX2 inline Fit16Vec fit16Vec(const TermFit16& f) {
  return {_mm256_set1_epi16(f.scale), _mm256_set1_epi16(f.k),  _mm256_set1_epi16(f.c),
          _mm256_set1_epi16(f.d),     _mm256_set1_epi16(f.lo), _mm256_set1_epi16(f.hi)};
}

// Sixteen luma samples in pixel order, zero-extended.
COLORCVT_AVX2 inline __m256i lumaLanes(const uint8_t* p) {
  const __m256i order = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1,  //
                                         4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), order);
}

// Eight chroma samples, each twice (once per pixel of its pair), in pixel order, zero-extended.
COLORCVT_AVX2 inline __m256i chromaLanes(const uint8_t* p) {
  int64_t word;
  std::memcpy(&word, p, 8);
  const __m256i order = _mm256_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 4, -1, 4, -1, 5, -1, 5, -1,  //
                                         2, -1, 2, -1, 3, -1, 3, -1, 6, -1, 6, -1, 7, -1, 7, -1);
  return _mm256_shuffle_epi8(_mm256_set1_epi64x(word), order);
}

// The lines of sixteen samples (zero-extended into 16-bit lanes), each step as TermFit16 gives it;
// the chroma terms are these lines.
COLORCVT_AVX2 inline __m256i lineLanes(__m256i x, const Fit16Vec& f) {
  const __m256i scaled = _mm256_add_epi16(_mm256_mullo_epi16(x, f.scale), f.k);
  return _mm256_add_epi16(_mm256_mulhi_epi16(scaled, f.c), f.d);
}

COLORCVT_AVX2 inline __m256i lumaTerms(const uint8_t* p, const Fit16Vec& f) {
  return _mm256_min_epi16(_mm256_max_epi16(lineLanes(lumaLanes(p), f), f.lo), f.hi);
}

// Sixteen pixels of one line from their luma terms and the chroma terms of the bytes 0, 1 and 2
// of each pixel, all in pixel order. The unsigned saturation of the 16-bit sums is the clip to
// 0..255.
COLORCVT_AVX2 inline void store16(uint8_t* out, __m256i y, __m256i t0, __m256i t1, __m256i t2) {
  const __m256i b02 = _mm256_packus_epi16(_mm256_add_epi16(y, t0), _mm256_add_epi16(y, t2));
  const __m256i b13 = _mm256_packus_epi16(_mm256_add_epi16(y, t1), _mm256_setzero_si256());
  const __m256i low = _mm256_unpacklo_epi8(b02, b13);   // bytes 0 and 1
  const __m256i high = _mm256_unpackhi_epi8(b02, b13);  // bytes 2 and 3
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi16(low, high));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_unpackhi_epi16(low, high));
}

// The red, green and blue chroma terms of sixteen lanes of chroma samples.
struct ChromaTerms {
  __m256i r, g, b;
};

template <bool Hue>
COLORCVT_AVX2 inline ChromaTerms chromaTerms16(__m256i us, __m256i vs, const Fit16Vec* f) {
  ChromaTerms c{lineLanes(vs, f[1]), _mm256_add_epi16(lineLanes(us, f[2]), lineLanes(vs, f[3])), lineLanes(us, f[4])};
  if constexpr (Hue) {
    c.r = _mm256_add_epi16(c.r, lineLanes(us, f[5]));
    c.b = _mm256_add_epi16(c.b, lineLanes(vs, f[6]));
  }
  return c;
}

// Sixteen pixels of both lines from sixteen lanes of chroma terms in pixel order.
template <bool Bgr>
COLORCVT_AVX2 inline void storePairs16(uint8_t* a, uint8_t* b, const uint8_t* lumaA, const uint8_t* lumaB,
                                       const ChromaTerms& c, const Fit16Vec& fy) {
  const __m256i t0 = Bgr ? c.r : c.b, t2 = Bgr ? c.b : c.r;
  store16(a, lumaTerms(lumaA, fy), t0, c.g, t2);
  store16(b, lumaTerms(lumaB, fy), t0, c.g, t2);
}

// Sixteen chroma samples in the order 0, 1, 4, 5, 8, 9, 12, 13 | 2, 3, 6, 7, 10, 11, 14, 15,
// zero-extended: their terms doubled in place by the 16-bit interleaving are the chroma terms of
// pixels 0-15 and 16-31 in pixel order.
COLORCVT_AVX2 inline __m256i chromaLanes32(const uint8_t* p) {
  const __m256i order = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,  //
                                         2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), order);
}

template <bool Hue, bool Bgr>
COLORCVT_AVX2 int32_t fittedPairs32(uint8_t* a, uint8_t* b, const uint8_t* lumaA, const uint8_t* lumaB,
                                    const uint8_t* u, const uint8_t* v, int32_t k, int32_t p, int32_t n,
                                    const ColorTables& t) {
  Fit16Vec f[7];
  for (int i = 0; i < 7; ++i) f[i] = fit16Vec(t.fits16[i]);
  for (; k + 32 <= n; k += 32) {
    const int32_t c = (k + p) >> 1;
    const ChromaTerms both = chromaTerms16<Hue>(chromaLanes32(u + c), chromaLanes32(v + c), f);
    const ChromaTerms first{_mm256_unpacklo_epi16(both.r, both.r), _mm256_unpacklo_epi16(both.g, both.g),
                            _mm256_unpacklo_epi16(both.b, both.b)};
    const ChromaTerms second{_mm256_unpackhi_epi16(both.r, both.r), _mm256_unpackhi_epi16(both.g, both.g),
                             _mm256_unpackhi_epi16(both.b, both.b)};
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k);
    storePairs16<Bgr>(a + at, b + at, lumaA + k, lumaB + k, first, f[0]);
    storePairs16<Bgr>(a + at + 64, b + at + 64, lumaA + k + 16, lumaB + k + 16, second, f[0]);
  }
  if (k + 16 <= n) {
    const int32_t c = (k + p) >> 1;
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k);
    storePairs16<Bgr>(a + at, b + at, lumaA + k, lumaB + k,
                      chromaTerms16<Hue>(chromaLanes(u + c), chromaLanes(v + c), f), f[0]);
    k += 16;
  }
  return k;
}

// ---- tables looked up (any other set) ----

struct Terms16 {
  alignas(32) int32_t yA[16];
  alignas(32) int32_t yB[16];
  alignas(32) int32_t r[16];
  alignas(32) int32_t g[16];
  alignas(32) int32_t b[16];
};

// Plain loads (not vector gathers, which are slow on many processors), kept out of line so that
// the vector code around them does not turn them into gathers.
template <bool Hue>
__attribute__((noinline)) void lookUpTerms(Terms16& out, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                                           const uint8_t* v, const ColorTables& t) {
  for (int i = 0; i < 16; ++i) {
    out.yA[i] = t.ytab[lumaA[i]];
    out.yB[i] = t.ytab[lumaB[i]];
  }
  for (int i = 0; i < 8; ++i) {
    const int32_t r = Hue ? t.rutab[u[i]] + t.rvtab[v[i]] : t.rvtab[v[i]];
    const int32_t g = t.gutab[u[i]] + t.gvtab[v[i]];
    const int32_t b = Hue ? t.butab[u[i]] + t.bvtab[v[i]] : t.butab[u[i]];
    out.r[2 * i] = out.r[2 * i + 1] = r;
    out.g[2 * i] = out.g[2 * i + 1] = g;
    out.b[2 * i] = out.b[2 * i + 1] = b;
  }
}

COLORCVT_AVX2 inline __m256i load8(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

COLORCVT_AVX2 inline __m256i clamp8(__m256i x) {
  return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Eight pixels of one row from their luma terms and chroma terms.
template <bool Bgr>
COLORCVT_AVX2 inline void store8(uint8_t* out, const int32_t* yTerms, const Terms16& terms, int half) {
  const __m256i y = load8(yTerms + 8 * half);
  const __m256i cr = clamp8(_mm256_add_epi32(y, load8(terms.r + 8 * half)));
  const __m256i cg = clamp8(_mm256_add_epi32(y, load8(terms.g + 8 * half)));
  const __m256i cb = clamp8(_mm256_add_epi32(y, load8(terms.b + 8 * half)));
  const __m256i low = Bgr ? cr : cb;
  const __m256i high = Bgr ? cb : cr;
  const __m256i word = _mm256_or_si256(_mm256_or_si256(low, _mm256_slli_epi32(cg, 8)), _mm256_slli_epi32(high, 16));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * half), word);
}

template <bool Hue, bool Bgr>
COLORCVT_AVX2 int32_t lookedUpPairs32(uint8_t* a, uint8_t* b, const uint8_t* lumaA, const uint8_t* lumaB,
                                      const uint8_t* u, const uint8_t* v, int32_t k, int32_t p, int32_t n,
                                      const ColorTables& t) {
  Terms16 terms;
  for (; k + 16 <= n; k += 16) {
    const int32_t c = (k + p) >> 1;
    lookUpTerms<Hue>(terms, lumaA + k, lumaB + k, u + c, v + c, t);
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k);
    for (int half = 0; half < 2; ++half) {
      store8<Bgr>(a + at, terms.yA, terms, half);
      store8<Bgr>(b + at, terms.yB, terms, half);
    }
  }
  return k;
}

}  // namespace

VectorLevel vectorLevel() { return chosenLevel().load(std::memory_order_relaxed); }

void setVectorLevel(VectorLevel level) {
  chosenLevel().store(std::min(level, processorLevel()), std::memory_order_relaxed);
}

template <bool Hue, bool Bgr>
int32_t convertPairs32(uint8_t* a, uint8_t* b, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                       const uint8_t* v, int32_t k, int32_t p, int32_t n, const ColorTables& t) {
  switch (vectorLevel()) {
    case VectorLevel::kAvx2:
      if (t.fitted16) return fittedPairs32<Hue, Bgr>(a, b, lumaA, lumaB, u, v, k, p, n, t);
      return lookedUpPairs32<Hue, Bgr>(a, b, lumaA, lumaB, u, v, k, p, n, t);
    case VectorLevel::kSse2:
      return t.fitted ? sse2Pairs32<Hue, Bgr>(a, b, lumaA, lumaB, u, v, k, p, n, t) : k;
    case VectorLevel::kNone:
      break;
  }
  return k;
}

template int32_t convertPairs32<false, false>(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                              const uint8_t*, int32_t, int32_t, int32_t, const ColorTables&);
template int32_t convertPairs32<false, true>(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                             const uint8_t*, int32_t, int32_t, int32_t, const ColorTables&);
template int32_t convertPairs32<true, false>(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                             const uint8_t*, int32_t, int32_t, int32_t, const ColorTables&);
template int32_t convertPairs32<true, true>(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                            const uint8_t*, int32_t, int32_t, int32_t, const ColorTables&);

}  // namespace colorconvert
