/*
 * Draws a layer tree with cairo, works out the area that needs redrawing and lists where GL layers
 * lie. For a frame, damagedRect is asked first and render then draws the tree within that area,
 * because render clears the change marks that damagedRect reads. Both take a layer's place from
 * its presentation values at the given time, so the two calls need the same time to agree. The
 * state kept between frames is in each layer's render state: the rectangle stored by one render
 * becomes the old area to repair in the next.
 */
#include "platform/graphics/ca_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/ca_gradient_layer.h"
#include "platform/graphics/ca_shape_layer.h"
#include "platform/graphics/cg_cairo.h"
#include "platform/graphics/gl_layer.h"

namespace {

// A layer's presentation geometry: the map from its bounds coordinates to its superlayer's, and its opacity.
struct RendererGeometry {
    cairo_matrix_t matrix;
    double opacity = 1;
    CGRect bounds;
};

// Reads the animated value and falls back to the model value when the variant holds another type.
// T comes from the fallback, so the fallback must have exactly the type the key's value has.
template <class T>
T rendererValue(const CALayer& layer, const char* key, double time, const T& fallback) {
    CAAnimationValue value = layer.presentationValueForKey(key, time);
    if (auto* typed = std::get_if<T>(&value)) return *typed;
    return fallback;
}

RendererGeometry rendererGeometry(const CALayer& layer, double time) {
    RendererGeometry geometry;
    geometry.bounds = rendererValue(layer, "bounds", time, layer.bounds());
    const CGPoint position = rendererValue(layer, "position", time, layer.position());
    const CGPoint anchor = rendererValue(layer, "anchorPoint", time, layer.anchorPoint());
    const CGAffineTransform t = rendererValue(layer, "transform", time, layer.transform());
    // An animated opacity may leave the range, while the group painting and the shown test below
    // expect 0 to 1.
    geometry.opacity = std::clamp(rendererValue(layer, "opacity", time, layer.opacity()), 0.0, 1.0);
    cairo_matrix_init_translate(&geometry.matrix, position.x, position.y);
    cairo_matrix_t affine;
    cairo_matrix_init(&affine, t.a, t.b, t.c, t.d, t.tx, t.ty);
    // cairo applies the first matrix before the second, so a point goes through the layer's
    // transform and then to the position. The translation added next comes before both and moves
    // the anchor point to the origin, so scaling and rotation turn about it. With bounds (5, 5,
    // 30, 40), anchor (0.5, 0.5), position (100, 100) and no transform, the point (20, 25) lands
    // on (100, 100) and the bounds' corner on (85, 80).
    cairo_matrix_multiply(&geometry.matrix, &affine, &geometry.matrix);
    cairo_matrix_translate(&geometry.matrix, -(geometry.bounds.origin.x + anchor.x * geometry.bounds.size.width),
                           -(geometry.bounds.origin.y + anchor.y * geometry.bounds.size.height));
    return geometry;
}

// The shape that casts the layer's shadow: its shadow path, else a shape layer's path, else its rounded bounds.
void rendererAddShadowShape(cairo_t* cr, const CALayer& layer, const CGRect& bounds) {
    // The order of these choices matters: an explicit shadow path wins over the layer's own shape.
    if (const auto& path = layer.shadowPath()) return CGCairoAddPath(cr, *path);
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&layer); shape && shape->path())
        return CGCairoAddPath(cr, *shape->path());
    CGCairoAddRoundedRect(cr, bounds, layer.cornerRadius());
}

// The area the layer itself paints, in its bounds coordinates.
CGRect rendererExtent(const CALayer& layer, const CGRect& bounds) {
    CGRect extent = bounds;
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&layer); shape && shape->path() && !shape->path()->isEmpty()) {
        // The stroke is centred on the path, so half its width lies outside, plus one unit for
        // soft edges: a line width of 4 widens the box by 3. The border needs no such margin,
        // since it is drawn inside the bounds.
        const double half = shape->lineWidth() / 2 + 1;
        extent = CGRectUnion(extent, CGRectInset(shape->path()->boundingBox(), -half, -half));
    }
    if (layer.shadowOpacity() > 0) {
        CGRect shadow = layer.shadowPath() && !layer.shadowPath()->isEmpty() ? layer.shadowPath()->boundingBox() : extent;
        // The blur spreads the shadow past its outline. With the default offset (0, -3) and radius
        // 3 the spread is 7, so bounds (0, 0, 100, 50) give a shadow of (-7, -10, 114, 64), and
        // damage has to cover that too.
        const double spread = layer.shadowRadius() * 2 + 1;
        shadow = CGRectInset(CGRectOffset(shadow, layer.shadowOffset().width, layer.shadowOffset().height), -spread, -spread);
        extent = CGRectUnion(extent, shadow);
    }
    return extent;
}

