#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/cg_color.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_path.h"

// How drawn pixels combine with those under them: normal (source over) or clear (the area becomes
// transparent).
enum class CGBlendMode { Normal = 0, Clear = 16 };

// A drawing context that records what is drawn instead of rasterising it: each fill or stroke becomes
// one operation with the state it was drawn with. Views draw into one in drawRect, and tests read
// the operations back.
class CGRecordingContext {
public:
    enum class Kind { FillRect, FillPath, StrokePath, ClearRect };
    struct Operation {
        Kind kind;
        CGRect rect;       // FillRect and ClearRect: the rectangle
        CGPathRef path;    // FillPath and StrokePath: the path
        CGColorRef color;  // fill colour or stroke colour
        CGBlendMode blendMode = CGBlendMode::Normal;
        double lineWidth = 1;
    };

    explicit CGRecordingContext(const CGRect& bounds) : bounds_(bounds) {}

    const CGRect& bounds() const { return bounds_; }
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

private:
    struct State {
        CGColorRef fill = CGColorCreate(0, 0, 0, 1);
        CGColorRef stroke = CGColorCreate(0, 0, 0, 1);
        double lineWidth = 1;
        CGBlendMode blendMode = CGBlendMode::Normal;
    };

    CGRect bounds_;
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
