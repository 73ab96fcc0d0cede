// Upload, draw and present of one picture on the FFmpeg engine's GL layer on Mesa's surfaceless
// platform: planar YUV 4:2:0 and BGRA at 1080p, drawn 1:1 and scaled down to 720p. Wall time, since the
// driver rasterises on threads of its own. Set against 30 pictures a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/MediaPlayer/KZFMPlayerLayer.h"
#include "platform/graphics/egl_display.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void drawPictures(benchmark::State& state, int format, double layerWidth, double layerHeight) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError(eglSharedDisplay().error.c_str());
        return;
    }
    auto layer = std::make_shared<KZFMPlayerLayer>();
    layer->setBounds(CGRectMake(0, 0, layerWidth, layerHeight));
    layer->layoutIfNeeded();
    const std::size_t chroma = static_cast<std::size_t>(((kWidth + 1) / 2) * ((kHeight + 1) / 2));
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(kWidth * kHeight), 120);
    std::vector<std::uint8_t> u(chroma, 100);
    std::vector<std::uint8_t> v(chroma, 160);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kWidth * kHeight * 4), 90);
    KZFMPlayerLayerPicture picture;
    picture.pixelFormat = format;
    picture.pixelsWide = kWidth;
    picture.pixelsHigh = kHeight;
    if (format == kKZFMPixelFormatYUV420P) {
        picture.planes[0] = luma.data();
        picture.planes[1] = u.data();
        picture.planes[2] = v.data();
    } else {
        picture.planes[0] = bgra.data();
    }
    for (auto _ : state) {
        layer->drawVideoFrame(picture);
        // Presenting only flushes; finishing makes each iteration pay for its own drawing.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    // The reference: 30 pictures a second, the frame rate of the video the layer shows; above 1 the
    // layer keeps up with it.
    state.counters["x30fps"] = benchmark::Counter(static_cast<double>(state.iterations()) / 30, benchmark::Counter::kIsRate);
}

void BM_DrawYUV1080p(benchmark::State& state) { drawPictures(state, kKZFMPixelFormatYUV420P, kWidth, kHeight); }
void BM_DrawYUV1080pOn720p(benchmark::State& state) { drawPictures(state, kKZFMPixelFormatYUV420P, 1280, 720); }
void BM_DrawBGRA1080p(benchmark::State& state) { drawPictures(state, kKZFMPixelFormatBGRA, kWidth, kHeight); }

BENCHMARK(BM_DrawYUV1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawYUV1080pOn720p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBGRA1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
