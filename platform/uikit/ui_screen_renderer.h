#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/ca_renderer.h"
#include "platform/graphics/cg_cairo.h"
#include "platform/graphics/cg_geometry.h"

class UIView;

// A drawn picture: straight RGBA, 4 bytes a pixel, top row first, with the scale it was drawn at.
struct UIRenderedPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    double scale = 1;
    std::vector<std::uint8_t> rgba;
    // The pixel at (x, y) in pixels; transparent black outside.
    std::array<std::uint8_t, 4> pixelAt(std::size_t x, std::size_t y) const;
    // The pixel at a point (in points, times the scale).
    std::array<std::uint8_t, 4> pixelAtPoint(double x, double y) const;
};

// Draws one view and what it holds, laid out first, at its frame's size and the scale, over transparency,
// with its animations as they stand now or at the time (seconds of CACurrentMediaTime).
UIRenderedPicture UIRenderView(UIView& view, double scale);
UIRenderedPicture UIRenderView(UIView& view, double scale, double time);

// Seconds until the status bar's clock turns to its next minute. The clock keeps the time of day on the
// run-loop clock (the wall clock moved on as far as tests stepped the run-loop clock).
double UIStatusBarSecondsUntilNextMinute();

// The main screen's picture: the application's shown windows composited by window level over black,
// the status bar (unless hidden: a strip with the clock, light for the default style, dark for light
// content, along the top of the interface as it is turned), then the alerts and action sheets on screen
// over a dimmed screen, in the screen's (portrait) coordinates, kept between frames and redrawn only where the view tree
// changed.
class UIScreenRenderer {
public:
    explicit UIScreenRenderer(double scale);

    double scale() const { return scale_; }
    // Lays the windows out, then draws the area that changed since the last frame. Returns that area in
    // points; CGRectNull when nothing changed and nothing was drawn.
    CGRect renderFrame();
    // The same with the animations as they stand at the time (seconds of CACurrentMediaTime).
    CGRect renderFrameAtTime(double time);
    // Frames that drew something.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // The next frame draws everything.
    void invalidate() { invalid_ = true; }
    // When on, GL layers are left to a GPU compositor: their places are cleared to transparency in the
    // picture and each frame lists them in glLayers().
    void setCompositesGLLayers(bool composites) {
        compositesGLLayers_ = composites;
        invalid_ = true;
    }
    bool compositesGLLayers() const { return compositesGLLayers_; }
    // The shown GL layers at the last frame, in drawing order, in the picture's pixels.
    const std::vector<CARendererGLLayerPlace>& glLayers() const { return glLayers_; }
    // The screen's pixels as they are now.
    cairo_surface_t* surface() const { return surface_.get(); }
    UIRenderedPicture picture() const;

private:
    double scale_;
    CGSize size_;
    CGCairoSurfacePtr surface_;
    // The windows and panels the last frame showed, held weakly: a view made anew where a gone one lay in
    // memory is another view, and the screen is drawn again whole.
    std::vector<std::weak_ptr<UIView>> lastWindows_;
    std::string lastStatusBar_;
    CGRect lastStatusBarFrame_ = CGRectNull;
    bool invalid_ = true;
    bool compositesGLLayers_ = false;
    std::vector<CARendererGLLayerPlace> glLayers_;
    std::uint64_t framesDrawn_ = 0;
};
