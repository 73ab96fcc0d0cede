/*
 * Checks how a list of colours fills the source palette and the 12-bit nearest-colour map, and how
 * a partial palette is completed with a colour cube. The fixture tests set a palette through the
 * COLORCVT calls and read the result back through currentColorTables(). Those tables outlive a
 * single test, so the fixture puts the default palette back after each one. The suggestion tests
 * work on local buffers and need no such reset.
 */
#include "framework/colorconvert/palettes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/colorconvert/colorcvt.h"

namespace colorconvert {
namespace {

class PalettesTest : public ::testing::Test {
 protected:
  void SetUp() override { COLORCVT_InitColorConverter(); }
  void TearDown() override { COLORCVT_SetRGB8Palette(256, default_palette, default_palette_idx); }
};

TEST_F(PalettesTest, SourcePaletteAndNearestMap) {
  const uint32_t colours[] = {0x0000FF, 0x00FF00};
  const uint32_t indexes[] = {10, 20};
  EXPECT_EQ(COLORCVT_SetRGB8Palette(2, colours, indexes), 2);
  auto t = currentColorTables();
  for (int n = 0; n < 256; ++n) {
    if (n == 10) {
      EXPECT_EQ(t->palette[n], 0x0000FFu);
    } else if (n == 20) {
      EXPECT_EQ(t->palette[n], 0x00FF00u);
    } else {
      EXPECT_EQ(t->palette[n], 0xFFFFFFFFu) << n;
    }
  }
  // The map index carries red in its top nibble, while a palette colour carries red in its lowest
  // byte: 0xF00 and 0x0000FF are both pure red, hence index 10.
  EXPECT_EQ(t->pmap[0xF00], 10);
  EXPECT_EQ(t->pmap[0x0F0], 20);
  EXPECT_EQ(t->pmap[0x000], 10) << "equal distances: the first colour wins";
  EXPECT_EQ(t->pmap[0x00F], 10);
}

TEST_F(PalettesTest, FirstColourForAnIndexWinsAndBitsAboveColourAreDropped) {
  const uint32_t colours[] = {0xAB112233, 0x00445566, 0x00112233};
  const uint32_t indexes[] = {7, 7, 7};
  EXPECT_EQ(COLORCVT_SetRGB8Palette(3, colours, indexes), 3);
  EXPECT_EQ(currentColorTables()->palette[7], 0x112233u);
}

TEST_F(PalettesTest, IndexAbove255EndsTheFillingWithMinusOne) {
  const uint32_t colours[] = {0x000001, 0x000002, 0x000003, 0x000004, 0x000005};
  const uint32_t indexes[] = {0, 1, 2, 256, 4};
  // The fourth index, 256, stops the filling, so entries 0 to 2 are set and entry 4 keeps the
  // reset value although its own index is valid.
  EXPECT_EQ(COLORCVT_SetRGB8Palette(5, colours, indexes), -1);
  auto t = currentColorTables();
  EXPECT_EQ(t->palette[0], 1u);
  EXPECT_EQ(t->palette[1], 2u);
  EXPECT_EQ(t->palette[2], 3u);
  EXPECT_EQ(t->palette[4], 0xFFFFFFFFu);
  // The destination map takes the low byte of the wrong index.
  EXPECT_EQ(t->pmap[0x000], 0);
}

TEST_F(PalettesTest, EmptyAndNegativeCountsKeepTheDestinationMap) {
  const uint32_t colours[] = {0x0000FF};
  const uint32_t indexes[] = {3};
  COLORCVT_SetRGB8Palette(1, colours, indexes);
  auto mapBefore = currentColorTables();

  EXPECT_EQ(COLORCVT_SetRGB8Palette(0, nullptr, nullptr), 0);
  auto t = currentColorTables();
  EXPECT_EQ(0, std::memcmp(t->pmap, mapBefore->pmap, sizeof t->pmap));
  // Unlike the map, the source palette is reset even when there is no colour to store.
  for (uint32_t w : t->palette) EXPECT_EQ(w, 0xFFFFFFFFu);

  EXPECT_EQ(COLORCVT_SetRGB8Palette(-3, nullptr, nullptr), -1);
  t = currentColorTables();
  EXPECT_EQ(0, std::memcmp(t->pmap, mapBefore->pmap, sizeof t->pmap));
}

TEST_F(PalettesTest, OneColourMapsEverythingToItsIndex) {
  const uint32_t colours[] = {0x123456};
  const uint32_t indexes[] = {77};
  EXPECT_EQ(COLORCVT_SetRGB8Palette(1, colours, indexes), 1);
  auto t = currentColorTables();
  for (uint8_t m : t->pmap) ASSERT_EQ(m, 77);
}

TEST_F(PalettesTest, DefaultMapAfterInitialisation) {
  COLORCVT_SetRGB8Palette(256, default_palette, default_palette_idx);
  auto t = currentColorTables();
  EXPECT_EQ(t->pmap[0x000], 0);
  EXPECT_EQ(t->pmap[0xFFF], 244);
  EXPECT_EQ(t->pmap[0xF00], 249);
  EXPECT_EQ(t->pmap[0x0F0], 250);
  EXPECT_EQ(t->pmap[0x00F], 252);
  EXPECT_EQ(t->pmap[0x888], 248);
  EXPECT_EQ(t->palette[249], 0x0000FFu);
  EXPECT_EQ(t->palette[255], 0xFFFFFFu);
}

struct SuggestCase {
  int32_t count;
  int32_t expected;
};

class SuggestTest : public ::testing::TestWithParam<SuggestCase> {};

TEST_P(SuggestTest, CompletesWithAColourCube) {
  const SuggestCase c = GetParam();
  std::vector<uint32_t> colours(256, 0xDEADBEEF);
  // Caller colours that are none of the cube's (the cube has no level 1).
  for (int32_t i = 0; i < c.count; ++i) colours[i] = 0x010101u + static_cast<uint32_t>(i) * 0x100;
  EXPECT_EQ(SuggestDestRGB8Palette(c.count, colours.data()), c.expected);
  for (int32_t i = c.expected; i < 256; ++i) EXPECT_EQ(colours[i], 0xDEADBEEFu) << "position " << i;
}

// A cube of n levels adds n x n x n colours, and the largest of 6, 5 and 4 levels that still fits
// in 256 is taken: 40 + 216 = 256, 41 + 125 = 166, 132 + 64 = 196. At 193 even 64 more would make
// 257, so nothing is added.
INSTANTIATE_TEST_SUITE_P(Counts, SuggestTest,
                         ::testing::Values(SuggestCase{0, 216}, SuggestCase{40, 256}, SuggestCase{41, 166},
                                           SuggestCase{132, 196}, SuggestCase{193, 193}, SuggestCase{256, 256}));

TEST(SuggestPalette, CubeLevelsAndKnownColours) {
  std::vector<uint32_t> colours(256, 0);
  // A caller colour equal to a cube colour apart from bits 31-24 is not appended again.
  colours[0] = 0xFF0033CC;  // R 0xCC, G 0x33, B 0x00: cube levels 204, 51, 0
  // The one caller colour is itself in the cube, so 215 colours are appended rather than 216.
  EXPECT_EQ(COLORCVT_SuggestRGB8Palette(1, colours.data()), 216);
  EXPECT_EQ(colours[1], 0x000000u);
  EXPECT_EQ(colours[2], 0x330000u) << "blue varies fastest";
  EXPECT_EQ(colours[215], 0xFFFFFFu);
  for (int i = 1; i < 216; ++i) EXPECT_NE(colours[i], 0x0033CCu);

  std::vector<uint32_t> step64(256, 0);
  step64[0] = 0x010203;
  // 131 is the largest count that leaves room for the 125-colour cube. Its levels step by 64, so
  // blue runs through 0, 64, 128, 192 and 255 over positions 131 to 135.
  for (int i = 1; i < 131; ++i) step64[i] = 0x010203 + i;
  EXPECT_EQ(SuggestDestRGB8Palette(131, step64.data()), 256);
  EXPECT_EQ(step64[131], 0x000000u);
  EXPECT_EQ(step64[132], 0x400000u);
  EXPECT_EQ(step64[135], 0xFF0000u) << "the level 256 becomes 255";
}

TEST(SuggestPalette, NegativeCountWritesNothing) {
  uint32_t guard[4] = {1, 2, 3, 4};
  // Passing the middle of the array lets the test notice a write on either side of the pointer.
  EXPECT_EQ(SuggestDestRGB8Palette(-5, guard + 2), -5);
  EXPECT_EQ(guard[0], 1u);
  EXPECT_EQ(guard[1], 2u);
  EXPECT_EQ(guard[2], 3u);
  EXPECT_EQ(guard[3], 4u);
}

}  // namespace
}  // namespace colorconvert
