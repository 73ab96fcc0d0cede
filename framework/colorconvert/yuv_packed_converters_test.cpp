// The YUV-to-YUV converters from packed and other sources against pixel-by-pixel models.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/yuv_to_yuv.h"
#include "framework/colorconvert/yuv_vector_kernels.h"

namespace colorconvert {
namespace {

// Runs the converters on seeded random pictures and compares whole destination buffers with slow
// models that work out a sample from its coordinates. Filling a destination with this byte first
// makes a write outside the rectangle show up just as a wrong sample does, and lets a refused call
// be checked for having written nothing. The resampling mode and the vector level are settings
// outside the converter arguments, so a test that changes one puts it back for the tests after it.
constexpr uint8_t kUntouched = 0xA7;

// The standard fixes the output of mt19937, so a seed gives the same picture on any platform and a
// failure can be repeated. Only the low 8 bits of each draw are kept.
std::vector<uint8_t> randomPackedBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The four positions are byte offsets inside a 4-byte group that holds two pixels with one shared
// U and V. With isSigned the chroma bytes are read as two's complement and scaled, which the model
// handles in a separate formula.
struct PackedLayout {
  const char* name;
  int y0, u, y1, v;
  bool isSigned;
  ConverterFunc toI420;
};
const PackedLayout kYUY2{"YUY2", 0, 1, 2, 3, false, YUY2toI420};
// The same four bytes 10 20 30 40 mean Y 10 and 30, U 20, V 40 in YUY2, but here U 10, V 30 and Y
// 20 and 40.
const PackedLayout kUYVY{"UYVY", 1, 0, 3, 2, false, UYVYtoI420};
// The byte positions equal those of YUY2; only the signed chroma sets this layout apart.
const PackedLayout kYUVU{"YUVU", 0, 1, 2, 3, true, YUVUtoI420};

// Origin and extents count pixels, not bytes, for packed and planar pictures alike.
struct Rect {
  int32_t x, y, dx, dy;
};

// The expected I420 (or YV12) destination of a packed 4:2:2 source in a resampling mode.
std::vector<uint8_t> expectedPlanarFromPacked(const PackedLayout& l, const std::vector<uint8_t>& src, int32_t pitch,
                                              int32_t dw, int32_t dh, Rect d, Rect r, int mode, bool yv12) {
  // A 16 x 12 picture takes 192 luma bytes and two chroma planes of 48, which makes 288.
  std::vector<uint8_t> out(static_cast<size_t>(dw * dh * 3 / 2), kUntouched);
  // A 4:2:0 chroma sample covers 2 x 2 pixels, so an odd destination origin moves to the next even
  // one, gives up a pixel of extent and takes the source along: x 1, width 9, source x 0 become x
  // 2, width 8, source x 1.
  if (d.x & 1) ++d.x, --d.dx, ++r.x;
  if (d.y & 1) ++d.y, --d.dy, ++r.y;
  // A last odd column or row has no full chroma sample and is dropped, so a width of 7 converts 6
  // pixels.
  const int32_t uw = d.dx & ~1, uh = d.dy & ~1;
  // The absolute source x picks the group and its parity picks the luma byte: pixel 5 of YUY2 is
  // in group 2, at byte 4 * 2 + 2 = 10 of the row.
  const auto lumaAt = [&](int x, int y) { return src[y * pitch + 4 * (x / 2) + (x % 2 ? l.y1 : l.y0)]; };
  for (int yy = 0; yy < uh; ++yy) {
    for (int xx = 0; xx < uw; ++xx) out[(d.y + yy) * dw + d.x + xx] = lumaAt(r.x + xx, r.y + yy);
  }
  for (int c = 0; c < uh / 2; ++c) {
    std::vector<int> rows;
    // Fields need complete blocks of four rows. With uh = 6 the limit is 4, so chroma rows 0 and 1
    // come from fields and row 2 falls through to plain averaging.
    const bool fields = mode == 3 && 2 * c < uh / 4 * 4;
    if (fields) {
      // Rows of the same parity are paired: chroma row 0 takes rows 0 and 2, row 1 takes 1 and 3,
      // and row 2 starts the next block with 4 and 6.
      rows = {(c / 2) * 4 + c % 2, (c / 2) * 4 + c % 2 + 2};
    } else if (mode == 1) {
      rows = {2 * c};
    } else if (mode == 2) {
      rows = {2 * c + 1};
    } else {
      // Mode 0 comes here, and so does the pair that mode 3 has left over.
      rows = {2 * c, 2 * c + 1};
    }
    for (int i = 0; i < uw / 2; ++i) {
      for (int comp = 0; comp < 2; ++comp) {
        int sum = 0, n = 0;
        for (int row : rows) {
          // With an odd source x an output pixel pair straddles two groups, so both are averaged:
          // r.x = 3 and i = 1 start at pixel 5 and take groups 2 and 3. An even x needs one group.
          const int firstGroup = (r.x + 2 * i) / 2;
          for (int g = firstGroup; g <= firstGroup + (r.x & 1); ++g) {
            const uint8_t b = src[(r.y + row) * pitch + 4 * g + (comp == 0 ? l.u : l.v)];
            // The byte 0x80 counts as -128 in the signed layout and as 128 in the others.
            sum += l.isSigned ? static_cast<int8_t>(b) : b;
            ++n;
          }
        }
        // One division over the whole sum avoids rounding twice, and it truncates toward zero.
        // Signed samples -1 and -2 give -21 / 16 = -1 and so 127; unsigned 5 and 6 give 5.
        const int value = l.isSigned ? (7 * sum) / (8 * n) + 128 : sum / n;
        // I420 stores U first and YV12 stores V first, so the swap affects only the plane and not
        // the source byte.
        const bool first = (comp == 0) != yv12;
        uint8_t* plane = out.data() + dw * dh + (first ? 0 : dw * dh / 4);
        // Chroma rows are half a luma row apart, and the origin is halved on both axes. It is even
        // by now, so nothing is lost.
        plane[((d.y / 2 + c) * dw) / 2 + d.x / 2 + i] = static_cast<uint8_t>(value);
      }
    }
  }
  return out;
}

// Holds a resampling mode for one scope. A failed ASSERT returns from the test at once, and the
// destructor still runs then. It goes back to mode 0 and not to the mode found, so these scopes
// must not be nested.
class ResamplingMode {
 public:
  explicit ResamplingMode(int32_t mode) { SetI420ChromaResamplingMode(mode); }
  ~ResamplingMode() { SetI420ChromaResamplingMode(0); }
};

TEST(YuvPackedConverters, FourModesEveryParity) {
  COLORCVT_InitColorConverter();
  const int32_t sw = 20, sh = 14, pitch = 2 * sw;
  const std::vector<uint8_t> src = randomPackedBytes(static_cast<size_t>(pitch * sh), 3);
  const int32_t dw = 16, dh = 12;
  for (const PackedLayout* l : {&kYUY2, &kUYVY, &kYUVU}) {
    for (int mode = 0; mode < 4; ++mode) {
      const ResamplingMode setMode(mode);
      // The second and fourth rectangles have an odd origin on at least one axis. Heights matter
      // to mode 3: 2 has no complete block of four rows, 6 has one and a leftover pair, and 8 has
      // two.
      for (const Rect d : {Rect{0, 0, 8, 6}, Rect{1, 1, 9, 7}, Rect{2, 0, 6, 2}, Rect{3, 2, 10, 9}, Rect{0, 2, 4, 8}}) {
        // Odd source columns are accepted for I420 targets and exercise the two-group average.
        for (int32_t sx : {0, 1, 2, 3}) {
          for (int32_t sy : {0, 1}) {
            SCOPED_TRACE(std::string(l->name) + " mode " + std::to_string(mode) + " source " + std::to_string(sx) +
                         "," + std::to_string(sy) + " destination " + std::to_string(d.x) + "," + std::to_string(d.y) +
                         " " + std::to_string(d.dx) + "x" + std::to_string(d.dy));
            std::vector<uint8_t> out(static_cast<size_t>(dw * dh * 3 / 2), kUntouched);
            ASSERT_EQ(
                l->toI420(out.data(), dw, dh, dw, d.x, d.y, d.dx, d.dy, src.data(), sw, sh, pitch, sx, sy, d.dx, d.dy),
                0);
            // The model gets the rectangles before alignment because it aligns them itself.
            ASSERT_EQ(out, expectedPlanarFromPacked(*l, src, pitch, dw, dh, d, {sx, sy, d.dx, d.dy}, mode, false));
          }
        }
      }
    }
  }
}

// Rows wide enough for the vector kernels, with lengths and origins that leave scalar remainders,
// at every vector level.
TEST(YuvPackedConverters, WideRowsAtEveryVectorLevel) {
  COLORCVT_InitColorConverter();
  // Eight bytes of padding per row make a converter that steps by the width instead of the pitch
  // read the wrong rows.
  const int32_t sw = 96, sh = 6, pitch = 2 * sw + 8;
  const std::vector<uint8_t> src = randomPackedBytes(static_cast<size_t>(pitch * sh), 11);
  const int32_t dw = 96, dh = 6;
  // The level in use is remembered because the loop below overrides it.
  const VectorLevel chosen = vectorLevel();
  for (const VectorLevel level : {VectorLevel::kNone, VectorLevel::kSse2, VectorLevel::kAvx2}) {
    setVectorLevel(level);
    for (const PackedLayout* l : {&kYUY2, &kUYVY, &kYUVU}) {
      for (int mode = 0; mode < 2; ++mode) {
        const ResamplingMode setMode(mode);
        // 70 pixels are 140 packed bytes, which neither a 16-byte nor a 32-byte register divides
        // evenly, while 64 pixels are 128 bytes and fill both.
        for (const Rect d : {Rect{0, 0, 96, 6}, Rect{2, 0, 70, 4}, Rect{0, 2, 34, 4}, Rect{4, 0, 64, 2}}) {
          for (int32_t sx : {0, 1, 2}) {
            SCOPED_TRACE(std::string(l->name) + " mode " + std::to_string(mode) + " source x " + std::to_string(sx) +
                         " width " + std::to_string(d.dx) + " level " + std::to_string(static_cast<int>(level)));
            // The width is cut so the source rectangle stays inside the picture: source x 1 with
            // width 96 leaves 95, of which 94 convert.
            const Rect r{sx, 0, std::min(d.dx, sw - sx), d.dy};
            // The destination takes the cut extents too, since the two rectangles have to keep
            // equal sizes.
            const Rect dr{d.x, d.y, r.dx, r.dy};
            std::vector<uint8_t> out(static_cast<size_t>(dw * dh * 3 / 2), kUntouched);
            ASSERT_EQ(l->toI420(out.data(), dw, dh, dw, dr.x, dr.y, dr.dx, dr.dy, src.data(), sw, sh, pitch, r.x, r.y,
                                r.dx, r.dy),
                      0);
            ASSERT_EQ(out, expectedPlanarFromPacked(*l, src, pitch, dw, dh, dr, r, mode, false));
          }
        }
      }
    }
  }
  setVectorLevel(chosen);
}

// Height 6 leaves rows 4 and 5 after one complete block, and height 2 has no complete block at
// all. In both cases the last chroma row must average two adjacent rows.
TEST(YuvPackedConverters, FieldModeConvertsALeftoverPairByAveraging) {
  const ResamplingMode fields(3);
  const std::vector<uint8_t> src = randomPackedBytes(8 * 6, 4);
  for (int32_t height : {6, 2}) {
    // A 4 x 6 picture has 24 luma bytes, then U at 24 and V at 30 with 2 bytes per chroma row.
    std::vector<uint8_t> out(4 * 6 * 3 / 2, kUntouched);
    ASSERT_EQ(YUY2toI420(out.data(), 4, 6, 4, 0, 0, 4, height, src.data(), 4, 6, 8, 0, 0, 4, height), 0);
    // Counting the fill byte works only while the seeded luma bytes contain no 0xA7 themselves,
    // which a new seed or size has to preserve.
    EXPECT_EQ(std::count(out.begin(), out.begin() + 4 * height, kUntouched), 0) << "every luma row is written";
    const int32_t lastChromaRow = height / 2 - 1;
    // For height 6 this is U at byte 28, averaged from source bytes 33 and 41.
    EXPECT_EQ(out[24 + 2 * lastChromaRow], (src[8 * (height - 2) + 1] + src[8 * (height - 1) + 1]) >> 1);
    // The second V of the same row: for height 6, byte 35 from source bytes 39 and 47.
    EXPECT_EQ(out[30 + 2 * lastChromaRow + 1], (src[8 * (height - 2) + 7] + src[8 * (height - 1) + 7]) >> 1);
  }
}

TEST(YuvPackedConverters, SignedChromaExtremesInEveryMode) {
  for (int mode = 0; mode < 4; ++mode) {
    const ResamplingMode setMode(mode);
    // The 7/8 scale maps -128 to -112 + 128 = 16 and 127 to 111 + 128 = 239, with 111.125
    // truncated. All chroma bytes are equal, so the choice of rows cannot change the result.
    for (auto [in, expected] : {std::pair<uint8_t, uint8_t>{0x80, 16}, std::pair<uint8_t, uint8_t>{0x7F, 239}}) {
      const std::vector<uint8_t> src = {50, in, 60, in, 70, in, 80, in};  // 2 x 2 pixels, rows of 4 bytes
      std::vector<uint8_t> out(12, 0);                                    // luma rows 4 bytes apart, U at 8, V at 10
      ASSERT_EQ(YUVUtoI420(out.data(), 2, 2, 4, 0, 0, 2, 2, src.data(), 2, 2, 4, 0, 0, 2, 2), 0);
      EXPECT_EQ(out[8], expected) << "mode " << mode;
      EXPECT_EQ(out[10], expected) << "mode " << mode;
    }
  }
}

TEST(YuvPackedConverters, YV12TargetsAverageWhateverTheMode) {
  // Mode 1 would take the top row alone, yet the model below is asked for mode 0: these targets
  // must ignore the setting.
  const ResamplingMode top(1);
  const int32_t sw = 12, sh = 6, pitch = 24;
  const std::vector<uint8_t> src = randomPackedBytes(pitch * sh, 5);
  for (const auto& [layout, f] : {std::pair<const PackedLayout*, ConverterFunc2>{&kYUY2, YUY2toYV12x},
                                  std::pair<const PackedLayout*, ConverterFunc2>{&kUYVY, UYVYtoYV12x}}) {
    std::vector<uint8_t> out(12 * 6 * 3 / 2, kUntouched);
    // Source x 1 is accepted here because the odd destination x moves both to 2. The null planes
    // and zero chroma pitches must not matter to a packed source.
    ASSERT_EQ(f(out.data(), 12, 6, 12, 1, 0, 9, 6, src.data(), nullptr, nullptr, sw, sh, pitch, 0, 0, 1, 0, 9, 6), 0);
    EXPECT_EQ(out, expectedPlanarFromPacked(*layout, src, pitch, 12, 6, {1, 0, 9, 6}, {1, 0, 9, 6}, 0, true));
    std::vector<uint8_t> refused(out.size(), kUntouched);
    // With an even destination x nothing moves, so the source x stays odd and the call is refused.
    EXPECT_EQ(f(refused.data(), 12, 6, 12, 0, 0, 8, 6, src.data(), nullptr, nullptr, sw, sh, pitch, 0, 0, 1, 0, 8, 6),
              -1)
        << "odd source x";
    EXPECT_EQ(std::count(refused.begin(), refused.end(), kUntouched), static_cast<long>(refused.size()));
  }
  // The "x" forms read only the packed picture.
  std::vector<uint8_t> plain(12 * 6 * 3 / 2), viaX(plain.size());
  ASSERT_EQ(YUY2toI420(plain.data(), 12, 6, 12, 0, 0, 12, 6, src.data(), sw, sh, pitch, 0, 0, 12, 6), 0);
  // Chroma pitches of -7 and 3 would be useless for real planes; the result must still equal the
  // plain form.
  ASSERT_EQ(
      YUY2toI420x(viaX.data(), 12, 6, 12, 0, 0, 12, 6, src.data(), nullptr, nullptr, sw, sh, pitch, -7, 3, 0, 0, 12, 6),
      0);
  EXPECT_EQ(plain, viaX);
}

TEST(YuvPackedConverters, ExtentsTwiceTheSourceAreRefused) {
  const std::vector<uint8_t> src = randomPackedBytes(16 * 4 * 2, 6);
  for (ConverterFunc f : {YUY2toI420, UYVYtoI420, YUVUtoI420, YUY2toYV12, UYVYtoYV12, YVU9toI420}) {
    std::vector<uint8_t> out(16 * 8 * 2, kUntouched);
    // Both axes doubled, 16 x 8 from 8 x 4.
    EXPECT_EQ(f(out.data(), 16, 8, 16, 0, 0, 16, 8, src.data(), 8, 4, 16, 0, 0, 8, 4), -1);
    // Doubling the height alone is enough for a refusal.
    EXPECT_EQ(f(out.data(), 16, 8, 16, 0, 0, 8, 8, src.data(), 8, 4, 16, 0, 0, 8, 4), -1);
    EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), static_cast<long>(out.size()));
  }
  std::vector<uint8_t> out(16 * 8 * 2, kUntouched);
  // The form with explicit planes has to refuse as well, even with valid planes and pitches.
  EXPECT_EQ(
      YV12toI420x(out.data(), 16, 8, 16, 0, 0, 16, 8, src.data(), src.data(), src.data(), 8, 4, 8, 4, 4, 0, 0, 8, 4),
      -1);
}

