/*
 * Turns touches into control events and runs the actions registered for them. touchesBegan opens
 * tracking, and the move, end and cancel handlers do nothing unless it is open. Each handler
 * updates the flags and the highlight first and sends its event last, so an action sees the
 * control's new state. Registrations are entries with an event mask, which sending, querying and
 * removing test by its bits.
 */
#include "platform/uikit/ui_control.h"

#include <algorithm>

#include "platform/uikit/ui_touch.h"

namespace {
constexpr double kTouchSlop = 70;
}  // namespace

void UIControl::addTarget(const std::weak_ptr<NSObject>& target, Action action, UIControlEvents events) {
    if (action && events) actions_.push_back({true, target, std::move(action), events});
}

void UIControl::addAction(Action action, UIControlEvents events) {
    if (action && events) actions_.push_back({false, {}, std::move(action), events});
}

void UIControl::removeTarget(const NSObject* target, UIControlEvents events) {
    for (auto& entry : actions_) {
        if (target && (!entry.hasTarget || entry.target.lock().get() != target)) continue;
        // Only the given bits go: an entry for touch-down and cancel (1 + 256) stays with 256 once
        // touch-down is removed.
        entry.events &= ~events;
    }
    std::erase_if(actions_, [](const Entry& e) { return e.events == 0; });
}

UIControlEvents UIControl::allControlEvents() const {
    UIControlEvents all = 0;
    for (const auto& entry : actions_) all |= entry.events;
    return all;
}

bool UIControl::hasActionsForTarget(const NSObject* target, UIControlEvents events) const {
    return std::any_of(actions_.begin(), actions_.end(), [&](const Entry& e) {
        if (!(e.events & events)) return false;
        return !target || (e.hasTarget && e.target.lock().get() == target);
    });
}

void UIControl::sendActionsForControlEvents(UIControlEvents events, UIEvent* event) {
    // Holds the control through the loop, since an action may drop the last other reference to it.
    // The control must already be owned by a shared_ptr.
    auto keep = shared_from_this();
    // Runs over a copy, so actions may add or remove registrations; such changes count from the
    // next send.
    const auto actions = actions_;
    for (const auto& entry : actions) {
        if (!(entry.events & events)) continue;
        if (entry.hasTarget && entry.target.expired()) continue;
        entry.action(*this, event);
    }
}

UIControlState UIControl::state() const {
    UIControlState s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

void UIControl::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Cleared directly rather than through setHighlighted, so stateDidChange runs once for the
    // whole change.
    if (!enabled) highlighted_ = false;
    stateDidChange();
}

void UIControl::setSelected(bool selected) {
    selected_ = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    stateDidChange();
}

bool UIControl::isNear(const UITouchSet& touches) const {
    if (touches.empty()) return false;
    const CGPoint p = touches.front()->locationInView(this);
    const CGRect b = bounds();
    // Bounds of 100 by 40 at origin 0 accept x from -70 up to 170 and y from -70 up to 110.
    return CGRectContainsPoint(CGRectMake(b.origin.x - kTouchSlop, b.origin.y - kTouchSlop,
                                          b.size.width + 2 * kTouchSlop, b.size.height + 2 * kTouchSlop),
                               p);
}

void UIControl::touchesBegan(const UITouchSet&, UIEvent* event) {
    if (!enabled_) return;
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (!tracking_) return;
    touchInside_ = isNear(touches);
    // Calls the setter only when the touch crosses the edge, so stateDidChange does not run on
    // every move.
    if (touchInside_ != highlighted_) setHighlighted(touchInside_);
    sendActionsForControlEvents(touchInside_ ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (!tracking_) return;
    tracking_ = false;
    touchInside_ = isNear(touches);
    if (highlighted_) setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
}

void UIControl::touchesCancelled(const UITouchSet&, UIEvent* event) {
    if (!tracking_) return;
    tracking_ = false;
    if (highlighted_) setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel, event);
}
