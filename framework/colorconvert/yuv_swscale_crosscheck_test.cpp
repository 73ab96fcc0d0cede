// The YUV converters on a caller's road, each result against the reference models, and without
// adjustments against libswscale on smooth gradients and flat fields: bit-exactness comes from the
// models, libswscale only shows that the colours mean what an independent converter means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "framework/colorconvert/color_tables.h"
#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/yuv_reference_model.h"
#include "framework/colorconvert/yuv_to_rgb.h"
#include "framework/colorconvert/yuv_to_yuv.h"

namespace colorconvert {
namespace {

// Both sizes are even, so chroma is exactly 32 by 24 and each plane offset below divides without
// remainder.
constexpr int kW = 64;
constexpr int kH = 48;

struct Frame {
  std::vector<uint8_t> bytes;  // I420, luma pitch kW
  uint8_t* y() { return bytes.data(); }
  // The planes follow each other without gaps: luma takes 3072 bytes, U starts there, and V starts
  // at 3840 after another 768.
  uint8_t* u() { return bytes.data() + kW * kH; }
  uint8_t* v() { return bytes.data() + kW * kH * 5 / 4; }
};

Frame gradient() {
  Frame f{std::vector<uint8_t>(kW * kH * 3 / 2)};
  for (int y = 0; y < kH; ++y) {
    // The largest value is 30 + 126 + 47 = 203, so the cast does not wrap and the ramp stays
    // smooth, which the tolerances against libswscale depend on.
    for (int x = 0; x < kW; ++x) f.y()[y * kW + x] = static_cast<uint8_t>(30 + 2 * x + y);
  }
  for (int y = 0; y < kH / 2; ++y) {
    for (int x = 0; x < kW / 2; ++x) {
      // The index is evaluated from the left, so y * kW / 2 is the start of a 32-byte chroma row.
      f.u()[y * kW / 2 + x] = static_cast<uint8_t>(96 + 2 * x);
      f.v()[y * kW / 2 + x] = static_cast<uint8_t>(160 - 2 * y);
    }
  }
  return f;
}

Frame flat() {
  Frame f{std::vector<uint8_t>(kW * kH * 3 / 2)};
  // The start of the next plane serves as the end of this one, which works because the planes are
  // adjacent.
  std::fill(f.y(), f.u(), 100);
  std::fill(f.u(), f.v(), 110);
  std::fill(f.v(), f.v() + kW * kH / 4, 150);
  return f;
}

// The whole picture by the models: even rows (or every row at 1:1) hold the lines, the rows in
// between the middles of their neighbours. Lines pair from row 0, so line j is row A when j is even.
std::vector<std::vector<uint32_t>> modelImage(int fmt, bool hue, Frame& f, int scale) {
  const ColorTables& t = *currentColorTables();
  const int32_t n = kW * scale;
  // Horizontal and vertical scale are equal in these tests, so one factor decides both directions.
  const int horizontal = scale == 1 ? COPY : STRETCH2X;
  std::vector<std::vector<uint32_t>> lines;
  for (int j = 0; j < kH; j += 2) {
    // Lines j and j + 1 share chroma row j / 2. For j = 6 the offset is 3 * 64 / 2 = 96 bytes, the
    // fourth row of 32.
    const yuvreference::Lines l{
        f.y() + j * kW, f.y() + (j + 1) * kW, f.u() + j / 2 * kW / 2, f.v() + j / 2 * kW / 2, 0, kW};
    const yuvreference::Rows rows = yuvreference::referenceRows(fmt, hue, horizontal, n, l, t);
    lines.push_back(rows.a);
    lines.push_back(rows.b);
  }
  if (scale == 1) return lines;
  std::vector<std::vector<uint32_t>> out;
  for (int j = 0; j < kH; ++j) {
    out.push_back(lines[j]);
    // The last line has no neighbour below and is repeated, so 48 lines give exactly 96 rows.
    out.push_back(j + 1 < kH ? reference::referenceMiddle(fmt, horizontal, lines[j], lines[j + 1], t) : lines[j]);
  }
  return out;
}

std::vector<std::vector<uint32_t>> readImage(int fmt, const std::vector<uint8_t>& bytes, int w, int h) {
  std::vector<std::vector<uint32_t>> out(h);
  for (int r = 0; r < h; ++r) {
    // Rows are taken to be packed without padding, as convert lays them out: at twice the size in
    // RGB24, row 1 starts at byte 128 * 3 = 384.
    for (int k = 0; k < w; ++k) out[r].push_back(reference::readPixel(fmt, bytes.data() + r * w * bpp[fmt], k));
  }
  return out;
}

std::vector<uint8_t> convert(ConverterFunc f, int fmt, Frame& frame, int scale) {
  const int w = kW * scale, h = kH * scale;
  std::vector<uint8_t> out(static_cast<size_t>(w * h * bpp[fmt]));
  // EXPECT is used because the ASSERT macros can only return from a function without a result. The
  // rectangles cover both whole pictures.
  EXPECT_EQ(f(out.data(), w, h, w * bpp[fmt], 0, 0, w, h, frame.bytes.data(), kW, kH, kW, 0, 0, kW, kH), 0);
  return out;
}

std::vector<uint8_t> swscale(Frame& frame, AVPixelFormat to, int bytesPerPixel, int scale) {
  const int w = kW * scale, h = kH * scale;
  // At equal size point sampling keeps chroma unfiltered; at twice the size bilinear filtering is
  // the closest match to means of neighbours.
  SwsContext* ctx = sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, w, h, to, scale == 1 ? SWS_POINT : SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  EXPECT_NE(ctx, nullptr);
  std::vector<uint8_t> out(static_cast<size_t>(w * h * bytesPerPixel));
  const uint8_t* planes[] = {frame.y(), frame.u(), frame.v(), nullptr};
  const int pitches[] = {kW, kW / 2, kW / 2, 0};
  uint8_t* dst[] = {out.data(), nullptr, nullptr, nullptr};
  const int dstPitch[] = {w * bytesPerPixel, 0, 0, 0};
  // One slice from row 0 over all kH rows converts the whole picture in a single call.
  sws_scale(ctx, planes, pitches, 0, kH, dst, dstPitch);
  sws_freeContext(ctx);
  return out;
}

// The largest difference of one channel at the output's own precision.
int worstChannel(int fmt, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
  int worst = 0;
  if (fmt == FMT_RGB565) {
    // Each pixel is put together from its low and high byte and split into 5, 6 and 5 bits. A
    // difference of 1 here therefore equals 8 of 256 in red and blue and 4 in green.
    for (size_t i = 0; i + 1 < ours.size(); i += 2) {
      const int a = ours[i] | ours[i + 1] << 8, b = theirs[i] | theirs[i + 1] << 8;
      worst = std::max({worst, std::abs((a >> 11) - (b >> 11)), std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
                        std::abs((a & 31) - (b & 31))});
    }
    return worst;
  }
  const size_t step = static_cast<size_t>(bpp[fmt]);
  for (size_t i = 0; i < ours.size(); i += step) {
    // Only three bytes are compared; the fourth of an RGB32 pixel is padding in the BGR0 layout
    // and carries no colour.
    for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(ours[i + c] - theirs[i + c]));
  }
  return worst;
}

TEST(YuvSwscaleCrossCheck, I420ToRgbAtOneAndTwoTimes) {
  COLORCVT_InitColorConverter();
  struct Target {
    int fmt;
    int cid;
    AVPixelFormat theirs;
  };
  // libswscale names formats by byte order in memory, so the counterpart of RGB32, stored blue
  // first, is BGR0.
  for (const Target target :
       {Target{FMT_RGB32, CID_RGB32, AV_PIX_FMT_BGR0}, Target{FMT_RGB24, CID_RGB24, AV_PIX_FMT_BGR24},
        Target{FMT_RGB565, CID_RGB565, AV_PIX_FMT_RGB565LE}}) {
    for (int scale : {1, 2}) {
      for (bool isFlat : {false, true}) {
        SCOPED_TRACE(std::string(isFlat ? "flat " : "gradient ") + std::to_string(target.fmt) + " x" +
                     std::to_string(scale));
        Frame frame = isFlat ? flat() : gradient();
        const std::vector<uint8_t> ours =
            convert(COLORCVT_GetColorConverter(CID_I420, target.cid), target.fmt, frame, scale);
        // The exact check against the model comes first; the comparison with libswscale only
        // bounds the worst channel. A flat field has no phase to disagree on, so its limit stays
        // at 2 for both sizes.
        EXPECT_EQ(readImage(target.fmt, ours, kW * scale, kH * scale), modelImage(target.fmt, false, frame, scale));
        const std::vector<uint8_t> theirs = swscale(frame, target.theirs, bpp[target.fmt], scale);
        // At 2x libswscale interpolates at other phases than the neighbour means.
        EXPECT_LE(worstChannel(target.fmt, ours, theirs), isFlat ? 2 : scale == 1 ? 3 : 6);
      }
    }
  }
}

TEST(YuvEndToEnd, HueAndDitherFollowTheModels) {
  COLORCVT_InitColorConverter();
  COLORCVT_SetColorAdjustments(0.0f, 0.0f, 0.0f, 0.5f);
  ASSERT_TRUE(currentColorTables()->is_alpha);
  const ConverterFunc toRgb32 = COLORCVT_GetColorConverter(CID_I420, CID_RGB32);
  // The same entry point serves with and without hue. The driver picks the hue members when
  // is_alpha is set, which is why the model is asked for hue here.
  ASSERT_EQ(toRgb32, I420toRGB32);
  Frame frame = gradient();
  for (int scale : {1, 2}) {
    EXPECT_EQ(readImage(FMT_RGB32, convert(toRgb32, FMT_RGB32, frame, scale), kW * scale, kH * scale),
              modelImage(FMT_RGB32, true, frame, scale));
  }
  // Drops the hue before the RGB565 part, whose model runs without it.
  COLORCVT_InitColorConverter();
  EXPECT_EQ(
      readImage(FMT_RGB565, convert(COLORCVT_GetColorConverter(CID_I420, CID_RGB565), FMT_RGB565, frame, 1), kW, kH),
      modelImage(FMT_RGB565, false, frame, 1));
}

TEST(YuvEndToEnd, ToYuy2WithBrightnessAndBack) {
  COLORCVT_InitColorConverter();
  COLORCVT_SetColorAdjustments(0.4f, 0.0f, 0.0f, 0.0f);
  const ColorTables& t = *currentColorTables();
  Frame frame = gradient();
  std::vector<uint8_t> yuy2(kW * 2 * kH);
  ASSERT_EQ(COLORCVT_GetColorConverter(CID_I420, CID_YUY2)(yuy2.data(), kW, kH, kW * 2, 0, 0, kW, kH,
                                                           frame.bytes.data(), kW, kH, kW, 0, 0, kW, kH),
            0);
  for (int y = 0; y < kH; ++y) {
    for (int i = 0; i < kW / 2; ++i) {
      // Four bytes hold two pixels in the order Y, U, Y, V, so pair i starts at byte 4 * i of a
      // row of 128 bytes.
      const uint8_t* w = &yuy2[y * kW * 2 + 4 * i];
      ASSERT_EQ(w[0], static_cast<uint8_t>(t._yytab[frame.y()[y * kW + 2 * i]]));
      ASSERT_EQ(w[2], static_cast<uint8_t>(t._yytab[frame.y()[y * kW + 2 * i + 1]]));
      // With y / 2, rows 2 and 3 both expect chroma row 1: each I420 chroma line is repeated for
      // two packed rows.
      ASSERT_EQ(w[1], static_cast<uint8_t>(t._uutab[frame.u()[y / 2 * kW / 2 + i]]));
      ASSERT_EQ(w[3], static_cast<uint8_t>(t._vvtab[frame.v()[y / 2 * kW / 2 + i]]));
    }
  }
  // The packed picture keeps its raised brightness, but the way back must run without adjustments,
  // or the luma bytes could not be compared directly.
  COLORCVT_InitColorConverter();

  // Back to I420 averaging each pair of rows (mode 0), and against libswscale without adjustments.
  std::vector<uint8_t> back(kW * kH * 3 / 2);
  ASSERT_EQ(COLORCVT_GetColorConverter(CID_YUY2, CID_I420)(back.data(), kW, kH, kW, 0, 0, kW, kH, yuy2.data(), kW, kH,
                                                           kW * 2, 0, 0, kW, kH),
            0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) ASSERT_EQ(back[y * kW + x], yuy2[y * kW * 2 + 2 * x]);
  }
  for (int y = 0; y < kH / 2; ++y) {
    for (int i = 0; i < kW / 2; ++i) {
      const uint8_t* top = &yuy2[2 * y * kW * 2 + 4 * i];
      const uint8_t* bottom = top + kW * 2;
      // The mean rounds down. Both rows were made from one chroma line, so the sum of two equal
      // values halves to the value itself.
      ASSERT_EQ(back[kW * kH + y * kW / 2 + i], (top[1] + bottom[1]) >> 1);
      ASSERT_EQ(back[kW * kH * 5 / 4 + y * kW / 2 + i], (top[3] + bottom[3]) >> 1);
    }
  }

