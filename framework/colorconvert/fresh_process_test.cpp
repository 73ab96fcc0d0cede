// Behaviour that depends on the library's first calls, each checked in a fresh process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/luma_sharpen.h"
#include "framework/colorconvert/palettes.h"

namespace colorconvert {
namespace {

// Runs the check in a re-executed copy of this test binary, whose state is as at start-up.
void expectInFreshProcess(bool (*check)()) {
  // The default style only forks, and the child would then inherit whatever curves and tables
  // earlier tests had built.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _exit ends the child at once, without running static destructors, and carries the verdict as
  // exit code 0 or 1.
  EXPECT_EXIT(_exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

bool fail(const char* what) {
  std::fprintf(stderr, "failed: %s\n", what);
  return false;
}

// A flat plane of 50 without row padding. At 32 x 32 it exceeds the filter's minimum of 17 columns
// and 16 rows.
struct Luma {
  uint8_t px[32 * 32];
  Luma() {
    for (uint8_t& p : px) p = 50;
  }
  uint8_t& operator()(int x, int y) { return px[y * 32 + x]; }
};

// Looks at raw bytes, so any padding inside the structure counts as well.
bool allZero(const ColorTables& t) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&t);
  for (size_t i = 0; i < sizeof t; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

TEST(FreshProcess, StateBeforeAndAfterInitialisation) {
  expectInFreshProcess([] {
    if (!allZero(*currentColorTables())) return fail("tables zero before initialisation");
    // Starting from 9 tells a reported 0 from an output that was never written.
    float b = 9, c = 9, s = 9, h = 9;
    COLORCVT_GetColorAdjustments(&b, &c, &s, &h);
    if (b != 0 || c != 0 || s != 0 || h != 0) return fail("adjustments reported as 0");
    if (chromaResamplingMode() != 0) return fail("mode 0");
    COLORCVT_InitColorConverter();
    auto t = currentColorTables();
    if (t->ytab[128] != 130 || t->yytab[255] != 235 || t->clip8(300) != 255) return fail("tables built");
    // Entry 0xFFF stands for (240, 240, 240). The nearest default colour is 0xF1F1F1 at position
    // 244, with a distance of 1 + 1 + 1 = 3.
    if (t->pmap[0xFFF] != 244) return fail("default destination map");
    for (int i = 0; i < 256; ++i) {
      if (t->palette[i] != 0) return fail("source palette black until one is set");
    }
    return true;
  });
}

TEST(FreshProcess, FirstAdjustmentBuildsClipTablesWhateverItsValues) {
  expectInFreshProcess([] {
    COLORCVT_SetColorAdjustments(0.004f, 0.0f, 0.0f, 0.0f);
    auto t = currentColorTables();
    // Initialisation alone gives 130 for ytab[128], so 131 shows that the adjustment passed in
    // took part in the build.
    if (t->clip8(1407) != 255 || t->ytab[128] != 131) return fail("built on the first call");
    if (t->yytab[255] != 0) return fail("RGB-to-YUV tables wait for initialisation");
    return true;
  });
}

TEST(FreshProcess, BlockFilterBeforeAnySharpnessChangesOnlyBlockBorders) {
  expectInFreshProcess([] {
    Luma l;
    l(12, 12) = 100;
    l(12, 8) = 150;
    COLORCVT_Enhance(l.px, 32, 32, 32, 0.0f);
    if (l(12, 12) != 100) return fail("inside a block the curve is still zero");
    // Row 8 takes the fixed curve on all four diagonals: a difference of 100 gives (100 - 50) * 50
    // / 102.5 = 24.
    if (l(12, 8) != 150 + 4 * 24) return fail("block border sharpened");
    return true;
  });
}

// The two halves need separate processes, because a curve once built stays in use until a setting
// replaces it.
TEST(FreshProcess, UniformFilterBuildsTheDefaultCurveOnlyWhenNoneWasSet) {
  expectInFreshProcess([] {
    Luma l;
    l(12, 12) = 100;
    COLORCVT_EnhanceUniform(l.px, 32, 32, 32, 0.0f);
    // Each of the four differences of 50 gives (50 - 10) * 25 / 122.5 = 8, hence 100 + 32.
    if (l(12, 12) != 132) return fail("default curve");
    return true;
  });
  expectInFreshProcess([] {
    COLORCVT_SetSharpnessAdjustments(0.5f, 1);
    Luma l;
    l(12, 12) = 100;
    COLORCVT_EnhanceUniform(l.px, 32, 32, 32, 0.0f);
    // The peak is (0.5 + 1) * 30 = 45. A difference of 50 then gives 40 * 45 / 122.5 = 14, where
    // the default curve would give 8.
    if (currentSoftCore()[255 + 134] != 45) return fail("curve kept");
    if (l(12, 12) != 100 + 4 * 14) return fail("filtered with the curve set before");
    return true;
  });
}

}  // namespace
}  // namespace colorconvert
