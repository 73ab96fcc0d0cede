// Every single-row and double-row RGB member against a slow reference model: unpack, walk, pack
// and mean written out field by field.
#include "framework/colorconvert/rgb_row_converters.h"

#include "framework/colorconvert/rgb_reference_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace colorconvert {
namespace {

using namespace reference;

// Checks the converters in two ways. The first test runs each filled slot of both function tables
// on random rows of many widths and compares the output with the reference model, with guard bytes
// around the rows to reveal stray writes. The others check the layout of the tables and pin down
// single members with results written out by hand, through runRow(). Conversions share the tables
// of randomTables(), and the generators have fixed seeds, so a failure can be repeated.
const int kFormats[] = {FMT_RGB32, FMT_BGR32, FMT_RGB24, FMT_RGB565, FMT_RGB555, FMT_RGB8};
// Indexed by format number, so the dash holds the place of format 5.
const char* const kFormatNames[] = {"RGB32", "BGR32", "RGB24", "RGB565", "RGB555", "-", "RGB8"};
const char* const kModeNames[] = {"SHRINK", "COPY", "STRETCH", "STRETCH2X", "STRETCH2XPLUS"};

// ---- test rows: pixels at a given byte offset with guard bytes on both sides ----

constexpr int kGuard = 16;
// Fills the whole buffer at first; a different value outside the pixels then shows a write beyond
// the row.
constexpr uint8_t kGuardByte = 0xCD;

// Layout: 16 guard bytes, the offset, the pixels, then the remaining guard bytes. The four extra
// bytes make room for an offset of up to 3, so at least 17 guard bytes follow the pixels. With
// offset 2 there are 18 on either side.
struct RowBuffer {
  std::vector<uint8_t> bytes;
  int offset;
  RowBuffer(size_t pixelBytes, int offsetInWord) : bytes(pixelBytes + 2 * kGuard + 4, kGuardByte), offset(offsetInWord) {}
  uint8_t* data() { return bytes.data() + kGuard + offset; }
  // Takes the same pixelBytes as the constructor; a smaller value would count real pixels as
  // damaged guards.
  bool guardsIntact(size_t pixelBytes) const {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= static_cast<size_t>(kGuard + offset) && i < kGuard + offset + pixelBytes;
      if (!inside && bytes[i] != kGuardByte) return false;
    }
    return true;
  }
};

int alignedOffset(int fmt, std::mt19937& rng) {
  // Rows align to their own pixel size at most; RGB24 and RGB8 rows start at any byte.
  const int unit = (fmt == FMT_RGB24 || fmt == FMT_RGB8) ? 1 : bpp[fmt];
  // Rounds a random 0 to 3 down to a multiple of the unit: four-byte pixels get 0, two-byte pixels
  // 0 or 2 (3 / 2 * 2 = 2), the others any of the four.
  return static_cast<int>(rng() % 4) / unit * unit;
}

std::vector<uint32_t> readRow(int fmt, const uint8_t* row, int32_t n) {
  std::vector<uint32_t> out;
  for (int32_t k = 0; k < n; ++k) out.push_back(readPixel(fmt, row, k));
  return out;
}

// The inverse of readRow: stores the low bytes of each value, lowest first, and ignores bits above
// the pixel size.
void writeRow(int fmt, uint8_t* row, const std::vector<uint32_t>& pixels) {
  for (size_t k = 0; k < pixels.size(); ++k) {
    for (int i = 0; i < bpp[fmt]; ++i) row[bpp[fmt] * k + i] = static_cast<uint8_t>(pixels[k] >> (8 * i));
  }
}

// Tables whose palette and destination map disagree, so that each read is visible.
const ColorTables& randomTables() {
  // Built on the first call and kept for the whole run, so expected and actual results read the
  // same palette and map.
  static const std::unique_ptr<ColorTables> tables = [] {
    auto t = std::make_unique<ColorTables>();
    std::mt19937 rng(7);
    // Sets bits in the fourth byte of every palette word, so a conversion that let that byte into
    // its result would show.
    for (uint32_t& w : t->palette) w = rng() | 0xAA000000u;
    for (uint8_t& m : t->pmap) m = static_cast<uint8_t>(rng());
    return t;
  }();
  return *tables;
}

