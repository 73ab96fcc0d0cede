/*
 * Draws views into Cairo image surfaces and hands the pixels out as RGBA pictures. A single view
 * is drawn afresh into a surface of its own, while the screen renderer keeps one surface between
 * frames and repaints only the damaged rectangle. A frame gathers windows and modal panels, lays
 * them out, works out the damage, then paints windows, status bar, dimming and panels in that
 * order under one clip. What the last frame showed is remembered, so that the next can tell
 * whether the views or the status bar differ.
 */
#include "platform/uikit/ui_screen_renderer.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>

#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/ca_renderer.h"
#include "platform/graphics/gl_layer.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_modal_panel.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_text.h"
#include "platform/uikit/ui_window.h"

std::array<std::uint8_t, 4> UIRenderedPicture::pixelAt(std::size_t x, std::size_t y) const {
    if (x >= width || y >= height) return {0, 0, 0, 0};
    // Rows follow each other without padding: in a picture 320 wide, pixel (10, 2) starts at byte
    // (2 * 320 + 10) * 4 = 2600.
    const std::uint8_t* p = rgba.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::array<std::uint8_t, 4> UIRenderedPicture::pixelAtPoint(double x, double y) const {
    // Checked before the cast, since turning a negative double into an unsigned size is undefined.
    // Fractions are cut off, so 11.5 points is pixel 23 at scale 2 and pixel 11 at scale 1.
    if (x < 0 || y < 0) return {0, 0, 0, 0};
    return pixelAt(static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale));
}

