// The YUV converters against libswscale (sws_scale, one thread) on the same frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "framework/colorconvert/colorcvt.h"
#include "framework/colorconvert/yuv_vector_kernels.h"

namespace {

// Times YUV conversions by the project's converters and by libswscale, from I420 to RGB32 and from
// YUY2 to I420. Sources come from a generator with a fixed seed, so both sides read the same
// bytes, and only the conversion call is timed. The project's I420 benchmarks can also pick a
// vector level; that level is global to the process, so they restore it for the benchmarks that
// follow.
std::vector<uint8_t> frame(size_t bytes) {
  std::mt19937 rng(9);
  std::vector<uint8_t> v(bytes);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Holds sizes only; the pixel formats are fixed by the functions that take it.
struct Case {
  int srcW, srcH, dstW, dstH;
};

// I420 into RGB32 (memory B, G, R, 0), with the widest vector converters or those of one level.
void i420ToRgb32Ours(benchmark::State& state, Case c,
                     colorconvert::VectorLevel level = colorconvert::VectorLevel::kAvx2) {
  COLORCVT_InitColorConverter();
  // Set before the converter is fetched, so the level is already in force both for the lookup and
  // for the calls.
  colorconvert::setVectorLevel(level);
  // I420 has a full luma plane and two quarter-size chroma planes: 1280x720 needs 921600 + 2 *
  // 230400 = 1382400 bytes.
  const std::vector<uint8_t> src = frame(static_cast<size_t>(c.srcW) * c.srcH * 3 / 2);
  std::vector<uint8_t> dst(static_cast<size_t>(c.dstW) * 4 * c.dstH);
  const ConverterFunc f = COLORCVT_GetColorConverter(CID_I420, CID_RGB32);
  for (auto _ : state) {
    // The converter gets one source pointer and the luma pitch, with no separate chroma pointers,
    // unlike the plane arrays sws_scale takes.
    benchmark::DoNotOptimize(f(dst.data(), c.dstW, c.dstH, c.dstW * 4, 0, 0, c.dstW, c.dstH, src.data(), c.srcW, c.srcH,
                               c.srcW, 0, 0, c.srcW, c.srcH));
    benchmark::ClobberMemory();
  }
  // Without this, a run at kSse2 or kNone would slow down later benchmarks. The YUY2 one sets no
  // level of its own and depends on it.
  colorconvert::setVectorLevel(colorconvert::VectorLevel::kAvx2);
}

void i420ToRgb32Swscale(benchmark::State& state, Case c, int flags) {
  const std::vector<uint8_t> src = frame(static_cast<size_t>(c.srcW) * c.srcH * 3 / 2);
  std::vector<uint8_t> dst(static_cast<size_t>(c.dstW) * 4 * c.dstH);
  // BGR0 has the byte order B, G, R, unused, which matches the RGB32 layout written by the other
  // side.
  SwsContext* ctx = sws_getContext(c.srcW, c.srcH, AV_PIX_FMT_YUV420P, c.dstW, c.dstH, AV_PIX_FMT_BGR0, flags, nullptr,
                                   nullptr, nullptr);
  // U follows the luma plane and V follows U: for 1280x720 they start at 921600 and 1152000, with
  // rows of 640 bytes. These offsets need even sizes, which all the cases below have.
  const uint8_t* planes[4] = {src.data(), src.data() + c.srcW * c.srcH, src.data() + c.srcW * c.srcH * 5 / 4, nullptr};
  const int pitches[4] = {c.srcW, c.srcW / 2, c.srcW / 2, 0};
  uint8_t* out[4] = {dst.data(), nullptr, nullptr, nullptr};
  const int outPitch[4] = {c.dstW * 4, 0, 0, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(sws_scale(ctx, planes, pitches, 0, c.srcH, out, outPitch));
    benchmark::ClobberMemory();
  }
  sws_freeContext(ctx);
}

constexpr Case k720{1280, 720, 1280, 720};
constexpr Case k1080{1920, 1080, 1920, 1080};
// Twice the width and height, so this case measures scaling together with colour conversion.
constexpr Case kDouble{960, 540, 1920, 1080};

void BM_I420ToRgb32_720_Ours(benchmark::State& s) { i420ToRgb32Ours(s, k720); }
void BM_I420ToRgb32_720_Swscale(benchmark::State& s) { i420ToRgb32Swscale(s, k720, SWS_POINT); }
void BM_I420ToRgb32_1080_Ours(benchmark::State& s) { i420ToRgb32Ours(s, k1080); }
void BM_I420ToRgb32_1080_Swscale(benchmark::State& s) { i420ToRgb32Swscale(s, k1080, SWS_POINT); }
// Same frame and size as the 1080 run at the default level, so the times show what each vector
// level gains.
void BM_I420ToRgb32_1080_OursSse2(benchmark::State& s) { i420ToRgb32Ours(s, k1080, colorconvert::VectorLevel::kSse2); }
void BM_I420ToRgb32_1080_OursScalar(benchmark::State& s) {
  i420ToRgb32Ours(s, k1080, colorconvert::VectorLevel::kNone);
}
void BM_I420ToRgb32_Double_Ours(benchmark::State& s) { i420ToRgb32Ours(s, kDouble); }
void BM_I420ToRgb32_Double_Swscale(benchmark::State& s) { i420ToRgb32Swscale(s, kDouble, SWS_FAST_BILINEAR); }

// YUY2 packs two pixels into four bytes (Y, U, Y, V), so a source row is w * 2 = 3840 bytes, while
// the destination pitch is the luma width of 1920. Going to I420 also halves the chroma
// vertically.
void BM_Yuy2ToI420_1080_Ours(benchmark::State& state) {
  COLORCVT_InitColorConverter();
  const int w = 1920, h = 1080;
  const std::vector<uint8_t> src = frame(static_cast<size_t>(w) * 2 * h);
  std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 3 / 2);
  const ConverterFunc f = COLORCVT_GetColorConverter(CID_YUY2, CID_I420);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(dst.data(), w, h, w, 0, 0, w, h, src.data(), w, h, w * 2, 0, 0, w, h));
    benchmark::ClobberMemory();
  }
}

