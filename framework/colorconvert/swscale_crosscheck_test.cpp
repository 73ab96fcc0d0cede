// Cross-checks against libswscale on smooth gradients. Bit-exactness comes from the reference
// models; this only shows that the colours mean what an independent converter means by them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "framework/colorconvert/colorcvt.h"

namespace {

// Both sizes are even, so the chroma planes are exactly half as wide and high.
constexpr int kW = 64;
constexpr int kH = 48;

// Converts a whole picture without changing its size. The ASSERT leaves this helper only: if no
// context can be made, the caller goes on and compares against its zeroed buffer.
void scale(AVPixelFormat from, const std::vector<uint8_t>& src, int srcPitch, AVPixelFormat to, uint8_t* const dst[],
           const int dstPitch[]) {
  SwsContext* ctx = sws_getContext(kW, kH, from, kW, kH, to, SWS_POINT, nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const uint8_t* planes[] = {src.data(), nullptr, nullptr, nullptr};
  const int pitches[] = {srcPitch, 0, 0, 0};
  sws_scale(ctx, planes, pitches, 0, kH, dst, dstPitch);
  sws_freeContext(ctx);
}

// The largest value is 20 + 126 + 47 + 40 = 233, so the cast never wraps and the gradient has no
// jumps.
uint8_t gradient(int x, int y, int channel) {
  return static_cast<uint8_t>(20 + 2 * x + y + 20 * channel);
}

TEST(SwscaleCrossCheck, Rgb24ToI420) {
  COLORCVT_InitColorConverter();
  const int pitch = kW * 3;
  std::vector<uint8_t> rgb(static_cast<size_t>(pitch) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) rgb[y * pitch + 3 * x + c] = gradient(x, y, c);
    }
  }
  std::vector<uint8_t> ours(kW * kH * 3 / 2);
  ConverterFunc f = COLORCVT_GetColorConverter(CID_RGB24, CID_I420);
  ASSERT_EQ(f(ours.data(), kW, kH, kW, 0, 0, kW, kH, rgb.data(), kW, kH, pitch, 0, 0, kW, kH), 0);

  std::vector<uint8_t> theirs(kW * kH * 3 / 2);
  // With 64 x 48 pixels U starts at byte 3072 and V at 3840, the same plane order as our own
  // output, so both buffers can be compared index by index.
  uint8_t* planes[] = {theirs.data(), theirs.data() + kW * kH, theirs.data() + kW * kH * 5 / 4, nullptr};
  const int pitches[] = {kW, kW / 2, kW / 2, 0};
  // CID_RGB24 stores blue first, which libswscale calls BGR24.
  scale(AV_PIX_FMT_BGR24, rgb, pitch, AV_PIX_FMT_YUV420P, planes, pitches);
  int worstY = 0, worstC = 0;
  for (int i = 0; i < kW * kH; ++i) worstY = std::max(worstY, std::abs(ours[i] - theirs[i]));
  for (size_t i = kW * kH; i < ours.size(); ++i) worstC = std::max(worstC, std::abs(ours[i] - theirs[i]));
  // Rounding may differ between the converters, so small deviations pass; swapped channels or a
  // different value range would go far beyond them.
  EXPECT_LE(worstY, 2);
  EXPECT_LE(worstC, 1);
}

TEST(SwscaleCrossCheck, Rgb32AndRgb565BothWays) {
  COLORCVT_InitColorConverter();
  const int pitch32 = kW * 4;
  std::vector<uint8_t> rgb32(static_cast<size_t>(pitch32) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) rgb32[y * pitch32 + 4 * x + c] = gradient(x, y, c);
      rgb32[y * pitch32 + 4 * x + 3] = 255;
    }
  }
  const int pitch16 = kW * 2;
  std::vector<uint8_t> ours565(static_cast<size_t>(pitch16) * kH);
  ASSERT_EQ(COLORCVT_GetColorConverter(CID_RGB32, CID_RGB565)(ours565.data(), kW, kH, pitch16, 0, 0, kW, kH,
                                                              rgb32.data(), kW, kH, pitch32, 0, 0, kW, kH),
            0);
  std::vector<uint8_t> theirs565(ours565.size());
  uint8_t* p565[] = {theirs565.data(), nullptr, nullptr, nullptr};
  const int s565[] = {pitch16, 0, 0, 0};
  scale(AV_PIX_FMT_BGRA, rgb32, pitch32, AV_PIX_FMT_RGB565LE, p565, s565);
  // Splits a pixel into its red, green and blue fields. Comparing whole words would not do: one
  // step of red alone changes the word by 2048.
  const auto fields = [](const std::vector<uint8_t>& v, size_t i, int f) {
    const int w = v[2 * i] | v[2 * i + 1] << 8;
    return f == 0 ? w >> 11 : f == 1 ? (w >> 5) & 63 : w & 31;
  };
  for (size_t i = 0; i < ours565.size() / 2; ++i) {
    for (int f = 0; f < 3; ++f) ASSERT_LE(std::abs(fields(ours565, i, f) - fields(theirs565, i, f)), 1) << i;
  }

  // Back to 32 bits: compared at the 5- and 6-bit precision of the source.
  std::vector<uint8_t> ours32(rgb32.size());
  ASSERT_EQ(COLORCVT_GetColorConverter(CID_RGB565, CID_RGB32)(ours32.data(), kW, kH, pitch32, 0, 0, kW, kH,
                                                              ours565.data(), kW, kH, pitch16, 0, 0, kW, kH),
            0);
  std::vector<uint8_t> theirs32(rgb32.size());
  uint8_t* p32[] = {theirs32.data(), nullptr, nullptr, nullptr};
  const int s32[] = {pitch32, 0, 0, 0};
  // Starts from our RGB565 picture rather than theirs, so the differences of the first half don't
  // carry over into this one.
  scale(AV_PIX_FMT_RGB565LE, ours565, pitch16, AV_PIX_FMT_BGRA, p32, s32);
  for (size_t i = 0; i < ours32.size() / 4; ++i) {
    // Shifting drops the low bits, which each converter may fill in its own way: 31 widened to 248
    // or to 255 is 31 again. The fourth byte isn't compared.
    EXPECT_LE(std::abs((ours32[4 * i] >> 3) - (theirs32[4 * i] >> 3)), 1);
    EXPECT_LE(std::abs((ours32[4 * i + 1] >> 2) - (theirs32[4 * i + 1] >> 2)), 1);
    EXPECT_LE(std::abs((ours32[4 * i + 2] >> 3) - (theirs32[4 * i + 2] >> 3)), 1);
  }
}

}  // namespace