// The bounding box of a rectangle under the matrix, widened to whole units plus one for antialiasing.
CGRect rendererDeviceRect(const cairo_matrix_t& matrix, const CGRect& rect) {
    if (CGRectIsNull(rect)) return CGRectNull;
    double xs[4] = {CGRectGetMinX(rect), CGRectGetMaxX(rect), CGRectGetMinX(rect), CGRectGetMaxX(rect)};
    double ys[4] = {CGRectGetMinY(rect), CGRectGetMinY(rect), CGRectGetMaxY(rect), CGRectGetMaxY(rect)};
    for (int i = 0; i < 4; ++i) cairo_matrix_transform_point(&matrix, &xs[i], &ys[i]);
    // A rotated or skewed rectangle can have its extremes at any corner, so the four are compared.
    // A span from 0.5 to 10.2 becomes -1 to 12.
    const double x0 = std::floor(*std::min_element(xs, xs + 4)) - 1, x1 = std::ceil(*std::max_element(xs, xs + 4)) + 1;
    const double y0 = std::floor(*std::min_element(ys, ys + 4)) - 1, y1 = std::ceil(*std::max_element(ys, ys + 4)) + 1;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool rendererIsShown(const CALayer& layer, const RendererGeometry& geometry) {
    return !layer.isHidden() && geometry.opacity > 0;
}

// Wipes the record of a subtree that is not on screen, so that its old area is not counted as
// damage again later. The cached surfaces stay for when it is shown again.
void rendererForgetDrawn(CALayer& layer) {
    layer.renderState().drawnRect = CGRectNull;
    layer.renderState().removedDamage = CGRectNull;
    layer.clearChanges();
    for (const auto& sublayer : layer.sublayers()) rendererForgetDrawn(*sublayer);
}

// Collects where the layer and its descendants were last drawn. Sublayers may reach outside their
// superlayer, so the layer's own rectangle would not be enough.
CGRect rendererDrawnSubtree(CALayer& layer) {
    CGRect rect = layer.renderState().drawnRect;
    for (const auto& sublayer : layer.sublayers()) rect = CGRectUnion(rect, rendererDrawnSubtree(*sublayer));
    return rect;
}

// Adds the old and new areas of what changed to the damage, without clearing a mark, so asking
// twice gives the same answer. A layer that moved from 0..10 to 20..30 damages both places, each
// widened by one unit.
void rendererCollectDamage(CALayer& layer, const cairo_matrix_t& parentToRoot, bool ancestorChanged, double time,
                           CGRect& damage) {
    const bool changed = ancestorChanged || layer.isChanged();
    // Taken before the early return, so this area counts even when the layer itself holds no
    // change.
    damage = CGRectUnion(damage, layer.renderState().removedDamage);
    if (!changed && !layer.holdsChange()) return;
    // Needed just for the layer that changed itself: when an ancestor changed, its drawn subtree
    // has already brought in this layer's old area.
    if (layer.isChanged()) damage = CGRectUnion(damage, rendererDrawnSubtree(layer));
    const RendererGeometry geometry = rendererGeometry(layer, time);
    // A layer that has been hidden adds its old area above and nothing new.
    if (!rendererIsShown(layer, geometry)) return;
    cairo_matrix_t toRoot;
    cairo_matrix_multiply(&toRoot, &geometry.matrix, &parentToRoot);
    if (changed) damage = CGRectUnion(damage, rendererDeviceRect(toRoot, rendererExtent(layer, geometry.bounds)));
    // Passes the change down, since moving or fading a layer alters how its descendants look even
    // when they are unmarked.
    for (const auto& sublayer : layer.sublayers()) rendererCollectDamage(*sublayer, toRoot, changed, time, damage);
}

// Blurs an 8-bit alpha surface with three box passes each way, close to a Gaussian of the radius.
void rendererBlurAlpha(cairo_surface_t* surface, double radius) {
    // The half width of the box in pixels: a radius of 3 gives 2, so a window of 5 pixels. Below a
    // radius of about 0.87 it rounds to 0 and the mask stays sharp.
    const int box = static_cast<int>(std::lround(radius / 1.73));
    if (box <= 0) return;
    // cairo must finish its pending drawing before the pixels are touched directly, and must be
    // told afterwards that they changed.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(width, height)));
    // Blurs one row or column in place with a running sum, for count of at least 1; step is 1
    // along a row and the stride down a column. The copy in line is needed because the loop
    // overwrites pixels it still has to subtract. Indices past an end repeat the edge pixel. With
    // box 1, the pixels 0 0 90 0 0 become 0 30 30 30 0.
    auto pass = [&](int count, int step, std::uint8_t* start) {
        for (int i = 0; i < count; ++i) line[i] = start[i * step];
        int sum = 0;
        for (int i = -box; i <= box; ++i) sum += line[std::clamp(i, 0, count - 1)];
        for (int i = 0; i < count; ++i) {
            start[i * step] = static_cast<std::uint8_t>(sum / (2 * box + 1));
            sum += line[std::min(i + box + 1, count - 1)] - line[std::max(i - box, 0)];
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < height; ++y) pass(width, 1, data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) pass(height, stride, data + x);
    }
    cairo_surface_mark_dirty(surface);
}

void rendererDrawShadow(cairo_t* cr, const CALayer& layer, const CGRect& bounds) {
    if (layer.shadowOpacity() <= 0 || !layer.shadowColor()) return;
    const CGColor& color = *layer.shadowColor();
    cairo_save(cr);
    cairo_translate(cr, layer.shadowOffset().width, layer.shadowOffset().height);
    cairo_new_path(cr);
    rendererAddShadowShape(cr, layer, bounds);
    double x0, y0, x1, y1;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // The square root of the determinant is the mean scale of the matrix: at two pixels a unit, a
    // shadow radius of 3 blurs over 6 pixels.
    const double deviceScale = std::sqrt(std::fabs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
    const double blur = layer.shadowRadius() * deviceScale;
    // A blur under half a pixel would not show, so the shape is filled directly in the shadow
    // colour.
    if (blur < 0.5) {
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * layer.shadowOpacity());
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    // The shape is drawn into an alpha mask in device pixels, blurred there and laid down in the colour.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // Room for the blur to fade out: with a blur of 3, three passes of half width 2 reach 6
    // pixels, which is this margin.
    const double margin = std::ceil(blur * 2);
    const double left = std::floor(std::min(x0, x1)) - margin, top = std::floor(std::min(y0, y1)) - margin;
    const int width = static_cast<int>(std::ceil(std::fabs(x1 - x0)) + 2 * margin + 1);
    const int height = static_cast<int>(std::ceil(std::fabs(y1 - y0)) + 2 * margin + 1);
    // A mask with a side of 16384 pixels or more is not made, and the layer is then drawn without
    // a shadow.
    if (width > 0 && height > 0 && width < 16384 && height < 16384) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_t* maskContext = cairo_create(mask);
        cairo_translate(maskContext, -left, -top);
        // Takes over the matrix under which the path was copied, after the shadow offset, so that
        // the replayed outline falls on the same device pixels, shifted by the mask's corner.
        cairo_transform(maskContext, &matrix);
        cairo_append_path(maskContext, path);
        cairo_fill(maskContext);
        cairo_destroy(maskContext);
        rendererBlurAlpha(mask, blur);
        // The mask is already in device pixels, so the layer's matrix must not be applied to it a
        // second time.
        cairo_identity_matrix(cr);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * layer.shadowOpacity());
        cairo_mask_surface(cr, mask, left, top);
        cairo_surface_destroy(mask);
    }
    cairo_path_destroy(path);
    // The path is not part of what cairo_restore brings back, so the outline would otherwise stay
    // in the context and join the next shape.
    cairo_new_path(cr);
    cairo_restore(cr);
}

