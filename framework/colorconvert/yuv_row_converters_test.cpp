// Every YUV-to-RGB single-row and double-row member, plain and with hue, against the slow
// reference model; then the named behaviours of single members.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/yuv_reference_model.h"
#include "framework/colorconvert/yuv_to_rgb.h"

namespace colorconvert {
namespace {

using namespace yuvreference;

// The list skips FMT_NONE, whose table slots are empty, so a loop over it can call through the
// table without a null check.
const int kYuvRowFormats[] = {FMT_RGB32, FMT_BGR32, FMT_RGB24, FMT_RGB565, FMT_RGB555, FMT_RGB8};
// Indexed by the FMT_ value itself, so "-" has to hold the place of index 5, or "RGB8" would no
// longer sit at index 6.
const char* const kYuvRowFormatNames[] = {"RGB32", "BGR32", "RGB24", "RGB565", "RGB555", "-", "RGB8"};
const char* const kYuvRowModeNames[] = {"SHRINK", "COPY", "STRETCH", "STRETCH2X", "STRETCH2XPLUS"};

constexpr int kYuvRowGuard = 16;
constexpr uint8_t kYuvRowGuardByte = 0xCD;

// A destination row with guard bytes on both sides.
struct YuvRowBuffer {
  std::vector<uint8_t> bytes;
  size_t size;
  // The allocation is the payload plus 16 guard bytes on either side, all preset to 0xCD, while
  // size counts the payload alone. A 30-byte row thus takes 62 bytes, with pixels at 16 to 45.
  explicit YuvRowBuffer(size_t pixelBytes) : bytes(pixelBytes + 2 * kYuvRowGuard, kYuvRowGuardByte), size(pixelBytes) {}
  uint8_t* data() { return bytes.data() + kYuvRowGuard; }
  // The payload is skipped, since a converter may write anything there. A changed byte before
  // index 16 or from 16 + size on means a write outside the row.
  bool guardsIntact() const {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if ((i < kYuvRowGuard || i >= kYuvRowGuard + size) && bytes[i] != kYuvRowGuardByte) return false;
    }
    return true;
  }
};

std::vector<uint32_t> readYuvRow(int fmt, const uint8_t* row, int32_t n) {
  std::vector<uint32_t> out;
  for (int32_t k = 0; k < n; ++k) out.push_back(reference::readPixel(fmt, row, k));
  return out;
}

// Stores each pixel low byte first, in the order readPixel is expected to read it back: the 16-bit
// value 0x6B2D becomes the bytes 2D 6B. Bits above the pixel size are dropped, so a caller may
// pass wider values.
void writeYuvRow(int fmt, uint8_t* row, const std::vector<uint32_t>& pixels) {
  for (size_t k = 0; k < pixels.size(); ++k) {
    for (int i = 0; i < bpp[fmt]; ++i) row[bpp[fmt] * k + i] = static_cast<uint8_t>(pixels[k] >> (8 * i));
  }
}

// Colour tables with every term non-zero (hue included), sums inside the clip range, and a
// palette and destination map that disagree.
const ColorTables& randomYuvRowTables() {
  // Built once, on first use, from a fixed seed, so each test sees the same tables and a failure
  // can be repeated. Callers get a const reference; a test that needs other values edits its own
  // copy.
  static const std::unique_ptr<ColorTables> tables = [] {
    auto t = std::make_unique<ColorTables>();
    std::mt19937 rng(11);
    // Both ends are included: in(-100, 400) adds a remainder of 0 to 500 to -100.
    const auto in = [&](int lo, int hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
    for (int i = 0; i < 256; ++i) {
      // With one luma and two chroma terms per channel, the widest sum is that of the blue tables:
      // from -100 - 260 - 200 = -560 to 400 + 260 + 200 = 860. Wider ranges here must still fit
      // the clip tables.
      t->ytab[i] = in(-100, 400);
      t->rvtab[i] = in(-250, 250);
      t->rutab[i] = in(-150, 150);
      t->gutab[i] = in(-120, 120);
      t->gvtab[i] = in(-200, 200);
      t->butab[i] = in(-260, 260);
      t->bvtab[i] = in(-200, 200);
    }
    InitializeClipTables(*t);
    // The OR keeps the top byte of each palette entry non-zero, so a result that carries this byte
    // along differs from one that drops it.
    for (uint32_t& w : t->palette) w = rng() | 0xAA000000u;
    for (uint8_t& m : t->pmap) m = static_cast<uint8_t>(rng());
    return t;
  }();
  return *tables;
}

// Picks a destination width that belongs to the mode. For m = 10 this gives 1 to 9 for SHRINK, 11
// to 19 for STRETCH, 20 for STRETCH2X and 21 to 70 for the default. SHRINK and STRETCH need m of
// at least 2, because the remainder is taken by m - 1.
int32_t pickWidth(int mode, int32_t m, std::mt19937& rng) {
  switch (mode) {
    case SHRINK:
      return 1 + static_cast<int32_t>(rng() % (m - 1));
    case COPY:
      return m;
    case STRETCH:
      return m + 1 + static_cast<int32_t>(rng() % (m - 1));
    case STRETCH2X:
      return 2 * m;
    default:
      return 2 * m + 1 + static_cast<int32_t>(rng() % (3 * m + 20));
  }
}

// Source lines of exactly the bytes a call may read, each its own allocation, so that a read past
// the last luma or chroma sample is caught by the address sanitizer.
struct SourceLines {
  std::vector<uint8_t> lumaA, lumaB, u, v;
  SourceLines(int32_t srcX, int32_t m, std::mt19937& rng) {
    // An odd srcX starts on the second half of a chroma sample, which can cost one sample more: m
    // = 4 needs (0 + 4 + 1) >> 1 = 2 samples from an even x, but (1 + 4 + 1) >> 1 = 3 from an odd
    // one.
    const size_t chroma = static_cast<size_t>(((srcX & 1) + m + 1) >> 1);
    for (auto* line : {&lumaA, &lumaB}) fill(*line, static_cast<size_t>(m), rng);
    for (auto* line : {&u, &v}) fill(*line, chroma, rng);
  }
  static void fill(std::vector<uint8_t>& line, size_t n, std::mt19937& rng) {
    line.resize(n);
    for (uint8_t& b : line) b = static_cast<uint8_t>(rng());
  }
  // The result holds bare pointers into the vectors, so this object must outlive it.
  Lines lines(int32_t srcX, int32_t m) const { return {lumaA.data(), lumaB.data(), u.data(), v.data(), srcX, m}; }
};

TEST(YuvRowConverters, EveryMemberMatchesTheReferenceModel) {
  const ColorTables& t = randomYuvRowTables();
  std::mt19937 rng(2024);
  for (int hue = 0; hue < 2; ++hue) {
    for (int fmt : kYuvRowFormats) {
      for (int mode = 0; mode < 5; ++mode) {
        // Same index as in the driver: 35 slots without hue, then 35 with it, five modes per
        // format. RGB565 with STRETCH and hue is 35 + 15 + 2 = 52.
        const int slot = hue * 35 + fmt * 5 + mode;
        const YUVRowFunc row = YUVRowFuncs[slot];
        const YUVRow2xFunc row2x = YUVRow2xFuncs[slot];
        // A single source pixel can be neither shrunk nor stretched to less than twice its width,
        // so these two modes start at 2. This also keeps pickWidth from dividing by zero.
        const int32_t minM = (mode == SHRINK || mode == STRETCH) ? 2 : 1;
        // The smallest widths are tried every time, since the special cases for lone pixels at
        // either end meet there; the 14 random ones spread over minM to 300.
        std::vector<int32_t> widths = {minM, minM + 1, minM + 2, 300};
        for (int i = 0; i < 14; ++i) widths.push_back(minM + static_cast<int32_t>(rng() % (301 - minM)));
        for (const int32_t m : widths) {
          // One even and one odd start per width, because the parity of srcX decides whether the
          // row opens with a full chroma pair or a lone pixel.
          for (const int32_t srcX : {2 * static_cast<int32_t>(rng() % 50), 1 + 2 * static_cast<int32_t>(rng() % 50)}) {
            const int32_t n = pickWidth(mode, m, rng);
            const int32_t written = mode == STRETCH2X ? 2 * m : n;
            const size_t bytes = static_cast<size_t>(written) * bpp[fmt];
            SCOPED_TRACE(std::string("YUVto") + kYuvRowFormatNames[fmt] + "_" + kYuvRowModeNames[mode] +
                         (hue ? "_HUE " : " ") + std::to_string(m) + " -> " + std::to_string(n) + " x " +
                         std::to_string(srcX));
            const SourceLines src(srcX, m, rng);
            const Rows expected = referenceRows(fmt, hue, mode, n, src.lines(srcX, m), t);

            YuvRowBuffer a(bytes), b(bytes);
            // The 12345 is the destination column. The model is not told of it, so the test also
            // demands that the pixels do not depend on where the row lands.
            row(a.data(), b.data(), 12345, n, src.lumaA.data(), src.lumaB.data(), src.u.data(), src.v.data(), srcX, m,
                t);
            ASSERT_EQ(readYuvRow(fmt, a.data(), written), expected.a);
            ASSERT_EQ(readYuvRow(fmt, b.data(), written), expected.b);
            ASSERT_TRUE(a.guardsIntact() && b.guardsIntact());

            // The upper row: another line through the same mapping; in STRETCH2X its odd columns
            // are never read, so they hold noise.
            const SourceLines above(srcX, m, rng);
            // Row B of its own pair is taken, because the line above a pair is the second line of
            // the pair before it and carries that row's dither phase.
            const std::vector<uint32_t> trueUpper = referenceRows(fmt, hue, mode, n, above.lines(srcX, m), t).b;
            std::vector<uint32_t> upperPixels = trueUpper;
            // trueUpper keeps the real values and feeds the model below, so a member that did read
            // an odd column would produce a different m1.
            if (mode == STRETCH2X) {
              for (size_t k = 1; k < upperPixels.size(); k += 2)
                upperPixels[k] = rng() & (fmt == FMT_RGB8 ? 0xFF : 0xFFFF);
            }
            YuvRowBuffer upper(bytes), m1(bytes), first(bytes), m2(bytes), second(bytes);
            writeYuvRow(fmt, upper.data(), upperPixels);
            // The five rows lie in picture order: upper, m1, first, m2, second. Only upper is
            // input; m1 is the mean of its neighbours upper and first, m2 that of first and
            // second.
            row2x(upper.data(), m1.data(), first.data(), m2.data(), second.data(), 777, n, src.lumaA.data(),
                  src.lumaB.data(), src.u.data(), src.v.data(), srcX, m, t);
            ASSERT_EQ(readYuvRow(fmt, first.data(), written), expected.a);
            ASSERT_EQ(readYuvRow(fmt, second.data(), written), expected.b);
            ASSERT_EQ(readYuvRow(fmt, m1.data(), written),
                      reference::referenceMiddle(fmt, mode, trueUpper, expected.a, t));
            ASSERT_EQ(readYuvRow(fmt, m2.data(), written),
                      reference::referenceMiddle(fmt, mode, expected.a, expected.b, t));
            ASSERT_TRUE(m1.guardsIntact() && first.guardsIntact() && m2.guardsIntact() && second.guardsIntact());
          }
        }
      }
    }
  }
}

TEST(YuvRowConverters, EachSlotHoldsItsOwnMember) {
// Compares function addresses, so two swapped entries are found even where their output would be
// alike. The # operator puts the member's name into the failure message.
#define COLORCVT_CHECK_SLOT(D, d, MODE, m)                                                    \
  EXPECT_EQ(YUVRowFuncs[d * 5 + m], YUVto##D##_ROW_##MODE) << "YUVto" #D "_ROW_" #MODE;       \
  EXPECT_EQ(YUVRowFuncs[35 + d * 5 + m], YUVto##D##_ROW_##MODE##_HUE) << #D #MODE "_HUE";     \
  EXPECT_EQ(YUVRow2xFuncs[d * 5 + m], YUVto##D##_ROW2X_##MODE) << "YUVto" #D "_ROW2X_" #MODE; \
  EXPECT_EQ(YUVRow2xFuncs[35 + d * 5 + m], YUVto##D##_ROW2X_##MODE##_HUE) << #D #MODE "_HUE 2x";
// COLORCVT_YUV_DESTINATIONS expands this for each destination, and COLORCVT_YUV_MODES in turn
// expands the slot check for each mode.
#define COLORCVT_CHECK_DESTINATION(D, d) COLORCVT_YUV_MODES(COLORCVT_CHECK_SLOT, D, d)
  COLORCVT_YUV_DESTINATIONS(COLORCVT_CHECK_DESTINATION)
#undef COLORCVT_CHECK_DESTINATION
#undef COLORCVT_CHECK_SLOT
  for (int i = 0; i < 72; ++i) {
    // Two halves of 35 make 70 slots, so 70 and 71 must be null, as must the five FMT_NONE slots
    // in each half. Dividing the remainder by 5 gives the format back: slot 52 has remainder 17,
    // format 3.
    const bool none = i >= 70 || (i % 35) / 5 == FMT_NONE;
    EXPECT_EQ(YUVRowFuncs[i] == nullptr, none) << i;
    EXPECT_EQ(YUVRow2xFuncs[i] == nullptr, none) << i;
  }
  // Written with literal numbers, so these two still fail if the enum values and the table were
  // renumbered together. Slot 69 is 35 + 6 * 5 + 4.
  EXPECT_EQ(YUVRowFuncs[35 + 3 * 5 + 2], YUVtoRGB565_ROW_STRETCH_HUE);
  EXPECT_EQ(YUVRow2xFuncs[69], YUVtoRGB8_ROW2X_STRETCH2XPLUS_HUE);
}

// ---- the model's walks against the documented sequences ----

std::vector<int32_t> samples(const std::vector<reference::Origin>& walk) {
  // A column that shows one sample is coded as its index, a mean of two as 100 + 10 * a + b: 112
  // is the mean of samples 1 and 2. This stays readable while the indices have one digit.
  std::vector<int32_t> out;
  for (const auto& o : walk) out.push_back(o.a == o.b ? o.a : 100 + 10 * o.a + o.b);
  return out;
}

TEST(YuvRowWalks, DocumentedSequences) {
  using V = std::vector<int32_t>;
  // Arguments are mode, destination width, source width and first x. The error starts at 16 >> 1 =
  // 8; taking off 5 until it is negative uses two steps, so sample 2 follows, and adding 16 leaves
  // 14. The next rounds take 3, 4 and 3 steps, giving 5, 9 and 12.
  EXPECT_EQ(samples(walk(SHRINK, 5, 16, 0)), (V{0, 2, 5, 9, 12}));
  EXPECT_EQ(samples(walk(SHRINK, 2, 6, 0)), (V{0, 2}));
  EXPECT_EQ(samples(walk(SHRINK, 3, 10, 1)), (V{0, 2, 6}));
  EXPECT_EQ(samples(walk(STRETCH, 8, 5, 0)), (V{0, 1, 1, 2, 2, 3, 4, 4}));
  EXPECT_EQ(samples(walk(STRETCH, 8, 5, 1)), (V{0, 1, 1, 2, 2, 3, 4, 4}));
  // Nine samples from an even x end on a lone one, which gets a tail of (6 + 12) / 9 = 2 columns.
  // From an odd x, in the next case, the last sample closes a pair, the tail is 6 / 9 = 0 and the
  // plain walk shows sample 7 twice instead.
  EXPECT_EQ(samples(walk(STRETCH, 12, 9, 0)), (V{0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 8, 8}));
  EXPECT_EQ(samples(walk(STRETCH, 12, 9, 1)), (V{0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8}));
  EXPECT_EQ(samples(walk(STRETCH, 7, 4, 0)), (V{0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(samples(walk(STRETCH, 4, 3, 0)), (V{0, 1, 2, 2}));
  EXPECT_EQ(samples(walk(STRETCH2X, 6, 3, 0)), (V{0, 101, 1, 112, 2, 2}));
  // Four samples and the three means between them make 7 items; after the last item is reached,
  // sample 3 fills the remaining columns.
  EXPECT_EQ(samples(walk(STRETCH2XPLUS, 12, 4, 0)), (V{0, 101, 101, 1, 112, 112, 2, 123, 123, 3, 3, 3}));
  EXPECT_EQ(samples(walk(STRETCH2XPLUS, 17, 8, 0)),
            (V{0, 101, 1, 112, 2, 123, 3, 134, 4, 4, 145, 5, 156, 6, 167, 7, 7}));
  EXPECT_EQ(samples(walk(STRETCH2XPLUS, 8, 2, 0)), (V{0, 0, 101, 1, 1, 1, 1, 1}));
  EXPECT_EQ(samples(walk(STRETCH2XPLUS, 10, 3, 1)), (V{0, 101, 101, 1, 1, 112, 2, 2, 2, 2}));
  // 4 to 11 from an odd x: the walk fills five columns, then the chosen tail of T = 6: the
  // in-between of the last two pixels on three columns, the lone last pixel on three.
  EXPECT_EQ(samples(walk(STRETCH2XPLUS, 11, 4, 1)), (V{0, 101, 101, 1, 112, 123, 123, 123, 3, 3, 3}));
  EXPECT_EQ(samples(walk(STRETCH2XPLUS, 11, 4, 0)), (V{0, 101, 101, 1, 112, 2, 2, 123, 3, 3, 3}));
  // Only one pixel: it fills the row.
  EXPECT_EQ(samples(walk(STRETCH2XPLUS, 5, 1, 0)), (V{0, 0, 0, 0, 0}));
}

// ---- named behaviours on the real tables ----

struct YuvRowCall {
  int fmt;
  int mode;
  bool hue;
  int32_t n;
  std::vector<uint8_t> lumaA, lumaB, u, v;
  int32_t srcX;
};

// Runs one row member on the tables in force, so a test sets its colour adjustments before the
// call. The source width is the size of lumaA; u and v must hold a chroma sample for every pair
// touched.
Rows runMember(const YuvRowCall& c) {
  const int32_t m = static_cast<int32_t>(c.lumaA.size());
  const int32_t written = c.mode == STRETCH2X ? 2 * m : c.n;
  YuvRowBuffer a(written * bpp[c.fmt]), b(written * bpp[c.fmt]);
  // The shared pointer returned by currentColorTables() is a temporary that lasts until the end of
  // this full expression, which keeps the tables alive during the call.
  YUVRowFuncs[(c.hue ? 35 : 0) + c.fmt * 5 + c.mode](a.data(), b.data(), 0, c.n, c.lumaA.data(), c.lumaB.data(),
                                                     c.u.data(), c.v.data(), c.srcX, m, *currentColorTables());
  return {readYuvRow(c.fmt, a.data(), written), readYuvRow(c.fmt, b.data(), written)};
}

TEST(YuvRowConverters, FlatRgb565DitherPattern) {
  COLORCVT_InitColorConverter();
  const std::vector<uint8_t> luma(8, 102), chroma(5, 128);
  const Rows even = runMember({FMT_RGB565, COPY, false, 8, luma, luma, chroma, chroma, 0});
  // 0x6B2D is red 13, green 25, blue 13 and 0x632C is 12, 25, 12. Red and blue alternate along the
  // row, and row B starts with the other value, which makes a checkerboard.
  EXPECT_EQ(even.a, (std::vector<uint32_t>{0x6B2D, 0x632C, 0x6B2D, 0x632C, 0x6B2D, 0x632C, 0x6B2D, 0x632C}));
  EXPECT_EQ(even.b, (std::vector<uint32_t>{0x632C, 0x6B2D, 0x632C, 0x6B2D, 0x632C, 0x6B2D, 0x632C, 0x6B2D}));
  const std::vector<uint8_t> seven(7, 102);
  // From x = 1 the first pixel stands alone and the pairs begin at column 1, so the high value
  // shows twice in a row before the alternation sets in.
  const Rows odd = runMember({FMT_RGB565, COPY, false, 7, seven, seven, chroma, chroma, 1});
  EXPECT_EQ(odd.a.front(), 0x6B2Du) << "a lone first pixel takes the half offset";
  EXPECT_EQ(odd.a[1], 0x6B2Du);
  EXPECT_EQ(odd.a[2], 0x632Cu);
  const std::vector<uint8_t> wide(16, 102);
  // SHRINK does not alternate: both rows hold the same value in all columns. The 16 pixels from an
  // odd x touch (1 + 16 + 1) >> 1 = 9 chroma samples.
  const Rows shrink = runMember(
      {FMT_RGB565, SHRINK, false, 5, wide, wide, std::vector<uint8_t>(9, 128), std::vector<uint8_t>(9, 128), 1});
  EXPECT_EQ(shrink.a, std::vector<uint32_t>(5, 0x6B2D));
  EXPECT_EQ(shrink.b, std::vector<uint32_t>(5, 0x6B2D));
}

TEST(YuvRowConverters, HueSampleInEveryFormat) {
  COLORCVT_InitColorConverter();
  COLORCVT_SetColorAdjustments(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(currentColorTables()->is_alpha);
  const std::vector<uint8_t> y{100, 100}, u{60}, v{200};
  const auto one = [&](int fmt, int32_t x) { return runMember({fmt, COPY, true, 2, y, y, u, v, x}); };
  // Red 0x47 = 71, green 0x42 = 66, blue 255. Against the plain result at the end of the test, hue
  // moves red and blue and leaves green alone.
  EXPECT_EQ(one(FMT_RGB32, 0).a[0], 0x4742FFu);
  EXPECT_EQ(one(FMT_BGR32, 0).a[0], 0xFF4247u);
  EXPECT_EQ(one(FMT_RGB24, 0).a[0], 0x4742FFu);
  // Opening pixel: high in row A, low in row B; a lone pixel is plain.
  EXPECT_EQ(one(FMT_RGB565, 0).a[0], 0x4A3Fu);
  EXPECT_EQ(one(FMT_RGB565, 0).b[0], 0x4A1Fu);
  // A width of 1 from an odd x leaves just the lone first pixel. It equals the high value in
  // RGB565, whereas the RGB555 case below expects the low one.
  EXPECT_EQ(runMember({FMT_RGB565, COPY, true, 1, {100}, {100}, u, v, 1}).a[0], 0x4A3Fu);
  EXPECT_EQ(one(FMT_RGB555, 0).a[0], 0x253Fu);
  EXPECT_EQ(one(FMT_RGB555, 0).b[0], 0x251Fu);
  EXPECT_EQ(runMember({FMT_RGB555, COPY, true, 1, {100}, {100}, u, v, 1}).a[0], 0x251Fu);
  const ColorTables& t = *currentColorTables();
  // The index has four bits each for red, green and blue. Red 71 lies between 4 * 16 and 5 * 16,
  // so the dither takes it to 5 in row A and to 4 in row B.
  EXPECT_EQ(one(FMT_RGB8, 0).a[0], t.pmap[0x54F]);
  EXPECT_EQ(one(FMT_RGB8, 0).b[0], t.pmap[0x44F]);
  // Without hue the same sample gives red 17 and blue 195.
  EXPECT_EQ(runMember({FMT_RGB32, COPY, false, 2, y, y, u, v, 0}).a[0], (17u << 16) | (66u << 8) | 195u);
  // The tables are shared by the whole process; without this reset the hue would leak into later
  // tests.
  COLORCVT_InitColorConverter();
}

TEST(YuvRowConverters, HueRowsEqualPlainRowsWithZeroHueTables) {
  // A copy, so that clearing the hue terms does not touch the static tables other tests use.
  ColorTables t = randomYuvRowTables();
  for (int32_t& e : t.rutab) e = 0;
  for (int32_t& e : t.bvtab) e = 0;
  std::mt19937 rng(9);
  for (int fmt : kYuvRowFormats) {
    for (int mode = 0; mode < 5; ++mode) {
      const int32_t m = 37;
      const int32_t n = pickWidth(mode, m, rng);
      const int32_t written = mode == STRETCH2X ? 2 * m : n;
      const SourceLines src(3, m, rng);
      const size_t bytes = written * bpp[fmt];
      std::vector<std::vector<uint8_t>> rows[2];
      for (int hue = 0; hue < 2; ++hue) {
        YuvRowBuffer upper(bytes), m1(bytes), first(bytes), m2(bytes), second(bytes);
        // The upper row is input to m1, so both runs need the same content in it for their m1 rows
        // to be comparable.
        std::fill(upper.data(), upper.data() + bytes, 0x5A);
        YUVRow2xFuncs[hue * 35 + fmt * 5 + mode](upper.data(), m1.data(), first.data(), m2.data(), second.data(), 0, n,
                                                 src.lumaA.data(), src.lumaB.data(), src.u.data(), src.v.data(), 3, m,
                                                 t);
        // Whole buffers are kept, guards included, so a stray write by just one of the two members
        // shows as a difference too.
        for (YuvRowBuffer* r : {&m1, &first, &m2, &second}) rows[hue].push_back(r->bytes);
      }
      EXPECT_EQ(rows[0], rows[1]) << kYuvRowFormatNames[fmt] << " " << kYuvRowModeNames[mode];
    }
  }
}

TEST(YuvRowConverters, RaisingOneHueEntryRaisesRedOnly) {
  COLORCVT_InitColorConverter();
  COLORCVT_SetColorAdjustments(0.0f, 0.0f, 0.0f, 0.3f);
  const ColorTables base = *currentColorTables();
  ColorTables raised = base;
  // Pixels 0 and 1 use U 90 and pixels 2 and 3 use U 91, so only the first two may change.
  raised.rutab[90] += 40;
  fitColorTerms(raised);
  const std::vector<uint8_t> luma1{60, 90, 120, 150}, luma2{70, 100, 130, 140}, u{90, 91}, v{140, 141};
  const auto convert = [&](const ColorTables& t) {
    std::vector<uint8_t> upper(16, 0), m1(16), first(16), m2(16), second(16);
    YUVtoRGB32_ROW2X_COPY_HUE(upper.data(), m1.data(), first.data(), m2.data(), second.data(), 0, 4, luma1.data(),
                              luma2.data(), u.data(), v.data(), 0, 4, t);
    // The two means are left out: they mix neighbouring rows, so a rise of 40 would not appear in
    // them as 40.
    return std::vector<std::vector<uint8_t>>{first, second};
  };
  const auto before = convert(base);
  const auto after = convert(raised);
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 4; ++k) {
      // The bytes of an RGB32 pixel run blue, green, red, so offset 2 is the one that may rise.
      const uint8_t* b = &before[row][4 * k];
      const uint8_t* a = &after[row][4 * k];
      EXPECT_EQ(a[0], b[0]);
      EXPECT_EQ(a[1], b[1]);
      if (k < 2) {
        // Above 215 the sum would pass 255 and be clipped, and the exact comparison with + 40
        // would mean nothing.
        ASSERT_LE(b[2], 215);
        EXPECT_EQ(a[2], b[2] + 40) << "pixel " << k << " uses U 90";
      } else {
        EXPECT_EQ(a[2], b[2]);
      }
    }
  }
  COLORCVT_InitColorConverter();
}

}  // namespace
}  // namespace colorconvert
