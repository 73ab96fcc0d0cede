/*
 * Feeds small pictures to the RGB-to-YUV converters and checks the Y, U, V and alpha bytes that
 * come back, then compares the vector path with the table rows byte for byte. A table of layouts
 * pairs each I420 converter with a function that stores one colour, so the same picture can run
 * through layout after layout. Many destination buffers start out filled with 0xEE, so a byte left
 * alone can be told from one written. The chroma mode and the palette outlive a converter call, so
 * the fixture initialises the converter before and after each test.
 */
#include "framework/colorconvert/rgb_to_yuv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/rgb24_to_i420_fast.h"

namespace colorconvert {
namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};
const Rgb kPaletteColours[] = {kBlack, kRed, kWhite, kBlue, kGreen};

// One way to store a pixel: the converter that reads it, its size in bytes, and a function that
// writes one colour at a given address. A size of 2 also serves as the mark of the 16-bit layouts,
// whose results need other expectations.
struct Layout {
  const char* name;
  ConverterFunc convert;
  int bytes;
  std::function<void(uint8_t*, Rgb)> put;
};

// Stores the low byte first, so 0xF800, pure red in RGB565, becomes the bytes 0x00, 0xF8.
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Tests pick entries by position, [0] for RGB32 and [2] for RGB24, so a new layout belongs at the
// end. The 0x5A in the fourth byte and the set top bit of RGB555 are filler that must not change a
// result.
const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all = {
      {"RGB32", RGB32toI420, 4, [](uint8_t* p, Rgb c) { p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0x5A; }},
      {"BGR32", BGR_32toI420, 4, [](uint8_t* p, Rgb c) { p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 0x5A; }},
      {"RGB24", RGB24toI420, 3, [](uint8_t* p, Rgb c) { p[0] = c.b, p[1] = c.g, p[2] = c.r; }},
      {"BGR24", BGR24toI420, 3, [](uint8_t* p, Rgb c) { p[0] = c.r, p[1] = c.g, p[2] = c.b; }},
      {"RGB565", RGB565toI420, 2,
       [](uint8_t* p, Rgb c) { put16(p, (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); }},
      {"RGB555", RGB555toI420, 2,
       [](uint8_t* p, Rgb c) { put16(p, 0x8000 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); }},
      {"RGB8", RGB8toI420, 1,
       [](uint8_t* p, Rgb c) {
         // Searches for the palette index of the colour. A colour outside the palette writes
         // nothing, and the byte keeps the 0 that encode put there, which is the index of black.
         for (uint8_t i = 0; i < 5; ++i) {
           if (kPaletteColours[i] == c) *p = i;
         }
       }},
  };
  return all;
}

// The colour as a 16-bit layout keeps it: fields moved to the top of a byte.
Rgb asStored(const Layout& l, Rgb c) {
  // For 16-bit layouts red 255 becomes 248, since the three low bits are lost; green keeps six
  // bits in RGB565 and five in RGB555.
  if (l.bytes != 2) return c;
  const bool is565 = l.convert == RGB565toI420;
  return {static_cast<uint8_t>(c.r & 0xF8), static_cast<uint8_t>(c.g & (is565 ? 0xFC : 0xF8)),
          static_cast<uint8_t>(c.b & 0xF8)};
}

using Picture = std::vector<std::vector<Rgb>>;  // rows of pixels

// An I420 picture in one buffer: luma, then U, then V, with chroma at half size both ways. The
// accessors take luma coordinates, so the four pixels of a 2 x 2 block give the same chroma byte.
// In a 4 x 6 picture u(0, 2) is byte 24 + 1 * 2 = 26, and V starts at byte 30.
struct I420 {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  I420(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w * h * 3 / 2), 0xEE) {}
  uint8_t y(int x, int r) const { return bytes[r * width + x]; }
  uint8_t u(int x, int r) const { return bytes[width * height + (r / 2) * (width / 2) + x / 2]; }
  uint8_t v(int x, int r) const { return bytes[width * height * 5 / 4 + (r / 2) * (width / 2) + x / 2]; }
};

class RgbToYuvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests that set no mode count on starting in mode 0, whatever mode an earlier test ended
    // with, so this call has to come first.
    COLORCVT_InitColorConverter();
    uint32_t colours[5], indexes[5];
    for (uint32_t i = 0; i < 5; ++i) {
      // Packs red into the low byte and blue into the third, so kBlue becomes 0xFF0000.
      colours[i] = kPaletteColours[i].r | kPaletteColours[i].g << 8 | kPaletteColours[i].b << 16;
      // Index i maps to colour i, which is what the RGB8 entry of layouts() relies on when it
      // stores the position of a colour.
      indexes[i] = i;
    }
    COLORCVT_SetRGB8Palette(5, colours, indexes);
  }
  void TearDown() override { COLORCVT_InitColorConverter(); }

  // Source rows padded to a multiple of 4 bytes.
  static std::vector<uint8_t> encode(const Layout& l, const Picture& p, int32_t& pitch) {
    const auto w = static_cast<int32_t>(p[0].size());
    // Two RGB24 pixels take 6 bytes and get a pitch of 8.
    pitch = (w * l.bytes + 3) & ~3;
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * p.size() + 4, 0);
    for (size_t r = 0; r < p.size(); ++r) {
      for (int32_t x = 0; x < w; ++x) l.put(out.data() + r * pitch + x * l.bytes, p[r][x]);
    }
    return out;
  }

  // Converts one rectangle, placed at the same x, y and size in source and destination. A negative
  // dx or dy stands for everything up to the edge of the output. Tests that need unequal extents
  // or an unusual pitch call the converter themselves.
  static int32_t convert(const Layout& l, const Picture& p, I420& out, int32_t x = 0, int32_t y = 0, int32_t dx = -1,
                         int32_t dy = -1) {
    int32_t pitch;
    const std::vector<uint8_t> src = encode(l, p, pitch);
    if (dx < 0) dx = out.width - x;
    if (dy < 0) dy = out.height - y;
    return l.convert(out.bytes.data(), out.width, out.height, out.width, x, y, dx, dy, src.data(),
                     static_cast<int32_t>(p[0].size()), static_cast<int32_t>(p.size()), pitch, x, y, dx, dy);
  }
};

Picture filled(int32_t w, int32_t h, Rgb c) { return Picture(h, std::vector<Rgb>(w, c)); }

// A picture of one colour has the same chroma whichever rows a mode samples, so one set of
// expected values holds in all four modes.
TEST_F(RgbToYuvTest, PrimaryColoursInEveryLayoutAndMode) {
  struct Expect {
    Rgb colour;
    uint8_t y, u, v;
  };
  const Expect cases[] = {{kRed, 81, 90, 240}, {kWhite, 235, 128, 128}, {kBlack, 16, 128, 128}};
  I420 reference(4, 4);
  for (int mode = 0; mode < 4; ++mode) {
    SetI420ChromaResamplingMode(mode);
    for (const Expect& e : cases) {
      for (const Layout& l : layouts()) {
        SCOPED_TRACE(testing::Message() << l.name << " mode " << mode);
        I420 out(4, 4);
        ASSERT_EQ(convert(l, filled(4, 4, e.colour), out), 0);
        // Dropping the low bits shifts the expected values, so the 16-bit layouts are measured
        // against RGB24 fed with the reduced colour: red 255 is compared with red 248.
        if (l.bytes == 2) {
          // Same result as the 8-bit layout given the colour with its low bits dropped.
          ASSERT_EQ(convert(layouts()[2], filled(4, 4, asStored(l, e.colour)), reference), 0);
          EXPECT_EQ(out.bytes, reference.bytes);
          continue;
        }
        for (int r = 0; r < 4; ++r) {
          for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out.y(x, r), e.y);
            EXPECT_EQ(out.u(x, r), e.u);
            EXPECT_EQ(out.v(x, r), e.v);
          }
        }
      }
    }
  }
}

