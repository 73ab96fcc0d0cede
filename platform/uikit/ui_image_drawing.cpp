/*
 * Draws an image into a rectangle through a cairo surface that is made from its picture on the
 * first draw and reused afterwards. Upright images go straight to the surface drawing with their
 * caps; the others are drawn around the rectangle's middle under a temporary transform.
 */
#include <cairo.h>

#include <numbers>

#include "platform/graphics/cg_cairo.h"
#include "platform/uikit/ui_image.h"

void UIImage::drawInRect(cairo_t* cr, const CGRect& rect) const {
    if (!cr || CGRectIsEmpty(rect)) return;
    // The attempt is made once: if there is no picture, surface_ stays null and later draws do
    // nothing as well.
    std::call_once(surfaceOnce_, [this] {
        if (auto picture = CGImage()) surface_ = CGCairoSurfaceFromImage(picture);
    });
    if (!surface_) return;
    const double scale = scale_ > 0 ? scale_ : 1;
    if (orientation_ == UIImageOrientationUp) {
        // Insets are in points and the surface in pixels, so an inset of 10 at scale 2 is a cap of
        // 20.
        const CGCairoCaps caps{capInsets_.top * scale, capInsets_.left * scale, capInsets_.bottom * scale,
                               capInsets_.right * scale};
        CGCairoDrawSurface(cr, surface_.get(), rect, scale, resizable_ ? caps : CGCairoCaps{});
        return;
    }
    // The stored picture is laid around the rectangle's middle, turned and mirrored as its orientation says.
    const bool quarterTurn = orientation_ == UIImageOrientationLeft || orientation_ == UIImageOrientationRight ||
                             orientation_ == UIImageOrientationLeftMirrored || orientation_ == UIImageOrientationRightMirrored;
    // Relies on the enum listing the mirrored orientations last.
    const bool mirrored = orientation_ >= UIImageOrientationUpMirrored;
    double angle = 0;
    switch (orientation_) {
        case UIImageOrientationDown:
        case UIImageOrientationDownMirrored: angle = std::numbers::pi; break;
        case UIImageOrientationLeft:
        case UIImageOrientationLeftMirrored: angle = -std::numbers::pi / 2; break;
        case UIImageOrientationRight:
        case UIImageOrientationRightMirrored: angle = std::numbers::pi / 2; break;
        default: break;
    }
    const CGRect r = CGRectStandardize(rect);
    // The size before turning: a 20 by 40 rectangle with a quarter turn is drawn 40 by 20 from
    // (-20, -10), and the turn makes it fill the rectangle.
    const double width = quarterTurn ? r.size.height : r.size.width;
    const double height = quarterTurn ? r.size.width : r.size.height;
    cairo_save(cr);
    cairo_translate(cr, CGRectGetMidX(r), CGRectGetMidY(r));
    cairo_rotate(cr, angle);
    // Cairo applies the latest transform to the drawing first, so the picture is flipped left to
    // right and then turned. Swapping the two calls would reverse the direction of the quarter
    // turns.
    if (mirrored) cairo_scale(cr, -1, 1);
    CGCairoDrawSurface(cr, surface_.get(), CGRectMake(-width / 2, -height / 2, width, height), scale);
    cairo_restore(cr);
}
