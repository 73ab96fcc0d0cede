#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/rgb_to_rgb.h"
#include "framework/colorconvert/rgb_to_yuv.h"
#include "framework/colorconvert/yuv_to_rgb.h"
#include "framework/colorconvert/yuv_to_yuv.h"
#include "framework/runtime/qz_result.h"

namespace colorconvert {
namespace {

using Transcribed = std::vector<std::pair<int32_t, std::string>>;

// The converter lists as designed, by name, in search order.
const std::map<int32_t, Transcribed>& transcribedLists() {
  static const std::map<int32_t, Transcribed> lists = {
      {0, {{0, "I420toI420"}, {1, "I420toYV12"}, {3, "I420toYUY2"}, {4, "I420toUYVY"}, {5, "I420toRGB32"},
           {6, "I420toRGB24"}, {7, "I420toRGB565"}, {8, "I420toRGB555"}, {9, "I420toRGB8"}, {15, "I420toBGR32"},
           {11, "I420toRGB32"}}},
      {1, {{0, "YV12toI420"}, {1, "YV12toYV12"}, {3, "YV12toYUY2"}, {4, "YV12toUYVY"}, {5, "YV12toRGB32"},
           {6, "YV12toRGB24"}, {7, "YV12toRGB565"}, {8, "YV12toRGB555"}, {9, "YV12toRGB8"}, {15, "YV12toBGR32"},
           {11, "YV12toRGB32"}}},
      {2, {{0, "YVU9toI420"}}},
      {3, {{3, "YUY2toYUY2"}, {0, "YUY2toI420"}, {4, "YUY2toUYVY"}, {1, "YUY2toYV12"}}},
      {4, {{0, "UYVYtoI420"}, {1, "UYVYtoYV12"}, {3, "UYVYtoYUY2"}, {4, "UYVYtoUYVY"}}},
      {5, {{0, "RGB32toI420"}, {5, "RGB32toRGB32"}, {6, "RGB32toRGB24"}, {7, "RGB32toRGB565"},
           {8, "RGB32toRGB555"}, {9, "RGB32toRGB8"}, {15, "RGB32toBGR32"}, {11, "RGB32toRGB32"},
           {12, "ARGBtoYUVA"}, {3, "RGB32toYUY2"}}},
      {6, {{0, "RGB24toI420"}, {5, "RGB24toRGB32"}, {6, "RGB24toRGB24"}, {7, "RGB24toRGB565"},
           {8, "RGB24toRGB555"}, {9, "RGB24toRGB8"}, {15, "RGB24toBGR32"}, {11, "RGB24toRGB32"}}},
      {7, {{0, "RGB565toI420"}, {5, "RGB565toRGB32"}, {6, "RGB565toRGB24"}, {7, "RGB565toRGB565"},
           {8, "RGB565toRGB555"}, {9, "RGB565toRGB8"}, {15, "RGB565toBGR32"}, {11, "RGB565toRGB32"}}},
      {8, {{0, "RGB555toI420"}, {5, "RGB555toRGB32"}, {6, "RGB555toRGB24"}, {7, "RGB555toRGB565"},
           {8, "RGB555toRGB555"}, {9, "RGB555toRGB8"}, {15, "RGB555toBGR32"}, {11, "RGB555toRGB32"}}},
      {9, {{0, "RGB8toI420"}, {5, "RGB8toRGB32"}, {6, "RGB8toRGB24"}, {7, "RGB8toRGB565"}, {8, "RGB8toRGB555"},
           {9, "RGB8toRGB8"}, {15, "RGB8toBGR32"}, {11, "RGB8toRGB32"}}},
      {10, {{1, "XINGtoYV12"}, {0, "XINGtoI420"}, {3, "XINGtoYUY2"}, {4, "XINGtoUYVY"}, {5, "XINGtoRGB32"},
            {6, "XINGtoRGB24"}, {7, "XINGtoRGB565"}, {9, "XINGtoRGB8"}, {11, "XINGtoRGB32"}}},
      {11, {{0, "RGB32toI420"}, {5, "RGB32toRGB32"}, {11, "RGB32toRGB32"}, {6, "RGB32toRGB24"},
            {7, "RGB32toRGB565"}, {8, "RGB32toRGB555"}, {9, "RGB32toRGB8"}, {15, "RGB32toBGR32"},
            {5, "RGB32toRGB32"}, {12, "ARGBtoYUVA"}, {3, "RGB32toYUY2"}}},
      {13, {{0, "YUVUtoI420"}}},
      {15, {{0, "BGR_32toI420"}}},
      {16, {{0, "BGR24toI420"}}},
      {24, {{24, "LIBVAtoLIBVA"}}},
      {25, {{25, "NV21toNV21"}}},
  };
  return lists;
}

// The converters built so far; every other name of the lists answers null.
const std::map<std::string, ConverterFunc>& builtConverters() {
  static const std::map<std::string, ConverterFunc> built = [] {
    std::map<std::string, ConverterFunc> m;
#define COLORCVT_NAME(S, D) m[#S "to" #D] = S##to##D;
    COLORCVT_RGB_CONVERTERS(COLORCVT_NAME)
#undef COLORCVT_NAME
    m["RGB32toI420"] = RGB32toI420;
    m["BGR_32toI420"] = BGR_32toI420;
    m["RGB24toI420"] = RGB24toI420;
    m["BGR24toI420"] = BGR24toI420;
    m["RGB565toI420"] = RGB565toI420;
    m["RGB555toI420"] = RGB555toI420;
    m["RGB8toI420"] = RGB8toI420;
    m["ARGBtoYUVA"] = ARGBtoYUVA;
    m["RGB32toYUY2"] = RGB32toYUY2;
#define COLORCVT_NAME_YUV(D) \
  m["I420to" #D] = I420to##D; \
  m["YV12to" #D] = YV12to##D;
    COLORCVT_YUV_RGB_TARGETS(COLORCVT_NAME_YUV)
#undef COLORCVT_NAME_YUV
#define COLORCVT_NAME_XING(D) m["XINGto" #D] = XINGto##D;
    COLORCVT_XING_RGB_TARGETS(COLORCVT_NAME_XING)
#undef COLORCVT_NAME_XING
#define COLORCVT_NAME(F) m[#F] = F;
    COLORCVT_NAME(I420toI420) COLORCVT_NAME(I420toYV12) COLORCVT_NAME(I420toYUY2) COLORCVT_NAME(I420toUYVY)
    COLORCVT_NAME(YV12toI420) COLORCVT_NAME(YV12toYV12) COLORCVT_NAME(YV12toYUY2) COLORCVT_NAME(YV12toUYVY)
    COLORCVT_NAME(XINGtoYV12) COLORCVT_NAME(XINGtoI420) COLORCVT_NAME(XINGtoYUY2) COLORCVT_NAME(XINGtoUYVY)
    COLORCVT_NAME(YVU9toI420) COLORCVT_NAME(YUY2toYUY2) COLORCVT_NAME(YUY2toI420) COLORCVT_NAME(YUY2toUYVY)
    COLORCVT_NAME(YUY2toYV12) COLORCVT_NAME(UYVYtoI420) COLORCVT_NAME(UYVYtoYV12) COLORCVT_NAME(UYVYtoYUY2)
    COLORCVT_NAME(UYVYtoUYVY) COLORCVT_NAME(YUVUtoI420) COLORCVT_NAME(LIBVAtoLIBVA) COLORCVT_NAME(NV21toNV21)
#undef COLORCVT_NAME
    return m;
  }();
  return built;
}

ConverterFunc expectedConverter(const std::string& name) {
  auto it = builtConverters().find(name);
  return it == builtConverters().end() ? nullptr : it->second;
}

TEST(ConverterLookup, WholeGridMatchesTheLists) {
  for (int32_t in = 0; in <= 25; ++in) {
    for (int32_t out = 0; out <= 27; ++out) {
      ConverterFunc expected = nullptr;
      auto list = transcribedLists().find(in);
      if (list != transcribedLists().end()) {
        for (const auto& [id, name] : list->second) {
          if (id == out) {
            expected = expectedConverter(name);
            break;
          }
        }
      }
      EXPECT_EQ(COLORCVT_GetColorConverter(in, out), expected) << "input " << in << " output " << out;
    }
  }
}

TEST(ConverterLookup, EveryEntryAnswers) {
  for (const auto& [in, list] : transcribedLists()) {
    for (const auto& [out, name] : list) {
      EXPECT_NE(expectedConverter(name), nullptr) << name;
      EXPECT_NE(COLORCVT_GetColorConverter(in, out), nullptr) << name;
    }
  }
}

TEST(ConverterLookup, SpecialPairsAndRanges) {
  EXPECT_EQ(COLORCVT_GetColorConverter(CID_RGB32, CID_ARGB), RGB32toRGB32);
  EXPECT_EQ(COLORCVT_GetColorConverter(CID_ARGB, CID_RGB32), RGB32toRGB32);
  EXPECT_EQ(COLORCVT_GetColorConverter(CID_BGR32, CID_I420), BGR_32toI420);
  EXPECT_EQ(COLORCVT_GetColorConverter(26, 0), nullptr);
  EXPECT_EQ(COLORCVT_GetColorConverter(-1, 0), nullptr);
  EXPECT_EQ(COLORCVT_GetColorConverter(5, 28), nullptr);
  EXPECT_EQ(COLORCVT_GetColorConverter(5, -1), nullptr);
  EXPECT_EQ(COLORCVT_GetColorConverter(10, 8), nullptr);
  EXPECT_EQ(COLORCVT_GetColorConverter(10, 15), nullptr);
  for (int32_t out = 0; out <= 27; ++out) {
    EXPECT_EQ(COLORCVT_GetColorConverter(14, out), nullptr);
    EXPECT_EQ(COLORCVT_GetColorConverter(12, out), nullptr);
    EXPECT_EQ(COLORCVT_GetColorConverter(20, out), nullptr);
  }
}

// The lists of COLORCVT_GetColorConverter2 as designed, by name, in search order.
const std::map<int32_t, Transcribed>& transcribedLists2() {
  static const std::map<int32_t, Transcribed> lists = {
      {0, {{0, "I420toI420x"}, {1, "I420toYV12x"}, {3, "I420toYUY2x"}, {4, "I420toUYVYx"}, {5, "I420toRGB32x"},
           {6, "I420toRGB24x"}, {7, "I420toRGB565x"}, {8, "I420toRGB555x"}, {9, "I420toRGB8x"},
           {15, "I420toBGR32x"}, {11, "I420toRGB32x"}}},
      {1, {{0, "YV12toI420x"}, {1, "YV12toYV12x"}, {3, "YV12toYUY2x"}, {4, "YV12toUYVYx"}, {5, "YV12toRGB32x"},
           {6, "YV12toRGB24x"}, {7, "YV12toRGB565x"}, {8, "YV12toRGB555x"}, {9, "YV12toRGB8x"},
           {15, "YV12toBGR32x"}, {11, "YV12toRGB32x"}}},
      {3, {{0, "YUY2toI420x"}, {1, "YUY2toYV12x"}}},
      {4, {{0, "UYVYtoI420x"}, {1, "UYVYtoYV12x"}}},
  };
  return lists;
}

const std::map<std::string, ConverterFunc2>& builtConverters2() {
  static const std::map<std::string, ConverterFunc2> built = [] {
    std::map<std::string, ConverterFunc2> m;
#define COLORCVT_NAME_YUV2(D) \
  m["I420to" #D "x"] = I420to##D##x; \
  m["YV12to" #D "x"] = YV12to##D##x;
    COLORCVT_YUV_RGB_TARGETS(COLORCVT_NAME_YUV2)
#undef COLORCVT_NAME_YUV2
#define COLORCVT_NAME(F) m[#F] = F;
    COLORCVT_NAME(I420toI420x) COLORCVT_NAME(I420toYV12x) COLORCVT_NAME(I420toYUY2x) COLORCVT_NAME(I420toUYVYx)
    COLORCVT_NAME(YV12toI420x) COLORCVT_NAME(YV12toYV12x) COLORCVT_NAME(YV12toYUY2x) COLORCVT_NAME(YV12toUYVYx)
    COLORCVT_NAME(YUY2toI420x) COLORCVT_NAME(YUY2toYV12x) COLORCVT_NAME(UYVYtoI420x) COLORCVT_NAME(UYVYtoYV12x)
#undef COLORCVT_NAME
    return m;
  }();
  return built;
}

TEST(ConverterLookup, PlanarSourceLookup) {
  for (int32_t in = -1; in <= 26; ++in) {
    for (int32_t out = -1; out <= 28; ++out) {
      ConverterFunc2 expected = nullptr;
      auto list = transcribedLists2().find(in);
      if (list != transcribedLists2().end()) {
        for (const auto& [id, name] : list->second) {
          if (id != out) continue;
          auto it = builtConverters2().find(name);
          expected = it == builtConverters2().end() ? nullptr : it->second;
          break;
        }
      }
      EXPECT_EQ(COLORCVT_GetColorConverter2(in, out), expected) << "input " << in << " output " << out;
    }
  }
  for (const auto& [in, list] : transcribedLists2()) {
    for (const auto& [out, name] : list) EXPECT_NE(builtConverters2().count(name), 0u) << name;
  }
  EXPECT_EQ(COLORCVT_GetColorConverter2(CID_YVU9, CID_I420), nullptr);
  EXPECT_EQ(COLORCVT_GetColorConverter2(CID_YUY2, CID_YUY2), nullptr);
}

TEST(ConverterLookup, GuidCheck) {
  int guid = 0;
  EXPECT_EQ(COLORCVT_GetQZColorGUID(&guid), QZR_OK);
  EXPECT_EQ(COLORCVT_GetQZColorGUID(nullptr), QZR_FAIL);
  EXPECT_EQ(guid, 0);
}

struct Recorder {
  std::vector<std::pair<int32_t, ConverterFunc>> offered;
  int32_t acceptAt = -1;  // index of the offer to accept
  bool reservedWasNull = true;
};

int32_t record(void* context, int32_t out, ConverterFunc f, void* reserved) {
  auto* r = static_cast<Recorder*>(context);
  r->offered.emplace_back(out, f);
  r->reservedWasNull = r->reservedWasNull && reserved == nullptr;
  return static_cast<int32_t>(r->offered.size()) - 1 == r->acceptAt;
}

int32_t recordAll(void* context, int32_t out, ConverterFunc f) { return record(context, out, f, nullptr); }

TEST(ConverterScan, MaskSelectsOutputs) {
  Recorder r;
  EXPECT_EQ(COLORCVT_ScanCompatibleColorFormats(CID_RGB32, 0, &r, record), 0);
  EXPECT_TRUE(r.offered.empty());

  EXPECT_EQ(COLORCVT_ScanCompatibleColorFormats(CID_ARGB, 1u << 5, &r, record), 0);
  ASSERT_EQ(r.offered.size(), 2u) << "RGB32 is offered twice for ARGB";
  EXPECT_EQ(r.offered[0], std::make_pair(5, ConverterFunc{RGB32toRGB32}));
  EXPECT_EQ(r.offered[1], std::make_pair(5, ConverterFunc{RGB32toRGB32}));
  EXPECT_TRUE(r.reservedWasNull);

  Recorder accept;
  accept.acceptAt = 1;
  EXPECT_EQ(COLORCVT_ScanCompatibleColorFormats(CID_RGB24, (1u << 7) | (1u << 9) | (1u << 11), &accept, record), 1);
  ASSERT_EQ(accept.offered.size(), 2u) << "the scan stops at the accepted entry";
  EXPECT_EQ(accept.offered[0].first, 7);
  EXPECT_EQ(accept.offered[1].first, 9);

  Recorder none;
  EXPECT_EQ(COLORCVT_ScanCompatibleColorFormats(26, ~0u, &none, record), 0);
  EXPECT_EQ(COLORCVT_ScanCompatibleColorFormats(CID_RGB32, ~0u, &none, nullptr), 0);
  EXPECT_TRUE(none.offered.empty());
}

TEST(ConverterScan, AllEntriesInListOrder) {
  Recorder r;
  EXPECT_EQ(COLORCVT_ScanAllCompatibleColorFormats(CID_ARGB, &r, recordAll), 0);
  const Transcribed& list = transcribedLists().at(CID_ARGB);
  ASSERT_EQ(r.offered.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(r.offered[i].first, list[i].first);
    EXPECT_EQ(r.offered[i].second, expectedConverter(list[i].second));
  }
  Recorder first;
  first.acceptAt = 0;
  EXPECT_EQ(COLORCVT_ScanAllCompatibleColorFormats(CID_RGB565, &first, recordAll), 1);
  EXPECT_EQ(first.offered.size(), 1u);
  Recorder empty;
  EXPECT_EQ(COLORCVT_ScanAllCompatibleColorFormats(14, &empty, recordAll), 0);
  EXPECT_EQ(COLORCVT_ScanAllCompatibleColorFormats(-2, &empty, recordAll), 0);
  EXPECT_TRUE(empty.offered.empty());
}

// A buffer with guard bands on both sides, 4-byte aligned inside.
class Guarded {
 public:
  explicit Guarded(size_t size, uint8_t fill = 0xA5) : bytes_(size + 2 * kGuard, fill), fill_(fill) {}
  uint8_t* data() { return bytes_.data() + kGuard; }
  bool untouched() const {
    for (uint8_t b : bytes_) {
      if (b != fill_) return false;
    }
    return true;
  }
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != fill_ || bytes_[bytes_.size() - 1 - i] != fill_) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kGuard = 64;
  std::vector<uint8_t> bytes_;
  uint8_t fill_;
};

struct Call {
  const char* what;
  int32_t dstOffset = 0, dstWidth = 8, dstHeight = 8, dstPitch = 32, dstX = 0, dstY = 0, dstDx = 8, dstDy = 8;
  int32_t srcOffset = 0, srcWidth = 8, srcHeight = 8, srcPitch = 32, srcX = 0, srcY = 0, srcDx = 8, srcDy = 8;
};

Call with(const char* what, void (*change)(Call&)) {
  Call c;
  c.what = what;
  change(c);
  return c;
}

const std::vector<Call>& refusedCalls() {
  static const std::vector<Call> calls = {
      with("destination pointer not a multiple of 4", [](Call& c) { c.dstOffset = 2; }),
      with("destination pitch not a multiple of 4", [](Call& c) { c.dstPitch = 34; }),
      with("source pointer not a multiple of 4", [](Call& c) { c.srcOffset = 1; }),
      with("source pitch not a multiple of 4", [](Call& c) { c.srcPitch = -30; }),
      with("destination width 0", [](Call& c) { c.dstWidth = 0; }),
      with("destination height 0", [](Call& c) { c.dstHeight = 0; }),
      with("source width 0", [](Call& c) { c.srcWidth = 0; }),
      with("source height 0", [](Call& c) { c.srcHeight = 0; }),
      with("destination x negative", [](Call& c) { c.dstX = -1; }),
      with("destination dx 0", [](Call& c) { c.dstDx = 0; }),
      with("destination y negative", [](Call& c) { c.dstY = -1; }),
      with("destination dy 0", [](Call& c) { c.dstDy = 0; }),
      with("source x negative", [](Call& c) { c.srcX = -1; }),
      with("source dx 0", [](Call& c) { c.srcDx = 0; }),
      with("source y negative", [](Call& c) { c.srcY = -1; }),
      with("source dy 0", [](Call& c) { c.srcDy = 0; }),
      with("destination right edge", [](Call& c) { c.dstX = 1; }),
      with("destination bottom edge", [](Call& c) { c.dstY = 1; }),
      with("source right edge", [](Call& c) {
        c.srcX = 1;
        c.srcDx = 8;
      }),
      with("source bottom edge", [](Call& c) { c.srcY = 1; }),
      with("huge x that would wrap", [](Call& c) { c.dstX = 0x7FFFFFF0; }),
  };
  return calls;
}

int32_t run(ConverterFunc f, const Call& c, uint8_t* dst, const uint8_t* src) {
  return f(dst + c.dstOffset, c.dstWidth, c.dstHeight, c.dstPitch, c.dstX, c.dstY, c.dstDx, c.dstDy,
           src + c.srcOffset, c.srcWidth, c.srcHeight, c.srcPitch, c.srcX, c.srcY, c.srcDx, c.srcDy);
}

TEST(ConverterArguments, EachRefusalWritesNothing) {
  std::vector<uint8_t> src(512, 0x33);
  for (ConverterFunc f : {RGB32toRGB32, RGB24toRGB565, RGB8toRGB32, RGB32toI420, ARGBtoYUVA}) {
    for (const Call& c : refusedCalls()) {
      Guarded dst(1024);
      EXPECT_EQ(run(f, c, dst.data(), src.data() + 64), -1) << c.what;
      EXPECT_TRUE(dst.untouched()) << c.what;
    }
  }
}

TEST(ConverterArguments, RectangleTouchingTheEdgeIsAccepted) {
  std::vector<uint8_t> src(512, 0x33);
  Guarded dst(256);
  Call c;
  c.dstX = 3;
  c.dstDx = 5;
  c.srcX = 2;
  c.srcDx = 6;
  EXPECT_EQ(run(RGB32toRGB32, c, dst.data(), src.data()), 0);
  EXPECT_TRUE(dst.guardsIntact());
  c.dstDx = 6;
  EXPECT_EQ(run(RGB32toRGB32, c, dst.data(), src.data()), -1);
}

TEST(ConverterArguments, NoFormatAnswersOne) {
  std::vector<uint8_t> src(256, 0x33);
  Guarded dst(256);
  EXPECT_EQ(RGBtoRGB(FMT_NONE, dst.data(), 8, 8, 32, 0, 0, 8, 8, FMT_RGB32, src.data(), 8, 8, 32, 0, 0, 8, 8), 1);
  EXPECT_EQ(RGBtoRGB(FMT_RGB32, dst.data(), 8, 8, 32, 0, 0, 8, 8, FMT_NONE, src.data(), 8, 8, 32, 0, 0, 8, 8), 1);
  EXPECT_TRUE(dst.untouched());
}

TEST(ConverterArguments, NegativePitchStoresBottomUp) {
  // 100 RGB32 pixels per row, 50 rows: row 0 of the picture is the last row in memory.
  std::vector<uint8_t> src(400, 0);
  for (int i = 0; i < 100; ++i) src[4 * i] = 7;
  Guarded dst(400 * 50, 0);
  ASSERT_EQ(RGB32toRGB32(dst.data(), 100, 50, -400, 0, 0, 100, 2, src.data(), 100, 1, 400, 0, 0, 100, 1), 0);
  EXPECT_EQ(dst.data()[19600], 7);
  EXPECT_EQ(dst.data()[19200], 7);
  EXPECT_EQ(dst.data()[18800], 0);
  EXPECT_EQ(dst.data()[0], 0);
  EXPECT_TRUE(dst.guardsIntact());
}

TEST(WholePictureWrappers, Rgb24ToI420AndXrgb) {
  COLORCVT_InitColorConverter();
  // 4 x 2 red pixels, rows padded to 12 bytes.
  std::vector<uint8_t> rgb24(24, 0);
  for (int i = 0; i < 8; ++i) rgb24[3 * i + 2] = 255;
  alignas(4) uint8_t i420[12] = {};
  ASSERT_EQ(COLORCVT_ConvertRGBtoYUV(rgb24.data(), i420, 4, 2), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(i420[i], 81);
  EXPECT_EQ(i420[8], 90);
  EXPECT_EQ(i420[9], 90);
  EXPECT_EQ(i420[10], 240);
  EXPECT_EQ(i420[11], 240);

  alignas(4) uint8_t xrgb[32];
  std::memset(xrgb, 0xEE, sizeof xrgb);
  ASSERT_EQ(COLORCVT_ConvertRGB24toXRGB(rgb24.data(), xrgb, 123, 456, 4, 2), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(xrgb[4 * i], 0);
    EXPECT_EQ(xrgb[4 * i + 2], 255);
    EXPECT_EQ(xrgb[4 * i + 3], 0);
  }
}

std::vector<uint8_t> i420Frame(int32_t w, int32_t h) {
  std::vector<uint8_t> f(static_cast<size_t>(w * h * 3 / 2));
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7 + i / 97);
  return f;
}

TEST(WholePictureWrappers, YuvToRgbByFormatCodeAndFlag) {
  COLORCVT_InitColorConverter();
  const std::vector<uint8_t> frame = i420Frame(8, 4);
  const uint8_t* y = frame.data();
  const uint8_t* u = y + 32;
  const uint8_t* v = u + 8;
  std::vector<uint8_t> dst(256, 0x5A);
  for (int32_t code : {6, 10, -1, 100}) COLORCVT_ConvertYUVtoRGB(y, u, v, 8, dst.data(), 8, 4, 8, code, 0);
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 0x5A), 256);

  // Only the low 16 bits of the flag count: 0x10000 takes the plain converter.
  COLORCVT_ConvertYUVtoRGB(y, u, v, 8, dst.data(), 8, 4, 8, 8, 0x10000);
  alignas(4) uint8_t expected[64];
  ASSERT_EQ(I420toRGB555(expected, 8, 4, 16, 0, 0, 8, 4, frame.data(), 8, 4, 8, 0, 0, 8, 4), 0);
  EXPECT_EQ(std::memcmp(dst.data(), expected, 64), 0);
  EXPECT_EQ(dst[64], 0x5A);

  std::vector<uint8_t> rgb24(96 + 16, 0x5A);
  COLORCVT_ConvertYUVtoRGB(y, u, v, 8, rgb24.data(), 8, 4, 8, 7, 0);
  alignas(4) uint8_t expected24[96];
  ASSERT_EQ(I420toRGB24(expected24, 8, 4, 24, 0, 0, 8, 4, frame.data(), 8, 4, 8, 0, 0, 8, 4), 0);
  EXPECT_EQ(std::memcmp(rgb24.data(), expected24, 96), 0);
  EXPECT_EQ(rgb24[96], 0x5A);
}

TEST(WholePictureWrappers, DoubleSizeRgb565) {
  COLORCVT_InitColorConverter();
  const std::vector<uint8_t> frame = i420Frame(176, 144);
  const uint8_t* y = frame.data();
  const uint8_t* u = y + 176 * 144;
  const uint8_t* v = u + 176 * 144 / 4;
  std::vector<uint8_t> dst(704 * 288 + 64, 0x5A);
  COLORCVT_ConvertYUVtoRGB(y, u, v, 176, dst.data(), 176, 144, 352, 9, 1);
  std::vector<uint8_t> expected(704 * 288);
  ASSERT_EQ(I420toRGB565(expected.data(), 352, 288, 704, 0, 0, 352, 288, frame.data(), 176, 144, 176, 0, 0, 176, 144),
            0);
  EXPECT_EQ(std::memcmp(dst.data(), expected.data(), expected.size()), 0);
  EXPECT_EQ(std::count(dst.begin() + 704 * 288, dst.end(), 0x5A), 64);

  // A negative pitch in pixels stores the picture bottom-up.
  std::vector<uint8_t> flipped(704 * 288);
  oldI420toRGB565x2(y, u, v, 176, flipped.data(), 176, 144, -352);
  for (int r = 0; r < 288; ++r) {
    ASSERT_EQ(std::memcmp(flipped.data() + (287 - r) * 704, expected.data() + r * 704, 704), 0) << r;
  }
}

}  // namespace
}  // namespace colorconvert
