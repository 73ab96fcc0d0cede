#pragma once

#include <cairo.h>

#include <memory>

struct SDL_Window;

#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/gl_layer.h"
#include "platform/uikit/ui_gl_compositor.h"
#include "platform/uikit/ui_window_presenter.h"

// The window the picture-path benches composite into: the window's 640 x 1136 pixels, the picture area
// 640 x 360 at its top, composited offscreen on Mesa's surfaceless platform. With DISPLAY set the frames
// are also shown in a window on that X server as the program's display shows them: the area each frame
// drew is read back and copied into the window through memory shared with the server.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 1136;
inline const CGRect kPictureArea = CGRectMake(0, 0, 640, 360);

// The window's composition: the GL layer at the picture area under a cleared Cairo picture.
class WindowBuffer {
public:
    WindowBuffer();
    ~WindowBuffer();
    WindowBuffer(const WindowBuffer&) = delete;
    WindowBuffer& operator=(const WindowBuffer&) = delete;
    bool ready() const { return compositor_ != nullptr; }
    // Whether the frames are shown in an X window.
    bool isWindow() const { return presenter_ != nullptr; }
    bool composite(const std::shared_ptr<CAEAGLLayer>& layer);
    // Waits for the GPU: reads the buffer back once.
    void finish() { compositor_->readTarget(); }

private:
    SDL_Window* window_ = nullptr;
    std::unique_ptr<UIWindowPresenter> presenter_;
    std::unique_ptr<UIGLCompositor> compositor_;
    cairo_surface_t* picture_ = nullptr;
    UIGLCompositorPlacement placement_;
};

// Laid out as the player screen's container does, and composited on the GPU as the window does.
template <class Layer>
void layOut(const std::shared_ptr<Layer>& layer) {
    layer->setCompositedOnGPU(true);
    const CALayerPtr content = layer;
    content->setFrame(kPictureArea);
    content->layoutIfNeeded();
}