TEST(YuvPackedConverters, PackedCopiesAndSwapsStayInTheirRectangles) {
  const int32_t sw = 12, sh = 6, pitch = 24;
  const std::vector<uint8_t> src = randomPackedBytes(pitch * sh, 7);
  // A destination shorter than the source picture: only the rectangle's rows are written.
  const int32_t dw = 10, dh = 4, dpitch = 20;
  for (bool swap : {false, true}) {
    std::vector<uint8_t> out(dpitch * dh, kUntouched);
    const ConverterFunc f = swap ? YUY2toUYVY : YUY2toYUY2;
    // The odd destination origin moves both origins one pixel: source x 3 becomes 4.
    ASSERT_EQ(f(out.data(), dw, dh, dpitch, 3, 1, 6, 3, src.data(), sw, sh, pitch, 3, 2, 6, 3), 0);
    for (int r = 0; r < dh; ++r) {
      for (int b = 0; b < dpitch; ++b) {
        // Destination origin (3, 1) becomes (4, 2) and 6 x 3 shrinks to 4 x 2 pixels, so rows 2
        // and 3 and bytes 8 to 15 are written.
        const bool inside = r >= 2 && r < 4 && b >= 8 && b < 16;
        uint8_t expected = kUntouched;
        if (inside) {
          // The source origin (3, 2) has moved to (4, 3), hence row 3 and byte 8 as the first
          // source position.
          const int sb = (r - 2 + 3) * pitch + 8 + (b - 8);
          // Flipping the lowest index bit exchanges the bytes of each pair and so turns Y0 U Y1 V
          // into U Y0 V Y1. The even pitch keeps pairs from crossing rows.
          expected = swap ? src[sb ^ 1] : src[sb];
        }
        ASSERT_EQ(out[r * dpitch + b], expected) << "row " << r << " byte " << b;
      }
    }
  }
  std::vector<uint8_t> out(pitch * sh, kUntouched);
  EXPECT_EQ(YUY2toYUY2(out.data(), sw, sh, pitch, 0, 0, 4, 2, src.data(), sw, sh, pitch, 0, 0, 4, 3), -1)
      << "extents differ";
  EXPECT_EQ(YUY2toYUY2(out.data(), sw, sh, pitch, 0, 0, 4, 2, src.data(), sw, sh, pitch, 1, 0, 4, 2), -1)
      << "odd source x";
  EXPECT_EQ(YUY2toYUY2(out.data(), sw, sh, pitch, 0, 0, 4, 2, src.data(), sw, sh, -pitch, 0, 0, 4, 2), -1)
      << "negative source pitch";
  // None of the three refused calls may have written a byte.
  EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), static_cast<long>(out.size()));

  std::vector<uint8_t> once(src.size()), twice(src.size());
  // Swapping twice must restore the picture. The last check proves that a single swap changes it,
  // so two plain copies would not pass.
  ASSERT_EQ(YUY2toUYVY(once.data(), sw, sh, pitch, 0, 0, sw, sh, src.data(), sw, sh, pitch, 0, 0, sw, sh), 0);
  ASSERT_EQ(UYVYtoYUY2(twice.data(), sw, sh, pitch, 0, 0, sw, sh, once.data(), sw, sh, pitch, 0, 0, sw, sh), 0);
  EXPECT_EQ(twice, src);
  EXPECT_NE(once, src);

  // A whole picture of odd height: every row is moved, the last one included.
  for (bool swap : {false, true}) {
    const ConverterFunc f = swap ? YUY2toUYVY : YUY2toYUY2;
    // Packed 4:2:2 has chroma on every row, so an odd height with an even origin loses nothing.
    std::vector<uint8_t> whole(pitch * 5, kUntouched);
    ASSERT_EQ(f(whole.data(), sw, 5, pitch, 0, 0, sw, 5, src.data(), sw, 5, pitch, 0, 0, sw, 5), 0);
    for (int b = 0; b < pitch * 5; ++b) ASSERT_EQ(whole[b], swap ? src[b ^ 1] : src[b]) << "byte " << b;
  }
}

