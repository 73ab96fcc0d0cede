// Test support: a slow reference model of the YUV-to-RGB row converters, written pixel by pixel
// from the colour sums, rounding classes, walks and means, independent of the library's templates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/rgb_reference_model.h"
#include "framework/colorconvert/rgb_row_converters.h"

namespace colorconvert::yuvreference {

// Builds both output rows of a YUV-to-RGB row conversion one column at a time. referenceRows asks
// walk which source sample, or which two neighbours, each column comes from. pixelOf then pairs a
// sample with its shared chroma and rounding class, and convertSample sums, clips and packs it.
// Nothing is cached between columns, so a sample used by several columns is converted again each
// time.
enum Class { kPlain, kHigh, kLow };

// Values outside 0..255 saturate before the low bits are dropped: for 5 bits, -3 gives 0, 100
// gives 12 and 260 gives 31.
inline int32_t clipBits(int32_t v, int bits) {
  const int32_t c = std::clamp(v, 0, 255);
  return v > 255 ? (1 << bits) - 1 : c >> (8 - bits);
}

// One source sample converted for a destination with its rounding class.
inline uint32_t convertSample(int fmt, bool hue, uint8_t y, uint8_t u, uint8_t v, Class cls, const ColorTables& t) {
  const int32_t sr = t.ytab[y] + t.rvtab[v] + (hue ? t.rutab[u] : 0);
  const int32_t sg = t.ytab[y] + t.gutab[u] + t.gvtab[v];
  const int32_t sb = t.ytab[y] + t.butab[u] + (hue ? t.bvtab[v] : 0);
  // These offsets are on the 8-bit scale, where a 5-bit step is 8. A sum of 100 gives 13 as kPlain
  // (104 >> 3) but 12 as kLow (102 >> 3).
  const int32_t d5 = cls == kPlain ? 4 : cls == kHigh ? 6 : 2;
  const int32_t d6 = d5 / 2;
  const int32_t d4 = d5 * 2;
  const auto c8 = [](int32_t s) { return static_cast<uint32_t>(clipBits(s, 8)); };
  const auto c = [](int32_t s, int bits) { return static_cast<uint32_t>(clipBits(s, bits)); };
  switch (fmt) {
    case FMT_RGB32:
    case FMT_RGB24:
      return c8(sb) | c8(sg) << 8 | c8(sr) << 16;
    case FMT_BGR32:
      return c8(sr) | c8(sg) << 8 | c8(sb) << 16;
    case FMT_RGB565:
      return c(sr + d5, 5) << 11 | c(sg + d6, 6) << 5 | c(sb + d5, 5);
    case FMT_RGB555:
      return c(sr + d5, 5) << 10 | c(sg + d5, 5) << 5 | c(sb + d5, 5);
    default:
      return t.pmap[c(sr + d4, 4) << 8 | c(sg + d4, 4) << 4 | c(sb + d4, 4)];
  }
}

struct Lines {
  const uint8_t* lumaA;
  const uint8_t* lumaB;
  const uint8_t* u;
  const uint8_t* v;
  int32_t srcX;
  int32_t srcDx;
};

// The class of sample k in row A (row B exchanges high and low).
inline Class classOf(int mode, int32_t k, int32_t p, int32_t last, bool rowB) {
  if (mode == SHRINK) return kPlain;
  // A sample whose chroma partner lies outside the rectangle stays plain. With p = 1 and last = 4,
  // sample 0 is alone and the pairs are (1, 2) and (3, 4).
  if ((k == 0 && p == 1) || (k == last && (last + p) % 2 == 0)) return kPlain;
  const bool opens = (k + p) % 2 == 0;
  return opens != rowB ? kHigh : kLow;
}

inline uint32_t pixelOf(int fmt, bool hue, int mode, const Lines& l, int32_t k, bool rowB, const ColorTables& t) {
  const int32_t p = l.srcX & 1;
  // With an odd srcX, sample 0 uses u[0] and v[0] alone, and samples 1 and 2 share index 1.
  const int32_t c = (k + p) / 2;
  const uint8_t y = (rowB ? l.lumaB : l.lumaA)[k];
  return convertSample(fmt, hue, y, l.u[c], l.v[c], classOf(mode, k, p, l.srcDx - 1, rowB), t);
}

using reference::Origin;

// The origin of each output column: a sample (a == b) or the in-between of samples a and b.
inline std::vector<Origin> walk(int mode, int32_t n, int32_t m, int32_t p) {
  const int32_t last = m - 1;
  const bool loneLast = (last + p) % 2 == 0;
  std::vector<Origin> out;
  if (mode == SHRINK || mode == COPY) return reference::walk(mode, n, m);
  if (mode == STRETCH) {
    // For n = 5, m = 3 and p = 0 the tail is 8 / 3 = 2, and the columns come from samples 0, 1, 1,
    // 2, 2.
    const int32_t tail = loneLast ? (n - n / 2 + n) / m : 0;
    int32_t e = n / 2, k = 0;
    for (int32_t j = 0; j < n - tail; ++j) {
      out.push_back({k, k});
      e -= m;
      if (e < 0) {
        ++k;
        e += n;
      }
    }
    while (static_cast<int32_t>(out.size()) < n) out.push_back({last, last});
    return out;
  }
  std::vector<Origin> entries;
  for (int32_t k = 0; k < m; ++k) {
    entries.push_back({k, k});
    entries.push_back(k < last ? Origin{k, k + 1} : Origin{k, k});
  }
  // This mode yields 2m columns and ignores n.
  if (mode == STRETCH2X) return entries;
  // The cap matters for tiny sources: n = 3 and m = 1 give 7, cut to 3, so the loop below is
  // skipped.
  const int32_t tail = std::min<int32_t>(((loneLast ? 5 * n : 3 * n) - n / 2) / (2 * m), n);
  int32_t e = n / 2, i = 0;
  for (int32_t j = 0; j < n - tail; ++j) {
    out.push_back(entries[i]);
    e -= 2 * m;
    if (e < 0) {
      ++i;
      e += n;
    }
  }
  // A single-sample source has no sample last - 1 to average with.
  if (!loneLast || last == 0) {
    while (static_cast<int32_t>(out.size()) < n) out.push_back({last, last});
  } else {
    // An odd tail gives its extra column to the last sample: 5 splits into 2 means and 3 copies.
    for (int32_t q = 0; q < tail / 2; ++q) out.push_back({last - 1, last});
    while (static_cast<int32_t>(out.size()) < n) out.push_back({last, last});
  }
  return out;
}

struct Rows {
  std::vector<uint32_t> a, b;
};

inline Rows referenceRows(int fmt, bool hue, int mode, int32_t n, const Lines& l, const ColorTables& t) {
  Rows rows;
  for (const Origin& o : walk(mode, n, l.srcDx, l.srcX & 1)) {
    for (bool rowB : {false, true}) {
      const uint32_t x = pixelOf(fmt, hue, mode, l, o.a, rowB, t);
      // The mean is taken over two packed pixels, each already rounded with its own class.
      const uint32_t value = o.a == o.b ? x : reference::meanOf(fmt, x, pixelOf(fmt, hue, mode, l, o.b, rowB, t), t);
      (rowB ? rows.b : rows.a).push_back(value);
    }
  }
  return rows;
}

}  // namespace colorconvert::yuvreference
