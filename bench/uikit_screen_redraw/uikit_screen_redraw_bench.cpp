// The screen renderer at scale 2 on the tablet's screen: (a) a full redraw of a screen holding a 60-cell
// collection view whose cells show an image and a label; (b) the redraw after one of those labels changes,
// which should take at most a tenth of (a); (c) a 1280 x 720 video layer of the FFmpeg engine, updated
// every frame, composited with controls above it, which should take at most a quarter of the 33 ms frame
// interval of 30 fps video: in software (read back at each present, composited by Cairo), on the GPU
// compositor (sampled in place, the controls uploaded where they changed), and the video's GL work alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZFMPlayerLayer.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/graphics/egl_display.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_gl_compositor.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_progress_view.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_screen_renderer.h"
#include "platform/uikit/ui_window.h"

namespace {

void redrawBenchTablet() {
    NSUserDefaults::standardUserDefaults()->setObject(Value(std::string("tablet")), UIDeviceInterfaceIdiomKey);
}

UIImagePtr redrawBenchImage(int seed) {
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<std::uint8_t>(i * 7 + seed * 40);
        rgba[i + 1] = static_cast<std::uint8_t>(i / 256 + seed * 13);
        rgba[i + 2] = static_cast<std::uint8_t>(200 - seed * 3);
        rgba[i + 3] = 255;
    }
    return std::make_shared<UIImage>(64, 64, std::move(rgba), 2.0);
}

class RedrawBenchCell : public UICollectionViewCell {
public:
    RedrawBenchCell() {
        image = std::make_shared<UIImageView>(CGRectMake(4, 4, 112, 64));
        image->setContentMode(UIViewContentModeScaleAspectFill);
        image->setClipsToBounds(true);
        label = std::make_shared<UILabel>(CGRectMake(4, 70, 112, 20));
        label->setFont(UIFont::systemFontOfSize(13));
        contentView()->addSubview(image);
        contentView()->addSubview(label);
        contentView()->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    }
    UIImageViewPtr image;
    UILabelPtr label;
};

struct RedrawBenchItems : UICollectionViewDataSource {
    long numberOfItemsInSection(UICollectionView&, long) override { return 60; }
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& path) override {
        auto cell = std::static_pointer_cast<RedrawBenchCell>(view.dequeueReusableCellWithReuseIdentifier("cell", path));
        cell->image->setImage(redrawBenchImage(static_cast<int>(path.row % 7)));
        cell->label->setText("Video number " + std::to_string(path.row));
        return cell;
    }
};

// The screen of 60 cells (six columns of ten), shown in the key window.
struct RedrawBenchGrid {
    RedrawBenchGrid() {
        redrawBenchTablet();
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        layout->setItemSize({120, 95});
        layout->setMinimumInteritemSpacing(8);
        layout->setMinimumLineSpacing(6);
        collection = std::make_shared<UICollectionView>(window->bounds(), layout);
        collection->registerCellFactory("cell", [] { return std::make_shared<RedrawBenchCell>(); });
        collection->setDataSource(items);
        window->addSubview(collection);
        window->makeKeyAndVisible();
        renderer.renderFrame();
    }
    std::shared_ptr<RedrawBenchItems> items = std::make_shared<RedrawBenchItems>();
    UIWindowPtr window;
    std::shared_ptr<UICollectionView> collection;
    UIScreenRenderer renderer{2};
};

void BM_FullRedrawOfSixtyCells(benchmark::State& state) {
    RedrawBenchGrid grid;
    for (auto _ : state) {
        grid.renderer.invalidate();
        benchmark::DoNotOptimize(grid.renderer.renderFrame());
    }
}
BENCHMARK(BM_FullRedrawOfSixtyCells)->Unit(benchmark::kMillisecond);

