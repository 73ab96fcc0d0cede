/*
 * Sharpens an 8-bit luma plane in place by adding to each interior pixel its four diagonal
 * differences, each passed through a curve that suppresses small ones. The mapped differences of a
 * pair of rows are computed once and serve both rows, with the sign reversed for the upper one,
 * which works only because every curve is odd. The adjustable curve is an immutable array behind
 * an atomic shared pointer: a setting swaps in a new one, and a running filter keeps the one it
 * loaded. Block filtering reads zeros until a curve exists, while uniform filtering installs a
 * default.
 */
#include "framework/colorconvert/luma_sharpen.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "framework/colorconvert/colorcvt.h"

namespace colorconvert {
namespace {

// Also the length of each scratch row, so a wider picture must never reach the filter.
constexpr int32_t kMaxWidth = 4096;
// Fewer differences than this per row leave nothing to filter with.
constexpr int32_t kMinDifferences = 16;

// The filter takes its strength from softCore alone; sharpness and expand are kept to be reported
// back.
struct Sharpness {
  std::atomic<float> sharpness{0.0f};
  std::atomic<int16_t> expand{0};
  // Null until a curve is built: the filter then reads an all-zero curve.
  std::atomic<std::shared_ptr<const SoftCoreCurve>> softCore;
};

Sharpness& sharpnessState() {
  static Sharpness s;
  return s;
}

// Entry 319 + v holds v clamped to 0..255.
struct ClipPost {
  // Covers sums from -319 to 512. The highest adjustable peak is 60, so a sum stays within 0 - 4 *
  // 60 = -240 and 255 + 4 * 60 = 495. A higher peak would need a larger table.
  std::array<int32_t, 832> entries{};
  ClipPost() {
    for (int32_t i = 0; i < 832; ++i) entries[i] = std::clamp(i - 319, 0, 255);
  }
};

const ClipPost& clipPost() {
  static const ClipPost table;
  return table;
}

const SoftCoreCurve& blockCurve() {
  static const SoftCoreCurve curve = Inittrianglelutsconst();
  return curve;
}

const SoftCoreCurve& zeroCurve() {
  static const SoftCoreCurve curve{};
  return curve;
}

// Sets the entries for 0 and +-255 to 0 and makes the curve odd.
void finishCurve(SoftCoreCurve& curve) {
  // Callers fill only the positive half; the negative half is derived here.
  for (int32_t d = 1; d <= 255; ++d) curve[255 - d] = -curve[255 + d];
  curve[255] = 0;
  curve[0] = 0;
  curve[510] = 0;
}

// A pair of difference rows: the anti-diagonal row, then the diagonal row 4096 entries later.
struct DiffPair {
  // Only pointers into the caller's scratch, so swapping two pairs exchanges rows without copying.
  int32_t* anti;
  int32_t* diag;
};

// Which curve each position of a difference row takes.
enum class CurveChoice { Uniform, Block, BlockAtBorders };

void differences(const uint8_t* p, const uint8_t* q, int32_t* out, int32_t count, CurveChoice choice,
                 const SoftCoreCurve& adjustable, const SoftCoreCurve& block) {
  // Pointing at the middle entry lets a difference of -255..255 serve directly as the index.
  const int32_t* a = adjustable.data() + 255;
  const int32_t* b = block.data() + 255;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t d = int32_t{p[k]} - int32_t{q[k]};
    // k is the left of the two columns a diagonal spans, so 7 and 8 are the two sides of pixel
    // column 8. The test k >= 7 keeps k = 0, the picture's left edge, from counting as a border.
    const bool border = choice == CurveChoice::Block ||
                        (choice == CurveChoice::BlockAtBorders && k >= 7 && (k % 8 == 7 || k % 8 == 0));
    out[k] = border ? b[d] : a[d];
  }
}

// The difference rows of the pair of rows (row - 1, row).
void pairDifferences(const uint8_t* luma, ptrdiff_t pitch, int32_t row, int32_t width, bool blockBorders,
                     const SoftCoreCurve& adjustable, DiffPair out) {
  // row must be at least 1, since the row above it is read.
  const uint8_t* lower = luma + row * pitch;
  const uint8_t* upper = lower - pitch;
  CurveChoice choice = CurveChoice::Uniform;
  // Row 8 belongs to the pairs (7, 8) and (8, 9), hence remainders 0 and 1. The pair (0, 1) takes
  // the block curve as well, unlike the leftmost columns.
  if (blockBorders) choice = (row % 8 == 0 || row % 8 == 1) ? CurveChoice::Block : CurveChoice::BlockAtBorders;
  differences(lower, upper + 1, out.anti, width - 1, choice, adjustable, blockCurve());
  differences(lower + 1, upper, out.diag, width - 1, choice, adjustable, blockCurve());
}

// Filters columns 1 .. count of one row from the pair above (prev) and the pair below (next).
void add2D(DiffPair next, DiffPair prev, uint8_t* row, int32_t count) {
  const int32_t* clip = clipPost().entries.data() + 319;
  for (int32_t j = 1; j <= count; ++j) {
    // The pair above holds this pixel minus its upper neighbours, so it is added. The pair below
    // holds the lower neighbours minus this pixel, so it is subtracted. With 100 amid 50s and the
    // default curve: 100 + 8 + 8 + 8 + 8 = 132.
    const int32_t sum = row[j] + prev.anti[j] + prev.diag[j - 1] - next.anti[j - 1] - next.diag[j];
    row[j] = static_cast<uint8_t>(clip[sum]);
  }
}

// True when sharpness lies within about 0.1 of -1, where the strength of the curve approaches 0.
bool sharpnessSkips(float sharpness) {
  const double s = sharpness + 1.0;
  return s > -static_cast<double>(0.1f) && s < static_cast<double>(0.1f);
}

void filter(uint8_t* luma, int32_t height, int32_t width, int32_t pitch, bool blockBorders,
            const SoftCoreCurve& adjustable) {
  // Per-thread scratch: two pairs of difference rows.
  thread_local std::vector<int32_t> scratch;
  scratch.resize(4 * kMaxWidth);
  DiffPair above{scratch.data(), scratch.data() + kMaxWidth};
  DiffPair below{scratch.data() + 2 * kMaxWidth, scratch.data() + 3 * kMaxWidth};
  const ptrdiff_t p = pitch;
  pairDifferences(luma, p, 1, width, blockBorders, adjustable, above);
  for (int32_t r = 1; r <= height - 2; ++r) {
    // Has to run before add2D overwrites row r, because it reads that row unfiltered.
    pairDifferences(luma, p, r + 1, width, blockBorders, adjustable, below);
    add2D(below, above, luma + r * p, width - 2);
    // The pair below row r is the pair above row r + 1. Reusing it also keeps the differences of
    // the original row r, which has just been overwritten.
    std::swap(above, below);
  }
}

bool filterRuns(int32_t height, int32_t width, float sharpness) {
  return width <= kMaxWidth && width - 1 >= kMinDifferences && height >= 16 && !sharpnessSkips(sharpness);
}

// Never returns null. The default peak of 25 is what a sharpness of 0 without expand gives.
std::shared_ptr<const SoftCoreCurve> defaultCurveOnce() {
  Sharpness& s = sharpnessState();
  std::shared_ptr<const SoftCoreCurve> curve = s.softCore.load();
  if (curve) return curve;
  auto built = std::make_shared<const SoftCoreCurve>(Inittriangleluts(10.0f, 0.0f, 25.0f));
  // Another thread or a sharpness setting may have won meanwhile; keep theirs.
  s.softCore.compare_exchange_strong(curve, built);
  return s.softCore.load();
}

}  // namespace

