// The YUV-to-YUV converters from planar sources against pixel-by-pixel models of the chroma
// alignment, the packed layouts and the picture adjustments.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/yuv_to_yuv.h"

namespace colorconvert {
namespace {

// Checks the planar converters against models that compute chroma phases, packed words and
// adjusted samples one at a time. Sources are random planes in separate allocations, or the same
// planes joined for the plain forms, and results are compared including the bytes around the
// rectangle, which keep this fill value. Tests that change the adjustments read the expected
// values from the current tables and initialize the converter again at the end, because the other
// models expect unadjusted samples.
constexpr uint8_t kPlanarUntouched = 0xA7;

// A planar picture of three planes, each its own allocation of exactly its size.
struct Planar {
  // Luma rows are w bytes apart and chroma rows w / 2, without padding.
  int32_t w, h, pitch, cpitch;
  std::vector<uint8_t> y, u, v;
  Planar(int32_t width, int32_t height, uint32_t seed) : w(width), h(height), pitch(width), cpitch(width / 2) {
    std::mt19937 rng(seed);
    for (auto* p : {&y, &u, &v}) {
      // The chroma height rounds up, so 9 luma rows have 5 chroma rows.
      p->resize(p == &y ? static_cast<size_t>(w * h) : static_cast<size_t>(cpitch * ((h + 1) / 2)));
      for (uint8_t& b : *p) b = static_cast<uint8_t>(rng());
    }
  }
  uint8_t Y(int x, int yy) const { return y[yy * pitch + x]; }
  // Chroma accessors take chroma coordinates, so pixel (6, 4) has its U at U(3, 2).
  uint8_t U(int cx, int cy) const { return u[cy * cpitch + cx]; }
  uint8_t V(int cx, int cy) const { return v[cy * cpitch + cx]; }
  // The three planes one after the other, as the plain forms take them.
  std::vector<uint8_t> i420() const {
    // The result matches the plane positions of the plain forms only for an even height. With 16 x
    // 9 each chroma plane has 40 bytes, whereas a quarter of the luma is 36.
    std::vector<uint8_t> all(y);
    all.insert(all.end(), u.begin(), u.end());
    all.insert(all.end(), v.begin(), v.end());
    return all;
  }
};

struct PlanarRect {
  int32_t x, y, dx, dy;
};

// The expected I420 destination of an aligned copy: luma of the usable rectangle and chroma by
// the phase of the source origin; every other byte untouched.
std::vector<uint8_t> expectedPlanar(const Planar& s, int32_t dw, int32_t dh, PlanarRect d, PlanarRect r, bool swapChroma) {
  std::vector<uint8_t> out(static_cast<size_t>(dw * dh * 3 / 2), kPlanarUntouched);
  // The source follows the destination to its even origin, which can turn an even source origin
  // odd: destination (1, 1) with source (0, 0) ends in phase 3.
  if (d.x & 1) ++d.x, --d.dx, ++r.x;
  if (d.y & 1) ++d.y, --d.dy, ++r.y;
  const int32_t uw = d.dx & ~1, uh = d.dy & ~1;
  for (int yy = 0; yy < uh; ++yy) {
    for (int xx = 0; xx < uw; ++xx) out[(d.y + yy) * dw + d.x + xx] = s.Y(r.x + xx, r.y + yy);
  }
  // Computed after the shift above, since the moved source origin decides the averaging.
  const int phase = (r.x & 1) | (r.y & 1) << 1;
  const int cw = uw / 2, ch = uh / 2;
  uint8_t* planes[2] = {out.data() + dw * dh, out.data() + dw * dh * 5 / 4};
  // planes[0] goes on receiving U; in the swapped order it is the second plane in memory.
  if (swapChroma) std::swap(planes[0], planes[1]);
  for (int c = 0; c < 2; ++c) {
    const auto at = [&](int cx, int cy) { return c == 0 ? s.U(cx, cy) : s.V(cx, cy); };
    for (int row = 0; row < ch; ++row) {
      for (int k = 0; k < cw; ++k) {
        const int cx = r.x / 2 + k, cy = r.y / 2 + row;
        // The last chroma row repeats itself instead of reading below the rectangle, even where
        // the picture has more rows.
        const int ny = row + 1 < ch ? cy + 1 : cy;
        const bool last = k + 1 == cw;
        int value = at(cx, cy);
        // At most one of the three conditions holds. When none does, in phase 0 or in the last
        // column of phase 1, the plain sample stays.
        if (phase == 1 && !last) value = (at(cx, cy) + at(cx + 1, cy) + 1) >> 1;
        if (phase == 2 || (phase == 3 && last)) value = (at(cx, cy) + at(cx, ny) + 1) >> 1;
        if (phase == 3 && !last) value = (at(cx, cy) + at(cx + 1, cy) + at(cx, ny) + at(cx + 1, ny) + 2) >> 2;
        planes[c][((d.y / 2 + row) * dw) / 2 + d.x / 2 + k] = static_cast<uint8_t>(value);
      }
    }
  }
  return out;
}

TEST(YuvPlanarConverters, AlignedCopiesInEveryPhase) {
  COLORCVT_InitColorConverter();
  const Planar s(24, 16, 1);
  const int32_t dw = 20, dh = 12;
  // Both parities of the destination origin occur on each axis. Together with four source columns
  // and rows they reach all four phases, and odd extents such as 7 x 8 at (2, 1) shrink to 6 x 6.
  for (const PlanarRect d : {PlanarRect{0, 0, 8, 6}, PlanarRect{1, 1, 9, 7}, PlanarRect{2, 1, 7, 8}, PlanarRect{3, 2, 10, 9}}) {
    for (int32_t sx : {0, 1, 2, 3}) {
      for (int32_t sy : {0, 1, 2, 3}) {
        const PlanarRect r{sx, sy, d.dx, d.dy};
        SCOPED_TRACE("destination " + std::to_string(d.x) + "," + std::to_string(d.y) + " " + std::to_string(d.dx) +
                     "x" + std::to_string(d.dy) + " from " + std::to_string(sx) + "," + std::to_string(sy));
        std::vector<uint8_t> out(static_cast<size_t>(dw * dh * 3 / 2), kPlanarUntouched);
        ASSERT_EQ(I420toI420x(out.data(), dw, dh, dw, d.x, d.y, d.dx, d.dy, s.y.data(), s.u.data(), s.v.data(), s.w,
                              s.h, s.pitch, s.cpitch, s.cpitch, sx, sy, d.dx, d.dy),
                  0);
        EXPECT_EQ(out, expectedPlanar(s, dw, dh, d, r, false));
        std::vector<uint8_t> swapped(out.size(), kPlanarUntouched);
        // YV12 into I420: the same alignment, the destination's first chroma plane from the U argument.
        ASSERT_EQ(YV12toI420x(swapped.data(), dw, dh, dw, d.x, d.y, d.dx, d.dy, s.y.data(), s.u.data(), s.v.data(), s.w,
                              s.h, s.pitch, s.cpitch, s.cpitch, sx, sy, d.dx, d.dy),
                  0);
        // Equal arguments must give equal pictures, because this form takes its planes by name and
        // no adjustment is active.
        EXPECT_EQ(swapped, out);
        std::vector<uint8_t> yv12(out.size(), kPlanarUntouched);
        const int32_t result = I420toYV12x(yv12.data(), dw, dh, dw, d.x, d.y, d.dx, d.dy, s.y.data(), s.u.data(),
                                           s.v.data(), s.w, s.h, s.pitch, s.cpitch, s.cpitch, sx, sy, d.dx, d.dy);
        // An odd destination origin adds one to the source, so source 1 is accepted with
        // destination 1 and refused with destination 0 or 2.
        const bool evenOrigin = (sx + (d.x & 1)) % 2 == 0 && (sy + (d.y & 1)) % 2 == 0;
        EXPECT_EQ(result, evenOrigin ? 0 : -1);
        // A refused conversion must leave the whole buffer as it was.
        EXPECT_EQ(yv12,
                  evenOrigin ? expectedPlanar(s, dw, dh, d, r, true) : std::vector<uint8_t>(out.size(), kPlanarUntouched));
      }
    }
  }
}

TEST(YuvPlanarConverters, PlainFormsFindThePlanes) {
  COLORCVT_InitColorConverter();
  const Planar s(16, 8, 2);
  const std::vector<uint8_t> i420 = s.i420();
  std::vector<uint8_t> yv12(s.y);
  // V goes in before U, which is the order the YV12 source forms expect.
  yv12.insert(yv12.end(), s.v.begin(), s.v.end());
  yv12.insert(yv12.end(), s.u.begin(), s.u.end());
  const PlanarRect all{0, 0, 16, 8};
  // One buffer can serve all four calls because each rewrites the whole picture, and the U and V
  // data differ, so a result left from the call before would not match.
  std::vector<uint8_t> out(i420.size(), kPlanarUntouched);
  ASSERT_EQ(I420toI420(out.data(), 16, 8, 16, 0, 0, 16, 8, i420.data(), 16, 8, 16, 0, 0, 16, 8), 0);
  EXPECT_EQ(out, i420);
  ASSERT_EQ(I420toYV12(out.data(), 16, 8, 16, 0, 0, 16, 8, i420.data(), 16, 8, 16, 0, 0, 16, 8), 0);
  EXPECT_EQ(out, yv12);
  ASSERT_EQ(YV12toI420(out.data(), 16, 8, 16, 0, 0, 16, 8, yv12.data(), 16, 8, 16, 0, 0, 16, 8), 0);
  EXPECT_EQ(out, i420);
  ASSERT_EQ(YV12toYV12(out.data(), 16, 8, 16, 0, 0, 16, 8, yv12.data(), 16, 8, 16, 0, 0, 16, 8), 0);
  EXPECT_EQ(out, yv12);
  // Ties the model to the real layout: a full copy in phase 0 must equal the joined planes.
  EXPECT_EQ(expectedPlanar(s, 16, 8, all, all, false), i420);
}

TEST(YuvPlanarConverters, OnlyEqualExtentsConvert) {
  COLORCVT_InitColorConverter();
  const Planar s(16, 8, 3);
  const std::vector<uint8_t> i420 = s.i420();
  // At 8 rows the luma is padded to 16, so four chroma rows end at row 20 and 24 rows are enough.
  const std::vector<uint8_t> xing(16 * 24, 0x40);
  // The size fits the largest destination used here, the packed one with 16 rows of 64 bytes.
  std::vector<uint8_t> out(32 * 16 * 2, kPlanarUntouched);
  // The source is 8 x 4 each time: doubled on both axes, doubled in height only, and equal.
  for (auto [dx, dy] : {std::pair{16, 8}, std::pair{8, 8}, std::pair{8, 4}}) {
    SCOPED_TRACE(std::to_string(dx) + "x" + std::to_string(dy) + " from 8x4");
    const int32_t expected = dx == 8 && dy == 4 ? 0 : -1;
    std::fill(out.begin(), out.end(), kPlanarUntouched);
    EXPECT_EQ(I420toI420(out.data(), 32, 16, 32, 0, 0, dx, dy, i420.data(), 16, 8, 16, 0, 0, 8, 4), expected);
    EXPECT_EQ(YV12toI420(out.data(), 32, 16, 32, 0, 0, dx, dy, i420.data(), 16, 8, 16, 0, 0, 8, 4), expected);
    EXPECT_EQ(I420toYV12(out.data(), 32, 16, 32, 0, 0, dx, dy, i420.data(), 16, 8, 16, 0, 0, 8, 4), expected);
    EXPECT_EQ(I420toYUY2(out.data(), 32, 16, 64, 0, 0, dx, dy, i420.data(), 16, 8, 16, 0, 0, 8, 4), expected);
    EXPECT_EQ(XINGtoI420(out.data(), 32, 16, 32, 0, 0, dx, dy, xing.data(), 16, 8, 16, 0, 0, 8, 4), expected);
    if (expected != 0) {
      EXPECT_EQ(std::count(out.begin(), out.end(), kPlanarUntouched), static_cast<long>(out.size()));
    }
  }
  // Any other ratio fails the rectangle check.
  EXPECT_EQ(I420toI420(out.data(), 32, 16, 32, 0, 0, 12, 4, i420.data(), 16, 8, 16, 0, 0, 8, 4), -1);
  // A negative pitch is refused on the source side.
  EXPECT_EQ(I420toI420(out.data(), 32, 16, 32, 0, 0, 8, 4, i420.data(), 16, 8, -16, 0, 0, 8, 4), -1);
  // Width 1 rounds down to no pixel pair, which is a success and not an error.
  EXPECT_EQ(I420toI420(out.data(), 32, 16, 32, 0, 0, 1, 4, i420.data(), 16, 8, 16, 0, 0, 1, 4), 0)
      << "a single column leaves nothing to convert";
}

// Packed rows by the model: row k from luma row source y + k and chroma row (source y + k) / 2.
std::vector<uint8_t> expectedPacked(const Planar& s, int32_t dw, int32_t dh, PlanarRect d, PlanarRect r, bool uyvy) {
  std::vector<uint8_t> out(static_cast<size_t>(dw * 2 * dh), kPlanarUntouched);
  // Rows are not aligned, because packed rows carry their own chroma.
  if (d.x & 1) ++d.x, --d.dx, ++r.x;
  for (int k = 0; k < d.dy; ++k) {
    for (int i = 0; i < (d.dx & ~1) / 2; ++i) {
      // A pixel takes 2 bytes and a pair 4, so pair i begins 2 * d.x + 4 * i bytes into the row.
      uint8_t* w = &out[(d.y + k) * dw * 2 + 2 * d.x + 4 * i];
      const uint8_t y0 = s.Y(r.x + 2 * i, r.y + k), y1 = s.Y(r.x + 2 * i + 1, r.y + k);
      // Two destination rows share a chroma row when their source rows are 2n and 2n + 1; from
      // source y 1 the chroma rows are 0, 1, 1, 2.
      const uint8_t u = s.U(r.x / 2 + i, (r.y + k) / 2), v = s.V(r.x / 2 + i, (r.y + k) / 2);
      const uint8_t yuy2[4] = {y0, u, y1, v}, uyvyBytes[4] = {u, y0, v, y1};
      std::copy(uyvy ? uyvyBytes : yuy2, (uyvy ? uyvyBytes : yuy2) + 4, w);
    }
  }
  return out;
}

TEST(YuvPlanarConverters, PackedRowsTakeTheChromaOfTheirSourceRow) {
  COLORCVT_InitColorConverter();
  const Planar s(16, 9, 4);  // odd height: the last chroma row ends the plane
  for (const PlanarRect d : {PlanarRect{0, 0, 8, 5}, PlanarRect{0, 1, 8, 5}, PlanarRect{1, 2, 9, 4}, PlanarRect{2, 3, 6, 6}}) {
    for (int32_t sy : {0, 1, 2, 3}) {
      // Destination x 1 moves source x 3 to 4, so the case stays acceptable.
      const int32_t sx = (d.x & 1) ? 3 : 4;  // even once an odd destination origin moves both
      const PlanarRect r{sx, sy, d.dx, d.dy};
      SCOPED_TRACE("destination y " + std::to_string(d.y) + ", source y " + std::to_string(sy));
      for (bool uyvy : {false, true}) {
        std::vector<uint8_t> out(12 * 2 * 10, kPlanarUntouched);
        const ConverterFunc2 f = uyvy ? I420toUYVYx : I420toYUY2x;
        ASSERT_EQ(f(out.data(), 12, 10, 24, d.x, d.y, d.dx, d.dy, s.y.data(), s.u.data(), s.v.data(), s.w, s.h, s.pitch,
                    s.cpitch, s.cpitch, sx, sy, d.dx, d.dy),
                  0);
        EXPECT_EQ(out, expectedPacked(s, 12, 10, d, r, uyvy));
      }
    }
  }
  std::vector<uint8_t> out(12 * 2 * 10, kPlanarUntouched);
  // Destination x 0 does not move the source, so column 3 would split a chroma pair.
  EXPECT_EQ(I420toYUY2x(out.data(), 12, 10, 24, 0, 0, 4, 2, s.y.data(), s.u.data(), s.v.data(), s.w, s.h, s.pitch,
                        s.cpitch, s.cpitch, 3, 0, 4, 2),
            -1)
      << "an odd source x";
  // Chroma pitches are checked as well as the luma pitch, even when all plane pointers are valid.
  EXPECT_EQ(I420toYUY2x(out.data(), 12, 10, 24, 0, 0, 4, 2, s.y.data(), s.u.data(), s.v.data(), s.w, s.h, s.pitch, 0,
                        s.cpitch, 2, 0, 4, 2),
            -1)
      << "a U pitch of 0";
  EXPECT_EQ(std::count(out.begin(), out.end(), kPlanarUntouched), static_cast<long>(out.size()));

  // A negative pitch stores the packed rows bottom-up.
  std::vector<uint8_t> flipped(8 * 2 * 4, kPlanarUntouched);
  // With pitch -16 the top row is at byte 48 of the buffer and each later row 16 bytes before it.
  ASSERT_EQ(I420toYUY2x(flipped.data(), 8, 4, -16, 0, 0, 8, 4, s.y.data(), s.u.data(), s.v.data(), s.w, s.h, s.pitch,
                        s.cpitch, s.cpitch, 0, 0, 8, 4),
            0);
  const std::vector<uint8_t> upright = expectedPacked(s, 8, 4, {0, 0, 8, 4}, {0, 0, 8, 4}, false);
  for (int r = 0; r < 4; ++r) {
    EXPECT_TRUE(std::equal(upright.begin() + r * 16, upright.begin() + r * 16 + 16, flipped.begin() + (3 - r) * 16));
  }
}

TEST(YuvPlanarConverters, HueRotatesTheSameWayEverywhere) {
  COLORCVT_InitColorConverter();
  COLORCVT_SetColorAdjustments(0.2f, -0.1f, 0.3f, 0.6f);
  // The temporary shared_ptr ends with this statement, so the set lives on only through its other
  // owners. Read t before the adjustments are changed again.
  const ColorTables& t = *currentColorTables();
  // Without this flag the converters would map U and V separately, and the mixing formulas would
  // go untested.
  ASSERT_TRUE(t.is_alpha);
  const Planar s(8, 4, 5);
  // Both results come from the original pair, so a converter that reused the new U for V would
  // fail.
  const auto rotated = [&](int i) {
    const uint8_t u = s.u[i], v = s.v[i];
    return std::pair<uint8_t, uint8_t>{t.clip8(t._uutab[u] + t._uvtab[v]), t.clip8(t._vutab[u] + t._vvtab[v])};
  };
  // An 8 x 4 picture takes 32 + 8 + 8 planar bytes, or 4 packed rows of 16.
  std::vector<uint8_t> i420(48), yv12(48), yuy2(64);
  ASSERT_EQ(
      I420toI420x(i420.data(), 8, 4, 8, 0, 0, 8, 4, s.y.data(), s.u.data(), s.v.data(), 8, 4, 8, 4, 4, 0, 0, 8, 4), 0);
  ASSERT_EQ(
      I420toYV12x(yv12.data(), 8, 4, 8, 0, 0, 8, 4, s.y.data(), s.u.data(), s.v.data(), 8, 4, 8, 4, 4, 0, 0, 8, 4), 0);
  ASSERT_EQ(
      I420toYUY2x(yuy2.data(), 8, 4, 16, 0, 0, 8, 4, s.y.data(), s.u.data(), s.v.data(), 8, 4, 8, 4, 4, 0, 0, 8, 4), 0);
  for (int i = 0; i < 8; ++i) {
    const auto [u, v] = rotated(i);
    EXPECT_EQ(i420[32 + i], u);
    EXPECT_EQ(i420[40 + i], v);
    EXPECT_EQ(yv12[32 + i], v);
    EXPECT_EQ(yv12[40 + i], u);
    // Chroma sample 5 is in chroma row 1 and pair 1, so it appears in packed row 2 with U at byte
    // 37 and V at byte 39. Only the upper row of each pair is checked.
    const int row = 2 * (i / 4), pair = i % 4;
    EXPECT_EQ(yuy2[row * 16 + 4 * pair + 1], u);
    EXPECT_EQ(yuy2[row * 16 + 4 * pair + 3], v);
  }
  for (int i = 0; i < 32; ++i) EXPECT_EQ(i420[i], static_cast<uint8_t>(t._yytab[s.y[i]]));

  // XING: 100 rows at pitch 16, chroma from row 112 with V half a row behind U.
  std::vector<uint8_t> xing(16 * 112 + 16 * 50, 0);
  for (int r = 0; r < 50; ++r) {
    for (int k = 0; k < 8; ++k) {
      // U runs from 40 to 110 and V from 116 to 200. The ranges do not overlap, so exchanged
      // planes cannot pass by chance.
      xing[16 * (112 + r) + k] = static_cast<uint8_t>(40 + 3 * k + r);
      xing[16 * (112 + r) + 8 + k] = static_cast<uint8_t>(200 - 5 * k - r);
    }
  }
  std::vector<uint8_t> fromXingI420(16 * 100 * 3 / 2), fromXingYV12(fromXingI420.size());
  ASSERT_EQ(XINGtoI420(fromXingI420.data(), 16, 100, 16, 0, 0, 16, 100, xing.data(), 16, 100, 16, 0, 0, 16, 100), 0);
  ASSERT_EQ(XINGtoYV12(fromXingYV12.data(), 16, 100, 16, 0, 0, 16, 100, xing.data(), 16, 100, 16, 0, 0, 16, 100), 0);
  for (int r = 0; r < 50; ++r) {
    for (int k = 0; k < 8; ++k) {
      const uint8_t u0 = xing[16 * (112 + r) + k], v0 = xing[16 * (112 + r) + 8 + k];
      const uint8_t u = t.clip8(t._uutab[u0] + t._uvtab[v0]), v = t.clip8(t._vutab[u0] + t._vvtab[v0]);
      // Luma takes 1600 bytes and each chroma plane 400, so the planes start at 1600 and 2000.
      ASSERT_EQ(fromXingI420[1600 + 8 * r + k], u);
      ASSERT_EQ(fromXingI420[2000 + 8 * r + k], v);
      ASSERT_EQ(fromXingYV12[1600 + 8 * r + k], v);
      ASSERT_EQ(fromXingYV12[2000 + 8 * r + k], u);
    }
  }
  // Other tests compare with unadjusted copies, so these settings must not outlive this one.
  COLORCVT_InitColorConverter();
}

TEST(YuvPlanarConverters, BrightnessWithoutHueMapsEachComponent) {
  COLORCVT_InitColorConverter();
  COLORCVT_SetColorAdjustments(0.5f, 0.0f, -0.4f, 0.0f);
  const ColorTables& t = *currentColorTables();
  // Confirms that the path without mixing is the one under test.
  ASSERT_FALSE(t.is_alpha);
  const Planar s(8, 2, 6);
  const std::vector<uint8_t> i420 = s.i420();
  std::vector<uint8_t> yuy2(32);
  ASSERT_EQ(I420toYUY2(yuy2.data(), 8, 2, 16, 0, 0, 8, 2, i420.data(), 8, 2, 8, 0, 0, 8, 2), 0);
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(yuy2[16 * k + 4 * i], static_cast<uint8_t>(t._yytab[s.Y(2 * i, k)]));
      // Both luma rows belong to chroma row 0, so the expected U and V do not depend on k.
      EXPECT_EQ(yuy2[16 * k + 4 * i + 1], static_cast<uint8_t>(t._uutab[s.U(i, 0)]));
      EXPECT_EQ(yuy2[16 * k + 4 * i + 3], static_cast<uint8_t>(t._vvtab[s.V(i, 0)]));
    }
  }
  // YV12 into I420 never adjusts.
  std::vector<uint8_t> copy(24);
  // The I420 bytes are read as YV12 here, which exchanges the chroma planes, so only the luma is
  // compared.
  ASSERT_EQ(YV12toI420(copy.data(), 8, 2, 8, 0, 0, 8, 2, i420.data(), 8, 2, 8, 0, 0, 8, 2), 0);
  EXPECT_TRUE(std::equal(s.y.begin(), s.y.end(), copy.begin()));
  COLORCVT_InitColorConverter();
}

}  // namespace
}  // namespace colorconvert