TEST(YuvPackedConverters, Yvu9ChromaPhases) {
  const int32_t sw = 24, sh = 16, pitch = 24;
  // One chroma sample covers 4 x 4 pixels, so each plane is 1/16 of the luma: 384 + 24 + 24 = 432
  // bytes, V before U.
  std::vector<uint8_t> src = randomPackedBytes(pitch * sh * 9 / 8, 8);
  const uint8_t* v = src.data() + pitch * sh;
  const uint8_t* u = v + pitch * sh / 16;
  const int32_t dw = 16, dh = 12;
  for (int32_t sx : {0, 1, 2, 3, 5, 6}) {
    for (int32_t sy : {0, 1, 2, 3, 6}) {
      for (const Rect d : {Rect{0, 0, 10, 8}, Rect{2, 2, 7, 6}, Rect{0, 0, 8, 10}}) {
        SCOPED_TRACE("source " + std::to_string(sx) + "," + std::to_string(sy));
        // Two runs over different backgrounds: the bytes that differ are the ones not written.
        std::vector<uint8_t> out(static_cast<size_t>(dw * dh * 3 / 2), kUntouched), other(out.size(), 0x5C);
        // A written byte is equal in both buffers, while a skipped one keeps 0xA7 in the first and
        // 0x5C in the second. Random data that equals the fill byte cannot mislead this count.
        for (auto* o : {&out, &other}) {
          ASSERT_EQ(
              YVU9toI420(o->data(), dw, dh, dw, d.x, d.y, d.dx, d.dy, src.data(), sw, sh, pitch, sx, sy, d.dx, d.dy),
              0);
        }
        const int32_t uw = d.dx & ~1, uh = d.dy & ~1;
        for (int yy = 0; yy < uh; ++yy) {
          for (int xx = 0; xx < uw; ++xx) ASSERT_EQ(out[(d.y + yy) * dw + d.x + xx], src[(sy + yy) * pitch + sx + xx]);
        }
        // Chroma sample (i, c) repeats the 4 x 4 sample of its columns and rows by the phase rules.
        const auto column = [&](int i) {
          // At phase 2 only one output sample is left of the first source sample: sx = 2 gives
          // columns 0, 1, 1, 2. Phase 3 skips it altogether: sx = 3 gives 1, 1, 2, 2.
          const int base = sx / 4, phase = sx & 3;
          if (phase == 2) return i == 0 ? base : base + (i + 1) / 2;
          return base + (phase == 3 ? 1 : 0) + i / 2;
        };
        const auto row = [&](int c) {
          const int base = sy / 4;
          // Rows treat phases 2 and 3 alike, unlike columns, so sy = 3 gives rows 0, 1, 1, 2.
          return (sy & 3) >= 2 ? (c == 0 ? base : base + (c + 1) / 2) : base + c / 2;
        };
        for (int c = 0; c < uh / 2; ++c) {
          for (int i = 0; i < uw / 2; ++i) {
            const int at = ((d.y / 2 + c) * dw) / 2 + d.x / 2 + i;
            ASSERT_EQ(out[dw * dh + at], u[row(c) * (pitch / 4) + column(i)]) << "U " << i << "," << c;
            ASSERT_EQ(out[dw * dh * 5 / 4 + at], v[row(c) * (pitch / 4) + column(i)]) << "V " << i << "," << c;
          }
        }
        size_t untouched = 0;
        for (size_t i = 0; i < out.size(); ++i) untouched += out[i] != other[i];
        // A 10 x 8 rectangle writes 80 luma and 40 chroma bytes; all others must differ between
        // the runs.
        EXPECT_EQ(untouched, out.size() - static_cast<size_t>(uw * uh * 3 / 2));
      }
    }
  }
}