// With a = 10 the triangle has half-width e = 122.5 and peaks at f = 132.5; the dip is centred on
// g = 5. a must stay below 255: at 255, e would be 0 and the peak's index 511, one past the end.
SoftCoreCurve Inittriangleluts(float a, float b, float c) {
  SoftCoreCurve curve{};
  const float e = (255.0f - a) * 0.5f;
  const float f = (a + 255.0f) * 0.5f;
  const float g = a * 0.5f;
  for (int32_t i = 1; i <= 255; ++i) {
    const float d = static_cast<float>(i);
    float v;
    if (d < g) {
      v = (d * b) / (-a * 0.5f);
    } else if (d < a) {
      v = ((a - d) * b) / (-a * 0.5f);
    } else if (d < f) {
      v = ((d - a) * c) / e;
    } else {
      v = ((255.0f - d) * c) / e;
    }
    // Truncates towards zero: for c = 25, a difference of 50 gives 40 * 25 / 122.5 = 8.16, stored
    // as 8.
    curve[255 + i] = static_cast<int32_t>(v);
  }
  curve[255 + static_cast<int32_t>(g)] = static_cast<int32_t>(-b);
  // The true peak falls between two integers, so the loop alone never reaches c. For a = 10 this
  // puts it at 256 - 122 = 134. It has to precede finishCurve to be mirrored.
  curve[255 + 256 - static_cast<int32_t>(e)] = static_cast<int32_t>(c);
  finishCurve(curve);
  return curve;
}

