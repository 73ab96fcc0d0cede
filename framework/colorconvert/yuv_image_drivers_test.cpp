// The YUV-to-RGB driver and its image drivers with recording row converters: which lines go
// together into which rows, what the copies repeat, and that nothing outside the rectangle or
// past the chroma lines is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/yuv_to_rgb.h"

namespace colorconvert {
namespace {

// What a recording row knows of the pictures of the current test.
struct DriverRecording {
  // These three pointers mark the origin of the source rectangle in each plane, not the start of
  // the planes, so the line numbers below count from the rectangle's top.
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  ptrdiff_t yPitch = 0, uPitch = 0, vPitch = 0;
  int32_t srcY = 0;
  const uint8_t* dst = nullptr;
  ptrdiff_t dstPitch = 0;
  int32_t rows = 0;
  // Empty while every check has held; a later mismatch overwrites an earlier one, so the last one
  // is reported.
  std::string fault;
  struct Call {
    bool twoRows;
    int32_t j1, j2;
    int32_t a, b;  // rows written with the lines (-1: a scratch line)
    // These stay -1 in calls recorded by recordingRow, which has no upper or middle rows.
    int32_t upper, m1, m2;
  };
  std::vector<Call> calls;

  // Only a pointer to the exact first pixel of a rectangle row counts as that row; any other
  // address gives -1 and is taken for a scratch line.
  int32_t rowOf(const uint8_t* p) const {
    const ptrdiff_t off = p - dst;
    if (off < 0 || off % dstPitch != 0 || off / dstPitch >= rows) return -1;
    return static_cast<int32_t>(off / dstPitch);
  }
  int32_t lineOf(const uint8_t* p) const { return static_cast<int32_t>((p - y) / yPitch); }
  void checkChroma(int32_t j, const uint8_t* uLine, const uint8_t* vLine) {
    const ptrdiff_t expected = ((srcY + j) >> 1) - (srcY >> 1);
    if (uLine != u + expected * uPitch) fault = "U line of line " + std::to_string(j);
    if (vLine != v + expected * vPitch) fault = "V line of line " + std::to_string(j);
  }
  void checkPair(int32_t j1, int32_t j2) {
    if (j1 != j2 && (j2 != j1 + 1 || ((srcY + j1) & 1))) {
      fault = "lines " + std::to_string(j1) + " and " + std::to_string(j2) + " do not share chroma";
    }
  }
};
// Global because the row converters' parameters leave no room for test state; runDriver resets it
// before each conversion.
DriverRecording rec;

// Row contents: a line, or the mean of two lines, as a tag in every pixel.
uint32_t lineTag(int32_t j) { return 0x1000000u | static_cast<uint32_t>(j); }
// Each line number has 12 bits, so lines must stay below 4096: meanTag(1, 2) is 0x2001002. The top
// bit keeps means and plain lines apart.
uint32_t meanTag(int32_t i, int32_t j) {
  return 0x2000000u | static_cast<uint32_t>(i) << 12 | static_cast<uint32_t>(j);
}

void fill(uint8_t* row, int32_t n, uint32_t tag) {
  for (int32_t k = 0; k < n; ++k) std::memcpy(row + 4 * k, &tag, 4);
}
// Gives the line of a lineTag, but the second line of a meanTag.
int32_t lineInTag(const uint8_t* row) {
  uint32_t tag;
  std::memcpy(&tag, row, 4);
  return static_cast<int32_t>(tag & 0xFFF);
}

void recordingRow(uint8_t* a, uint8_t* b, int32_t, int32_t n, const uint8_t* lumaA, const uint8_t* lumaB,
                  const uint8_t* u, const uint8_t* v, int32_t, int32_t, const ColorTables&) {
  const int32_t j1 = rec.lineOf(lumaA), j2 = rec.lineOf(lumaB);
  rec.checkPair(j1, j2);
  rec.checkChroma(j1, u, v);
  // For a lone line the driver still has to pass a writable b, but it must lie outside the
  // rectangle, as the fill below writes it regardless.
  if (j1 == j2 && rec.rowOf(b) >= 0) rec.fault = "a lone line wrote a second destination row";
  fill(a, n, lineTag(j1));
  fill(b, n, lineTag(j2));
  rec.calls.push_back({false, j1, j2, rec.rowOf(a), rec.rowOf(b), -1, -1, -1});
}

void recordingRow2x(const uint8_t* upper, uint8_t* m1, uint8_t* first, uint8_t* m2, uint8_t* second, int32_t, int32_t n,
                    const uint8_t* luma1, const uint8_t* luma2, const uint8_t* u, const uint8_t* v, int32_t, int32_t,
                    const ColorTables&) {
  const int32_t j1 = rec.lineOf(luma1), j2 = rec.lineOf(luma2);
  rec.checkPair(j1, j2);
  rec.checkChroma(j1, u, v);
  if (j1 == j2 && (rec.rowOf(m2) >= 0 || rec.rowOf(second) >= 0)) rec.fault = "a lone line wrote its second rows";
  if (rec.rowOf(upper) < 0 && rec.rowOf(m1) >= 0) rec.fault = "a middle row without an upper row";
  // The upper line number is read back from the pixels, so the mean comes out right only if upper
  // still holds the plain line converted before this pair.
  fill(m1, n, meanTag(lineInTag(upper), j1));
  fill(first, n, lineTag(j1));
  fill(m2, n, meanTag(j1, j2));
  fill(second, n, lineTag(j2));
  rec.calls.push_back(
      {true, j1, j2, rec.rowOf(first), rec.rowOf(second), rec.rowOf(upper), rec.rowOf(m1), rec.rowOf(m2)});
}

// Every slot holds the same recorder, so whichever entry the driver picks is recorded.
const std::vector<YUVRowFunc> kRecordingRows(72, recordingRow);
const std::vector<YUVRow2xFunc> kRecordingRows2x(72, recordingRow2x);

// Expected content of each row by the vertical walks.
std::vector<uint32_t> expectedRows(int32_t S, int32_t D, int32_t y0) {
  std::vector<uint32_t> out;
  const ScaleMode mode = chooseScaleMode(D, S);
  if (mode == COPY) {
    for (int32_t k = 0; k < D; ++k) out.push_back(lineTag(k));
  } else if (mode == SHRINK) {
    // The error starts at half of S and drops by D per source line; a row is emitted each time it
    // falls below zero. For 10 lines into 3 rows, s goes 0, 2, 6.
    int32_t e = S / 2, s = 0;
    for (int32_t k = 0; k < D; ++k) {
      out.push_back(lineTag(s));
      do {
        e -= D;
        ++s;
      } while (e >= 0);
      e += S;
    }
  } else if (mode == STRETCH) {
    const bool oddEnd = (y0 + S) % 2 == 1;
    const int32_t n = D - ((D - D / 2) + (oddEnd ? D : 0)) / S;
    int32_t e = D / 2, s = 0;
    for (int32_t k = 0; k < D; ++k) {
      out.push_back(lineTag(k < n ? s : S - 1));
      e -= S;
      if (e < 0) {
        ++s;
        e += D;
      }
    }
  } else {
    // The walk runs over 2 * S - 1 items: even ones are lines, odd ones the means between them. It
    // moves on by at most one item per row.
    int32_t e = D / 2, t = 0;
    for (int32_t k = 0; k < D; ++k) {
      const int32_t item = std::min(t, 2 * S - 2);
      out.push_back(item % 2 == 0 ? lineTag(item / 2) : meanTag(item / 2, item / 2 + 1));
      e -= 2 * S;
      if (e < 0) {
        ++t;
        e += D;
      }
    }
  }
  return out;
}

constexpr int32_t kDx = 3;
constexpr int32_t kGuardRows = 2;

struct DriverRun {
  std::vector<uint32_t> rows;  // the tag in each rectangle row
  bool outsideIntact = true;
  std::vector<DriverRecording::Call> calls;
  std::string fault;
  std::vector<int> conversionsPerLine;  // by line
};

// Converts a source rectangle of S lines at source y into D rows of an RGB32 picture whose
// rectangle sits inside a larger picture, with the recording rows.
DriverRun runDriver(int32_t S, int32_t D, int32_t srcY) {
  const int32_t dstWidth = kDx + 3, dstHeight = D + 2 * kGuardRows, dstPitch = 4 * dstWidth;
  std::vector<uint8_t> dst(static_cast<size_t>(dstPitch) * dstHeight, 0xEE);
  const int32_t srcHeight = srcY + S;
  // The three pitches differ so that stepping one plane by another's pitch lands on an address
  // checkChroma rejects.
  const int32_t yPitch = 8, uPitch = 4, vPitch = 12;
  std::vector<uint8_t> y(static_cast<size_t>(yPitch) * srcHeight);
  const size_t chromaRows = static_cast<size_t>((srcHeight + 1) / 2);
  std::vector<uint8_t> u(uPitch * chromaRows), v(vPitch * chromaRows);
  rec = DriverRecording{};
  // The extra byte is the source x of 1 passed below; chroma gets none, since 1 / 2 is 0.
  rec.y = y.data() + static_cast<ptrdiff_t>(srcY) * yPitch + 1;
  rec.u = u.data() + static_cast<ptrdiff_t>(srcY / 2) * uPitch;
  rec.v = v.data() + static_cast<ptrdiff_t>(srcY / 2) * vPitch;
  rec.yPitch = yPitch;
  rec.uPitch = uPitch;
  rec.vPitch = vPitch;
  rec.srcY = srcY;
  // Eight bytes are the two pixels left of the rectangle, matching the destination x of 2 passed
  // to the driver.
  rec.dst = dst.data() + kGuardRows * dstPitch + 8;
  rec.dstPitch = dstPitch;
  rec.rows = D;
  const int32_t result =
      YUVtoRGBWithTables(kRecordingRows.data(), kRecordingRows2x.data(), YUVImageFuncs.data(), FMT_RGB32, dst.data(),
                         dstWidth, dstHeight, dstPitch, 2, kGuardRows, kDx, D, y.data(), u.data(), v.data(), 4,
                         srcHeight, yPitch, uPitch, vPitch, 1, srcY, 3, S);
  DriverRun run;
  // A refusal becomes a fault text, so a run that converted nothing can't pass for a good one.
  run.fault = result == 0 ? rec.fault : "refused";
  run.calls = rec.calls;
  for (int32_t r = 0; r < dstHeight; ++r) {
    for (int32_t x = 0; x < dstWidth; ++x) {
      const uint8_t* px = dst.data() + r * dstPitch + 4 * x;
      const bool inside = r >= kGuardRows && r < kGuardRows + D && x >= 2 && x < 2 + kDx;
      if (!inside) {
        // The first pixel stands for its row, because fill puts one tag in all n pixels.
        run.outsideIntact = run.outsideIntact && px[0] == 0xEE && px[1] == 0xEE && px[2] == 0xEE && px[3] == 0xEE;
      } else if (x == 2) {
        uint32_t tag;
        std::memcpy(&tag, px, 4);
        run.rows.push_back(tag);
      }
    }
  }
  run.conversionsPerLine.assign(static_cast<size_t>(S), 0);
  for (const auto& c : rec.calls) {
    ++run.conversionsPerLine[static_cast<size_t>(c.j1)];
    // A lone line has j1 equal to j2 and must count once.
    if (c.j2 != c.j1) ++run.conversionsPerLine[static_cast<size_t>(c.j2)];
  }
  return run;
}

TEST(YuvImageDrivers, SweepOfExtentsAndParities) {
  for (int32_t S = 1; S <= 200; ++S) {
    for (int32_t D = 1; D <= 200; ++D) {
      // Two origins are enough to cover both parities, which decide the lines that share chroma.
      for (int32_t srcY : {0, 1}) {
        const DriverRun run = runDriver(S, D, srcY);
        const auto label = [&] {
          return std::to_string(S) + " -> " + std::to_string(D) + " from y " + std::to_string(srcY);
        };
        ASSERT_EQ(run.fault, "") << label();
        ASSERT_TRUE(run.outsideIntact) << label();
        ASSERT_EQ(run.rows, expectedRows(S, D, srcY)) << label();
        for (size_t line = 0; line < run.conversionsPerLine.size(); ++line) {
          // Zero is allowed, since shrinking skips lines; two would mean a line was converted
          // again instead of its row being copied.
          ASSERT_LE(run.conversionsPerLine[line], 1) << label() << " line " << line;
        }
      }
    }
  }
}

// (lines, rows) of each call in order: {j1, j2, a, b}; b = -1 for a lone line.
std::vector<std::vector<int32_t>> callShape(const DriverRun& run) {
  std::vector<std::vector<int32_t>> out;
  for (const auto& c : run.calls) out.push_back({c.j1, c.j2, c.a, c.b});
  return out;
}

TEST(YuvImageDrivers, DocumentedCalls) {
  using C = std::vector<std::vector<int32_t>>;
  EXPECT_EQ(callShape(runDriver(3, 3, 1)), (C{{0, 0, 0, -1}, {1, 2, 1, 2}}));
  EXPECT_EQ(callShape(runDriver(7, 6, 0)), (C{{0, 1, 0, 1}, {2, 3, 2, 3}, {5, 5, 4, -1}, {6, 6, 5, -1}}));
  EXPECT_EQ(callShape(runDriver(10, 3, 0)), (C{{0, 0, 0, -1}, {2, 2, 1, -1}, {6, 6, 2, -1}}));
  // Rows 2, 4 and 6 appear in no call: they are copies of the rows above them.
  EXPECT_EQ(callShape(runDriver(4, 7, 0)), (C{{0, 1, 0, 1}, {2, 3, 3, 5}}));
  EXPECT_EQ(callShape(runDriver(3, 4, 0)), (C{{0, 1, 0, 1}, {2, 2, 2, -1}}));
  EXPECT_EQ(callShape(runDriver(2, 3, 1)), (C{{0, 0, 0, -1}, {1, 1, 1, -1}}));
  // One line doubled: converted alone and copied, no double row.
  EXPECT_EQ(callShape(runDriver(1, 2, 0)), (C{{0, 0, 0, -1}}));
  const DriverRun twice = runDriver(3, 6, 0);
  ASSERT_EQ(twice.calls.size(), 2u);
  EXPECT_TRUE(twice.calls[0].twoRows);
  EXPECT_EQ(twice.calls[0].m1, -1) << "the first middle row of the first pair is thrown away";
  EXPECT_EQ(twice.calls[1].upper, 2);
  EXPECT_EQ(twice.calls[1].m2, -1) << "the lone last line's second rows are thrown away";
  const std::vector<uint32_t> tenRows = {lineTag(0),    meanTag(0, 1), meanTag(0, 1), lineTag(1), lineTag(1),
                                         meanTag(1, 2), lineTag(2),    lineTag(2),    lineTag(2), lineTag(2)};
  EXPECT_EQ(runDriver(3, 10, 0).rows, tenRows);
  EXPECT_EQ(runDriver(1, 5, 0).rows, std::vector<uint32_t>(5, lineTag(0)));
}

TEST(YuvToRgb, RefusalsWriteNothing) {
  COLORCVT_InitColorConverter();
  alignas(4) uint8_t src[256] = {};
  struct Case {
    const char* what;
    int32_t dstPitch, yPitch, uPitch, vPitch;
    int32_t srcY, srcDy;
  };
  // Each case spoils one value of an otherwise accepted set: pitches 32, 8, 4, 4 and four lines
  // from y 0. In the last one, y 1 plus 4 lines passes the height of 4.
  for (const Case& c :
       {Case{"Y pitch 0", 32, 0, 4, 4, 0, 4}, Case{"Y pitch negative", 32, -8, 4, 4, 0, 4},
        Case{"U pitch 0", 32, 8, 0, 4, 0, 4}, Case{"V pitch negative", 32, 8, 4, -4, 0, 4},
        Case{"destination pitch odd", 30, 8, 4, 4, 0, 4}, Case{"source below the picture", 32, 8, 4, 4, 1, 4}}) {
    // The picture starts 64 bytes in, so stray writes before it are counted too.
    std::vector<uint8_t> dst(512, 0x77);
    EXPECT_EQ(I420toRGB32x(dst.data() + 64, 8, 4, c.dstPitch, 0, 0, 8, 4, src, src + 64, src + 128, 8, 4, c.yPitch,
                           c.uPitch, c.vPitch, 0, c.srcY, 8, c.srcDy),
              -1)
        << c.what;
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0x77), 512) << c.what;
  }
  std::vector<uint8_t> dst(512, 0x77);
  EXPECT_EQ(I420toRGB32(dst.data(), 8, 4, 32, 0, 0, 8, 4, src, 8, 4, -8, 0, 0, 8, 4), -1);
  EXPECT_EQ(XINGtoRGB565(dst.data(), 8, 4, 32, 0, 0, 8, 4, src, 8, 4, 0, 0, 0, 8, 4), -1);
}

}  // namespace
}  // namespace colorconvert