void BM_RedrawAfterOneLabelChanges(benchmark::State& state) {
    RedrawBenchGrid grid;
    auto cell = std::static_pointer_cast<RedrawBenchCell>(grid.collection->cellForItemAtIndexPath({0, 27}));
    int change = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cell->label->setText("Changed " + std::to_string(++change));
        benchmark::DoNotOptimize(grid.renderer.renderFrame());
    }
    const std::chrono::duration<double> changed = std::chrono::steady_clock::now() - start;
    // The reference: full redraws of the same screen, timed after the changes.
    constexpr int kFullRedraws = 20;
    const auto fullStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kFullRedraws; ++i) {
        grid.renderer.invalidate();
        benchmark::DoNotOptimize(grid.renderer.renderFrame());
    }
    const std::chrono::duration<double> full = std::chrono::steady_clock::now() - fullStart;
    state.counters["share_of_full_redraw"] =
        (changed / static_cast<double>(state.iterations())) / (full / static_cast<double>(kFullRedraws));
}
BENCHMARK(BM_RedrawAfterOneLabelChanges)->Unit(benchmark::kMillisecond);

void BM_VideoLayerUnderControlsEveryFrame(benchmark::State& state) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError("no EGL display");
        return;
    }
    redrawBenchTablet();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::blackColor());
    auto video = std::make_shared<KZFMPlayerLayer>();
    video->setBounds(CGRectMake(0, 0, 1280, 720));
    video->setPosition({384, 400});
    video->setTransform(CGAffineTransformMakeScale(0.6, 0.6));
    video->layoutIfNeeded();
    window->layer()->addSublayer(video);
    // The controls over the picture: a bar with two buttons, a time label and a progress bar.
    auto bar = std::make_shared<UIView>(CGRectMake(0, 560, 768, 64));
    bar->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
    auto play = std::make_shared<UIButton>(CGRectMake(10, 10, 44, 44));
    play->setTitle("Play", UIControlStateNormal);
    auto done = std::make_shared<UIButton>(CGRectMake(700, 10, 60, 44));
    done->setTitle("Done", UIControlStateNormal);
    auto time = std::make_shared<UILabel>(CGRectMake(64, 10, 100, 44));
    time->setTextColor(UIColor::whiteColor());
    auto progress = std::make_shared<UIProgressView>(CGRectMake(170, 30, 500, 4));
    for (const UIViewPtr& view : std::vector<UIViewPtr>{play, done, time, progress}) bar->addSubview(view);
    window->addSubview(bar);
    window->makeKeyAndVisible();

    std::vector<std::uint8_t> frame(1280 * 720 * 3 / 2, 128);
    KZFMPlayerLayerPicture picture;
    picture.pixelFormat = kKZFMPixelFormatYUV420P;
    picture.pixelsWide = 1280;
    picture.pixelsHigh = 720;
    picture.planes[0] = frame.data();
    picture.planes[1] = frame.data() + 1280 * 720;
    picture.planes[2] = frame.data() + 1280 * 720 * 5 / 4;
    // The argument: 1 composites in software, 2 on the GPU compositor, 0 measures the video's GL work
    // alone (draw and present; read back too once a software render has shown the layer).
    const bool composite = state.range(0) != 0;
    const bool onGPU = state.range(0) == 2;
    UIScreenRenderer renderer(1);
    renderer.setCompositesGLLayers(onGPU);
    std::string reason;
    auto compositor = onGPU ? UIGLCompositor::createOffscreen(768, 1024, &reason) : nullptr;
    if (onGPU && !compositor) {
        state.SkipWithError(reason.c_str());
        return;
    }
    UIGLCompositorPlacement placement;
    cairo_matrix_init_identity(&placement.pictureToTarget);
    placement.targetWidth = 768;
    placement.targetHeight = 1024;
    renderer.renderFrame();
    int number = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++number;
        std::fill(frame.begin(), frame.begin() + 1280 * 720, static_cast<std::uint8_t>(16 + number % 200));
        time->setText("0:" + std::to_string(number % 60));
        progress->setProgress(static_cast<float>(number % 100) / 100);
        video->drawVideoFrame(picture);
        NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
        if (!composite) continue;
        const CGRect damage = renderer.renderFrame();
        if (compositor) compositor->composite(renderer.surface(), damage, renderer.glLayers(), placement);
        benchmark::DoNotOptimize(damage);
    }
    // The reference: the frame interval of 30 fps video, in wall time since the driver works on threads
    // of its own.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const std::chrono::duration<double> frameInterval{1.0 / 30};
    state.counters["share_of_frame_interval"] = elapsed / static_cast<double>(state.iterations()) / frameInterval;
    EAGLContext::setCurrentContext(nullptr);
}
BENCHMARK(BM_VideoLayerUnderControlsEveryFrame)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
