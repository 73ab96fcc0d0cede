// Blits of a 1280x720 I420 frame, run by hand.
// - The overlay road: the renderer's optimized blit through a real site of this device and
//   its surface into the overlay buffer, handed to a video layer that discards it, against a
//   memcpy of the same 1,382,400 bytes. Reported: the blit's throughput as a share of
//   memcpy's (target at least 0.8).
// - The composition road: the surface's blit of the frame into the test root surface (I420 to
//   RGB32) on a site cut into four boxes by a sibling above it, against one direct colour
//   conversion of the whole frame into the same buffer. Reported: the blit's time over the
//   conversion's (target at most 1.2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

#include "framework/interfaces/video_layer_target.h"
#include "framework/site/platform/mac_site.h"
#include "framework/site/platform/mac_surface.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "tests/support/site/test_root_surface.h"
#include "tests/support/video/i420_header.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3 / 2;
constexpr int kRounds = 400;

// Takes each picture and keeps nothing but its first byte.
class DiscardingLayer final : public QZVideoLayerTarget {
public:
    void setFrameSize(int, int) override {}
    void display(const uint8_t* pPicture) override { last = pPicture[0]; }
    volatile uint8_t last = 0;
};

// The thread's CPU seconds for the rounds of work (the machine is shared: CPU time is not
// stretched by other processes as the wall clock is).
double SecondsFor(int rounds, const auto& work)
{
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (int i = 0; i < rounds; ++i)
        work(i);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

void BM_OverlayBltAgainstMemcpy(benchmark::State& state)
{
    UseStandInSurfaces(false);
    auto* platform = engine_test::FakeMediaPlatform::Make();
    auto* context = new site_test::EngineSiteContext(platform);
    context->AddRef();
    DiscardingLayer layer;
    QZxWindow window;
    window.window = static_cast<QZVideoLayerTarget*>(&layer);
    CQZBaseSite* site = site_test::MakeSite(context);
    site->AttachWindow(&window);
    site->SetSize({kWidth, kHeight});
    site->RecomputeClip();
    auto* surface = static_cast<CMacSurface*>(static_cast<CQZMacSite*>(site)->m_pVideoSurface);
    QZBitmapInfoHeader header = video_test::I420Header(kWidth, kHeight);
    surface->BeginOptimizedBlt(&header);

    std::vector<std::vector<uint8_t>> frames(2, std::vector<uint8_t>(kFrameBytes));
    for (size_t i = 0; i < kFrameBytes; ++i) {
        frames[0][i] = static_cast<uint8_t>(i * 7);
        frames[1][i] = static_cast<uint8_t>(i * 13);
    }
    std::vector<uint8_t> target(kFrameBytes);
    QZxRect dst{0, 0, kWidth, kHeight};
    QZxRect src{0, 0, kWidth, kHeight};
    // The first blit prepares the overlay for the format.
    surface->OptimizedBlt(frames[0].data(), dst, src);

    // The best of the iterations for each.
    double blt = 1e9;
    double copy = 1e9;
    for (auto _ : state) {
        blt = std::min(blt, SecondsFor(kRounds, [&](int i) { surface->OptimizedBlt(frames[i & 1].data(), dst, src); }));
        copy = std::min(copy, SecondsFor(kRounds, [&](int i) {
            std::memcpy(target.data(), frames[i & 1].data(), kFrameBytes);
            benchmark::DoNotOptimize(target.data());
        }));
    }
    state.counters["blt_share_of_memcpy_throughput"] = copy / blt;
    state.counters["overlay_mode"] = surface->m_nBltMode == kBltModeOverlay ? 1 : 0;

    surface->EndOptimizedBlt();
    site->DetachWindow();
    site->Release();
    context->Release();
    platform->Close();
    platform->Release();
}
BENCHMARK(BM_OverlayBltAgainstMemcpy)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_CompositionBltAgainstColorConvert(benchmark::State& state)
{
    UseStandInSurfaces(false);
    double ratio = 0;
    int boxes = 0;
    {
        site_test::SiteDrawingTree tree;
        tree.top->SetSize({kWidth, kHeight});
        auto* root = new site_test::TestRootSurface(tree.context, tree.top);
        root->AddRef();
        tree.top->SetRootSurface(root);
        CQZBaseSite* video = tree.AddChild({0, 0}, {kWidth, kHeight});
        CQZBaseSite* sibling = tree.AddChild({600, 300}, {80, 120});
        for (CQZBaseSite* site : {static_cast<CQZBaseSite*>(tree.top), video, sibling})
            site_test::SiteDrawingTree::GiveOpaqueFrame(site);
        tree.context->Pump();
        boxes = video->m_Region->count;

        std::vector<uint8_t> frame(kFrameBytes);
        for (size_t i = 0; i < kFrameBytes; ++i)
            frame[i] = static_cast<uint8_t>(i * 7);
        QZBitmapInfoHeader header = video_test::I420Header(kWidth, kHeight);
        CBaseSurface* surface = video->m_pVideoSurface;
        QZxRect dst{0, 0, kWidth, kHeight};
        QZxRect src{0, 0, kWidth, kHeight};
        surface->Blt(frame.data(), &header, dst, src);
        constexpr int rounds = 60;
        double blt = 1e9;
        double convert = 1e9;
        for (auto _ : state) {
            blt = std::min(blt, SecondsFor(rounds, [&](int) {
                QZxRect d = dst;
                QZxRect s = src;
                surface->Blt(frame.data(), &header, d, s);
            }));
            convert = std::min(convert, SecondsFor(rounds, [&](int) {
                root->m_pColorAccess->ColorConvert(root->m_nCompositionCID, root->m_pCompositionBuffer,
                                                   root->m_nCompositionWidth, root->m_nCompositionHeight,
                                                   root->m_lCompositionPitch, 0, 0, kWidth, kHeight, CID_I420,
                                                   frame.data(), kWidth, kHeight, kWidth, 0, 0, kWidth, kHeight);
            }));
        }
        ratio = blt / convert;
        tree.top->SetRootSurface(nullptr);
        root->Release();
    }
    state.counters["blt_time_over_convert"] = ratio;
    state.counters["boxes"] = boxes;
}
BENCHMARK(BM_CompositionBltAgainstColorConvert)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