TEST(YuvPackedConverters, PassThroughCopies) {
  const std::vector<uint8_t> src = randomPackedBytes(16, 9);
  std::vector<uint8_t> out(32, kUntouched);
  // A 4 x 2 picture is 8 luma bytes and 4 interleaved chroma bytes, so 12 of the 32 bytes change.
  ASSERT_EQ(NV21toNV21(out.data(), 4, 2, 4, 0, 0, 4, 2, src.data(), 4, 2, 4, 0, 0, 4, 2), 0);
  EXPECT_TRUE(std::equal(src.begin(), src.begin() + 12, out.begin()));
  EXPECT_EQ(std::count(out.begin() + 12, out.end(), kUntouched), 20);
  out.assign(out.size(), kUntouched);
  EXPECT_EQ(NV21toNV21(out.data(), 4, 1, 4, 0, 0, 4, 1, src.data(), 4, 2, 4, 0, 0, 4, 2), -1);
  // An equal pixel count is not enough: 2 x 4 from 4 x 2 is refused.
  EXPECT_EQ(NV21toNV21(out.data(), 2, 4, 4, 0, 0, 2, 4, src.data(), 4, 2, 4, 0, 0, 4, 2), -1);
  EXPECT_EQ(NV21toNV21(nullptr, 4, 2, 4, 0, 0, 4, 2, src.data(), 4, 2, 4, 0, 0, 4, 2), -1);
  EXPECT_EQ(NV21toNV21(out.data(), 4, 2, 4, 0, 0, 4, 2, nullptr, 4, 2, 4, 0, 0, 4, 2), -1);
  EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), 32);

  // Zero extents and pitches are accepted here, and exactly the first four bytes are copied. Null
  // pointers are still refused.
  ASSERT_EQ(LIBVAtoLIBVA(out.data(), 0, 0, 0, 0, 0, 0, 0, src.data(), 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_TRUE(std::equal(src.begin(), src.begin() + 4, out.begin()));
  EXPECT_EQ(out[4], kUntouched);
  EXPECT_EQ(LIBVAtoLIBVA(nullptr, 0, 0, 0, 0, 0, 0, 0, src.data(), 0, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(LIBVAtoLIBVA(out.data(), 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0), -1);
}

}  // namespace
}  // namespace colorconvert
