// Every engine's content layer in the video view, sized as the player screen's layout sizes it: the
// container sets the content layer's frame through the layer tree, and the layout pass that follows must
// give each GL layer a renderbuffer of the view's size (in portrait and, rotated, in landscape).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/MediaPlayer/KZFMPlayerLayer.h"
#include "app/MediaPlayer/KZVideoView.h"
#include "framework/clientkit/videolayer/video_layer.h"
#include "platform/avfoundation/av_player_layer.h"
#include "platform/graphics/egl_display.h"

namespace {

struct LayerKind {
    const char* name;
    std::function<std::shared_ptr<CAEAGLLayer>()> make;
};

TEST(KZVideoViewLayers, EveryEnginesLayerGetsStorageOfTheViewsSizeFromTheViewsLayout) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY)
        GTEST_SKIP() << "no EGL display on Mesa's surfaceless platform: " << eglSharedDisplay().error;
    const LayerKind kinds[] = {
        {"platform player layer", [] { return AVPlayerLayer::playerLayerWithPlayer(std::make_shared<AVQueuePlayer>()); }},
        {"OpenGL player layer", [] { return std::make_shared<KZFMPlayerLayer>(); }},
        {"framework video layer", [] { return std::shared_ptr<CAEAGLLayer>(VideoLayer::init()); }},
    };
    for (const LayerKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto view = std::make_shared<KZVideoView>(CGRectMake(0, 0, 320, 180));
        const std::shared_ptr<CAEAGLLayer> layer = kind.make();
        ASSERT_TRUE(layer);
        view->setContentLayer(layer);
        view->layoutIfNeeded();
        EXPECT_EQ(layer->drawableWidth(), 320u);
        EXPECT_EQ(layer->drawableHeight(), 180u);
        view->setFrame(CGRectMake(0, 0, 180, 320));
        view->layoutIfNeeded();
        EXPECT_EQ(layer->drawableWidth(), 180u);
        EXPECT_EQ(layer->drawableHeight(), 320u);
    }
}

}  // namespace
