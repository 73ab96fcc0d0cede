/*
 * Turns drawing calls into a list of operations and repeats the fills, strokes and clears on a
 * Cairo target when there is one. Each call copies the current state into a new operation, appends
 * it, and passes the stored entry to drawOnTarget, so the record and the target work from the same
 * values. Paths gather in a current path until a fill or stroke takes it. The free functions
 * forward to the context and do nothing when it is null.
 */
#include "platform/graphics/cg_recording_context.h"

#include "platform/graphics/cg_cairo.h"

void CGRecordingContext::drawOnTarget(const Operation& operation) {
    if (!target_) return;
    cairo_t* cr = target_;
    cairo_save(cr);
    // Cairo's save and restore do not cover the current path, so a path left on the target would
    // otherwise be drawn along with this operation.
    cairo_new_path(cr);
    cairo_set_operator(cr, operation.blendMode == CGBlendMode::Clear ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_OVER);
    // A clear carries no colour; Cairo's clear operator ignores the source.
    if (operation.color) CGCairoSetColor(cr, *operation.color);
    if (operation.path) CGCairoAddPath(cr, *operation.path);
    else cairo_rectangle(cr, operation.rect.origin.x, operation.rect.origin.y, operation.rect.size.width, operation.rect.size.height);
    if (operation.kind == Kind::StrokePath) {
        cairo_set_line_width(cr, operation.lineWidth);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void CGRecordingContext::restoreGState() {
    // A restore without a matching save leaves the state as it is.
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
}

void CGRecordingContext::fillRect(const CGRect& rect) {
    // The state is stored by value, so changing the colour or line width later does not alter
    // operations already recorded.
    operations_.push_back({Kind::FillRect, rect, nullptr, state_.fill, state_.blendMode, state_.lineWidth, {}});
    drawOnTarget(operations_.back());
}

void CGRecordingContext::clearRect(const CGRect& rect) {
    // The blend mode is fixed to Clear here, whatever mode the state holds.
    operations_.push_back({Kind::ClearRect, rect, nullptr, nullptr, CGBlendMode::Clear, state_.lineWidth, {}});
    drawOnTarget(operations_.back());
}

void CGRecordingContext::addPath(const CGPathRef& path) {
    if (!path) return;
    // The points are copied into a path of the context's own, so later edits to the caller's path
    // do not reach it. Adding a path without points still creates a current path, and the next
    // fill or stroke then records an operation.
    if (!currentPath_) currentPath_ = CGPathCreateMutable();
    for (const auto& subpath : path->subpaths()) {
        if (subpath.points.empty()) continue;
        // Starting each subpath with a move keeps it from being joined to the one before; taking
        // its front point is why empty ones are skipped.
        currentPath_->moveToPoint(subpath.points.front());
        for (std::size_t i = 1; i < subpath.points.size(); ++i) currentPath_->addLineToPoint(subpath.points[i]);
        if (subpath.closed) currentPath_->closeSubpath();
    }
}

void CGRecordingContext::fillPath() {
    if (!currentPath_) return;
    // Moving the path into the record leaves the member null, so the next addPath begins a fresh
    // path and cannot change the recorded one. The null rectangle goes unused, because
    // drawOnTarget prefers the path.
    operations_.push_back({Kind::FillPath, CGRectNull, std::move(currentPath_), state_.fill, state_.blendMode,
                           state_.lineWidth, {}});
    drawOnTarget(operations_.back());
    currentPath_.reset();
}

void CGRecordingContext::strokePath() {
    if (!currentPath_) return;
    operations_.push_back({Kind::StrokePath, CGRectNull, std::move(currentPath_), state_.stroke, state_.blendMode,
                           state_.lineWidth, {}});
    drawOnTarget(operations_.back());
    currentPath_.reset();
}

void CGRecordingContext::recordText(const std::string& text, const CGRect& rect, CGColorRef color) {
    // Unlike the other operations this one is not passed to drawOnTarget, which would fill the
    // rectangle instead of drawing text.
    operations_.push_back({Kind::DrawText, rect, nullptr, std::move(color), state_.blendMode, state_.lineWidth, text});
}

void CGContextSetFillColorWithColor(const CGRecordingContextRef& context, const CGColorRef& color) {
    if (context) context->setFillColor(color);
}
void CGContextSetStrokeColorWithColor(const CGRecordingContextRef& context, const CGColorRef& color) {
    if (context) context->setStrokeColor(color);
}
void CGContextSetLineWidth(const CGRecordingContextRef& context, double width) {
    if (context) context->setLineWidth(width);
}
void CGContextSetBlendMode(const CGRecordingContextRef& context, CGBlendMode mode) {
    if (context) context->setBlendMode(mode);
}
void CGContextSaveGState(const CGRecordingContextRef& context) {
    if (context) context->saveGState();
}
void CGContextRestoreGState(const CGRecordingContextRef& context) {
    if (context) context->restoreGState();
}
void CGContextFillRect(const CGRecordingContextRef& context, const CGRect& rect) {
    if (context) context->fillRect(rect);
}
void CGContextClearRect(const CGRecordingContextRef& context, const CGRect& rect) {
    if (context) context->clearRect(rect);
}
void CGContextAddPath(const CGRecordingContextRef& context, const CGPathRef& path) {
    if (context) context->addPath(path);
}
void CGContextFillPath(const CGRecordingContextRef& context) {
    if (context) context->fillPath();
}
void CGContextStrokePath(const CGRecordingContextRef& context) {
    if (context) context->strokePath();
}
