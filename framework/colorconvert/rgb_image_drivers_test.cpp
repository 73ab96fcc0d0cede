// The vertical walks of the RGB-to-RGB driver, observed through recording row converters: each
// destination row is one 32-bit cell telling which source row, or which mean, it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/colorconvert/rgb_to_rgb.h"

namespace colorconvert {
namespace {

// The destination buffer starts as 0xFF bytes, so an untouched cell reads as this value.
constexpr uint32_t kUnwritten = 0xFFFFFFFF;

uint32_t sourceCell(int32_t j) { return static_cast<uint32_t>(j + 1); }
// Bit 31 marks a mean, with the upper row's cell below it from bit 16 and the lower row's cell in
// the low 16 bits: source rows 0 and 1 give 0x80010002.
uint32_t meanCell(uint32_t upper, uint32_t lower) { return 0x80000000u | upper << 16 | lower; }

// The log of one driver call. The base pointers refer to buffers local to convertRows, so only the
// counts, the mode and the flag are of use once it has returned.
struct Recording {
  std::vector<int32_t> sourceUses;   // conversions per source row
  std::vector<int32_t> rowWrites;    // writes per destination row by the row converters
  const uint8_t* dstBase = nullptr;
  const uint8_t* srcBase = nullptr;
  int32_t lastMode = -1;
  // Can only be cleared during a run, so a single wrong upper row is enough to be noticed.
  bool upperHeldPreviousRow = true;
};
// The row converters are plain functions without a context argument, so they find the current log
// here. It is set only while convertRows runs the driver.
Recording* recording = nullptr;

uint32_t cellAt(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Turns a row address into an index counted in 4-byte pixels, which equals the row number when the
// image is one pixel wide.
void noteWrite(const uint8_t* row) { ++recording->rowWrites[(row - recording->dstBase) / 4]; }
int32_t noteSource(const uint8_t* src) {
  const auto j = static_cast<int32_t>((src - recording->srcBase) / 4);
  ++recording->sourceUses[j];
  return j;
}

template <int Mode>
void fakeRow(uint8_t* dst, int32_t, const uint8_t* src, int32_t, const ColorTables&) {
  recording->lastMode = Mode;
  const int32_t j = noteSource(src);
  noteWrite(dst);
  const uint32_t cell = sourceCell(j);
  std::memcpy(dst, &cell, 4);
}

// The mean is built from what the upper row really holds, not from j - 1, so a wrong upper pointer
// shows in the cell as well as in the flag.
template <int Mode>
void fakeRow2x(const uint8_t* upper, uint8_t* middle, uint8_t* lower, int32_t, const uint8_t* src, int32_t,
               const ColorTables&) {
  recording->lastMode = Mode;
  const int32_t j = noteSource(src);
  const uint32_t up = cellAt(upper);
  if (up != sourceCell(j - 1)) recording->upperHeldPreviousRow = false;
  noteWrite(middle);
  noteWrite(lower);
  const uint32_t low = sourceCell(j);
  const uint32_t mid = meanCell(up, low);
  std::memcpy(lower, &low, 4);
  std::memcpy(middle, &mid, 4);
}

struct FakeTables {
  std::vector<RowFunc> rows = std::vector<RowFunc>(245);
  std::vector<Row2xFunc> rows2x = std::vector<Row2xFunc>(245);
  FakeTables() {
    const RowFunc r[5] = {fakeRow<0>, fakeRow<1>, fakeRow<2>, fakeRow<3>, fakeRow<4>};
    const Row2xFunc r2[5] = {fakeRow2x<0>, fakeRow2x<1>, fakeRow2x<2>, fakeRow2x<3>, fakeRow2x<4>};
    // A slot is destination format x 35 + source format x 5 + mode, so i % 5 is the mode whatever
    // the formats.
    for (int i = 0; i < 245; ++i) {
      rows[i] = r[i % 5];
      rows2x[i] = r2[i % 5];
    }
  }
};

struct Outcome {
  int32_t result;
  std::vector<uint32_t> cells;
  Recording rec;
};

// S source rows into D destination rows, dx columns wide (only the row walk matters here).
Outcome convertRows(int32_t s, int32_t d, int32_t dstDx = 1, int32_t srcDx = 1, const FakeTables& fakes = {}) {
  Outcome o;
  std::vector<uint8_t> src(static_cast<size_t>(4 * s * srcDx), 0);
  std::vector<uint8_t> dst(static_cast<size_t>(4 * d * dstDx), 0xFF);
  o.rec.sourceUses.assign(s, 0);
  // Sized in pixels rather than rows, because noteWrite counts in pixels.
  o.rec.rowWrites.assign(d * dstDx, 0);
  o.rec.dstBase = dst.data();
  o.rec.srcBase = src.data();
  recording = &o.rec;
  o.result = RGBtoRGBWithTables(fakes.rows.data(), fakes.rows2x.data(), FMT_RGB32, dst.data(), dstDx, d,
                                4 * dstDx, 0, 0, dstDx, d, FMT_RGB32, src.data(), srcDx, s, 4 * srcDx, 0, 0, srcDx,
                                s);
  recording = nullptr;
  for (int32_t k = 0; k < d; ++k) o.cells.push_back(cellAt(dst.data() + 4 * k * dstDx));
  return o;
}

std::string describe(const std::vector<uint32_t>& cells) {
  std::string out;
  for (uint32_t c : cells) {
    if (!out.empty()) out += ' ';
    // Tested first, because an unwritten cell also has bit 31 set and would otherwise print as a
    // mean.
    if (c == kUnwritten) {
      out += '-';
    } else if (c & 0x80000000u) {
      out += "m(" + std::to_string(((c >> 16) & 0x7FFF) - 1) + "," + std::to_string((c & 0xFFFF) - 1) + ")";
    } else {
      out += std::to_string(c - 1);
    }
  }
  return out;
}

struct WalkCase {
  int32_t s, d;
  const char* rows;
};

class ImageWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ImageWalk, DestinationRowsHoldTheseSourceRows) {
  const WalkCase c = GetParam();
  const Outcome o = convertRows(c.s, c.d);
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(describe(o.cells), c.rows);
}

// Shrinking picks source rows, and enlarging to less than twice the height repeats them. From
// twice the height on, means stand between neighbouring source rows. The last source row has no
// lower neighbour, so it is repeated instead: 3 to 6 ends in "2 2".
INSTANTIATE_TEST_SUITE_P(
    Examples, ImageWalk,
    ::testing::Values(WalkCase{10, 3, "0 2 6"}, WalkCase{4, 3, "0 1 3"}, WalkCase{5, 5, "0 1 2 3 4"},
                      WalkCase{2, 3, "0 1 1"}, WalkCase{3, 5, "0 1 1 2 2"}, WalkCase{1, 2, "0 0"},
                      WalkCase{3, 6, "0 m(0,1) 1 m(1,2) 2 2"}, WalkCase{2, 6, "0 m(0,1) m(0,1) 1 1 1"},
                      WalkCase{2, 9, "0 0 m(0,1) m(0,1) 1 1 1 1 1"}, WalkCase{1, 5, "0 0 0 0 0"},
                      WalkCase{3, 10, "0 m(0,1) m(0,1) 1 1 m(1,2) 2 2 2 2"}));

TEST(ImageDrivers, SingleSourceRowDoublesWithoutTheDoubleRowConverter) {
  const Outcome o = convertRows(1, 2);
  EXPECT_EQ(o.rec.sourceUses[0], 1);
  EXPECT_EQ(o.rec.rowWrites[1], 0) << "row 1 is a copy";
}

TEST(ImageDrivers, SweepOfHeights) {
  for (int32_t s = 1; s <= 200; ++s) {
    for (int32_t d = 1; d <= 200; ++d) {
      const Outcome o = convertRows(s, d);
      ASSERT_EQ(o.result, 0);
      SCOPED_TRACE(testing::Message() << s << " -> " << d);
      int32_t previous = -1;
      for (int32_t k = 0; k < d; ++k) {
        const uint32_t c = o.cells[k];
        ASSERT_NE(c, kUnwritten) << "row " << k;
        // At most one, not exactly one: a row repeated by copying does not pass through a row
        // converter.
        ASSERT_LE(o.rec.rowWrites[k], 1) << "row " << k;
        // A mean is placed by its upper row j. Cells count from 1, so its lower row j + 1 must
        // show as j + 2.
        const int32_t j = (c & 0x80000000u) ? static_cast<int32_t>((c >> 16) & 0x7FFF) - 1 : static_cast<int32_t>(c) - 1;
        if (c & 0x80000000u) {
          ASSERT_EQ(c & 0xFFFF, static_cast<uint32_t>(j + 2)) << "a mean of neighbouring rows, row " << k;
        }
        ASSERT_GE(j, previous) << "row " << k;
        previous = j;
      }
      for (int32_t j = 0; j < s; ++j) ASSERT_LE(o.rec.sourceUses[j], 1) << "source row " << j;
      ASSERT_TRUE(o.rec.upperHeldPreviousRow);
      ASSERT_EQ(o.cells[0], sourceCell(0));
      if (d >= s) {
        ASSERT_EQ(o.cells[d - 1], sourceCell(s - 1));
        for (int32_t j = 0; j < s; ++j) ASSERT_EQ(o.rec.sourceUses[j], 1) << "source row " << j;
      } else {
        // When shrinking, source rows are skipped rather than blended, so d destination rows take
        // exactly d conversions.
        int32_t used = 0;
        for (int32_t u : o.rec.sourceUses) used += u;
        ASSERT_EQ(used, d);
      }
    }
  }
}

TEST(ImageDrivers, HorizontalModeFromTheWidths) {
  // Exactly twice the width selects STRETCH2X; one column fewer gives STRETCH and one more
  // STRETCH2XPLUS.
  const struct {
    int32_t dstDx, srcDx, mode;
  } cases[] = {{99, 100, SHRINK}, {100, 100, COPY}, {150, 100, STRETCH}, {200, 100, STRETCH2X},
               {201, 100, STRETCH2XPLUS}, {199, 100, STRETCH}};
  for (const auto& c : cases) {
    const Outcome o = convertRows(1, 1, c.dstDx, c.srcDx);
    EXPECT_EQ(o.rec.lastMode, c.mode) << c.dstDx << " from " << c.srcDx;
  }
}

TEST(ImageDrivers, MissingRowConverterAnswersOne) {
  FakeTables fakes;
  fakes.rows[0 * 35 + 0 * 5 + COPY] = nullptr;
  const Outcome o = convertRows(4, 4, 1, 1, fakes);
  EXPECT_EQ(o.result, 1);
  for (uint32_t c : o.cells) EXPECT_EQ(c, kUnwritten);
  // Equal heights produce no means, yet an empty double-row slot makes the call answer 1 as well.
  FakeTables fakes2x;
  fakes2x.rows2x[0 * 35 + 0 * 5 + COPY] = nullptr;
  EXPECT_EQ(convertRows(4, 4, 1, 1, fakes2x).result, 1);
}

}  // namespace
}  // namespace colorconvert
