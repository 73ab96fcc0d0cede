// The vector converters of each level against the scalar walks, bit for bit, through the whole driver: random
// pictures, odd sizes and origins, bottom-up destinations, every format and walk, with the
// picture adjustments that change the tables; and the arithmetic form of the tables they use.
#include "framework/colorconvert/yuv_vector_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/yuv_to_rgb.h"

namespace colorconvert {
namespace {

struct VectorAdjustments {
  float brightness, contrast, saturation, hue;
};

const VectorAdjustments kAdjustments[] = {
    {0, 0, 0, 0}, {0.6f, 0, 0, 0}, {-0.8f, 0, 0, 0}, {0, 0.7f, 0, 0}, {0, -0.9f, 0, 0},
    {0, 0, 1, 0}, {0, 0, -1, 0},   {0, 0, 0, 0.4f},  {0, 0, 0, -1},   {0.3f, -0.4f, 0.5f, 0.8f},
};

class VectorKernels : public ::testing::Test {
 protected:
  // Leaves the tables built from neutral adjustments, also after a test edited them by hand (an
  // unchanged adjustment keeps the current tables).
  void TearDown() override {
    setVectorLevel(VectorLevel::kAvx2);
    COLORCVT_SetColorAdjustments(1, 0, 0, 0);
    COLORCVT_InitColorConverter();
  }
};

TEST_F(VectorKernels, AdjustedTablesAreFittedExactly) {
  const char* const names[7] = {"ytab", "rvtab", "gutab", "gvtab", "butab", "rutab", "bvtab"};
  for (const VectorAdjustments& a : kAdjustments) {
    COLORCVT_InitColorConverter();
    COLORCVT_SetColorAdjustments(a.brightness, a.contrast, a.saturation, a.hue);
    const ColorTables& t = *currentColorTables();
    ASSERT_TRUE(t.fitted) << a.brightness << " " << a.contrast << " " << a.saturation << " " << a.hue;
    const int32_t* tables[7] = {t.ytab, t.rvtab, t.gutab, t.gvtab, t.butab, t.rutab, t.bvtab};
    ASSERT_TRUE(t.fitted16);
    for (int f = 0; f < 7; ++f) {
      const TermFit& fit = t.fits[f];
      const TermFit16& fit16 = t.fits16[f];
      for (int32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(std::clamp((fit.a * i + fit.b) >> 16, fit.lo, fit.hi), tables[f][i]) << names[f] << "[" << i << "]";
        // In 16-bit lanes: every step wraps to 16 bits, the product is whole, the chroma lines
        // need no clamp.
        const auto x = static_cast<int16_t>(i * fit16.scale + fit16.k);
        const auto line = static_cast<int16_t>(((x * fit16.c) >> 16) + fit16.d);
        const int32_t term = f == 0 ? std::clamp<int32_t>(line, fit16.lo, fit16.hi) : line;
        ASSERT_EQ(term, tables[f][i]) << names[f] << "[" << i << "] in 16 bits";
      }
    }
  }
}

TEST_F(VectorKernels, TablesWithoutALineAreNotFitted) {
  COLORCVT_InitColorConverter();
  ColorTables t = *currentColorTables();
  ASSERT_TRUE(t.fitted);
  ASSERT_TRUE(t.fitted16);
  t.gvtab[77] += 3;
  fitColorTerms(t);
  EXPECT_FALSE(t.fitted);
  EXPECT_FALSE(t.fitted16);
  std::mt19937 rng(5);
  for (int32_t& e : t.ytab) e = static_cast<int32_t>(rng() % 300);
  fitColorTerms(t);
  EXPECT_FALSE(t.fitted);
  EXPECT_FALSE(t.fitted16);
}

// Pictures in which every (Y, U, V) meets once: one band of 128 lines per V, U the chroma column,
// and the four luma samples of each chroma sample over its 64 lines of the band take all 256
// values. Converted 16 bands at a time, at every level, against the scalar walk.
void expectEveryInputMatches(int fmt) {
  constexpr int32_t kW = 512, kBands = 16, kH = 128 * kBands;
  std::vector<uint8_t> y(static_cast<size_t>(kW) * kH), u(static_cast<size_t>(kW / 2) * (kH / 2)), v(u.size());
  for (int32_t row = 0; row < kH; ++row) {
    for (int32_t x = 0; x < kW; ++x) {
      y[static_cast<size_t>(row * kW + x)] = static_cast<uint8_t>(2 * (row % 128) + (x & 1));
    }
  }
  for (int32_t row = 0; row < kH / 2; ++row) {
    for (int32_t x = 0; x < kW / 2; ++x) u[static_cast<size_t>(row * (kW / 2) + x)] = static_cast<uint8_t>(x);
  }
  const int32_t pitch = kW * 4;
  std::vector<uint8_t> scalar(static_cast<size_t>(pitch) * kH), vector(scalar.size());
  const auto convert = [&](std::vector<uint8_t>& out) {
    return YUVtoRGB(fmt, out.data(), kW, kH, pitch, 0, 0, kW, kH, y.data(), u.data(), v.data(), kW, kH, kW, kW / 2,
                    kW / 2, 0, 0, kW, kH);
  };
  for (int32_t first = 0; first < 256; first += kBands) {
    for (int32_t row = 0; row < kH / 2; ++row) {
      std::fill_n(v.begin() + row * (kW / 2), kW / 2, static_cast<uint8_t>(first + row / 64));
    }
    setVectorLevel(VectorLevel::kNone);
    ASSERT_EQ(convert(scalar), 0);
    for (const VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2}) {
      setVectorLevel(level);
      ASSERT_EQ(convert(vector), 0);
      ASSERT_TRUE(vector == scalar) << "V " << first << " to " << first + kBands - 1 << ", level "
                                    << static_cast<int>(level);
    }
  }
}

TEST_F(VectorKernels, EveryInputGivesTheScalarPixel) {
  for (const VectorAdjustments& a : {kAdjustments[0], kAdjustments[9]}) {
    COLORCVT_InitColorConverter();
    COLORCVT_SetColorAdjustments(a.brightness, a.contrast, a.saturation, a.hue);
    for (const int fmt : {FMT_RGB32, FMT_BGR32}) {
      SCOPED_TRACE("format " + std::to_string(fmt) + " hue " + std::to_string(a.hue));
      expectEveryInputMatches(fmt);
    }
  }
}

// A chroma table clamped by hand still has a 32-bit fit but no 16-bit one: the widest converters
// then look the terms up and give the scalar pixels all the same.
TEST_F(VectorKernels, ClampedChromaTablesAreLookedUp) {
  COLORCVT_InitColorConverter();
  editColorTables([](ColorTables& t) {
    for (int32_t& e : t.rvtab) e = std::clamp(e, -60, 90);
    fitColorTerms(t);
    return true;
  });
  const ColorTables& t = *currentColorTables();
  ASSERT_TRUE(t.fitted);
  ASSERT_FALSE(t.fitted16);
  expectEveryInputMatches(FMT_RGB32);
}

// One conversion through the driver, the destination a filled picture with the rectangle inside.
struct VectorCase {
  int32_t srcW, srcH, srcX, srcY, srcDx, srcDy;
  int32_t dstW, dstH, dstX, dstY, dstDx, dstDy;
  bool bottomUp;
};

std::vector<uint8_t> convertCase(int fmt, const VectorCase& p, const std::vector<uint8_t>& y,
                                 const std::vector<uint8_t>& u, const std::vector<uint8_t>& v, int32_t yPitch,
                                 int32_t cPitch) {
  // Pitches are whole words, as the driver asks.
  const int32_t pitch = (p.dstW * bpp[fmt] + 7) & ~3;
  std::vector<uint8_t> dst(static_cast<size_t>(pitch) * p.dstH, 0xA5);
  const int32_t r =
      YUVtoRGB(fmt, dst.data(), p.dstW, p.dstH, p.bottomUp ? -pitch : pitch, p.dstX, p.dstY, p.dstDx, p.dstDy, y.data(),
               u.data(), v.data(), p.srcW, p.srcH, yPitch, cPitch, cPitch + 3, p.srcX, p.srcY, p.srcDx, p.srcDy);
  EXPECT_EQ(r, 0);
  return dst;
}

TEST_F(VectorKernels, EveryWalkMatchesTheScalarWalkBitForBit) {
  const int kFormats[] = {FMT_RGB32, FMT_BGR32, FMT_RGB24, FMT_RGB565, FMT_RGB555, FMT_RGB8};
  std::mt19937 rng(77);
  const auto in = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
  // Horizontal and vertical scale as destination over source: copy, double, stretch, more than
  // double, shrink.
  const std::pair<int, int> kScales[] = {{1, 1}, {2, 1}, {3, 2}, {5, 2}, {1, 2}};
  for (const VectorAdjustments& a : {kAdjustments[0], kAdjustments[7], kAdjustments[9]}) {
    COLORCVT_InitColorConverter();
    COLORCVT_SetColorAdjustments(a.brightness, a.contrast, a.saturation, a.hue);
    for (int fmt : kFormats) {
      for (const auto& [up, down] : kScales) {
        for (int trial = 0; trial < 4; ++trial) {
          VectorCase p{};
          p.srcDx = in(1, 150) | (trial & 1);
          p.srcDy = in(1, 9) | 1;
          p.srcX = 2 * in(0, 5) + (trial >> 1);
          p.srcY = in(0, 5);
          p.srcW = p.srcX + p.srcDx + in(0, 3);
          p.srcH = p.srcY + p.srcDy + in(0, 3);
          p.dstDx = std::max(1, p.srcDx * up / down);
          p.dstDy = std::max(1, p.srcDy * up / down);
          p.dstX = in(0, 3);
          p.dstY = in(0, 3);
          p.dstW = p.dstX + p.dstDx + in(0, 3);
          p.dstH = p.dstY + p.dstDy + in(0, 3);
          p.bottomUp = trial % 3 == 0;
          const int32_t yPitch = (p.srcW + in(0, 9) + 3) & ~3;
          const int32_t cPitch = (p.srcW + 1) / 2 + in(0, 5);
          const auto noise = [&](size_t n) {
            std::vector<uint8_t> b(n);
            for (uint8_t& e : b) e = static_cast<uint8_t>(rng());
            return b;
          };
          const std::vector<uint8_t> y = noise(static_cast<size_t>(yPitch) * p.srcH);
          const std::vector<uint8_t> u = noise(static_cast<size_t>(cPitch) * ((p.srcH + 1) / 2));
          const std::vector<uint8_t> v = noise(static_cast<size_t>(cPitch + 3) * ((p.srcH + 1) / 2));
          SCOPED_TRACE("format " + std::to_string(fmt) + " " + std::to_string(p.srcDx) + "x" + std::to_string(p.srcDy) +
                       " at " + std::to_string(p.srcX) + "," + std::to_string(p.srcY) + " to " +
                       std::to_string(p.dstDx) + "x" + std::to_string(p.dstDy) + (p.bottomUp ? " bottom-up" : "") +
                       " hue " + std::to_string(a.hue));
          setVectorLevel(VectorLevel::kNone);
          const std::vector<uint8_t> scalar = convertCase(fmt, p, y, u, v, yPitch, cPitch);
          for (const VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2}) {
            setVectorLevel(level);
            ASSERT_EQ(convertCase(fmt, p, y, u, v, yPitch, cPitch), scalar) << "level " << static_cast<int>(level);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace colorconvert