// The rectangle the contents picture of the size (in points) takes within the bounds under the gravity.
CGRect rendererContentsRect(const std::string& gravity, const CGRect& bounds, const CGSize& size) {
    const double bw = bounds.size.width, bh = bounds.size.height;
    if (gravity == kCAGravityResizeAspect || gravity == kCAGravityResizeAspectFill) {
        if (size.width <= 0 || size.height <= 0) return bounds;
        const double sx = bw / size.width, sy = bh / size.height;
        // The smaller scale fits the whole picture, the larger covers the bounds. A 200 by 100
        // picture in bounds of 100 by 100 has scales 0.5 and 1: fitted it is 100 by 50 at (0, 25),
        // filling it is 200 by 100 at (-50, 0).
        const double s = gravity == kCAGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        const double w = size.width * s, h = size.height * s;
        return CGRectMake(bounds.origin.x + (bw - w) / 2, bounds.origin.y + (bh - h) / 2, w, h);
    }
    // The edge gravities keep the picture's size and start from the centred place, moving it along
    // one axis; y grows downwards here. A name that matches none of them, "resize" included,
    // stretches the picture to the bounds.
    double x = bounds.origin.x + (bw - size.width) / 2, y = bounds.origin.y + (bh - size.height) / 2;
    if (gravity == kCAGravityTop) y = bounds.origin.y;
    else if (gravity == kCAGravityBottom) y = bounds.origin.y + bh - size.height;
    else if (gravity == kCAGravityLeft) x = bounds.origin.x;
    else if (gravity == kCAGravityRight) x = bounds.origin.x + bw - size.width;
    else if (gravity != kCAGravityCenter) return bounds;
    return CGRectMake(x, y, size.width, size.height);
}

