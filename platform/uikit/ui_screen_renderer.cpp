#include "platform/uikit/ui_screen_renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/ca_renderer.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_modal_panel.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

std::array<std::uint8_t, 4> UIRenderedPicture::pixelAt(std::size_t x, std::size_t y) const {
    if (x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = rgba.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::array<std::uint8_t, 4> UIRenderedPicture::pixelAtPoint(double x, double y) const {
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

int screenRendererPixels(double points, double scale) { return std::max(1, static_cast<int>(std::lround(points * scale))); }

}  // namespace

UIRenderedPicture UIRenderView(UIView& view, double scale) {
    view.layoutIfNeeded();
    const CGRect frame = view.frame();
    auto surface = CGCairoCreateSurface(screenRendererPixels(frame.size.width, scale), screenRendererPixels(frame.size.height, scale));
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -frame.origin.x, -frame.origin.y);
    CARenderer::render(cr, *view.layer(), frame, CACurrentMediaTime());
    cairo_destroy(cr);
    return screenRendererPicture(surface.get(), scale);
}

UIScreenRenderer::UIScreenRenderer(double scale) : scale_(scale > 0 ? scale : 1) {}

CGRect UIScreenRenderer::renderFrame() {
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    if (!surface_ || size != size_) {
        size_ = size;
        surface_ = CGCairoCreateSurface(screenRendererPixels(size.width, scale_), screenRendererPixels(size.height, scale_));
        invalid_ = true;
    }
    // The windows by level, then the alerts and sheets over them.
    std::vector<UIViewPtr> roots;
    for (const auto& window : UIApplication::sharedApplication()->windows()) roots.push_back(window);
    const std::vector<UIViewPtr> panels = UIModalPanelsOnScreen();
    std::vector<const void*> shown;
    for (const auto& root : roots) shown.push_back(root.get());
    for (const auto& panel : panels) shown.push_back(panel.get());
    for (const auto& root : roots) root->layoutIfNeeded();
    for (const auto& panel : panels) panel->layoutIfNeeded();
    const double time = CACurrentMediaTime();
    CGRect damage = CGRectNull;
    if (invalid_ || shown != lastWindows_) {
        damage = CGRectMake(0, 0, size.width, size.height);
    } else {
        for (const auto& root : roots) damage = CGRectUnion(damage, CARenderer::damagedRect(*root->layer(), time));
        for (const auto& panel : panels) damage = CGRectUnion(damage, CARenderer::damagedRect(*panel->layer(), time));
        damage = CGRectIntersection(damage, CGRectMake(0, 0, size.width, size.height));
    }
    invalid_ = false;
    lastWindows_ = std::move(shown);
    if (CGRectIsNull(damage) || CGRectIsEmpty(damage)) return CGRectNull;
    // Whole pixels, so that antialiased edges at the damage's border are drawn once.
    const double x0 = std::floor(damage.origin.x * scale_) / scale_, y0 = std::floor(damage.origin.y * scale_) / scale_;
    const double x1 = std::ceil(CGRectGetMaxX(damage) * scale_) / scale_, y1 = std::ceil(CGRectGetMaxY(damage) * scale_) / scale_;
    damage = CGRectMake(x0, y0, x1 - x0, y1 - y0);
    cairo_t* cr = cairo_create(surface_.get());
    cairo_scale(cr, scale_, scale_);
    cairo_rectangle(cr, damage.origin.x, damage.origin.y, damage.size.width, damage.size.height);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    for (const auto& root : roots) CARenderer::render(cr, *root->layer(), damage, time);
    if (!panels.empty()) {
        // Modal panels dim what is under them.
        cairo_rectangle(cr, damage.origin.x, damage.origin.y, damage.size.width, damage.size.height);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
        cairo_fill(cr);
    }
    for (const auto& panel : panels) CARenderer::render(cr, *panel->layer(), damage, time);
    cairo_destroy(cr);
    cairo_surface_flush(surface_.get());
    ++framesDrawn_;
    return damage;
}

UIRenderedPicture UIScreenRenderer::picture() const {
    if (!surface_) return {};
    return screenRendererPicture(surface_.get(), scale_);
}
