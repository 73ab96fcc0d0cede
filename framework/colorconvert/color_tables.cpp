/*
 * Builds the lookup tables for colour conversion and publishes them as whole, immutable sets. A
 * setter copies the current set under a lock, changes the copy and swaps it in atomically, while
 * readers take a shared pointer without that lock. Clip tables and palettes are built once by the
 * first SetSrcI420Colors call and then carried along in each copy. The chroma mode is a separate
 * atomic outside the sets.
 */
#include "framework/colorconvert/color_tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/palettes.h"

namespace colorconvert {
namespace {

struct Published {
  std::mutex editLock;
  // Starts with a zeroed set, so a reader before initialisation gets zeros and not a null pointer.
  std::atomic<std::shared_ptr<const ColorTables>> tables{std::make_shared<const ColorTables>()};
  std::atomic<int32_t> chromaMode{0};
  // The adjustments last applied and the first-call marker; guarded by editLock.
  float brightness = 0.0f;
  float contrast = 0.0f;
  float saturation = 0.0f;
  float hue = 0.0f;
  // Needed because the stored adjustments start at zero: without it a first call with neutral
  // values would count as unchanged and build nothing.
  bool built = false;
};

Published& published() {
  static Published p;
  return p;
}

// Half away from zero, then truncated toward zero.
int32_t rnd(double x) { return static_cast<int32_t>(x >= 0.0 ? x + 0.5 : x - 0.5); }

int32_t clip8(int32_t v) { return std::clamp(v, 0, 255); }

// Compares with the values last applied, not last asked for, so small steps add up: from 0,
// requests of 0.006 and then 0.012 rebuild at the second.
bool beyondTolerance(float now, float applied) {
  const float diff = now - applied;
  return static_cast<double>(std::fabs(diff)) > 0.01;
}

// Limits v to -1..1 and scales each side by its own factor. With up 1.0 and down 0.5, as for
// contrast, 2 gives 1.0 and -2 gives -0.5.
double positiveOrNegative(float v, double up, double down) {
  return v >= 0.0f ? std::min(v, 1.0f) * up : std::max(v, -1.0f) * down;
}

void buildAdjustedTables(ColorTables& t, float b, float c, float s, float h) {
  // Full hue turns the chroma by 135 degrees either way. The flags below test the unlimited inputs
  // with the same 0.01 tolerance.
  const double theta = positiveOrNegative(h, 2.356194490192345, 2.356194490192345);
  const double sinT = std::sin(theta);
  const double cosT = std::cos(theta);
  t.is_alpha = std::fabs(static_cast<double>(h)) > 0.01;
  const double sF = 1.0 + positiveOrNegative(s, 0.41421356237309515, 0.6464466094067263);
  t.is_beta = std::fabs(static_cast<double>(s)) > 0.01;
  const double bF = 1.0 + positiveOrNegative(b, 0.41421356237309515, 0.5);
  t.is_gamma = std::fabs(static_cast<double>(b)) > 0.01;
  const double cF = 1.0 + positiveOrNegative(c, 1.0, 0.5);
  t.is_kappa = std::fabs(static_cast<double>(c)) > 0.01;
  // Keeps the middle of the 0..219 luma range fixed while contrast scales around it: 109.5 * cF +
  // (1 - cF) * 109.5 is 109.5 for any cF.
  const double contrastOffset = (1.0 - cF) * 109.5;

  for (int i = 0; i < 256; ++i) {
    const double n = i - 128;
    const double j = (i - 16) * cF + contrastOffset;
    // Limited before brightness is applied, so entries may pass 255: at full brightness sample 235
    // gives 361. Neutral sample 128 gives 112 * 1.1644, rounded to 130.
    t.ytab[i] = rnd(std::min(std::max(j, 0.0), 219.0) * 1.1643835616438356 * bF);
    t.rvtab[i] = rnd((n * cosT) * 1.596026785714286 * sF * bF);
    t.gvtab[i] = rnd(n * -0.8129676472377709 * sF * bF);
    t.bvtab[i] = rnd((n * (sinT * 1.4088847966417173)) * 2.017232142857143 * sF * bF);
    t.rutab[i] = rnd((n * (sinT * -0.7097812414355283)) * 1.596026785714286 * sF * bF);
    t.gutab[i] = rnd(n * -0.39176229009491365 * sF * bF);
    t.butab[i] = rnd((n * cosT) * 2.017232142857143 * sF * bF);
    t._yytab[i] = clip8(16 + rnd(j * bF));
    const int32_t chroma = 128 + rnd((n * cosT) * sF * bF);
    // With hue on, the entry stays unclipped and may leave the byte range; at saturation 1 and hue
    // 0.02 sample 0 gives -53. The cross terms below carry no 128 offset and are zero at hue 0.
    t._vvtab[i] = t.is_alpha ? chroma : clip8(chroma);
    t._uutab[i] = t._vvtab[i];
    t._vutab[i] = rnd((n * (sinT * -0.7097812414355283)) * sF * bF);
    t._uvtab[i] = rnd((n * (sinT * 1.4088847966417173)) * sF * bF);
  }
}

void buildRgbToYuvTables(ColorTables& t) {
  for (int i = 0; i < 256; ++i) {
    t.yrtab[i] = rnd(i * 0.299);
    t.ygtab[i] = rnd(i * 0.587);
    t.ybtab[i] = rnd(i * 0.114);
  }
  for (int j = 0; j < 259; ++j) {
    const int32_t y = rnd(j * 0.8588235294117647);
    t.yytab[j] = y > 219 ? 235 : y + 16;
  }
  // The index is a colour difference shifted to start at 0. Red minus luma reaches 255 - 76 = 179,
  // and blue minus luma below reaches 255 - 29 = 226.
  for (int d = -179; d <= 179; ++d) {
    t.vrytab[d + 179] = std::clamp(rnd(d * 0.6265559005342507), -112, 112) + 128;
  }
  for (int d = -226; d <= 226; ++d) {
    t.ubytab[d + 226] = std::clamp(rnd(d * 0.4957287655468508), -112, 112) + 128;
  }
}

}  // namespace

std::shared_ptr<const ColorTables> currentColorTables() {
  return published().tables.load(std::memory_order_acquire);
}

// The lock is held while edit runs and is not recursive, so edit must not call this function or
// GetSrcI420Colors. Conversions holding the old set keep it alive through their shared pointer.
void editColorTables(const std::function<bool(ColorTables&)>& edit) {
  Published& p = published();
  std::lock_guard<std::mutex> guard(p.editLock);
  // Relaxed is enough here because stores happen under the same lock. The release store below
  // pairs with the acquire in currentColorTables, so readers see finished tables.
  auto next = std::make_shared<ColorTables>(*p.tables.load(std::memory_order_relaxed));
  if (edit(*next)) {
    p.tables.store(std::move(next), std::memory_order_release);
  }
}

int32_t InitializeClipTables(ColorTables& t) {
  // Runs i from 0 to 2559, so values far outside a byte can index the tables directly: -5 reads 0,
  // and 300 reads the top value.
  for (int32_t v = -kClipBias; v <= 1407; ++v) {
    const int32_t i = kClipBias + v;
    const int32_t inRange = std::clamp(v, 0, 255);
    t.clip[kClip4 + i] = static_cast<uint8_t>(v > 255 ? 15 : inRange >> 4);
    t.clip[kClip5 + i] = static_cast<uint8_t>(v > 255 ? 31 : inRange >> 3);
    t.clip[kClip6 + i] = static_cast<uint8_t>(v > 255 ? 63 : inRange >> 2);
    t.clip[kClip8 + i] = static_cast<uint8_t>(inRange);
  }
  return 0;
}

void SetSrcI420Colors(float b, float c, float s, float h) {
  Published& p = published();
  editColorTables([&](ColorTables& t) {
    if (!p.built) {
      InitializeClipTables(t);
      InitializePalettes(t);
      p.built = true;
    } else if (!beyondTolerance(b, p.brightness) && !beyondTolerance(c, p.contrast) &&
               !beyondTolerance(s, p.saturation) && !beyondTolerance(h, p.hue)) {
      return false;
    }
    p.brightness = b;
    p.contrast = c;
    p.saturation = s;
    p.hue = h;
    buildAdjustedTables(t, b, c, s, h);
    // Has to follow the rebuild, since the fits are derived from the tables just written.
    fitColorTerms(t);
    return true;
  });
}

void GetSrcI420Colors(float* b, float* c, float* s, float* h) {
  if (!b || !c || !s || !h) return;
  Published& p = published();
  std::lock_guard<std::mutex> guard(p.editLock);
  *b = p.brightness;
  *c = p.contrast;
  *s = p.saturation;
  *h = p.hue;
}

void SetDestI420Colors(const void*) {
  editColorTables([](ColorTables& t) {
    buildRgbToYuvTables(t);
    return true;
  });
}

int32_t SetI420ChromaResamplingMode(int32_t mode) {
  std::atomic<int32_t>& current = published().chromaMode;
  if (mode < 0 || mode > 3) return current.load();
  // Exchange stores the new mode and returns the old one in a single step, so two setters cannot
  // both get the same predecessor.
  return current.exchange(mode);
}

int32_t chromaResamplingMode() { return published().chromaMode.load(std::memory_order_relaxed); }

}  // namespace colorconvert

void COLORCVT_InitColorConverter() {
  // On a later call this rebuilds only if an adjustment is more than 0.01 from neutral; clip
  // tables and palettes are left alone.
  colorconvert::SetSrcI420Colors(0.0f, 0.0f, 0.0f, 0.0f);
  colorconvert::SetDestI420Colors(nullptr);
  colorconvert::SetI420ChromaResamplingMode(0);
}

void COLORCVT_SetColorAdjustments(float brightness, float contrast, float saturation, float hue) {
  colorconvert::SetSrcI420Colors(brightness, contrast, saturation, hue);
}

void COLORCVT_GetColorAdjustments(float* brightness, float* contrast, float* saturation, float* hue) {
  colorconvert::GetSrcI420Colors(brightness, contrast, saturation, hue);
}
