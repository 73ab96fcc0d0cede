/*
 * Sets up an offscreen compositor and, where DISPLAY is set and SDL can open a window, a presenter
 * for that window. Each composite call draws one layer at the picture area into the offscreen
 * target, then copies the drawn area to the window. The target is drawn the same way with or
 * without a window.
 */
#include "bench/picture_path/window_buffer.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "platform/uikit/ui_display_connection.h"

WindowBuffer::WindowBuffer() {
    std::string reason;
    if (const char* display = std::getenv("DISPLAY"); display && *display && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        window_ = SDL_CreateWindow("picture path", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWindowWidth, kWindowHeight, 0);
        if (window_) presenter_ = displayConnectionPresenter(window_);
    }
    compositor_ = UIGLCompositor::createOffscreen(kWindowWidth, kWindowHeight, &reason);
    picture_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowWidth, kWindowHeight);
    cairo_matrix_init_identity(&placement_.pictureToTarget);
    placement_.targetWidth = kWindowWidth;
    placement_.targetHeight = kWindowHeight;
}

WindowBuffer::~WindowBuffer() {
    // The presenter was made from window_, so it goes before the window is destroyed, and the
    // window goes before the video subsystem is shut down.
    compositor_.reset();
    presenter_.reset();
    cairo_surface_destroy(picture_);
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool WindowBuffer::composite(const std::shared_ptr<CAEAGLLayer>& layer) {
    CARendererGLLayerPlace place;
    place.layer = layer;
    const double x0 = CGRectGetMinX(kPictureArea), x1 = CGRectGetMaxX(kPictureArea);
    const double y0 = CGRectGetMinY(kPictureArea), y1 = CGRectGetMaxY(kPictureArea);
    // Row by row, not around the outline: (0, 0), (640, 0), (0, 360), (640, 360).
    place.corners[0] = {x0, y0};
    place.corners[1] = {x1, y0};
    place.corners[2] = {x0, y1};
    place.corners[3] = {x1, y1};
    place.visible = kPictureArea;
    if (!compositor_->composite(picture_, CGRectNull, {place}, placement_)) return false;
    if (!presenter_) return true;
    const CGRect area = compositor_->lastDrawnArea();
    // With nothing drawn or nothing read back the window keeps its last picture; the offscreen
    // frame was still composited, so the call succeeds.
    if (CGRectIsNull(area) || !compositor_->readTargetArea(area, presenter_->pixels(), presenter_->pitch())) return true;
    presenter_->present(static_cast<int>(area.origin.x), static_cast<int>(area.origin.y), static_cast<int>(area.size.width),
                        static_cast<int>(area.size.height));
    return true;
}
