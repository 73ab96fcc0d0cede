// Writes each YUV-to-RGB colour table as a fixed-point line with a clamp, checked against every
// entry, so that vector code can compute the terms instead of looking them up: once in 32-bit
// lanes and once in 16-bit lanes, where a vector instruction computes twice as many.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert {
namespace {

constexpr int32_t kFitShift = 16;
// Entries beyond this magnitude are never fitted, so that a * i + b stays well inside 32 bits.
constexpr int32_t kFitLimit = 4096;

int32_t fitted(const TermFit& f, int32_t i) { return std::clamp((f.a * i + f.b) >> kFitShift, f.lo, f.hi); }

// The first and last entries strictly between the table's extremes; none where fewer than two lie
// there, as a line through them could not be pinned down.
std::optional<std::pair<int32_t, int32_t>> interiorEntries(const int32_t* table, int32_t lo, int32_t hi) {
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < 256; ++i) {
    if (table[i] > lo && table[i] < hi) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0 || first == last) return std::nullopt;
  return std::pair{first, last};
}

bool matches(const TermFit& f, const int32_t* table) {
  for (int32_t i = 0; i < 256; ++i) {
    if (fitted(f, i) != table[i]) return false;
  }
  return true;
}

std::optional<TermFit> fitTable(const int32_t* table) {
  const auto [lowest, highest] = std::minmax_element(table, table + 256);
  const int32_t lo = *lowest, hi = *highest;
  if (lo < -kFitLimit || hi > kFitLimit) return std::nullopt;
  if (lo == hi) return TermFit{0, lo * (1 << kFitShift), lo, hi};
  // The entries strictly between the extremes bound the slope and the offset of the line.
  const auto interior = interiorEntries(table, lo, hi);
  if (!interior) return std::nullopt;
  const auto [first, last] = *interior;
  const int64_t span = last - first;
  const int64_t rise = table[last] - table[first];
  const int64_t one = int64_t{1} << kFitShift;
  const int64_t aMin = ((rise - 1) * one) / span - 1;
  const int64_t aMax = ((rise + 1) * one) / span + 1;
  for (int64_t a = aMin; a <= aMax; ++a) {
    int64_t bLow = INT64_MIN, bHigh = INT64_MAX;
    for (int32_t i = first; i <= last && bLow <= bHigh; ++i) {
      if (table[i] <= lo || table[i] >= hi) continue;
      bLow = std::max(bLow, table[i] * one - a * i);
      bHigh = std::min(bHigh, (table[i] + 1) * one - 1 - a * i);
    }
    if (bLow > bHigh) continue;
    for (const int64_t b : {bLow, bHigh}) {
      const TermFit f{static_cast<int32_t>(a), static_cast<int32_t>(b), lo, hi};
      if (matches(f, table)) return f;
    }
  }
  return std::nullopt;
}

// The line of a 16-bit fit before its clamp, each step wrapping as the vector instructions do.
int32_t line16(const TermFit16& f, int32_t i) {
  const auto wrap = [](int32_t v) { return static_cast<int32_t>(static_cast<int16_t>(v)); };
  const int32_t x = wrap(i * f.scale + f.k);
  return wrap(((x * f.c) >> kFitShift) + f.d);
}