TEST_F(RgbToYuvTest, ChromaResamplingModes) {
  // Red above blue in each 2 x 2 block.
  const Picture p = {{kRed, kRed, kRed, kRed}, {kBlue, kBlue, kBlue, kBlue}};
  struct Expect {
    int mode;
    uint8_t u, v;
  };
  // Red alone gives U 90 and V 240, blue alone 240 and 110. The average lies halfway, at 165 and
  // 175; mode 1 sees the red row and mode 2 the blue one. Mode 3 needs four rows for a group, so
  // this two-row picture is averaged as in mode 0.
  for (const Expect& e : {Expect{0, 165, 175}, Expect{1, 90, 240}, Expect{2, 240, 110}, Expect{3, 165, 175}}) {
    SetI420ChromaResamplingMode(e.mode);
    for (const Layout& l : layouts()) {
      // The expected numbers hold for full 8-bit colours, which the 16-bit layouts can't store.
      if (l.bytes == 2) continue;
      I420 out(4, 2);
      ASSERT_EQ(convert(l, p, out), 0) << l.name;
      EXPECT_EQ(out.u(0, 0), e.u) << l.name << " mode " << e.mode;
      EXPECT_EQ(out.v(0, 0), e.v) << l.name << " mode " << e.mode;
      EXPECT_EQ(out.y(0, 0), 81);
      EXPECT_EQ(out.y(0, 1), 41);
    }
  }
}

TEST_F(RgbToYuvTest, AverageRoundsTowardMinusInfinity) {
  // One green pixel among three black: R - L sums to -150, and -150 / 4 floors to -38.
  I420 out(4, 2);
  ASSERT_EQ(convert(layouts()[0], {{kGreen, kBlack, kBlack, kBlack}, {kBlack, kBlack, kBlack, kBlack}}, out), 0);
  // Truncation would stop at -37 and give 105, the value the ARGB converter is expected to produce
  // for the same block.
  EXPECT_EQ(out.v(0, 0), 104);
}

TEST_F(RgbToYuvTest, FieldModeTakesChromaPerFieldAndConvertsALeftoverPair) {
  SetI420ChromaResamplingMode(3);
  // Rows 0 and 2 red, 1 and 3 blue; rows 4 and 5 red above blue.
  const std::vector<Rgb> red(4, kRed), blue(4, kBlue);
  // The first four rows form one group: rows 0 and 2 feed the first chroma row, rows 1 and 3 the
  // second. The last two rows are too few for another group.
  const Picture p = {red, blue, red, blue, red, blue};
  I420 out(4, 6);
  ASSERT_EQ(convert(layouts()[2], p, out), 0);
  EXPECT_EQ(out.u(0, 0), 90);
  EXPECT_EQ(out.v(0, 0), 240);
  EXPECT_EQ(out.u(0, 2), 240);
  EXPECT_EQ(out.v(0, 2), 110);
  EXPECT_EQ(out.u(0, 4), 165) << "the last row pair converts as in mode 0";
  EXPECT_EQ(out.v(0, 4), 175);
  EXPECT_EQ(out.y(1, 5), 41);

  // With only two rows there is no group of four at all, and the pair handling has to cover the
  // whole picture.
  I420 two(4, 2);
  ASSERT_EQ(convert(layouts()[2], {red, blue}, two), 0);
  EXPECT_EQ(two.u(0, 0), 165);
  EXPECT_EQ(two.y(0, 1), 41);
}

TEST_F(RgbToYuvTest, RefusedModeKeepsThePreviousOne) {
  SetI420ChromaResamplingMode(1);
  // The return value is the mode in effect after the call. The conversion below confirms it
  // through U 90, the chroma of the red top row.
  EXPECT_EQ(SetI420ChromaResamplingMode(7), 1);
  I420 out(4, 2);
  ASSERT_EQ(convert(layouts()[0], {std::vector<Rgb>(4, kRed), std::vector<Rgb>(4, kBlue)}, out), 0);
  EXPECT_EQ(out.u(0, 0), 90);
}