void rendererDrawPicture(cairo_t* cr, cairo_surface_t* surface, const CALayer& layer, const CGRect& bounds) {
    const double pixelsWide = cairo_image_surface_get_width(surface), pixelsHigh = cairo_image_surface_get_height(surface);
    const double scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
    const CGRect center = layer.contentsCenter();
    CGCairoCaps caps;
    if (center != CGRect{{0, 0}, {1, 1}}) {
        // The caps are in picture pixels: a centre of (0.25, 0.25, 0.5, 0.5) on a 40 by 40 picture
        // leaves 10 pixels on each side.
        caps.left = center.origin.x * pixelsWide;
        caps.top = center.origin.y * pixelsHigh;
        caps.right = (1 - CGRectGetMaxX(center)) * pixelsWide;
        caps.bottom = (1 - CGRectGetMaxY(center)) * pixelsHigh;
    }
    // The gravity works in points, so the pixel size is divided by the scale: 80 pixels at scale 2
    // take 40 points.
    const CGRect target = rendererContentsRect(layer.contentsGravity(), bounds, {pixelsWide / scale, pixelsHigh / scale});
    CGCairoDrawSurface(cr, surface, target, scale, caps);
}

// A GL layer's picture as a surface, with the present it came from.
struct RendererPresentedSurface {
    std::uint64_t present = 0;
    CGCairoSurfacePtr surface;
};

// Where a GL layer's renderbuffer picture goes within its bounds; null without a renderbuffer.
CGRect rendererGLContentsRect(const CAEAGLLayer& layer, const CGRect& bounds) {
    if (layer.drawableWidth() == 0 || layer.drawableHeight() == 0) return CGRectNull;
    const double scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
    return rendererContentsRect(layer.contentsGravity(), bounds,
                                {static_cast<double>(layer.drawableWidth()) / scale, static_cast<double>(layer.drawableHeight()) / scale});
}