bool matches16(const TermFit16& f, const int32_t* table) {
  for (int32_t i = 0; i < 256; ++i) {
    if (std::clamp<int32_t>(line16(f, i), f.lo, f.hi) != table[i]) return false;
  }
  return true;
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The offsets B of the line floor((A * i + B) / 2^16) that give every entry for one slope A;
// with the clamp, an entry at an extreme only bounds the line from one side.
struct Window {
  int64_t a, low, high;
};

Window offsetsFor(const int32_t* table, int64_t a, bool clamped, int32_t lo, int32_t hi) {
  const int64_t one = int64_t{1} << kFitShift;
  Window w{a, INT64_MIN, INT64_MAX};
  for (int32_t i = 0; i < 256 && w.low <= w.high; ++i) {
    if (!clamped || table[i] > lo) w.low = std::max(w.low, table[i] * one - a * i);
    if (!clamped || table[i] < hi) w.high = std::min(w.high, (table[i] + 1) * one - 1 - a * i);
  }
  return w;
}

// A factor k, for a slope written c * scale, whose product c * k falls into the window modulo
// 2^16; the rest of the offset is d.
std::optional<TermFit16> factorFor(const Window& w, int64_t scale, const int32_t* table, int32_t lo, int32_t hi) {
  const int64_t one = int64_t{1} << kFitShift;
  const int64_t c = w.a / scale;
  const auto s16 = [](int64_t v) { return static_cast<int16_t>(v); };
  for (int64_t k = INT16_MIN; k <= INT16_MAX - 255 * scale; ++k) {
    const int64_t d = -floorDiv(c * k - w.low, one);
    if (c * k + d * one > w.high || d < INT16_MIN || d > INT16_MAX) continue;
    const TermFit16 f{s16(scale), s16(k), s16(c), s16(d), s16(lo), s16(hi)};
    if (matches16(f, table)) return f;
  }
  return std::nullopt;
}

// The 16-bit line is floor((A * i + B) / 2^16) with the slope A = c * scale and the offset
// B = c * k + d * 2^16, every factor inside 16 bits. The slopes that leave a window of offsets are
// tried widest window first, each through the ways to write it as c * scale. Without the clamp
// the line itself gives every entry.
std::optional<TermFit16> fitTable16(const int32_t* table, bool clamped) {
  const auto [lowest, highest] = std::minmax_element(table, table + 256);
  const int32_t lo = *lowest, hi = *highest;
  if (lo < -kFitLimit || hi > kFitLimit) return std::nullopt;
  if (lo == hi) {
    const auto v = static_cast<int16_t>(lo);
    return TermFit16{1, 0, 0, v, v, v};
  }
  const auto interior = interiorEntries(table, lo, hi);
  if (!interior) return std::nullopt;
  const auto [first, last] = *interior;
  const int64_t one = int64_t{1} << kFitShift;
  const int64_t span = last - first;
  const int64_t rise = table[last] - table[first];
  const int64_t aMin = floorDiv((rise - 1) * one, span) - 1;
  const int64_t aMax = floorDiv((rise + 1) * one, span) + 1;
  std::vector<Window> windows;
  for (int64_t a = aMin; a <= aMax; ++a) {
    const Window w = offsetsFor(table, a, clamped, lo, hi);
    if (a != 0 && w.low <= w.high) windows.push_back(w);
  }
  std::sort(windows.begin(), windows.end(),
            [](const Window& x, const Window& y) { return x.high - x.low > y.high - y.low; });
  for (const Window& w : windows) {
    for (int64_t scale = 128; scale >= 1; --scale) {
      if (w.a % scale != 0 || w.a / scale < INT16_MIN || w.a / scale > INT16_MAX) continue;
      if (const std::optional<TermFit16> f = factorFor(w, scale, table, lo, hi)) return f;
    }
  }
  return std::nullopt;
}

}  // namespace

void fitColorTerms(ColorTables& t) {
  const int32_t* tables[7] = {t.ytab, t.rvtab, t.gutab, t.gvtab, t.butab, t.rutab, t.bvtab};
  t.fitted = 1;
  t.fitted16 = 1;
  for (int i = 0; i < 7; ++i) {
    const std::optional<TermFit> f = fitTable(tables[i]);
    t.fits[i] = f.value_or(TermFit{});
    if (!f) t.fitted = 0;
    // Only the luma term keeps its clamp in 16-bit lanes: the chroma tables are lines.
    const std::optional<TermFit16> f16 = fitTable16(tables[i], i == 0);
    t.fits16[i] = f16.value_or(TermFit16{});
    if (!f16) t.fitted16 = 0;
  }
}

}  // namespace colorconvert
