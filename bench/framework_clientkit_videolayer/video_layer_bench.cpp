// The video layer's frame path as a decoder drives it: setData (queued as it stands, or repacked to
// four-byte rows), the texture upload and the draw, on Mesa's surfaceless platform (llvmpipe). Each
// iteration is one frame, from setData to its present; "fps" is frames per second and "x30fps" the
// ratio to the real-time rate of a 30 fps stream. Target: x30fps of 2 or more at 1280 x 720. The third
// argument 1 refuses ES 2.0 contexts, so the layer draws through its ES 1.1 fallback (the frame converted
// to 5-6-5 on the CPU).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/clientkit/videolayer/video_layer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_context.h"
#include "platform/graphics/egl_display.h"

namespace {

std::vector<uint8_t> I420Frame(int width, int height)
{
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    std::vector<uint8_t> frame(luma + 2 * chroma);
    for (size_t i = 0; i < luma; ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = luma; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(128 + (i & 31));
    return frame;
}

// Drains the main queue until the layer has presented past the count (false after many passes).
bool PresentedPast(VideoLayer& layer, uint64_t count)
{
    for (long pass = 0; pass < 100000000; ++pass) {
        if (layer.presentCount() > count)
            return true;
        DispatchQueue::drainMainQueue();
    }
    return false;
}

void BM_FramePath(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    NSRunLoop::mainRunLoop();
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError("no EGL display on Mesa's surfaceless platform");
        return;
    }
    std::unique_ptr<EAGLRenderingAPIRefusedScope> noES2;
    if (state.range(2) == 1)
        noES2 = std::make_unique<EAGLRenderingAPIRefusedScope>(EAGLRenderingAPI::OpenGLES2);
    auto layer = VideoLayer::init();
    if (!layer->renderer() || layer->useES1() != (state.range(2) == 1)) {
        state.SkipWithError("the layer has not the renderer asked for");
        return;
    }
    layer->setFrame(CGRectMake(0, 0, width, height));
    layer->layoutIfNeeded();
    layer->setFrameWith(width, height);
    layer->setScalingMode(1);
    // The textures are made on the first draw after the sizes.
    const std::vector<uint8_t> frame = I420Frame(width, height);
    layer->setData(frame.data());
    layer->display();
    if (!PresentedPast(*layer, 0)) {
        state.SkipWithError("the layer never presented");
        return;
    }
    for (auto _ : state) {
        const uint64_t before = layer->presentCount();
        layer->setData(frame.data());
        layer->display();
        if (!PresentedPast(*layer, before)) {
            state.SkipWithError("a frame was not presented");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x30fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 30.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FramePath)
    ->ArgNames({"width", "height", "es1"})
    ->Args({1280, 720, 0})
    ->Args({1278, 720, 0})
    ->Args({1920, 1080, 0})
    ->Args({1280, 720, 1})
    ->Args({1278, 720, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
