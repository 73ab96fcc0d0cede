// The Vistrel renderer's chain at 1280x720 I420, untimed: whole-frame packets through the
// format object, the reassembler and the decoder adapter into the scripted codec (which fills
// each picture with one byte, so that the decoder itself costs next to nothing), then the border
// crop and the display path into the recording site. Reported: how many times the real-time
// rate of a 30 fps stream the chain runs (target 8), in the monolithic mode and in the
// distributed one, where every picture is copied out of the decoder's buffer.
#include <benchmark/benchmark.h>

#include <chrono>

#include "framework/video/vistrel/twx_test_rig.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kFrames = 300;
constexpr uint32_t kFrameMs = 33;

struct Run {
    double ratio = 0;
    double shown = 0;
    double width = 0;
};

Run RunUntimed(bool distributed)
{
    TWXStreamFields fields;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.framesPerSecond = 30u << 16;
    TWXTestRig t(fields);
    t.rig.Renderer()->decodeThread = false;
    t.Codec().image.width = kWidth;
    t.Codec().image.height = kHeight;
    if (distributed) {
        t.Codec().acceptsDistributed = true;
        t.rig.Context()->Prefs()->SetText("VideoBoost\\MonolithicCodec", "0");
    }
    if (t.Start() != QZR_OK)
        return {};
    CVideoRenderer* r = t.rig.Renderer();
    r->SetUntimedRendering(true);
    r->OnBegin(0);
    r->OnTimeSync(0);
    const size_t before = t.rig.Site()->shown.size();
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kFrames; ++i)
        t.SendFrame(i * kFrameMs, uint8_t(i), i % 30 == 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const size_t shown = t.rig.Site()->shown.size() - before;
    const auto& blts = t.rig.Site()->surface->blts;
    return {seconds > 0 ? (double(shown) / seconds) / 30.0 : 0, double(shown),
            blts.empty() ? 0.0 : double(blts.back().header.width)};
}

void BM_VistrelRendererUntimed(benchmark::State& state)
{
    Run run;
    for (auto _ : state)
        run = RunUntimed(state.range(0) != 0);
    state.counters["realtime_ratio_30fps"] = run.ratio;
    state.counters["pictures_shown"] = run.shown;
    state.counters["width"] = run.width;
}
BENCHMARK(BM_VistrelRendererUntimed)->Arg(0)->Arg(1)->ArgName("distributed")->Unit(benchmark::kMillisecond);

}  // namespace