// Returns a width that chooseScaleMode() would map back to the given mode. SHRINK and STRETCH need
// s of at least 2, because s - 1 is the divisor of a remainder.
int32_t pickDestinationWidth(int mode, int32_t s, std::mt19937& rng) {
  switch (mode) {
    case SHRINK: return 1 + static_cast<int32_t>(rng() % (s - 1));
    case COPY: return s;
    // Gives s + 1 to 2 * s - 1, both ends excluded from the neighbouring modes; s = 2 leaves only
    // 3.
    case STRETCH: return s + 1 + static_cast<int32_t>(rng() % (s - 1));
    case STRETCH2X: return 2 * s;
    // Gives 2 * s + 1 to 5 * s + 20, so even a single source pixel is stretched up to 25 columns.
    default: return 2 * s + 1 + static_cast<int32_t>(rng() % (3 * s + 20));
  }
}

std::string memberName(int dst, int src, int mode, bool twoRows) {
  return std::string(kFormatNames[src]) + "to" + kFormatNames[dst] + (twoRows ? "_ROW2X_" : "_ROW_") +
         kModeNames[mode];
}

struct Trial {
  int32_t s, d;
};

std::vector<Trial> trials(int mode, std::mt19937& rng) {
  std::vector<Trial> out;
  // A single pixel can be neither shrunk to a positive width nor stretched to less than double, so
  // these modes start at 2.
  const int32_t minS = (mode == SHRINK || mode == STRETCH) ? 2 : 1;
  // The two smallest widths exercise the row ends, where a walk has the least room; 300 is the
  // largest width the random trials can draw.
  for (int32_t s : {minS, minS + 1, 300}) out.push_back({s, pickDestinationWidth(mode, s, rng)});
  for (int i = 0; i < 6; ++i) {
    const int32_t s = minS + static_cast<int32_t>(rng() % (301 - minS));
    out.push_back({s, pickDestinationWidth(mode, s, rng)});
  }
  // Large ratios.
  for (const Trial large : {Trial{1001, 333}, Trial{1000, 3}, Trial{301, 1999}, Trial{3, 640}, Trial{1, 300}}) {
    // Each ratio joins only the mode it belongs to: the first two are SHRINK and the other three
    // STRETCH2XPLUS, so the remaining modes gain none.
    if (chooseScaleMode(large.d, large.s) == mode) out.push_back(large);
  }
  return out;
}

std::vector<uint8_t> randomRgbRowBytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// For each pair, mode and trial, the single-row member runs first and fixes the expected row. The
// double-row member must then produce that same row as its lower output, and a middle row that
// agrees with the reference.
TEST(RgbRowConverters, EveryMemberMatchesTheReferenceModel) {
  const ColorTables& t = randomTables();
  std::mt19937 rng(12345);
  for (int dst : kFormats) {
    for (int src : kFormats) {
      for (int mode = 0; mode < 5; ++mode) {
        const int slot = dst * 35 + src * 5 + mode;
        const RowFunc row = RowFuncs[slot];
        const Row2xFunc row2x = Row2xFuncs[slot];
        // A fatal assertion, because the loop below calls through both pointers.
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row2x, nullptr);
        for (const Trial& tr : trials(mode, rng)) {
          SCOPED_TRACE(memberName(dst, src, mode, false) + " " + std::to_string(tr.s) + " -> " +
                       std::to_string(tr.d));
          const size_t srcBytes = static_cast<size_t>(tr.s) * bpp[src];
          // The STRETCH2X row functions size their output by the source width, so the buffers are
          // sized the same way.
          const int32_t written = mode == STRETCH2X ? 2 * tr.s : tr.d;
          const size_t dstBytes = static_cast<size_t>(written) * bpp[dst];
          RowBuffer source(srcBytes, alignedOffset(src, rng));
          const std::vector<uint8_t> pixels = randomRgbRowBytes(srcBytes, rng);
          std::copy(pixels.begin(), pixels.end(), source.data());
          if (src == FMT_RGB8) {
            // Make RGB8 sources repeat indexes so that equal neighbours occur.
            for (size_t i = 0; i < srcBytes; ++i) source.data()[i] &= 0x0F;
          }

          // Reads the source from the buffer, after the masking above, so that model and member
          // see the same pixels.
          const std::vector<uint32_t> expected = referenceRow(dst, src, mode, tr.d, source.data(), tr.s, t);
          RowBuffer single(dstBytes, alignedOffset(dst, rng));
          row(single.data(), tr.d, source.data(), tr.s, t);
          ASSERT_EQ(readRow(dst, single.data(), written), expected);
          // The row comparison covers only the pixels, so writes before or after them need this
          // separate check.
          ASSERT_TRUE(single.guardsIntact(dstBytes));

          // The upper row: another source row through the same mapping; in STRETCH2X its odd
          // columns are never read, so they hold noise.
          const std::vector<uint8_t> previous = randomRgbRowBytes(srcBytes, rng);
          std::vector<uint32_t> upperPixels = referenceRow(dst, src, mode, tr.d, previous.data(), tr.s, t);
          // Copied before the noise goes in, because the reference middle row must be worked out
          // from the real upper row.
          const std::vector<uint32_t> trueUpper = upperPixels;
          if (mode == STRETCH2X) {
            // The noise stays within the pixel size for one- and two-byte formats; for wider ones
            // it fills the low 16 bits. A member that used an odd upper column would produce a
            // middle row unlike the expected one.
            for (size_t k = 1; k < upperPixels.size(); k += 2) upperPixels[k] = rng() & (dst == FMT_RGB8 ? 0xFF : 0xFFFF);
          }
          RowBuffer upper(dstBytes, alignedOffset(dst, rng));
          writeRow(dst, upper.data(), upperPixels);
          RowBuffer middle(dstBytes, alignedOffset(dst, rng));
          RowBuffer lower(dstBytes, alignedOffset(dst, rng));
          // upper is input only, while middle and lower are both written. Each row has its own
          // random offset, so the member cannot rely on a common alignment.
          row2x(upper.data(), middle.data(), lower.data(), tr.d, source.data(), tr.s, t);
          ASSERT_EQ(readRow(dst, lower.data(), written), expected) << memberName(dst, src, mode, true);
          // Uses expected as the lower row, which the assertion before has just shown to equal the
          // member's own output.
          ASSERT_EQ(readRow(dst, middle.data(), written), referenceMiddle(dst, mode, trueUpper, expected, t))
              << memberName(dst, src, mode, true);
          ASSERT_TRUE(middle.guardsIntact(dstBytes));
          ASSERT_TRUE(lower.guardsIntact(dstBytes));
        }
      }
    }
  }
}