TEST_F(RgbToYuvTest, OddOriginAndOddExtents) {
  // Width 3 at x 1: columns 2 and 3 are converted, column 1 is not.
  I420 out(4, 2);
  ASSERT_EQ(convert(layouts()[0], filled(4, 2, kRed), out, 1, 0, 3, 2), 0);
  EXPECT_EQ(out.y(1, 0), 0xEE);
  EXPECT_EQ(out.y(2, 0), 81);
  EXPECT_EQ(out.y(3, 1), 81);
  // This sample belongs to columns 0 and 1, so it stays untouched along with column 1.
  EXPECT_EQ(out.u(0, 0), 0xEE);
  EXPECT_EQ(out.u(2, 0), 90);

  I420 refused(4, 2);
  // From x 1 a width of 2 leaves a single column after the step to x 2, and from y 1 a height of 1
  // leaves no row. Both calls fail without writing a byte.
  EXPECT_EQ(convert(layouts()[0], filled(4, 2, kRed), refused, 1, 0, 2, 2), -1);
  EXPECT_EQ(convert(layouts()[0], filled(4, 2, kRed), refused, 0, 1, 4, 1), -1);
  for (uint8_t b : refused.bytes) EXPECT_EQ(b, 0xEE);

  // Width 1 at an even x converts nothing and succeeds.
  I420 empty(4, 2);
  EXPECT_EQ(convert(layouts()[0], filled(4, 2, kRed), empty, 0, 0, 1, 2), 0);
  for (uint8_t b : empty.bytes) EXPECT_EQ(b, 0xEE);
}

TEST_F(RgbToYuvTest, ExtentsMustMatchAndPitchMustBePositive) {
  int32_t pitch;
  const std::vector<uint8_t> src = encode(layouts()[0], filled(4, 4, kRed), pitch);
  I420 out(4, 4);
  // The converter doesn't scale: width 4 against 2 and height 2 against 4 are both refused. So are
  // a negative and a zero destination pitch.
  EXPECT_EQ(RGB32toI420(out.bytes.data(), 4, 4, 4, 0, 0, 4, 4, src.data(), 4, 4, pitch, 0, 0, 2, 4), -1);
  EXPECT_EQ(RGB32toI420(out.bytes.data(), 4, 4, 4, 0, 0, 4, 2, src.data(), 4, 4, pitch, 0, 0, 4, 4), -1);
  EXPECT_EQ(RGB32toI420(out.bytes.data(), 4, 4, -4, 0, 0, 4, 4, src.data(), 4, 4, pitch, 0, 0, 4, 4), -1);
  EXPECT_EQ(RGB32toI420(out.bytes.data(), 4, 4, 0, 0, 0, 4, 4, src.data(), 4, 4, pitch, 0, 0, 4, 4), -1);
  for (uint8_t b : out.bytes) EXPECT_EQ(b, 0xEE);
}

TEST_F(RgbToYuvTest, NegativeSourcePitchReadsTheLastRowFirst) {
  int32_t pitch;
  const std::vector<uint8_t> src = encode(layouts()[0], {std::vector<Rgb>(4, kRed), std::vector<Rgb>(4, kBlue)}, pitch);
  I420 out(4, 2);
  // The source pointer stays at the lowest address of the buffer even with a negative pitch; the
  // converter finds the last stored row by itself.
  ASSERT_EQ(RGB32toI420(out.bytes.data(), 4, 2, 4, 0, 0, 4, 2, src.data(), 4, 2, -pitch, 0, 0, 4, 2), 0);
  EXPECT_EQ(out.y(0, 0), 41) << "picture row 0 is blue";
  EXPECT_EQ(out.y(0, 1), 81);
}

