#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/cg_color.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_path.h"

typedef struct _cairo cairo_t;

// How drawn pixels combine with those under them: normal (source over) or clear (the area becomes
// transparent).
enum class CGBlendMode { Normal = 0, Clear = 16 };

// A drawing context that records what is drawn: each fill, stroke or text becomes one operation with
// the state it was drawn with, and, with a Cairo target, is drawn there as well (in the target's current
// coordinates). Views draw into one in drawRect; the renderer gives it its target, tests read the
// operations back.
class CGRecordingContext {
public:
    enum class Kind { FillRect, FillPath, StrokePath, ClearRect, DrawText };
    struct Operation {
        Kind kind;
        CGRect rect;       // FillRect and ClearRect: the rectangle
        CGPathRef path;    // FillPath and StrokePath: the path
        CGColorRef color;  // fill colour or stroke colour
        CGBlendMode blendMode = CGBlendMode::Normal;
        double lineWidth = 1;
        std::string text;  // DrawText: the text drawn in `rect`
    };

    explicit CGRecordingContext(const CGRect& bounds, cairo_t* target = nullptr) : bounds_(bounds), target_(target) {}

    const CGRect& bounds() const { return bounds_; }
    // Where the drawing goes besides the record; null for a record only.
    cairo_t* cairoTarget() const { return target_; }
    const std::vector<Operation>& operations() const { return operations_; }

    void setFillColor(CGColorRef color) { state_.fill = std::move(color); }
    void setStrokeColor(CGColorRef color) { state_.stroke = std::move(color); }
    void setLineWidth(double width) { state_.lineWidth = width; }
    void setBlendMode(CGBlendMode mode) { state_.blendMode = mode; }
    void saveGState() { saved_.push_back(state_); }
    void restoreGState();

    void fillRect(const CGRect& rect);
    void clearRect(const CGRect& rect);
    // The current path is built with addPath and used up by fillPath or strokePath.
    void addPath(const CGPathRef& path);
    void fillPath();
    void strokePath();
    // Records text that its drawer lays into the target itself.
    void recordText(const std::string& text, const CGRect& rect, CGColorRef color);

private:
    struct State {
        CGColorRef fill = CGColorCreate(0, 0, 0, 1);
        CGColorRef stroke = CGColorCreate(0, 0, 0, 1);
        double lineWidth = 1;
        CGBlendMode blendMode = CGBlendMode::Normal;
    };

    void drawOnTarget(const Operation& operation);

    CGRect bounds_;
    cairo_t* target_;
    State state_;
    std::vector<State> saved_;
    CGMutablePathRef currentPath_;
    std::vector<Operation> operations_;
};

using CGRecordingContextRef = std::shared_ptr<CGRecordingContext>;

void CGContextSetFillColorWithColor(const CGRecordingContextRef& context, const CGColorRef& color);
void CGContextSetStrokeColorWithColor(const CGRecordingContextRef& context, const CGColorRef& color);
void CGContextSetLineWidth(const CGRecordingContextRef& context, double width);
void CGContextSetBlendMode(const CGRecordingContextRef& context, CGBlendMode mode);
void CGContextSaveGState(const CGRecordingContextRef& context);
void CGContextRestoreGState(const CGRecordingContextRef& context);
void CGContextFillRect(const CGRecordingContextRef& context, const CGRect& rect);
void CGContextClearRect(const CGRecordingContextRef& context, const CGRect& rect);
void CGContextAddPath(const CGRecordingContextRef& context, const CGPathRef& path);
void CGContextFillPath(const CGRecordingContextRef& context);
void CGContextStrokePath(const CGRecordingContextRef& context);