TEST(RgbRowConverters, TablesAreNullExactlyForFormatFive) {
  int filled = 0;
  for (int i = 0; i < 245; ++i) {
    // Undoes the slot formula: i / 35 is the destination and (i % 35) / 5 the source. Slot 87
    // gives destination 2, source 3 and, from i % 5, mode 2.
    const bool none = i / 35 == FMT_NONE || (i % 35) / 5 == FMT_NONE;
    EXPECT_EQ(RowFuncs[i] == nullptr, none) << i;
    EXPECT_EQ(Row2xFuncs[i] == nullptr, none) << i;
    filled += RowFuncs[i] != nullptr;
  }
  // Six sources by six destinations by five modes; the other 65 slots are null.
  EXPECT_EQ(filled, 180);
}

// Compares addresses, since output alone cannot tell some members apart: a copy within RGB32 and
// one within BGR32 move the same bytes.
TEST(RgbRowConverters, EachSlotHoldsItsOwnMember) {
// The # operator turns the macro arguments into text, so a failure names the member expected in
// the slot.
#define COLORCVT_CHECK_SLOT(S, D, MODE, m)                              \
  EXPECT_EQ(RowFuncs[dstFormat * 35 + srcFormat * 5 + m], S##to##D##_ROW_##MODE) << #S "to" #D "_ROW_" #MODE; \
  EXPECT_EQ(Row2xFuncs[dstFormat * 35 + srcFormat * 5 + m], S##to##D##_ROW2X_##MODE) << #S "to" #D "_ROW2X_" #MODE;
// The braces give each pair its own srcFormat and dstFormat, so the names can be declared again
// for the next one.
#define COLORCVT_CHECK_PAIR(S, s, D, d) \
  {                                     \
    const int srcFormat = s;            \
    const int dstFormat = d;            \
    COLORCVT_SCALE_MODES(COLORCVT_CHECK_SLOT, S, D)  \
  }
#define COLORCVT_CHECK_SOURCE(S, s) COLORCVT_RGB_FORMATS_B(COLORCVT_CHECK_PAIR, S, s)
  COLORCVT_RGB_FORMATS_A(COLORCVT_CHECK_SOURCE)
#undef COLORCVT_CHECK_SOURCE
#undef COLORCVT_CHECK_PAIR
#undef COLORCVT_CHECK_SLOT
  EXPECT_EQ(RowFuncs[87], RGB565toRGB24_ROW_STRETCH);
  // The last slot of the table: 6 * 35 + 6 * 5 + 4 = 244.
  EXPECT_EQ(Row2xFuncs[244], RGB8toRGB8_ROW2X_STRETCH2XPLUS);
}

// ---- named behaviours of single members ----

std::vector<uint32_t> runRow(RowFunc f, int dst, int src, const std::vector<uint32_t>& in, int32_t d) {
  std::vector<uint8_t> s(in.size() * bpp[src] + 4);
  writeRow(src, s.data(), in);
  // Sized from d, so a STRETCH2X member must be called with d equal to twice the number of input
  // pixels, because it writes that many.
  std::vector<uint8_t> out(static_cast<size_t>(d) * bpp[dst] + 8, 0);
  f(out.data(), d, s.data(), static_cast<int32_t>(in.size()), randomTables());
  return readRow(dst, out.data(), d);
}

TEST(RgbRowConverters, WalkExamples) {
  std::vector<uint32_t> idx;
  // Pixel i has the value i in each of its three colour bytes, so the low byte of an output pixel
  // tells which source pixel was picked.
  for (uint32_t i = 0; i < 20; ++i) idx.push_back(i * 0x010101);
  const auto picked = [&](std::vector<uint32_t> out) {
    std::vector<uint32_t> r;
    for (uint32_t v : out) r.push_back(v & 0xFF);
    return r;
  };
  const auto first = [&](int n) { return std::vector<uint32_t>(idx.begin(), idx.begin() + n); };
  // The error starts at 13 >> 1 = 6 and drops by 5 per source pixel. It turns negative after two,
  // two, three and three steps, which gives 0, 2, 4, 7, 10.
  EXPECT_EQ(picked(runRow(RGB32toRGB32_ROW_SHRINK, 0, 0, first(13), 5)), (std::vector<uint32_t>{0, 2, 4, 7, 10}));
  EXPECT_EQ(picked(runRow(RGB32toRGB32_ROW_SHRINK, 0, 0, first(4), 3)), (std::vector<uint32_t>{0, 1, 3}));
  EXPECT_EQ(picked(runRow(RGB32toRGB32_ROW_SHRINK, 0, 0, first(3), 2)), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(picked(runRow(RGB32toRGB32_ROW_STRETCH, 0, 0, first(5), 8)),
            (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 4, 4}));
  EXPECT_EQ(picked(runRow(RGB32toRGB32_ROW_STRETCH, 0, 0, first(2), 3)), (std::vector<uint32_t>{0, 1, 1}));
  // Even values so that means are whole: m(i, i+1) = i + 0.5 appears as 2i + 1 below.
  std::vector<uint32_t> even;
  // Pixel i holds 2 * i, so an odd output value can only come from a mean of neighbours: pixels 1
  // and 2 hold 2 and 4, and their mean is 3.
  for (uint32_t i = 0; i < 10; ++i) even.push_back(2 * i * 0x010101);
  const auto halves = [&](RowFunc f, int n, int32_t d) {
    std::vector<uint32_t> r;
    for (uint32_t v : runRow(f, 0, 0, std::vector<uint32_t>(even.begin(), even.begin() + n), d)) r.push_back(v & 0xFF);
    return r;
  };
  EXPECT_EQ(halves(RGB32toRGB32_ROW_STRETCH2X, 3, 6), (std::vector<uint32_t>{0, 1, 2, 3, 4, 4}));
  EXPECT_EQ(halves(RGB32toRGB32_ROW_STRETCH2XPLUS, 2, 5), (std::vector<uint32_t>{0, 1, 2, 2, 2}));
  // The final run is (20 - 5) / 6 = 2 columns. The first eight come from the walk and end in 4,
  // which is then repeated twice.
  EXPECT_EQ(halves(RGB32toRGB32_ROW_STRETCH2XPLUS, 3, 10), (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 4, 4, 4, 4}));
  EXPECT_EQ(halves(RGB32toRGB32_ROW_STRETCH2XPLUS, 4, 9), (std::vector<uint32_t>{0, 1, 2, 3, 4, 4, 5, 6, 6}));
  EXPECT_EQ(halves(RGB32toRGB32_ROW_STRETCH2XPLUS, 4, 17),
            (std::vector<uint32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6}));
  // With one source pixel each column must be that pixel; the walk yields two columns and the
  // final run of (14 - 3) / 2 = 5 fills the rest.
  EXPECT_EQ(halves(RGB32toRGB32_ROW_STRETCH2XPLUS, 1, 7), (std::vector<uint32_t>(7, 0)));
  EXPECT_EQ(halves(RGB32toRGB32_ROW_STRETCH2X, 1, 2), (std::vector<uint32_t>(2, 0)));
}