TEST_F(RgbToYuvTest, Rgb24VectorPathEqualsTheTableRows) {
  // RGB24 takes a vector path for blocks of 8 columns; BGR24 reads the same bytes swapped through
  // the tables only, so both must agree byte for byte.
  std::mt19937 rng(9);
  // Stepping through every width from 2 to 70 varies how many columns remain after the blocks of
  // 8, odd last columns included.
  for (int32_t w = 2; w <= 70; w += 1) {
    const int32_t h = 6;
    const int32_t pitch = (3 * w + 3) & ~3;
    std::vector<uint8_t> rgb(static_cast<size_t>(pitch * h));
    for (size_t i = 0; i < rgb.size(); ++i) {
      // Random bytes, with whole rows of every value and of extreme colours mixed in.
      const int32_t row = static_cast<int32_t>(i) / pitch;
      rgb[i] = row == 0 ? static_cast<uint8_t>(i * 7) : row == 1 ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> bgr = rgb;
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t x = 0; x < w; ++x) std::swap(bgr[r * pitch + 3 * x], bgr[r * pitch + 3 * x + 2]);
    }
    // Rounding the luma pitch up to a multiple of 4 keeps the chroma pitch whole: width 5 gets 8
    // and 4. The columns past w hold 0xEE in both buffers, so a stray write by one path shows up
    // in the comparison.
    const int32_t luma = (w + 3) & ~3;
    std::vector<uint8_t> fast(static_cast<size_t>(luma * h * 3 / 2), 0xEE), tables = fast;
    ASSERT_EQ(RGB24toI420(fast.data(), luma, h, luma, 0, 0, w, h, rgb.data(), w, h, pitch, 0, 0, w, h), 0);
    ASSERT_EQ(BGR24toI420(tables.data(), luma, h, luma, 0, 0, w, h, bgr.data(), w, h, pitch, 0, 0, w, h), 0);
    ASSERT_EQ(fast, tables) << "width " << w;
  }
}

TEST_F(RgbToYuvTest, EveryChannelValueThroughTheVectorPath) {
  // 256 columns per channel ramp: every table index of the luma tables is met.
  const int32_t w = 256, h = 2, pitch = 3 * w;
  for (int channel = 0; channel < 3; ++channel) {
    std::vector<uint8_t> rgb(static_cast<size_t>(pitch * h), 0), bgr(rgb.size(), 0);
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t r = 0; r < h; ++r) {
        rgb[r * pitch + 3 * x + channel] = static_cast<uint8_t>(x);
        // The ramp lands on the mirrored byte, 0 to 2 and 2 to 0, so both converters see the same
        // colours.
        bgr[r * pitch + 3 * x + 2 - channel] = static_cast<uint8_t>(x);
      }
    }
    std::vector<uint8_t> fast(static_cast<size_t>(w * h * 3 / 2)), tables(fast.size());
    ASSERT_EQ(RGB24toI420(fast.data(), w, h, w, 0, 0, w, h, rgb.data(), w, h, pitch, 0, 0, w, h), 0);
    ASSERT_EQ(BGR24toI420(tables.data(), w, h, w, 0, 0, w, h, bgr.data(), w, h, pitch, 0, 0, w, h), 0);
    EXPECT_EQ(fast, tables) << "channel " << channel;
  }
}

// Calls the row functions directly, so SSSE3 is also tested on a processor where AVX2 is the best
// path.
TEST_F(RgbToYuvTest, EveryVectorPathEqualsTheTableRows) {
  const std::shared_ptr<const ColorTables> tables = currentColorTables();
  // Entry 8 * 3 + 0 = 24, the averaging rows of BGR24.
  const RGBtoI420RowsFunc bgr24Rows = RGBtoI420RowFuncs[I420_FROM_BGR24 * 3 + 0];
  std::mt19937 rng(21);
  std::vector<VectorPath> paths = {VectorPath::Ssse3};
  if (bestVectorPath() == VectorPath::Avx2) paths.push_back(VectorPath::Avx2);
  if (bestVectorPath() == VectorPath::None) GTEST_SKIP() << "no vector path on this processor";
  for (VectorPath path : paths) {
    for (int32_t w : {8, 16, 32, 48, 256}) {
      // The AVX2 path is tried on multiples of 16 only, so width 8 is left to SSSE3.
      if (path == VectorPath::Avx2 && w % 16) continue;
      std::vector<uint8_t> rows(static_cast<size_t>(6 * w)), swapped(rows.size());
      // About a third of the bytes become 0 or 255, to reach the ends of the tables where sums
      // clamp.
      for (uint8_t& b : rows) b = static_cast<uint8_t>(rng() % 3 == 0 ? (rng() & 1) * 255 : rng());
      for (size_t i = 0; i < rows.size(); i += 3) {
        swapped[i] = rows[i + 2], swapped[i + 1] = rows[i + 1], swapped[i + 2] = rows[i];
      }
      std::vector<uint8_t> fast(static_cast<size_t>(3 * w), 0xEE), slow(fast);
      const int32_t done = rgb24RowsAverageVector(path, fast.data(), fast.data() + w, fast.data() + 2 * w,
                                                  fast.data() + 2 * w + w / 2, rows.data(), rows.data() + 3 * w, w,
                                                  *tables);
      // The return value counts the columns converted; anything below w would leave columns for
      // the table rows.
      ASSERT_EQ(done, w);
      bgr24Rows(slow.data(), slow.data() + w, slow.data() + 2 * w, slow.data() + 2 * w + w / 2, swapped.data(),
                swapped.data() + 3 * w, w, *tables);
      EXPECT_EQ(fast, slow) << "width " << w << " path " << static_cast<int>(path);
    }
  }
  // Without built tables the vector path leaves everything to the table rows.
  ColorTables empty{};
  uint8_t out[64];
  const uint8_t in[96] = {};
  EXPECT_EQ(rgb24RowsAverageVector(bestVectorPath(), out, out + 16, out + 32, out + 40, in, in + 48, 16, empty), 0);
}

