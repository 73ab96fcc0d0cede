#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "platform/graphics/ca_layer.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/gl_layer.h"
#include "platform/uikit/ui_gl_compositor.h"

// The window the picture-path benches composite into: the window's 640 x 1136 pixels, the picture area
// 640 x 360 at its top, on an offscreen compositor (Mesa's surfaceless platform).
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 1136;
inline const CGRect kPictureArea = CGRectMake(0, 0, 640, 360);

// The window's composition: the GL layer at the picture area under a cleared Cairo picture.
class WindowBuffer {
public:
    WindowBuffer() {
        std::string reason;
        compositor_ = UIGLCompositor::createOffscreen(kWindowWidth, kWindowHeight, &reason);
        picture_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowWidth, kWindowHeight);
        cairo_matrix_init_identity(&placement_.pictureToTarget);
        placement_.targetWidth = kWindowWidth;
        placement_.targetHeight = kWindowHeight;
    }
    ~WindowBuffer() { cairo_surface_destroy(picture_); }
    WindowBuffer(const WindowBuffer&) = delete;
    WindowBuffer& operator=(const WindowBuffer&) = delete;
    bool ready() const { return compositor_ != nullptr; }
    bool composite(const std::shared_ptr<CAEAGLLayer>& layer) {
        CARendererGLLayerPlace place;
        place.layer = layer;
        const double x0 = CGRectGetMinX(kPictureArea), x1 = CGRectGetMaxX(kPictureArea);
        const double y0 = CGRectGetMinY(kPictureArea), y1 = CGRectGetMaxY(kPictureArea);
        place.corners[0] = {x0, y0};
        place.corners[1] = {x1, y0};
        place.corners[2] = {x0, y1};
        place.corners[3] = {x1, y1};
        place.visible = kPictureArea;
        return compositor_->composite(picture_, CGRectNull, {place}, placement_);
    }
    // Waits for the GPU: reads the buffer back once.
    void finish() { compositor_->readTarget(); }

private:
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
