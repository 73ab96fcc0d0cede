#pragma once

#include <memory>

#include "platform/uikit/ui_control.h"

// An on/off switch of the phone's size (51 by 31 points): a rounded track, green while on and light
// grey while off, with a white knob at its right or left end. A tap that ends inside turns it over and
// sends value-changed; setting it from code sends nothing.
class UISwitch : public UIControl {
public:
    UISwitch();
    explicit UISwitch(const CGRect& frame);

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    virtual void setOn(bool on, bool animated);

    const UIColorPtr& onTintColor() const { return onTintColor_; }
    void setOnTintColor(UIColorPtr color);

    // The knob, a subview, for tests that look where it lies.
    const UIViewPtr& knobView() const { return knob_; }

    CGSize sizeThatFits(const CGSize&) const override;
    void layoutSubviews() override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    void commonInit();
    void updateLook();

    bool on_ = false;
    UIColorPtr onTintColor_;
    UIViewPtr knob_;
};

using UISwitchPtr = std::shared_ptr<UISwitch>;
