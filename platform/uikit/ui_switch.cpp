#include "platform/uikit/ui_switch.h"

#include <algorithm>


namespace {
constexpr double kWidth = 51;
constexpr double kHeight = 31;
constexpr double kInset = 2;
}  // namespace

UISwitch::UISwitch() : UISwitch(CGRectMake(0, 0, kWidth, kHeight)) {}

UISwitch::UISwitch(const CGRect& frame) : UIControl(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight)) { commonInit(); }

void UISwitch::commonInit() {
    knob_ = std::make_shared<UIView>(CGRectMake(kInset, kInset, kHeight - 2 * kInset, kHeight - 2 * kInset));
    knob_->setBackgroundColor(UIColor::whiteColor());
    knob_->setUserInteractionEnabled(false);
    knob_->layer()->setCornerRadius((kHeight - 2 * kInset) / 2);
    knob_->layer()->setShadowOpacity(0.25);
    knob_->layer()->setShadowOffset(CGSize{0, 1});
    knob_->layer()->setShadowRadius(1);
    addSubview(knob_);
    layer()->setCornerRadius(kHeight / 2);
    updateLook();
}

void UISwitch::setOn(bool on, bool animated) {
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
    const UIColorPtr on = onTintColor_ ? onTintColor_ : UIColor::colorWithRGBA(0.3, 0.85, 0.39, 1);
    setBackgroundColor(on_ ? on : UIColor::colorWithWhite(0.88, 1));
    layoutSubviews();
}

CGSize UISwitch::sizeThatFits(const CGSize&) const { return CGSize{kWidth, kHeight}; }

void UISwitch::layoutSubviews() {
    const CGRect b = bounds();
    const double side = std::max(0.0, b.size.height - 2 * kInset);
    const double x = on_ ? b.origin.x + b.size.width - kInset - side : b.origin.x + kInset;
    knob_->setFrame(CGRectMake(x, b.origin.y + kInset, side, side));
}

void UISwitch::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    const bool wasTracking = isTracking();
    UIControl::touchesEnded(touches, event);
    if (!wasTracking || !isTouchInside() || !isEnabled()) return;
    setOn(!on_, true);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}
