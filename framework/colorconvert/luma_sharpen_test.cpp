/*
 * Checks the two curves at hand-worked entries, then both filters on small synthetic planes. Most
 * filter tests place a single bright pixel on a flat background, so that the expected result
 * follows from one curve entry taken four times. The curve is process-wide, so the fixture resets
 * it to a peak of 25 before each filter test, and tests needing another strength set it
 * themselves. Random planes cover what must stay untouched and compare concurrent filtering with
 * sequential.
 */
#include "framework/colorconvert/luma_sharpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "framework/colorconvert/colorcvt.h"

namespace colorconvert {
namespace {

int32_t at(const SoftCoreCurve& c, int d) { return c[255 + d]; }

TEST(SoftCoreCurves, AdjustableCurve) {
  const SoftCoreCurve c = Inittriangleluts(10.0f, 0.0f, 25.0f);
  EXPECT_EQ(at(c, 50), 8);
  // The ramp gives 122 * 25 / 122.5 = 24.9, cut to 24; only the entry at 134 is set to the full
  // height.
  EXPECT_EQ(at(c, 132), 24);
  EXPECT_EQ(at(c, 134), 25);
  // On the falling side: (255 - 200) * 25 / 122.5 = 11.2, cut to 11.
  EXPECT_EQ(at(c, 200), 11);
  for (int d = 0; d < 10; ++d) EXPECT_EQ(at(c, d), 0) << d;
  EXPECT_EQ(at(c, 255), 0);
  EXPECT_EQ(at(c, -255), 0);
  for (int d = 1; d <= 255; ++d) EXPECT_EQ(at(c, -d), -at(c, d)) << d;
  EXPECT_EQ(at(Inittriangleluts(10.0f, 0.0f, 45.0f), 134), 45);
}

TEST(SoftCoreCurves, BlockBorderCurve) {
  const SoftCoreCurve c = Inittrianglelutsconst();
  EXPECT_EQ(at(c, 100), 24);
  EXPECT_EQ(at(c, 30), 0);
  EXPECT_EQ(at(c, 49), 0);
  EXPECT_EQ(at(c, 25), 0);
  // Set explicitly; the ramp would give 49 here.
  EXPECT_EQ(at(c, 154), 40);
  EXPECT_EQ(at(c, -100), -24);
  EXPECT_EQ(at(c, 255), 0);
}

struct SharpenLuma {
  // pitch must be declared before px: members are initialised in declaration order, and the size
  // of px depends on it. The three spare bytes per row reveal a mix-up of width and pitch.
  int32_t width, height, pitch;
  std::vector<uint8_t> px;
  SharpenLuma(int32_t w, int32_t h, uint8_t fill, int32_t extra = 3) : width(w), height(h), pitch(w + extra),
                                                                 px(static_cast<size_t>(pitch * h), fill) {}
  uint8_t& operator()(int x, int y) { return px[y * pitch + x]; }
  uint8_t* data() { return px.data(); }
};

class SharpenTest : public ::testing::Test {
 protected:
  // Gives a peak of (0 + 1) * 25 = 25, whatever an earlier test left behind.
  void SetUp() override { COLORCVT_SetSharpnessAdjustments(0.0f, 0); }
};

TEST_F(SharpenTest, ImpulseGainsOnItselfAndItsDiagonals) {
  SharpenLuma l(32, 32, 50);
  l(12, 12) = 100;
  COLORCVT_EnhanceUniform(l.data(), l.height, l.width, l.pitch, 0.0f);
  EXPECT_EQ(l(12, 12), 132);
  // Seen from a diagonal neighbour the difference is -50, which the odd curve maps to -8.
  EXPECT_EQ(l(11, 11), 42);
  EXPECT_EQ(l(13, 11), 42);
  EXPECT_EQ(l(11, 13), 42);
  EXPECT_EQ(l(13, 13), 42);
  // Pixels that share a side with the impulse are on none of its diagonals and stay.
  EXPECT_EQ(l(12, 11), 50);
  EXPECT_EQ(l(11, 12), 50);
  EXPECT_EQ(l(12, 13), 50);
  EXPECT_EQ(l(13, 12), 50);
  int changed = 0;
  // Counts the spare bytes of each row too, so a write beyond the width would be noticed.
  for (uint8_t p : l.px) changed += p != 50;
  EXPECT_EQ(changed, 5);
}

TEST_F(SharpenTest, FlatSmallAndExtremeDifferencesStay) {
  // Differences of 9 either way are below the adjustable curve's threshold of 10 and the fixed
  // curve's 50, so both filters leave them.
  for (uint8_t impulse : {uint8_t{50}, uint8_t{59}, uint8_t{41}}) {
    SharpenLuma l(32, 20, 50);
    l(12, 12) = impulse;
    const std::vector<uint8_t> before = l.px;
    COLORCVT_EnhanceUniform(l.data(), l.height, l.width, l.pitch, 0.0f);
    COLORCVT_Enhance(l.data(), l.height, l.width, l.pitch, 0.0f);
    EXPECT_EQ(l.px, before) << int{impulse};
  }
  SharpenLuma l(32, 20, 0);
  l(12, 12) = 255;
  COLORCVT_EnhanceUniform(l.data(), l.height, l.width, l.pitch, 0.0f);
  EXPECT_EQ(l(12, 12), 255) << "a difference of 255 adds 0";
  EXPECT_EQ(l(11, 11), 0);
}

TEST_F(SharpenTest, SkipsBySharpnessAndSize) {
  struct Case {
    int32_t width, height;
    float sharpness;
    bool filters;
  };
  // The limits from both sides: 17 columns give the 16 differences required, 4096 is the widest
  // and 16 rows the fewest. A sharpness of -0.9f lands just outside the skipped range.
  const Case cases[] = {{32, 32, -1.0f, false}, {32, 32, -0.95f, false}, {32, 32, -0.9f, true},
                        {32, 15, 0.0f, false},  {32, 16, 0.0f, true},    {4097, 20, 0.0f, false},
                        {4096, 20, 0.0f, true}, {16, 20, 0.0f, false},   {17, 20, 0.0f, true},
                        {3, 20, 0.0f, false}};
  for (const Case& c : cases) {
    for (auto enhance : {COLORCVT_Enhance, COLORCVT_EnhanceUniform}) {
      SharpenLuma l(c.width, c.height, 50);
      // Keeps the impulse off block borders in the cases that filter: x is 10, 18 or 2050, and row
      // 5 is inside a block. At a border the fixed curve maps a difference of 50 to 0, which would
      // look like a skipped picture. The minimum keeps x inside the narrowest picture.
      const int x = std::min(c.width / 2 + 2, c.width - 2);
      l(x, 5) = 100;
      COLORCVT_SetSharpnessAdjustments(0.0f, 0);
      enhance(l.data(), l.height, l.width, l.pitch, c.sharpness);
      EXPECT_EQ(l(x, 5) != 100, c.filters) << c.width << " x " << c.height << " at " << c.sharpness;
    }
  }
}

TEST_F(SharpenTest, BlockBordersUseTheFixedCurve) {
  COLORCVT_SetSharpnessAdjustments(1.0f, 0);  // adjustable peak 50: a difference of 50 gives 16
  SharpenLuma border(32, 32, 50);
  border(12, 8) = 150;   // row 8: every diagonal crosses the border between rows 7 and 8 or 8 and 9
  border(8, 20) = 150;   // column 8 likewise between columns
  border(12, 20) = 100;  // inside a block
  COLORCVT_Enhance(border.data(), border.height, border.width, border.pitch, 0.0f);
  EXPECT_EQ(border(12, 8), 150 + 4 * 24);
  EXPECT_EQ(border(8, 20), 150 + 4 * 24);
  EXPECT_EQ(border(12, 20), 100 + 4 * 16);

  SharpenLuma small(32, 32, 50);
  small(12, 8) = 80;  // 30 across the border: the fixed curve gives 0
  small(12, 20) = 80;
  COLORCVT_Enhance(small.data(), small.height, small.width, small.pitch, 0.0f);
  EXPECT_EQ(small(12, 8), 80);
  // Inside the block the adjustable curve gives 20 * 50 / 122.5 = 8 per diagonal.
  EXPECT_GT(small(12, 20), 80);
}

TEST_F(SharpenTest, SettingsAndClampedStrength) {
  EXPECT_EQ(COLORCVT_SetSharpnessAdjustments(0.5f, 1), 1);
  float s = 0;
  int16_t e = 0;
  COLORCVT_GetSharpnessAdjustments(&s, &e);
  EXPECT_EQ(s, 0.5f);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(at(currentSoftCore(), 134), 45);
  COLORCVT_GetSharpnessAdjustments(nullptr, &e);
  COLORCVT_GetSharpnessAdjustments(&s, nullptr);
  COLORCVT_GetSharpnessAdjustments(nullptr, nullptr);

  // Strength beyond 1 builds the curve of 1 (peak 60); the setting is kept as given.
  COLORCVT_SetSharpnessAdjustments(3.0f, 1);
  // (1 + 1) * 30 = 60; without the clamp, 3 would give 120.
  EXPECT_EQ(at(currentSoftCore(), 134), 60);
  COLORCVT_GetSharpnessAdjustments(&s, &e);
  EXPECT_EQ(s, 3.0f);
  SharpenLuma l(32, 32, 0);
  for (int y = 0; y < 32; ++y) {
    // A diagonal step changes x + y by 0 or 2, so diagonal neighbours always have equal values.
    // Every difference is 0, despite steps of 134 between pixels sharing a side.
    for (int x = 0; x < 32; ++x) l(x, y) = ((x + y) & 1) ? 255 : 121;
  }
  COLORCVT_EnhanceUniform(l.data(), l.height, l.width, l.pitch, 3.0f);
  EXPECT_EQ(l(5, 5), 121);
}

TEST_F(SharpenTest, BordersStayAndEveryInteriorRowIsFiltered) {
  std::mt19937 rng(3);
  // Ten successive heights put the last interior row at every position within a block.
  for (int32_t h = 16; h <= 25; ++h) {
    SharpenLuma l(40, h, 0);
    for (uint8_t& p : l.px) p = static_cast<uint8_t>(rng());
    const SharpenLuma before = l;
    COLORCVT_Enhance(l.data(), l.height, l.width, l.pitch, 0.0f);
    for (int x = 0; x < 40; ++x) {
      EXPECT_EQ(l(x, 0), before.px[x]);
      EXPECT_EQ(l(x, h - 1), before.px[(h - 1) * l.pitch + x]);
    }
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(l(0, y), before.px[y * l.pitch]);
      EXPECT_EQ(l(39, y), before.px[y * l.pitch + 39]);
      for (int x = 40; x < l.pitch; ++x) EXPECT_EQ(l(x, y), before.px[y * l.pitch + x]) << "beyond the width";
    }
    bool lastInteriorChanged = false;
    // Row h - 2 is the last one filtered; a loop ending a row early would leave it unchanged.
    for (int x = 1; x < 39; ++x) lastInteriorChanged |= l(x, h - 2) != before.px[(h - 2) * l.pitch + x];
    EXPECT_TRUE(lastInteriorChanged) << "height " << h;
  }
}

TEST_F(SharpenTest, ConcurrentPicturesDoNotShareScratch) {
  std::mt19937 rng(11);
  std::vector<SharpenLuma> pictures;
  for (int i = 0; i < 4; ++i) {
    pictures.emplace_back(256, 64, 0);
    for (uint8_t& p : pictures.back().px) p = static_cast<uint8_t>(rng());
  }
  std::vector<SharpenLuma> expected = pictures;
  // The expected pictures are filtered one after another before any thread starts, so nothing can
  // disturb them.
  for (SharpenLuma& l : expected) COLORCVT_Enhance(l.data(), l.height, l.width, l.pitch, 0.0f);
  std::vector<std::thread> threads;
  for (SharpenLuma& l : pictures) {
    threads.emplace_back([&l] { COLORCVT_Enhance(l.data(), l.height, l.width, l.pitch, 0.0f); });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].px, expected[i].px) << i;
}

}  // namespace
}  // namespace colorconvert
