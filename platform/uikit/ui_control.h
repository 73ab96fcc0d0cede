#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/ui_view.h"

// Control states: highlighted while touched, disabled, selected; normal is none of them.
using UIControlState = unsigned;
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1;
inline constexpr UIControlState UIControlStateDisabled = 2;
inline constexpr UIControlState UIControlStateSelected = 4;

using UIControlEvents = unsigned;
inline constexpr UIControlEvents UIControlEventTouchDown = 1u << 0;
inline constexpr UIControlEvents UIControlEventTouchDragInside = 1u << 2;
inline constexpr UIControlEvents UIControlEventTouchDragOutside = 1u << 3;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1u << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1u << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1u << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1u << 12;
inline constexpr UIControlEvents UIControlEventEditingDidBegin = 1u << 16;
inline constexpr UIControlEvents UIControlEventEditingChanged = 1u << 17;
inline constexpr UIControlEvents UIControlEventEditingDidEnd = 1u << 18;
// Events a control of the app may define for itself.
inline constexpr UIControlEvents UIControlEventApplicationReserved = 0x0F000000u;
inline constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFFu;

enum UIControlContentHorizontalAlignment : int {
    UIControlContentHorizontalAlignmentCenter = 0,
    UIControlContentHorizontalAlignmentLeft = 1,
    UIControlContentHorizontalAlignmentRight = 2,
    UIControlContentHorizontalAlignmentFill = 3,
};

enum UIControlContentVerticalAlignment : int {
    UIControlContentVerticalAlignmentCenter = 0,
    UIControlContentVerticalAlignmentTop = 1,
    UIControlContentVerticalAlignmentBottom = 2,
    UIControlContentVerticalAlignmentFill = 3,
};

// A view the user acts on: its state (enabled, highlighted, selected) and target-action pairs per event.
// A touch that begins in an enabled control highlights it while the touch is within 70 points of its
// bounds; ending there sends touch-up-inside, elsewhere touch-up-outside. Actions registered with a
// target run only while the target lives (layouts wire the screen that owns them as target).
class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender, UIEvent* event)>;

    using UIView::UIView;

    void addTarget(const std::weak_ptr<NSObject>& target, Action action, UIControlEvents events);
    void addAction(Action action, UIControlEvents events);
    // Removes the target's actions for the events (a null target: every action for them).
    void removeTarget(const NSObject* target, UIControlEvents events);
    // The events some action is registered for.
    UIControlEvents allControlEvents() const;
    // Whether an action of the target (null: any) is registered for one of the events.
    bool hasActionsForTarget(const NSObject* target, UIControlEvents events) const;
    virtual void sendActionsForControlEvents(UIControlEvents events, UIEvent* event = nullptr);

    UIControlState state() const;
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Called after any of the three changes.
    virtual void stateDidChange() {}
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) { horizontalAlignment_ = a; setNeedsLayout(); }
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a) { verticalAlignment_ = a; setNeedsLayout(); }
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    struct Entry {
        bool hasTarget;
        std::weak_ptr<NSObject> target;
        Action action;
        UIControlEvents events;
    };
    bool isNear(const UITouchSet& touches) const;

    std::vector<Entry> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    UIControlContentHorizontalAlignment horizontalAlignment_ = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment verticalAlignment_ = UIControlContentVerticalAlignmentCenter;
};

using UIControlPtr = std::shared_ptr<UIControl>;