struct Yuva {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  // Adds a full-size alpha plane after V, hence 5 / 2 bytes a pixel: a 4 x 2 picture takes 20
  // bytes and its alpha starts at byte 12.
  Yuva(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w * h * 5 / 2), 0xEE) {}
  uint8_t y(int x, int r) const { return bytes[r * width + x]; }
  uint8_t u(int x, int r) const { return bytes[width * height + (r / 2) * (width / 2) + x / 2]; }
  uint8_t v(int x, int r) const { return bytes[width * height * 5 / 4 + (r / 2) * (width / 2) + x / 2]; }
  uint8_t a(int x, int r) const { return bytes[width * height * 3 / 2 + r * width + x]; }
};

// Rows are packed without padding, so the source pitch is four times the width.
std::vector<uint8_t> argb(const Picture& p, const std::vector<std::vector<uint8_t>>& alpha) {
  std::vector<uint8_t> out;
  for (size_t r = 0; r < p.size(); ++r) {
    for (size_t x = 0; x < p[r].size(); ++x) {
      out.insert(out.end(), {p[r][x].b, p[r][x].g, p[r][x].r, alpha[r][x]});
    }
  }
  return out;
}

TEST_F(RgbToYuvTest, ArgbToYuvaCopiesAlphaAndTruncatesChroma) {
  const std::vector<uint8_t> src = argb({{kGreen, kBlack, kRed, kRed}, {kBlack, kBlack, kRed, kRed}},
                                        {{1, 2, 3, 4}, {5, 6, 7, 8}});
  Yuva out(4, 2);
  ASSERT_EQ(ARGBtoYUVA(out.bytes.data(), 4, 2, 4, 0, 0, 4, 2, src.data(), 4, 2, 16, 0, 0, 4, 2), 0);
  EXPECT_EQ(out.a(0, 0), 1);
  EXPECT_EQ(out.a(3, 0), 4);
  EXPECT_EQ(out.a(0, 1), 5);
  EXPECT_EQ(out.a(3, 1), 8);
  EXPECT_EQ(out.y(2, 1), 81);
  EXPECT_EQ(out.u(2, 0), 90);
  EXPECT_EQ(out.v(2, 0), 240);
  EXPECT_EQ(out.v(0, 0), 105) << "-150 / 4 truncates to -37";

  // The mode setting reaches this converter too.
  SetI420ChromaResamplingMode(2);
  Yuva bottom(4, 2);
  ASSERT_EQ(ARGBtoYUVA(bottom.bytes.data(), 4, 2, 4, 0, 0, 4, 2, src.data(), 4, 2, 16, 0, 0, 4, 2), 0);
  EXPECT_EQ(bottom.v(0, 0), 128) << "chroma of the black bottom row";
}

