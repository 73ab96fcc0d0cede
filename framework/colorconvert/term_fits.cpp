// Writes each YUV-to-RGB colour table as a fixed-point line with a clamp, checked against every
// entry, so that vector code can compute the terms instead of looking them up.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "framework/colorconvert/color_tables.h"

namespace colorconvert {
namespace {

constexpr int32_t kFitShift = 16;
// Entries beyond this magnitude are never fitted, so that a * i + b stays well inside 32 bits.
constexpr int32_t kFitLimit = 4096;

int32_t fitted(const TermFit& f, int32_t i) { return std::clamp((f.a * i + f.b) >> kFitShift, f.lo, f.hi); }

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
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < 256; ++i) {
    if (table[i] > lo && table[i] < hi) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0 || first == last) return std::nullopt;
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

}  // namespace

void fitColorTerms(ColorTables& t) {
  const int32_t* tables[7] = {t.ytab, t.rvtab, t.gutab, t.gvtab, t.butab, t.rutab, t.bvtab};
  t.fitted = 1;
  for (int i = 0; i < 7; ++i) {
    const std::optional<TermFit> f = fitTable(tables[i]);
    t.fits[i] = f.value_or(TermFit{});
    if (!f) t.fitted = 0;
  }
}

}  // namespace colorconvert