void BM_Yuy2ToI420_1080_Swscale(benchmark::State& state) {
  const int w = 1920, h = 1080;
  const std::vector<uint8_t> src = frame(static_cast<size_t>(w) * 2 * h);
  std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 3 / 2);
  // YUYV422 is libswscale's name for the YUY2 byte order. The context is created before the loop,
  // so its setup is not timed.
  SwsContext* ctx =
      sws_getContext(w, h, AV_PIX_FMT_YUYV422, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  const uint8_t* planes[4] = {src.data(), nullptr, nullptr, nullptr};
  const int pitches[4] = {w * 2, 0, 0, 0};
  // Here the planar layout is on the output side: three pointers into one buffer, in the order Y,
  // U, V.
  uint8_t* out[4] = {dst.data(), dst.data() + w * h, dst.data() + w * h * 5 / 4, nullptr};
  const int outPitch[4] = {w, w / 2, w / 2, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(sws_scale(ctx, planes, pitches, 0, h, out, outPitch));
    benchmark::ClobberMemory();
  }
  sws_freeContext(ctx);
}

// Other work on the machine can only add time, so the smallest repetition is the steadiest figure.
// The list must not be empty, since the result of min_element is dereferenced.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define COLORCVT_YUV_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", fastest)
COLORCVT_YUV_BENCH(BM_I420ToRgb32_720_Ours);
COLORCVT_YUV_BENCH(BM_I420ToRgb32_720_Swscale);
COLORCVT_YUV_BENCH(BM_I420ToRgb32_1080_Ours);
COLORCVT_YUV_BENCH(BM_I420ToRgb32_1080_Swscale);
COLORCVT_YUV_BENCH(BM_I420ToRgb32_1080_OursSse2);
COLORCVT_YUV_BENCH(BM_I420ToRgb32_1080_OursScalar);
COLORCVT_YUV_BENCH(BM_I420ToRgb32_Double_Ours);
COLORCVT_YUV_BENCH(BM_I420ToRgb32_Double_Swscale);
COLORCVT_YUV_BENCH(BM_Yuy2ToI420_1080_Ours);
COLORCVT_YUV_BENCH(BM_Yuy2ToI420_1080_Swscale);

}  // namespace
