/*
 * Draws an on/off switch from a coloured track and a round knob, and flips it when a tracked touch
 * ends inside. State changes pass through setOn, which refreshes the track colour and the knob's
 * place.
 */
#include "platform/uikit/ui_switch.h"

#include <algorithm>


namespace {
constexpr double kSwitchWidth = 51;
constexpr double kSwitchHeight = 31;
constexpr double kSwitchInset = 2;
}  // namespace

UISwitch::UISwitch() : UISwitch(CGRectMake(0, 0, kSwitchWidth, kSwitchHeight)) {}

// Uses only the frame's origin; the size is fixed at 51 by 31.
UISwitch::UISwitch(const CGRect& frame) : UIControl(CGRectMake(frame.origin.x, frame.origin.y, kSwitchWidth, kSwitchHeight)) { commonInit(); }

void UISwitch::commonInit() {
    // The knob's side is 31 - 2 * 2 = 27, and half of that as the corner radius makes it a circle.
    knob_ = std::make_shared<UIView>(CGRectMake(kSwitchInset, kSwitchInset, kSwitchHeight - 2 * kSwitchInset, kSwitchHeight - 2 * kSwitchInset));
    knob_->setBackgroundColor(UIColor::whiteColor());
    knob_->setUserInteractionEnabled(false);
    knob_->layer()->setCornerRadius((kSwitchHeight - 2 * kSwitchInset) / 2);
    knob_->layer()->setShadowOpacity(0.25);
    knob_->layer()->setShadowOffset(CGSize{0, 1});
    knob_->layer()->setShadowRadius(1);
    addSubview(knob_);
    layer()->setCornerRadius(kSwitchHeight / 2);
    updateLook();
}

void UISwitch::setOn(bool on, bool animated) {
    // Setting the current value again does nothing. No event is sent for changes made by code.
    if (on_ == on) return;
    on_ = on;
    if (animated) {
        UIView::animateWithDuration(0.2, [this] { layoutSubviews(); });
        updateLook();
    } else {
        setNeedsLayout();
        updateLook();
    }
}

void UISwitch::setOnTintColor(UIColorPtr color) {
    onTintColor_ = std::move(color);
    updateLook();
}

void UISwitch::updateLook() {
    // A null tint brings back the default colour.
    const UIColorPtr on = onTintColor_ ? onTintColor_ : UIColor::colorWithRGBA(0.3, 0.85, 0.39, 1);
    setBackgroundColor(on_ ? on : UIColor::colorWithWhite(0.88, 1));
    layoutSubviews();
}

CGSize UISwitch::sizeThatFits(const CGSize&) const { return CGSize{kSwitchWidth, kSwitchHeight}; }

void UISwitch::layoutSubviews() {
    const CGRect b = bounds();
    const double side = std::max(0.0, b.size.height - 2 * kSwitchInset);
    // At the standard size the knob sits at x 2 when off and at 51 - 2 - 27 = 22 when on.
    const double x = on_ ? b.origin.x + b.size.width - kSwitchInset - side : b.origin.x + kSwitchInset;
    knob_->setFrame(CGRectMake(x, b.origin.y + kSwitchInset, side, side));
}

void UISwitch::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Read before the base class handles the end of the touch, which may clear it.
    const bool wasTracking = isTracking();
    UIControl::touchesEnded(touches, event);
    if (!wasTracking || !isTouchInside() || !isEnabled()) return;
    setOn(!on_, true);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}