TEST(RgbRowConverters, FourthByteAndBit15) {
  // Same-format copies keep the fourth byte; in-between columns AND it.
  EXPECT_EQ(runRow(RGB32toRGB32_ROW_STRETCH2X, 0, 0, {0xFF000000, 0x80000000}, 4),
            (std::vector<uint32_t>{0xFF000000, 0x80000000, 0x80000000, 0x80000000}));
  EXPECT_EQ(runRow(BGR32toBGR32_ROW_COPY, 1, 1, {0x12345678}, 1), (std::vector<uint32_t>{0x12345678}));
  // Between different formats the pixel goes through 8-bit R, G and B, so the 0xFF in the fourth
  // byte is lost and the outer colour bytes change places.
  EXPECT_EQ(runRow(RGB32toBGR32_ROW_COPY, 1, 0, {0xFF112233}, 1), (std::vector<uint32_t>{0x00332211}));
  EXPECT_EQ(runRow(BGR32toRGB32_ROW_COPY, 0, 1, {0xFF112233}, 1), (std::vector<uint32_t>{0x00332211}));
  // Columns come from pixels 0, 1 and 1 and are copied whole, so bit 15 stays with the first pixel
  // and does not appear in the others.
  EXPECT_EQ(runRow(RGB555toRGB555_ROW_STRETCH, 4, 4, {0x8000, 0x7FFF}, 3),
            (std::vector<uint32_t>{0x8000, 0x7FFF, 0x7FFF}));
  EXPECT_EQ(runRow(RGB555toRGB555_ROW_STRETCH2X, 4, 4, {0x8000, 0x8000}, 4),
            (std::vector<uint32_t>{0x8000, 0x8000, 0x8000, 0x8000}));
  EXPECT_EQ(runRow(RGB565toRGB555_ROW_COPY, 4, 3, {0xFFFF}, 1), (std::vector<uint32_t>{0x7FFF}));
  // Bit 15 is dropped and five-bit green 31 widens to 0xF8, which packs to 62 of 63. The lowest
  // green bit, bit 5, is therefore clear in 0xFFDF.
  EXPECT_EQ(runRow(RGB555toRGB565_ROW_COPY, 3, 4, {0xFFFF}, 1), (std::vector<uint32_t>{0xFFDF}));
}