// A gradient layer's linear gradient over its bounds (rounded like its background).
void rendererDrawGradient(cairo_t* cr, const CAGradientLayer& layer, const CGRect& bounds) {
    const auto& colors = layer.colors();
    if (colors.empty()) return;
    const double x0 = bounds.origin.x + layer.startPoint().x * bounds.size.width;
    const double y0 = bounds.origin.y + layer.startPoint().y * bounds.size.height;
    const double x1 = bounds.origin.x + layer.endPoint().x * bounds.size.width;
    const double y1 = bounds.origin.y + layer.endPoint().y * bounds.size.height;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Spreads the colours evenly, three of them at 0, 0.5 and 1. A single colour is handled
        // apart, since the division would be by zero. A null colour adds no stop but keeps its
        // share of the spacing.
        const double offset = colors.size() == 1 ? 0 : static_cast<double>(i) / static_cast<double>(colors.size() - 1);
        if (const auto& color = colors[i])
            cairo_pattern_add_color_stop_rgba(pattern, offset, color->red, color->green, color->blue, color->alpha);
    }
    cairo_new_path(cr);
    CGCairoAddRoundedRect(cr, bounds, layer.cornerRadius());
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this gives up just the one from its
    // creation.
    cairo_pattern_destroy(pattern);
}

// Paints what lies between background and sublayers: gradient, contents picture, GL picture, then
// shape, later ones on top.
void rendererDrawContents(cairo_t* cr, CALayer& layer, const CGRect& bounds, CARendererGLLayers glLayers) {
    if (auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer)) rendererDrawGradient(cr, *gradient, bounds);
    if (const auto& contents = layer.contents()) {
        CALayerRenderState& state = layer.renderState();
        if (state.cachedContents != contents) {
            state.cachedContents = contents;
            state.cachedSurface = CGCairoSurfaceFromImage(*contents);
        }
        if (state.cachedSurface) rendererDrawPicture(cr, static_cast<cairo_surface_t*>(state.cachedSurface.get()), layer, bounds);
    }
    // Applies the same test and the same target rectangle as rendererCollectGLLayers, so that the
    // holes match the places listed there. A GL layer with a contents picture shows that picture
    // and gets no hole.
    if (auto* gl = dynamic_cast<CAEAGLLayer*>(&layer); gl && !layer.contents() && glLayers == CARendererGLLayers::Holes) {
        gl->setCompositedOnGPU(true);
        const CGRect target = rendererGLContentsRect(*gl, bounds);
        if (!CGRectIsNull(target)) {
            cairo_save(cr);
            cairo_new_path(cr);
            cairo_rectangle(cr, target.origin.x, target.origin.y, target.size.width, target.size.height);
            // Erases what has been drawn in the rectangle instead of painting over it. The restore
            // brings back the normal operator, without which the sublayers would erase too.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    } else if (auto* gl = dynamic_cast<CAEAGLLayer*>(&layer); gl && !layer.contents()) {
        // The picture is read back at the next present once a renderer shows the layer; its surface is
        // made again only after a new present.
        gl->setKeepsPresentedPicture(true);
        CALayerRenderState& state = layer.renderState();
        auto cached = std::static_pointer_cast<RendererPresentedSurface>(state.cachedSurface);
        if (!cached || cached->present != gl->presentCount()) {
            const GLLayerPicture picture = gl->copyPresentedPicture();
            cached = std::make_shared<RendererPresentedSurface>();
            cached->present = gl->presentCount();
            if (picture.width > 0 && picture.height > 0)
                cached->surface = CGCairoOpaqueSurfaceFromRGBA(picture.rgba.data(), picture.width, picture.height);
            state.cachedSurface = cached;
        }
        if (cached->surface) rendererDrawPicture(cr, cached->surface.get(), layer, bounds);
    }
    if (auto* shape = dynamic_cast<CAShapeLayer*>(&layer); shape && shape->path()) {
        cairo_new_path(cr);
        CGCairoAddPath(cr, *shape->path());
        if (shape->fillColor()) {
            CGCairoSetColor(cr, *shape->fillColor());
            // Keeps the path for the stroke, which goes over the fill and so shows at its full
            // width.
            cairo_fill_preserve(cr);
        }
        if (shape->strokeColor() && shape->lineWidth() > 0) {
            CGCairoSetColor(cr, *shape->strokeColor());
            cairo_set_line_width(cr, shape->lineWidth());
            cairo_stroke_preserve(cr);
        }
        cairo_new_path(cr);
    }
}

