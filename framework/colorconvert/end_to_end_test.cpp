// A caller's road through the library: initialise, set a palette, look converters up, scale,
// convert to I420 and sharpen, each result against an independent model.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/luma_sharpen.h"
#include "framework/colorconvert/palettes.h"
#include "framework/colorconvert/rgb_reference_model.h"

namespace colorconvert {
namespace {

// mt19937's sequence is fixed by the C++ standard, so a seed gives the same bytes on every run and
// platform, and a failure can be reproduced.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// I420 from RGB24 by the per-pixel luma and 2 x 2 chroma rules, straight from the tables.
std::vector<uint8_t> referenceI420(const std::vector<uint8_t>& rgb, int32_t w, int32_t h, int32_t pitch,
                                   const ColorTables& t) {
  // A full luma plane is followed by two quarter-size chroma planes, so w and h must be even. For
  // 48 x 32 that is 1536 + 384 + 384 = 2304 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(w * h * 3 / 2));
  // Pixels are stored blue first, so channel c sits at byte 2 - c of its three.
  const auto px = [&](int x, int y, int c) { return rgb[y * pitch + 3 * x + (2 - c)]; };  // c: 0 R, 1 G, 2 B
  // This sum is luma before yytab maps it to the output range. The chroma differences below need
  // it unmapped too.
  const auto luma = [&](int x, int y) { return t.yrtab[px(x, y, 0)] + t.ygtab[px(x, y, 1)] + t.ybtab[px(x, y, 2)]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out[y * w + x] = static_cast<uint8_t>(t.yytab[luma(x, y)]);
  }
  for (int y = 0; y < h; y += 2) {
    for (int x = 0; x < w; x += 2) {
      int dv = 0, du = 0;
      // The low bit of i picks the column and the high bit the row, which visits the four pixels
      // of the 2 x 2 block.
      for (int i = 0; i < 4; ++i) {
        const int xx = x + (i & 1), yy = y + (i >> 1);
        dv += px(xx, yy, 0) - luma(xx, yy);
        du += px(xx, yy, 2) - luma(xx, yy);
      }
      // Rounds towards minus infinity, where plain division would round towards zero: -5 gives
      // -((5 + 3) / 4) = -2, not -1.
      const auto floorDiv4 = [](int v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); };
      // The blue difference fills the first chroma plane and the red one the second. The offsets
      // 226 and 179 move negative means to valid table indexes.
      out[w * h + (y / 2) * (w / 2) + x / 2] = static_cast<uint8_t>(t.ubytab[226 + floorDiv4(du)]);
      out[w * h * 5 / 4 + (y / 2) * (w / 2) + x / 2] = static_cast<uint8_t>(t.vrytab[179 + floorDiv4(dv)]);
    }
  }
  return out;
}

// The block filter pixel by pixel: each diagonal takes the block curve when its pair of rows
// (r - 1, r) has r mod 8 of 0 or 1, or when its left column k has k >= 7 and k mod 8 of 7 or 0.
std::vector<uint8_t> referenceEnhance(const std::vector<uint8_t>& in, int32_t w, int32_t h) {
  // Read at call time, so the sharpness has to be set before this runs and left alone until the
  // filter under test has finished.
  const SoftCoreCurve adjustable = currentSoftCore();
  const SoftCoreCurve block = Inittrianglelutsconst();
  const auto curve = [&](int lowerRow, int leftColumn, int d) {
    const bool border = lowerRow % 8 == 0 || lowerRow % 8 == 1 ||
                        (leftColumn >= 7 && (leftColumn % 8 == 7 || leftColumn % 8 == 0));
    return (border ? block : adjustable)[255 + d];
  };
  // Starting from a copy leaves the outermost rows and columns as they were. All differences are
  // read from in, so no pixel sees a neighbour that is already filtered.
  std::vector<uint8_t> out = in;
  for (int r = 1; r < h - 1; ++r) {
    for (int j = 1; j < w - 1; ++j) {
      const int p = in[r * w + j];
      // Every difference is centre minus neighbour, in the order upper right, upper left, lower
      // left, lower right. The row passed is the lower of the pair and the column the left of the
      // two that the diagonal spans.
      const int sum = p + curve(r, j, p - in[(r - 1) * w + j + 1]) + curve(r, j - 1, p - in[(r - 1) * w + j - 1]) +
                      curve(r + 1, j - 1, p - in[(r + 1) * w + j - 1]) + curve(r + 1, j, p - in[(r + 1) * w + j + 1]);
      out[r * w + j] = static_cast<uint8_t>(std::clamp(sum, 0, 255));
    }
  }
  return out;
}

TEST(EndToEnd, InitialisePaletteScaleConvertAndSharpen) {
  COLORCVT_InitColorConverter();
  uint32_t colours[256];
  uint32_t indexes[256];
  const int32_t count = COLORCVT_SuggestRGB8Palette(0, colours);
  ASSERT_EQ(count, 216);
  // Offsetting the indexes by 20 makes an index differ from its colour's position, so mixing the
  // two up shows. The highest, 235, still fits a byte.
  for (int32_t i = 0; i < count; ++i) indexes[i] = static_cast<uint32_t>(i + 20);
  ASSERT_EQ(COLORCVT_SetRGB8Palette(count, colours, indexes), count);
  // Taken after the palette is set, so that the model works from the same palette as the
  // converters.
  const std::shared_ptr<const ColorTables> tables = currentColorTables();

  // A 37 x 23 RGB32 picture scaled 3x into RGB565 and RGB8.
  const int32_t sw = 37, sh = 23, dw = 111, dh = 69;
  const std::vector<uint8_t> rgb32 = randomBytes(static_cast<size_t>(4 * sw * sh), 1);
  struct Target {
    int32_t cid, format;
  };
  for (const Target target : {Target{CID_RGB565, FMT_RGB565}, Target{CID_RGB8, FMT_RGB8}}) {
    const ConverterFunc f = COLORCVT_GetColorConverter(CID_RGB32, target.cid);
    ASSERT_NE(f, nullptr);
    // Rounds the row size up to a multiple of four: 222 bytes become 224, and 111 become 112.
    const int32_t pitch = (dw * bpp[target.format] + 3) & ~3;
    std::vector<uint8_t> out(static_cast<size_t>(pitch * dh), 0);
    ASSERT_EQ(f(out.data(), dw, dh, pitch, 0, 0, dw, dh, rgb32.data(), sw, sh, 4 * sw, 0, 0, sw, sh), 0);
    const auto expected =
        reference::referenceImage(target.format, FMT_RGB32, rgb32.data(), 4 * sw, sw, sh, dw, dh, *tables);
    for (int32_t k = 0; k < dh; ++k) {
      for (int32_t x = 0; x < dw; ++x) {
        ASSERT_EQ(reference::readPixel(target.format, out.data() + k * pitch, x), expected[k][x])
            << "row " << k << " column " << x << " of format " << target.format;
      }
    }
  }

  // RGB24 to I420, then the luma sharpened with block borders.
  const int32_t w = 48, h = 32, pitch24 = 3 * w;
  const std::vector<uint8_t> rgb24 = randomBytes(static_cast<size_t>(pitch24 * h), 2);
  std::vector<uint8_t> i420(static_cast<size_t>(w * h * 3 / 2));
  ASSERT_EQ(COLORCVT_GetColorConverter(CID_RGB24, CID_I420)(i420.data(), w, h, w, 0, 0, w, h, rgb24.data(), w, h,
                                                            pitch24, 0, 0, w, h),
            0);
  EXPECT_EQ(i420, referenceI420(rgb24, w, h, pitch24, *tables));

  // With expand set the curve peaks at (0.25 + 1) * 30 = 37.5, stored as 37. This must come before
  // both the filter and its model, which read the same current curve.
  COLORCVT_SetSharpnessAdjustments(0.25f, 1);
  // The filter works in place, so the model needs its own copy of the unfiltered luma.
  const std::vector<uint8_t> luma(i420.begin(), i420.begin() + w * h);
  COLORCVT_Enhance(i420.data(), h, w, w, 0.25f);
  EXPECT_EQ(std::vector<uint8_t>(i420.begin(), i420.begin() + w * h), referenceEnhance(luma, w, h));
  // Replaces the 216-colour palette, which is process-wide and would otherwise reach later tests.
  COLORCVT_SetRGB8Palette(256, default_palette, default_palette_idx);
}

TEST(EndToEnd, AConversionReadsOnePaletteThroughout) {
  COLORCVT_InitColorConverter();
  // With a single colour, every entry of the destination map holds that colour's index. A whole
  // picture is then all 1 or all 2, and a change of palette in the middle would show as two
  // values.
  const uint32_t colour[] = {0x808080};
  const uint32_t first[] = {1}, second[] = {2};
  const int32_t w = 256, h = 256;
  const std::vector<uint8_t> src = randomBytes(static_cast<size_t>(4 * w * h), 3);
  // Set before the thread starts, so that even the first conversion finds a one-colour map.
  COLORCVT_SetRGB8Palette(1, colour, first);
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done.load(); ++i) COLORCVT_SetRGB8Palette(1, colour, (i & 1) ? first : second);
  });
  const ConverterFunc f = COLORCVT_GetColorConverter(CID_RGB32, CID_RGB8);
  std::vector<uint8_t> out(static_cast<size_t>(w * h));
  bool uniform = true;
  for (int round = 0; round < 50 && uniform; ++round) {
    ASSERT_EQ(f(out.data(), w, h, w, 0, 0, w, h, src.data(), w, h, 4 * w, 0, 0, w, h), 0);
    for (uint8_t b : out) uniform = uniform && b == out[0];
  }
  // The changer loops until it sees this flag, so it has to be set before join.
  done = true;
  changer.join();
  EXPECT_TRUE(uniform) << "a picture mixed two palettes";
  // Restored only after the join, since the changer could otherwise overwrite it.
  COLORCVT_SetRGB8Palette(256, default_palette, default_palette_idx);
}

}  // namespace
}  // namespace colorconvert
