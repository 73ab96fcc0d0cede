#pragma once

#include "platform/graphics/cg_geometry.h"

// A view that follows the pointer moving over it with no button held (a web page's hover): the display
// tells it where the pointer is while the pointer is over it, and once when the pointer has left it.
class UIHoverInput {
public:
    virtual ~UIHoverInput() = default;
    // The point is in the view's coordinates.
    virtual void pointerMoved(const CGPoint& point) = 0;
    virtual void pointerLeft() = 0;
};
