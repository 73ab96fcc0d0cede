// The blends of the site surfaces on 1280x720 pictures, run by hand, each against a
// libswscale conversion of the same picture on one thread (targets: at least half its
// throughput, reported as ratios of throughput, ours over libswscale's):
// - the surface's alpha blend of an ARGB image over an RGB32 one, against BGRA to BGR0;
// - the YUVA blend over an I420 frame, against I420 to BGR0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "framework/colorconvert/colorcvt.h"
#include "framework/site/base_surface.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBatches = 15;
constexpr int kRounds = 10;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The thread's CPU seconds for one round of the work, from the fastest of several batches of
// rounds: the machine is shared, and the other loads only ever add time.
double SecondsFor(const auto& work)
{
    double best = 1e9;
    for (int b = 0; b < kBatches; ++b) {
        const double start = ThreadSeconds();
        for (int i = 0; i < kRounds; ++i)
            work();
        best = std::min(best, (ThreadSeconds() - start) / kRounds);
    }
    return best;
}

double SwscaleSeconds(AVPixelFormat in, const uint8_t* const planes[], const int pitches[])
{
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    SwsContext* ctx = sws_getContext(kWidth, kHeight, in, kWidth, kHeight, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr,
                                     nullptr);
    uint8_t* dst[] = {out.data()};
    const int dstPitch[] = {kWidth * 4};
    const double seconds = SecondsFor([&] { sws_scale(ctx, planes, pitches, 0, kHeight, dst, dstPitch); });
    sws_freeContext(ctx);
    return seconds;
}

void BM_AlphaBlendAgainstSwscale(benchmark::State& state)
{
    site_test::SiteDrawingTree tree;
    CQZBaseSite* site = tree.AddChild({0, 0}, {kWidth, kHeight});
    CBaseSurface* surface = site->m_pVideoSurface;
    // The ARGB picture is blended in place, so each round starts from a fresh copy.
    std::vector<uint32_t> fresh(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < fresh.size(); ++i)
        fresh[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint32_t> over(fresh.size());
    std::vector<uint32_t> below(over.size(), 0x00204080);
    QZBitmapInfoHeader overHeader;
    QZBitmapInfoHeader belowHeader;
    MakeBitmap(&overHeader, kBitmapHeaderSize, CID_ARGB, kWidth, kHeight, 0, 0);
    MakeBitmap(&belowHeader, kBitmapHeaderSize, CID_RGB32, kWidth, kHeight, 0, 0);
    stQZRegion* region = QZCreateRectRegion(0, 0, kWidth, kHeight);
    QZxPoint origin{0, 0};
    for (auto _ : state) {
        const double ours = SecondsFor([&] {
            std::memcpy(over.data(), fresh.data(), fresh.size() * 4);
            surface->_AlphaBlend(region, reinterpret_cast<uint8_t*>(below.data()), &belowHeader, &origin,
                                 reinterpret_cast<uint8_t*>(over.data()), &overHeader, &origin);
        });
        const double refill = SecondsFor([&] {
            std::memcpy(over.data(), fresh.data(), fresh.size() * 4);
            benchmark::DoNotOptimize(over.data());
        });
        const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(over.data())};
        const int pitches[] = {kWidth * 4};
        const double theirs = SwscaleSeconds(AV_PIX_FMT_BGRA, planes, pitches);
        state.counters["throughput_ratio"] = theirs / (ours - refill);
        state.counters["blend_ms"] = (ours - refill) * 1e3;
        state.counters["swscale_ms"] = theirs * 1e3;
    }
    QZDestroyRegion(region);
}

void BM_YuvaBlendAgainstSwscale(benchmark::State& state)
{
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 90);
    std::vector<uint8_t> yuva(static_cast<size_t>(kWidth) * kHeight * 5 / 2);
    for (size_t i = 0; i < yuva.size(); ++i)
        yuva[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> out(frame.size());
    for (auto _ : state) {
        const double ours = SecondsFor([&] {
            COLORCVT_I420andYUVA(frame.data(), kWidth, kHeight, kWidth, 0, 0, yuva.data(), kWidth, kHeight, kWidth, 0,
                                 0, out.data(), kWidth, kHeight, kWidth, 0, 0, kWidth, kHeight, 0);
            benchmark::DoNotOptimize(out.data());
        });
        const uint8_t* planes[] = {frame.data(), frame.data() + kWidth * kHeight,
                                   frame.data() + kWidth * kHeight * 5 / 4};
        const int pitches[] = {kWidth, kWidth / 2, kWidth / 2};
        const double theirs = SwscaleSeconds(AV_PIX_FMT_YUV420P, planes, pitches);
        state.counters["throughput_ratio"] = theirs / ours;
    }
}

BENCHMARK(BM_AlphaBlendAgainstSwscale)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_YuvaBlendAgainstSwscale)->Iterations(1)->Repetitions(5);

}  // namespace
