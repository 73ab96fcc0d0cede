/*
 * Keeps a touch's current and previous points in window coordinates and converts them only when
 * asked, so the answer fits where the view lies at that moment. Without a view, or once the window
 * is gone, the stored window point is returned as it is.
 */
#include "platform/uikit/ui_touch.h"

#include "platform/uikit/ui_window.h"

UITouch::UITouch(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UIView>& view,
                 const CGPoint& locationInWindow)
    : window_(window), view_(view), location_(locationInWindow), previousLocation_(locationInWindow) {}

CGPoint UITouch::locationInView(const UIView* view) const {
    auto window = window_.lock();
    if (!view || !window) return location_;
    return view->convertPointFromView(location_, window.get());
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    auto window = window_.lock();
    if (!view || !window) return previousLocation_;
    return view->convertPointFromView(previousLocation_, window.get());
}

void UITouch::update(UITouchPhase phase, const CGPoint& locationInWindow) {
    // Must come before location_ is overwritten, so that the previous point stays one update
    // behind.
    previousLocation_ = location_;
    location_ = locationInWindow;
    phase_ = phase;
}
