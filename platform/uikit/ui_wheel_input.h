#pragma once

#include "platform/graphics/cg_geometry.h"

// A view that takes the wheel itself (a web page scrolls its own content): the display hands it the
// wheel's steps while the pointer is over it, before any scroll view around it.
class UIWheelInput {
public:
    virtual ~UIWheelInput() = default;
    // The point is in the view's coordinates; steps up and to the right are positive. False when the
    // view takes no wheel now: the steps go on to the scroll views around it.
    virtual bool scrollWheel(const CGPoint& point, double stepsRight, double stepsUp) = 0;
};