// Draws a layer and its sublayers from back to front: shadow, background, contents, the delegate's
// drawing, sublayers, border. The context carries its own matrix for drawing, while parentToRoot
// is tracked apart for the stored rectangles and the clip test, so a caller's extra scale on the
// context does not disturb them.
void rendererDrawLayer(cairo_t* cr, CALayer& layer, const cairo_matrix_t& parentToRoot, const CGRect& clip, double time,
                       CARendererGLLayers glLayers) {
    // Cleared before anything is drawn, because a sublayer with a running animation marks its
    // superlayers again during the recursion. Clearing at the end would lose that mark and stop
    // the animation's frames.
    layer.clearChanges();
    layer.renderState().removedDamage = CGRectNull;
    const RendererGeometry geometry = rendererGeometry(layer, time);
    if (!rendererIsShown(layer, geometry)) {
        rendererForgetDrawn(layer);
        return;
    }
    cairo_matrix_t toRoot;
    cairo_matrix_multiply(&toRoot, &geometry.matrix, &parentToRoot);
    const CGRect& bounds = geometry.bounds;
    // Stores the whole painted area, not its part within the clip, since a later change has to
    // repair the whole.
    layer.renderState().drawnRect = rendererDeviceRect(toRoot, rendererExtent(layer, bounds));
    const bool drawSelf = CGRectIntersectsRect(layer.renderState().drawnRect, clip);

    cairo_save(cr);
    cairo_transform(cr, &geometry.matrix);
    const bool group = geometry.opacity < 1;
    // Collects the layer with its sublayers in one picture, so the opacity is applied once to the
    // result. Fading each part separately would let the background show through where a sublayer
    // covers it.
    if (group) cairo_push_group(cr);
    if (drawSelf) {
        // Shadow and background come before the clip to the bounds, so a masking layer still shows
        // its shadow outside them.
        rendererDrawShadow(cr, layer, bounds);
        if (const auto& background = layer.backgroundColor(); background && background->alpha > 0) {
            cairo_new_path(cr);
            CGCairoAddRoundedRect(cr, bounds, layer.cornerRadius());
            CGCairoSetColor(cr, *background);
            cairo_fill(cr);
        }
    }
    // Limits the mask to the contents and sublayers; the matching restore lifts it before the
    // border is drawn.
    cairo_save(cr);
    if (layer.masksToBounds()) {
        cairo_new_path(cr);
        CGCairoAddRoundedRect(cr, bounds, layer.cornerRadius());
        cairo_clip(cr);
    }
    if (drawSelf) {
        rendererDrawContents(cr, layer, bounds, glLayers);
        if (auto delegate = layer.delegate()) {
            cairo_save(cr);
            delegate->drawLayerInContext(layer, cr);
            cairo_restore(cr);
        }
    }
    // Sublayers of a layer that does not mask may lie outside its own area, so they are visited
    // even when the layer misses the clip. The loop runs over a copy of the list because a
    // delegate called on the way may change the tree.
    if (drawSelf || !layer.masksToBounds())
        for (const auto& sublayer : std::vector<CALayerPtr>(layer.sublayers()))
            rendererDrawLayer(cr, *sublayer, toRoot, clip, time, glLayers);
    else
        for (const auto& sublayer : layer.sublayers()) rendererForgetDrawn(*sublayer);
    cairo_restore(cr);
    if (drawSelf && layer.borderWidth() > 0 && layer.borderColor()) {
        cairo_new_path(cr);
        // A stroke is centred on its outline, so moving the outline in by half the width keeps the
        // border within the bounds. A border of 2 with corner radius 8 follows an outline 1 unit
        // in with radius 7.
        const double half = layer.borderWidth() / 2;
        CGCairoAddRoundedRect(cr, CGRectInset(bounds, half, half), std::max(0.0, layer.cornerRadius() - half));
        CGCairoSetColor(cr, *layer.borderColor());
        cairo_set_line_width(cr, layer.borderWidth());
        cairo_stroke(cr);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, geometry.opacity);
    }
    cairo_restore(cr);
    // Marks the layer again after its drawing, so that the next damagedRect includes it and the
    // animation goes on.
    if (layer.hasRunningAnimations(time)) layer.markChanged();
}