TEST_F(RgbToYuvTest, ArgbToYuvaRefusesUnequalExtents) {
  const std::vector<uint8_t> src = argb(filled(2, 2, kRed), {{9, 9}, {9, 9}});
  Yuva out(4, 4);
  // A 2 x 2 source isn't stretched over a 4 x 4 destination.
  EXPECT_EQ(ARGBtoYUVA(out.bytes.data(), 4, 4, 4, 0, 0, 4, 4, src.data(), 2, 2, 8, 0, 0, 2, 2), -1);
  for (uint8_t b : out.bytes) EXPECT_EQ(b, 0xEE);
  // An odd origin that leaves nothing converts nothing and succeeds.
  EXPECT_EQ(ARGBtoYUVA(out.bytes.data(), 4, 4, 4, 1, 0, 1, 2, src.data(), 2, 2, 8, 1, 0, 1, 2), 0);
  for (uint8_t b : out.bytes) EXPECT_EQ(b, 0xEE);
}

TEST_F(RgbToYuvTest, Yuy2FromRgb32) {
  const std::vector<uint8_t> red = argb(filled(4, 1, kRed), {{0, 0, 0, 0}});
  // RGB32toYUY2 refuses a destination that isn't aligned to 4 bytes, so the buffer must not depend
  // on chance placement.
  alignas(4) uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(RGB32toYUY2(out, 4, 1, 8, 0, 0, 4, 1, red.data(), 4, 1, 16, 0, 0, 4, 1), 0);
  EXPECT_EQ(out[0], 81);
  EXPECT_EQ(out[1], 90);
  EXPECT_EQ(out[2], 81);
  EXPECT_EQ(out[3], 240);

  // At an odd destination x the first pixel carries V, its pair's U byte stays as it was.
  const std::vector<uint8_t> mixed = argb({{kRed, kBlue, kWhite, kBlack}}, {{0, 0, 0, 0}});
  std::memset(out, 0xEE, sizeof out);
  // Chroma isn't averaged over a pair: an even column stores its own U and an odd column its own
  // V. Column x writes bytes 2x and 2x + 1, so column 1 fills bytes 2 and 3.
  ASSERT_EQ(RGB32toYUY2(out, 4, 1, 8, 1, 0, 3, 1, mixed.data(), 4, 1, 16, 1, 0, 3, 1), 0);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(out[1], 0xEE);
  EXPECT_EQ(out[3], 110) << "V of blue at column 1";
  EXPECT_EQ(out[5], 128) << "U of white at column 2";
  EXPECT_EQ(out[7], 128) << "V of black at column 3";

  // An odd width leaves the last pair's V byte.
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(RGB32toYUY2(out, 4, 1, 8, 0, 0, 3, 1, red.data(), 4, 1, 16, 0, 0, 3, 1), 0);
  EXPECT_EQ(out[5], 90);
  EXPECT_EQ(out[7], 0xEE);
  EXPECT_EQ(out[6], 0xEE);
}

TEST_F(RgbToYuvTest, Yuy2ChecksAndBottomUp) {
  const std::vector<uint8_t> src = argb({{kRed, kRed}, {kBlue, kBlue}}, {{0, 0}, {0, 0}});
  alignas(4) uint8_t out[16];
  std::memset(out, 0xEE, sizeof out);
  // Refused in turn: an odd pitch, unequal heights, and a destination pointer 2 bytes off
  // alignment.
  EXPECT_EQ(RGB32toYUY2(out, 2, 2, 7, 0, 0, 2, 2, src.data(), 2, 2, 8, 0, 0, 2, 2), -1);
  EXPECT_EQ(RGB32toYUY2(out, 2, 2, 8, 0, 0, 2, 1, src.data(), 2, 2, 8, 0, 0, 2, 2), -1);
  EXPECT_EQ(RGB32toYUY2(out + 2, 2, 2, 8, 0, 0, 2, 2, src.data(), 2, 2, 8, 0, 0, 2, 2), -1);
  for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
  // A destination pitch of 6 is even and accepted; a negative one stores bottom-up.
  ASSERT_EQ(RGB32toYUY2(out, 2, 2, -6, 0, 0, 2, 2, src.data(), 2, 2, 8, 0, 0, 2, 2), 0);
  EXPECT_EQ(out[6], 81) << "picture row 0 sits at the higher address";
  EXPECT_EQ(out[0], 41);
}

}  // namespace
}  // namespace colorconvert