TEST(RgbRowConverters, WideningAndNarrowing) {
  EXPECT_EQ(runRow(RGB565toRGB32_ROW_COPY, 0, 3, {0xFFFF}, 1), (std::vector<uint32_t>{0xF8FCF8}));
  // Each channel lies just below the smallest value its field can hold: 7 >> 3 and 3 >> 2 are both
  // 0, since narrowing truncates and does not round.
  EXPECT_EQ(runRow(RGB32toRGB565_ROW_COPY, 3, 0, {0x070307}, 1), (std::vector<uint32_t>{0}));
  // Means of widened fields keep their low bits: red 0x08 and 0x10 give 0x0C.
  EXPECT_EQ(runRow(RGB565toRGB32_ROW_STRETCH2X, 0, 3, {0x0800, 0x1000}, 4)[1], 0x0C0000u);
}

TEST(RgbRowConverters, Rgb8ThroughPaletteAndMap) {
  const ColorTables& t = randomTables();
  // RGB8 to RGB8 copies indexes where palette and map disagree...
  EXPECT_EQ(runRow(RGB8toRGB8_ROW_COPY, 6, 6, {5, 9}, 2), (std::vector<uint32_t>{5, 9}));
  // ...but the in-between column of a, a is a's colour cut to four bits per channel, mapped again.
  const uint32_t w = t.palette[5];
  // Built by hand from the palette word: red from the low byte becomes the top four bits of the
  // map index, then green, then blue.
  const uint32_t again = t.pmap[((w & 0xFF) >> 4) << 8 | (((w >> 8) & 0xFF) >> 4) << 4 | ((w >> 16) & 0xFF) >> 4];
  EXPECT_EQ(runRow(RGB8toRGB8_ROW_STRETCH2X, 6, 6, {5, 5}, 4)[1], again);
  // Red moves from the low byte of the palette word to bits 23-16, green stays in place and blue
  // goes to the low byte. The set bits in the word's fourth byte must not appear in the result.
  EXPECT_EQ(runRow(RGB8toRGB32_ROW_COPY, 0, 6, {5}, 1)[0], (w & 0xFF) << 16 | (w & 0xFF00) | ((w >> 16) & 0xFF));
}

}  // namespace
}  // namespace colorconvert