namespace {

UIRenderedPicture screenRendererPicture(cairo_surface_t* surface, double scale) {
    UIRenderedPicture picture;
    picture.width = static_cast<std::size_t>(cairo_image_surface_get_width(surface));
    picture.height = static_cast<std::size_t>(cairo_image_surface_get_height(surface));
    picture.scale = scale;
    picture.rgba = CGCairoSurfaceRGBAPixels(surface);
    return picture;
}

std::chrono::system_clock::time_point statusBarNow() {
    // How far the run-loop clock stands ahead of the steady clock: next to nothing until something
    // steps it. Added to the wall clock, it makes the status bar's time move with the stepped
    // clock.
    const auto stepped = NSRunLoop::now() - std::chrono::steady_clock::now();
    return std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(stepped);
}

// The status bar's clock, hours and minutes of local time.
std::string screenRendererClock() {
    const std::time_t now = std::chrono::system_clock::to_time_t(statusBarNow());
    std::tm local{};
    localtime_r(&now, &local);
    // Room for "23:59" and its terminator.
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// What the status bar shows now, as a text that changes whenever its picture does.
std::string screenRendererStatusBarLook(const UIApplication& app) {
    // The time is left out while the bar is hidden, so a turning minute causes no redraw.
    if (app.isStatusBarHidden()) return "hidden";
    return std::to_string(app.statusBarStyle()) + "/" + std::to_string(app.statusBarOrientation()) + "/" +
           screenRendererClock();
}

void screenRendererDrawStatusBar(cairo_t* cr, const UIApplication& app) {
    const CGRect frame = app.statusBarFrame();
    if (app.isStatusBarHidden() || CGRectIsEmpty(frame)) return;
    const bool dark = app.statusBarStyle() == UIStatusBarStyleLightContent;
    cairo_save(cr);
    cairo_rectangle(cr, frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    cairo_set_source_rgb(cr, dark ? 0 : 0.94, dark ? 0 : 0.94, dark ? 0 : 0.94);
    cairo_fill(cr);
    // The strip's own coordinates: along the interface's top edge, however the screen is turned.
    double angle = 0;
    switch (app.statusBarOrientation()) {
        case UIInterfaceOrientationLandscapeRight: angle = std::numbers::pi / 2; break;
        case UIInterfaceOrientationLandscapeLeft: angle = -std::numbers::pi / 2; break;
        case UIInterfaceOrientationPortraitUpsideDown: angle = std::numbers::pi; break;
        default: break;
    }
    // The exact comparison holds because the angle was set from these same expressions just above.
    const bool across = angle == std::numbers::pi / 2 || angle == -std::numbers::pi / 2;
    // In landscape the frame is a tall strip: 20 x 568 gives a length of 568 and a depth of 20.
    const double length = across ? frame.size.height : frame.size.width;
    const double depth = across ? frame.size.width : frame.size.height;
    // With the origin at the strip's middle, turning keeps the strip in place, and what follows
    // can measure from -length / 2 to length / 2 in every orientation.
    cairo_translate(cr, CGRectGetMidX(frame), CGRectGetMidY(frame));
    cairo_rotate(cr, angle);
    const UIFont font(UIFont::boldSystemFontName(), 12);
    const CGColor ink{dark ? 1.0 : 0.0, dark ? 1.0 : 0.0, dark ? 1.0 : 0.0, 1};
    const CGRect line = CGRectMake(-length / 2, -font.lineHeight() / 2, length, font.lineHeight());
    UITextDraw(cr, screenRendererClock(), font, ink, line, {NSTextAlignmentCenter, NSLineBreakByClipping, 1});
    // The battery at the far end.
    cairo_set_source_rgb(cr, ink.red, ink.green, ink.blue);
    cairo_set_line_width(cr, 1);
    // For a strip 320 x 20 the outline runs from 129.5 to 151.5 across and -4.5 to 4.5 down. The
    // half points make the one-point line cover whole points; the filling, 132 to 149 and -3 to 3,
    // leaves a gap inside it.
    cairo_rectangle(cr, length / 2 - 30.5, -depth / 4 + 0.5, 22, depth / 2 - 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, length / 2 - 28, -depth / 4 + 2, 17, depth / 2 - 4);
    cairo_fill(cr);
    cairo_restore(cr);
}

// At least one pixel, so that a view with an empty frame still gets a surface.
int screenRendererPixels(double points, double scale) { return std::max(1, static_cast<int>(std::lround(points * scale))); }

}  // namespace

double UIStatusBarSecondsUntilNextMinute() {
    const double seconds = std::chrono::duration<double>(statusBarNow().time_since_epoch()).count();
    // Above 0 and up to 60: 75 seconds gives 45, and a time exactly on the minute gives 60 rather
    // than 0, so a timer set from it does not fire at once.
    return 60 - std::fmod(seconds, 60);
}

UIRenderedPicture UIRenderView(UIView& view, double scale) { return UIRenderView(view, scale, CACurrentMediaTime()); }

UIRenderedPicture UIRenderView(UIView& view, double scale, double time) {
    // Laid out before the drawing, so that the layers already have their places.
    view.layoutIfNeeded();
    const CGRect frame = view.frame();
    auto surface = CGCairoCreateSurface(screenRendererPixels(frame.size.width, scale), screenRendererPixels(frame.size.height, scale));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    // The view's frame is in its parent's coordinates. Moving by its origin puts the frame's top
    // left corner at pixel (0, 0), wherever the view lies.
    cairo_translate(cr, -frame.origin.x, -frame.origin.y);
    CARenderer::render(cr, *view.layer(), frame, time);
    cairo_destroy(cr);
    return screenRendererPicture(surface.get(), scale);
}

UIScreenRenderer::UIScreenRenderer(double scale) : scale_(scale > 0 ? scale : 1) {}

CGRect UIScreenRenderer::renderFrame() { return renderFrameAtTime(CACurrentMediaTime()); }

CGRect UIScreenRenderer::renderFrameAtTime(double time) {
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    // A new surface holds nothing of the earlier frames, so a change of the main screen's size has
    // to draw everything.
    if (!surface_ || size != size_) {
        size_ = size;
        surface_ = CGCairoCreateSurface(screenRendererPixels(size.width, scale_), screenRendererPixels(size.height, scale_));
        invalid_ = true;
    }
    // The windows by level, then the alerts and sheets over them.
    std::vector<UIViewPtr> roots;
    for (const auto& window : UIApplication::sharedApplication()->windows())
        if (window->isOnMainScreen()) roots.push_back(window);
    const std::vector<UIViewPtr> panels = UIModalPanelsOnScreen();
    std::vector<UIViewPtr> shown = roots;
    shown.insert(shown.end(), panels.begin(), panels.end());
    // The order counts as well as the members, so a view shown, gone or restacked redraws the
    // whole screen. The form of std::equal with both ends also finds lists of different lengths
    // unequal, and a view that has died locks to null.
    const bool sameViews = std::equal(shown.begin(), shown.end(), lastWindows_.begin(), lastWindows_.end(),
                                      [](const UIViewPtr& now, const std::weak_ptr<UIView>& before) { return now == before.lock(); });
    // Layout can move layers, so it runs before the damage is asked for; otherwise those moves
    // would be missed in this frame.
    for (const auto& root : roots) root->layoutIfNeeded();
    for (const auto& panel : panels) panel->layoutIfNeeded();
    CGRect damage = CGRectNull;
    if (invalid_ || !sameViews) {
        damage = CGRectMake(0, 0, size.width, size.height);
    } else {
        for (const auto& root : roots) damage = CGRectUnion(damage, CARenderer::damagedRect(*root->layer(), time));
        for (const auto& panel : panels) damage = CGRectUnion(damage, CARenderer::damagedRect(*panel->layer(), time));
        // Damage beyond the screen's edge is cut off here, which can leave nothing to draw.
        damage = CGRectIntersection(damage, CGRectMake(0, 0, size.width, size.height));
    }
    auto app = UIApplication::sharedApplication();
    const std::string statusBar = screenRendererStatusBarLook(*app);
    if (statusBar != lastStatusBar_) {
        // Both the old and the new strip, so that a bar that was turned or hidden is also wiped
        // from where it last was.
        damage = CGRectUnion(damage, CGRectUnion(lastStatusBarFrame_, app->statusBarFrame()));
        damage = CGRectIntersection(damage, CGRectMake(0, 0, size.width, size.height));
        lastStatusBar_ = statusBar;
        lastStatusBarFrame_ = app->statusBarFrame();
    }
    invalid_ = false;
    lastWindows_.assign(shown.begin(), shown.end());
    // Rebuilt before the early return below, so the list is up to date even after a frame that
    // draws nothing.
    glLayers_.clear();
    if (compositesGLLayers_) {
        for (const auto& root : roots) CARenderer::collectGLLayers(*root->layer(), time, glLayers_);
        for (const auto& panel : panels) CARenderer::collectGLLayers(*panel->layer(), time, glLayers_);
        for (CARendererGLLayerPlace& place : glLayers_) {
            // The compositor samples the layer's renderbuffer itself: its presents need no Cairo redraw,
            // only a composite once the drawing is done.
            place.layer->setCompositedOnGPU(true);
            for (CGPoint& corner : place.corners) corner = {corner.x * scale_, corner.y * scale_};
            place.visible = CGRectMake(place.visible.origin.x * scale_, place.visible.origin.y * scale_,
                                       place.visible.size.width * scale_, place.visible.size.height * scale_);
        }
    }
    if (CGRectIsNull(damage) || CGRectIsEmpty(damage)) {
        // Changes that no one can see are dropped, so that the next change in these trees is told
        // to the display again.
        for (const auto& root : roots) CARenderer::forgetChanges(*root->layer(), time);
        for (const auto& panel : panels) CARenderer::forgetChanges(*panel->layer(), time);
        return CGRectNull;
    }
    // Whole pixels, so that antialiased edges at the damage's border are drawn once.
    const double x0 = std::floor(damage.origin.x * scale_) / scale_, y0 = std::floor(damage.origin.y * scale_) / scale_;
    const double x1 = std::ceil(CGRectGetMaxX(damage) * scale_) / scale_, y1 = std::ceil(CGRectGetMaxY(damage) * scale_) / scale_;
    damage = CGRectMake(x0, y0, x1 - x0, y1 - y0);
    cairo_t* cr = cairo_create(surface_.get());
    cairo_scale(cr, scale_, scale_);
    // Everything is drawn within the damage alone: the status bar too, which is drawn whole, so that what lies
    // outside keeps the dimming it was drawn with.
    cairo_rectangle(cr, damage.origin.x, damage.origin.y, damage.size.width, damage.size.height);
    cairo_clip(cr);
    // cairo_clip uses up the current path, so the rectangle is laid down again for the fill. The
    // black wipes the last frame's pixels, which would otherwise show through translucent windows.
    cairo_rectangle(cr, damage.origin.x, damage.origin.y, damage.size.width, damage.size.height);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    const CARendererGLLayers glLayers = compositesGLLayers_ ? CARendererGLLayers::Holes : CARendererGLLayers::Pictures;
    for (const auto& root : roots) CARenderer::render(cr, *root->layer(), damage, time, glLayers);
    screenRendererDrawStatusBar(cr, *app);
    if (!panels.empty()) {
        // Modal panels dim what is under them.
        cairo_rectangle(cr, damage.origin.x, damage.origin.y, damage.size.width, damage.size.height);
        // White under a panel comes out as 255 * 0.6 = 153. The area was painted anew above, so
        // the dimming never adds up from frame to frame.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
        cairo_fill(cr);
    }
    for (const auto& panel : panels) CARenderer::render(cr, *panel->layer(), damage, time, glLayers);
    cairo_destroy(cr);
    // Finishes pending drawing, so that the pixels can be read straight from surface().
    cairo_surface_flush(surface_.get());
    ++framesDrawn_;
    return damage;
}

UIRenderedPicture UIScreenRenderer::picture() const {
    // Before the first frame the picture is empty, with a width and height of 0.
    if (!surface_) return {};
    return screenRendererPicture(surface_.get(), scale_);
}