SoftCoreCurve Inittrianglelutsconst() {
  SoftCoreCurve curve{};
  for (int32_t i = 50; i <= 255; ++i) {
    const float d = static_cast<float>(i);
    const float v = d < 152.5f ? ((d - 50.0f) * 50.0f) / 102.5f : ((255.0f - d) * 50.0f) / 102.5f;
    curve[255 + i] = static_cast<int32_t>(v);
  }
  curve[255 + 25] = 0;
  // Comes after the loop, so 40 replaces the 49 that the ramp gives at 154.
  curve[255 + 154] = 40;
  finishCurve(curve);
  return curve;
}

// Returns a copy, which later settings do not alter.
SoftCoreCurve currentSoftCore() {
  const std::shared_ptr<const SoftCoreCurve> curve = sharpnessState().softCore.load();
  return curve ? *curve : zeroCurve();
}

}  // namespace colorconvert

using namespace colorconvert;

int32_t COLORCVT_SetSharpnessAdjustments(float sharpness, int16_t expand) {
  Sharpness& s = sharpnessState();
  s.sharpness.store(sharpness);
  s.expand.store(expand);
  // The curve's peak stays within what the clamp after the sum covers.
  const float k = expand ? 30.0f : 25.0f;
  // Runs from 0 at -1 to 50, or 60 with expand, at 1. The value stored above for the getter stays
  // unclamped.
  const float strength = (std::clamp(sharpness, -1.0f, 1.0f) + 1.0f) * k;
  s.softCore.store(std::make_shared<const SoftCoreCurve>(Inittriangleluts(10.0f, 0.0f, strength)));
  return 1;
}

void COLORCVT_GetSharpnessAdjustments(float* sharpness, int16_t* expand) {
  Sharpness& s = sharpnessState();
  if (sharpness) *sharpness = s.sharpness.load();
  if (expand) *expand = s.expand.load();
}

// The sharpness argument only decides whether the filter runs; its strength comes from the curve
// set earlier.
void COLORCVT_Enhance(uint8_t* luma, int32_t height, int32_t width, int32_t pitch, float sharpness) {
  if (!filterRuns(height, width, sharpness)) return;
  // Holding the shared pointer keeps this curve alive if a setting replaces it during the
  // filtering.
  const std::shared_ptr<const SoftCoreCurve> curve = sharpnessState().softCore.load();
  filter(luma, height, width, pitch, true, curve ? *curve : zeroCurve());
}

void COLORCVT_EnhanceUniform(uint8_t* luma, int32_t height, int32_t width, int32_t pitch, float sharpness) {
  if (!filterRuns(height, width, sharpness)) return;
  // Asked for only after the size and sharpness checks, so a skipped picture installs no default
  // curve.
  const std::shared_ptr<const SoftCoreCurve> curve = defaultCurveOnce();
  filter(luma, height, width, pitch, false, *curve);
}