  std::vector<uint8_t> plainYuy2(yuy2.size()), theirsYuy2(yuy2.size());
  ASSERT_EQ(I420toYUY2(plainYuy2.data(), kW, kH, kW * 2, 0, 0, kW, kH, frame.bytes.data(), kW, kH, kW, 0, 0, kW, kH),
            0);
  SwsContext* toPacked =
      sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_YUYV422, SWS_POINT, nullptr, nullptr, nullptr);
  const uint8_t* planes[] = {frame.y(), frame.u(), frame.v(), nullptr};
  const int pitches[] = {kW, kW / 2, kW / 2, 0};
  uint8_t* packed[] = {theirsYuy2.data(), nullptr, nullptr, nullptr};
  const int packedPitch[] = {kW * 2, 0, 0, 0};
  sws_scale(toPacked, planes, pitches, 0, kH, packed, packedPitch);
  sws_freeContext(toPacked);
  int worst = 0;
  for (size_t i = 0; i < plainYuy2.size(); ++i) worst = std::max(worst, std::abs(plainYuy2[i] - theirsYuy2[i]));
  EXPECT_LE(worst, 2);

  std::vector<uint8_t> ours(kW * kH * 3 / 2), theirs(ours.size());
  ASSERT_EQ(YUY2toI420(ours.data(), kW, kH, kW, 0, 0, kW, kH, plainYuy2.data(), kW, kH, kW * 2, 0, 0, kW, kH), 0);
  SwsContext* toPlanar =
      sws_getContext(kW, kH, AV_PIX_FMT_YUYV422, kW, kH, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  const uint8_t* packedSrc[] = {plainYuy2.data(), nullptr, nullptr, nullptr};
  // All three output planes live in one buffer laid out like the I420 frame, so a single loop can
  // compare them all.
  uint8_t* planar[] = {theirs.data(), theirs.data() + kW * kH, theirs.data() + kW * kH * 5 / 4, nullptr};
  // The pitch arrays swap roles here: packedPitch now describes the source and pitches the planar
  // output.
  sws_scale(toPlanar, packedSrc, packedPitch, 0, kH, planar, pitches);
  sws_freeContext(toPlanar);
  worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
  EXPECT_LE(worst, 2);
}