// Walks the tree in drawing order, superlayers before their sublayers, so later places lie above
// earlier ones. The opacities multiply on the way down: 0.5 within 0.5 gives 0.25.
void rendererCollectGLLayers(CALayer& layer, const cairo_matrix_t& parentToRoot, const CGRect& visible, double opacity,
                             double time, std::vector<CARendererGLLayerPlace>& places) {
    const RendererGeometry geometry = rendererGeometry(layer, time);
    if (!rendererIsShown(layer, geometry)) return;
    cairo_matrix_t toRoot;
    cairo_matrix_multiply(&toRoot, &geometry.matrix, &parentToRoot);
    opacity *= geometry.opacity;
    if (auto* gl = dynamic_cast<CAEAGLLayer*>(&layer); gl && !layer.contents()) {
        const CGRect target = rendererGLContentsRect(*gl, geometry.bounds);
        if (!CGRectIsNull(target)) {
            CARendererGLLayerPlace place;
            // The place shares ownership of the layer, which therefore has to be held by a shared
            // pointer already.
            place.layer = std::static_pointer_cast<CAEAGLLayer>(gl->shared_from_this());
            // The corners go row by row, left before right: a transformed picture need not be an
            // upright rectangle, so the four points are kept instead of a box.
            const double xs[4] = {CGRectGetMinX(target), CGRectGetMaxX(target), CGRectGetMinX(target), CGRectGetMaxX(target)};
            const double ys[4] = {CGRectGetMinY(target), CGRectGetMinY(target), CGRectGetMaxY(target), CGRectGetMaxY(target)};
            for (int i = 0; i < 4; ++i) {
                place.corners[i] = {xs[i], ys[i]};
                cairo_matrix_transform_point(&toRoot, &place.corners[i].x, &place.corners[i].y);
            }
            place.visible = visible;
            place.opacity = opacity;
            places.push_back(std::move(place));
        }
    }
    // Masking superlayers narrow the area for their sublayers by the upright box around their
    // bounds, widened as in rendererDeviceRect. A subtree with nothing left in view is skipped.
    const CGRect inner = layer.masksToBounds() ? CGRectIntersection(visible, rendererDeviceRect(toRoot, geometry.bounds)) : visible;
    if (CGRectIsNull(inner) || CGRectIsEmpty(inner)) return;
    for (const auto& sublayer : layer.sublayers()) rendererCollectGLLayers(*sublayer, toRoot, inner, opacity, time, places);
}

}  // namespace

// Null when nothing changed, which render accepts and draws nothing for. The result is in the
// coordinates the root's own position refers to.
CGRect CARenderer::damagedRect(CALayer& root, double time) {
    CGRect damage = CGRectNull;
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    rendererCollectDamage(root, identity, false, time, damage);
    return damage;
}

// The clip is in the context's coordinates on entry, the same space as damagedRect's result. Marks
// are cleared even for layers outside the clip, so a clip smaller than the damage would leave the
// rest stale.
void CARenderer::render(cairo_t* cr, CALayer& root, const CGRect& clip, double time, CARendererGLLayers glLayers) {
    if (CGRectIsNull(clip)) return;
    cairo_save(cr);
    cairo_rectangle(cr, clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
    cairo_clip(cr);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    rendererDrawLayer(cr, root, identity, clip, time, glLayers);
    cairo_restore(cr);
}

// Drops the marks without drawing and leaves the stored rectangles alone, so they still tell what
// was last drawn. Subtrees that hold no change are skipped.
void CARenderer::forgetChanges(CALayer& root, double time) {
    if (!root.holdsChange()) return;
    // Comes before the sublayers, since one that stays marked marks its superlayers again.
    root.clearChanges();
    for (const auto& sublayer : root.sublayers()) forgetChanges(*sublayer, time);
    // As after drawing: a layer whose animations run stays marked, so that its next frames come (a sheet
    // sliding in from below the screen draws nothing in its first frame).
    if (!root.isHidden() && root.hasRunningAnimations(time)) root.markChanged();
}

void CARenderer::collectGLLayers(CALayer& root, double time, std::vector<CARendererGLLayerPlace>& places) {
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    // Starts with a rectangle so large that, in effect, just the masking layers limit what is
    // visible.
    rendererCollectGLLayers(root, identity, CGRectMake(-1e9, -1e9, 2e9, 2e9), 1, time, places);
}
