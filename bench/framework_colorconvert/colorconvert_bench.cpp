// The colour converters against libswscale (sws_scale, one thread) on the same frames.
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

namespace {

// Times the project's RGB converters and libswscale on equal work. The two runners allocate
// matching buffers, fill the source from a generator with a fixed seed so both convert the same
// bytes, and keep all setup outside the timed loop. Each pair of benchmarks shares one Case, and a
// change to one side's formats or sizes has to be mirrored in the other for the comparison to
// hold.
std::vector<uint8_t> frame(size_t bytes) {
  std::mt19937 rng(5);
  std::vector<uint8_t> v(bytes);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// srcBpp counts bytes per pixel, not bits: 3 for RGB24 and 4 for RGB32.
struct Case {
  int srcW, srcH, srcBpp, dstW, dstH;
};

void runOurs(benchmark::State& state, int in, int out, Case c, bool toI420, int dstBpp) {
  COLORCVT_InitColorConverter();
  const int srcPitch = c.srcW * c.srcBpp;
  const std::vector<uint8_t> src = frame(static_cast<size_t>(srcPitch) * c.srcH);
  // For I420 the pitch is that of the luma plane, one byte per pixel, and dstBpp is ignored. For
  // RGB565 a 1920-pixel row takes 3840 bytes.
  const int dstPitch = toI420 ? c.dstW : c.dstW * dstBpp;
  std::vector<uint8_t> dst(static_cast<size_t>(toI420 ? c.dstW * c.dstH * 3 / 2 : dstPitch * c.dstH));
  const ConverterFunc f = COLORCVT_GetColorConverter(in, out);
  for (auto _ : state) {
    // Both rectangles cover their whole image, so any scaling comes purely from the difference
    // between source and destination size, as in kRgb32Double.
    const int32_t r = f(dst.data(), c.dstW, c.dstH, dstPitch, 0, 0, c.dstW, c.dstH, src.data(), c.srcW, c.srcH,
                        srcPitch, 0, 0, c.srcW, c.srcH);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

void runSwscale(benchmark::State& state, AVPixelFormat in, AVPixelFormat out, Case c, int flags, bool toI420,
                int dstBpp) {
  const int srcPitch = c.srcW * c.srcBpp;
  const std::vector<uint8_t> src = frame(static_cast<size_t>(srcPitch) * c.srcH);
  std::vector<uint8_t> dst(static_cast<size_t>(toI420 ? c.dstW * c.dstH * 3 / 2 : c.dstW * dstBpp * c.dstH));
  SwsContext* ctx = sws_getContext(c.srcW, c.srcH, in, c.dstW, c.dstH, out, flags, nullptr, nullptr, nullptr);
  const uint8_t* srcPlanes[4] = {src.data(), nullptr, nullptr, nullptr};
  const int srcPitches[4] = {srcPitch, 0, 0, 0};
  uint8_t* dstPlanes[4] = {dst.data(), nullptr, nullptr, nullptr};
  int dstPitches[4] = {c.dstW * dstBpp, 0, 0, 0};
  if (toI420) {
    // The three planes lie back to back in dst. At 1920x1080, U starts at 2073600 and V at
    // 2592000, and each holds 518400 bytes, ending exactly at the buffer's 3110400.
    dstPlanes[1] = dst.data() + c.dstW * c.dstH;
    dstPlanes[2] = dst.data() + c.dstW * c.dstH * 5 / 4;
    dstPitches[0] = c.dstW;
    dstPitches[1] = dstPitches[2] = c.dstW / 2;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(sws_scale(ctx, srcPlanes, srcPitches, 0, c.srcH, dstPlanes, dstPitches));
    // Makes the compiler treat the written pixels as observed, so the stores cannot be dropped.
    benchmark::ClobberMemory();
  }
  sws_freeContext(ctx);
}

constexpr Case kRgb24Full{1920, 1080, 3, 1920, 1080};
constexpr Case kRgb32Full{1920, 1080, 4, 1920, 1080};
constexpr Case kRgb32Double{960, 540, 4, 1920, 1080};

void BM_Rgb24ToI420_Ours(benchmark::State& s) { runOurs(s, CID_RGB24, CID_I420, kRgb24Full, true, 1); }
void BM_Rgb24ToI420_Swscale(benchmark::State& s) {
  // libswscale names packed 8-bit formats by byte order in memory, so BGR24 is the counterpart
  // used for CID_RGB24, and BGRA below for CID_RGB32.
  runSwscale(s, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P, kRgb24Full, SWS_POINT, true, 1);
}
void BM_Rgb32ToRgb565_Ours(benchmark::State& s) { runOurs(s, CID_RGB32, CID_RGB565, kRgb32Full, false, 2); }
void BM_Rgb32ToRgb565_Swscale(benchmark::State& s) {
  runSwscale(s, AV_PIX_FMT_BGRA, AV_PIX_FMT_RGB565LE, kRgb32Full, SWS_POINT, false, 2);
}
void BM_Rgb32Double_Ours(benchmark::State& s) { runOurs(s, CID_RGB32, CID_RGB32, kRgb32Double, false, 4); }
void BM_Rgb32Double_Swscale(benchmark::State& s) {
  // This case changes the size, so unlike the same-size cases it asks for a bilinear filter
  // instead of point sampling.
  runSwscale(s, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, kRgb32Double, SWS_FAST_BILINEAR, false, 4);
}

// The fastest repetition is the least disturbed by other work on the machine.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The "min" row is computed over the nine repetitions and appears beside the library's usual mean
// and median.
#define COLORCVT_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", fastest)
COLORCVT_BENCH(BM_Rgb24ToI420_Ours);
COLORCVT_BENCH(BM_Rgb24ToI420_Swscale);
COLORCVT_BENCH(BM_Rgb32ToRgb565_Ours);
COLORCVT_BENCH(BM_Rgb32ToRgb565_Swscale);
COLORCVT_BENCH(BM_Rgb32Double_Ours);
COLORCVT_BENCH(BM_Rgb32Double_Swscale);

}  // namespace