// A lone line wider than the fixed scratch lines of old would have been: 3840 RGB32 pixels.
TEST(YuvEndToEnd, WideLoneLines) {
  COLORCVT_InitColorConverter();
  const int32_t w = 3840, h = 3;
  std::vector<uint8_t> i420(static_cast<size_t>(w * 4 * 3 / 2), 128);
  std::vector<uint8_t> out(static_cast<size_t>(w * 4 * h));
  ASSERT_EQ(I420toRGB32(out.data(), w, h, w * 4, 0, 0, w, h, i420.data(), w, 4, w, 0, 1, w, h), 0);
  // One source line spread over three rows: it is converted once and the other rows are copies.
  // The next call doubles the width as well.
  ASSERT_EQ(I420toRGB32(out.data(), w, h, w * 4, 0, 0, w, h, i420.data(), w, 4, w, 0, 0, w, 1), 0);
  ASSERT_EQ(I420toRGB32(out.data(), w, h, w * 4, 0, 0, w, 3, i420.data(), w, 4, w, 0, 0, w / 2, 1), 0);
  // With neutral chroma of 128, luma 128 expands to (128 - 16) * 255 / 219 = 130.4, stored as 130.
  EXPECT_EQ(out[0], 130);
}

}  // namespace
}  // namespace colorconvert
