#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_responder.h"

class UIView;
class UIWindow;

enum UITouchPhase : int {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

// One finger on the screen: the window and view it began in and where it is, in window coordinates.
class UITouch : public NSObject {
public:
    UITouch(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UIView>& view, const CGPoint& locationInWindow);

    UITouchPhase phase() const { return phase_; }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    unsigned tapCount() const { return tapCount_; }
    // The location in the view's coordinates; in window coordinates for a null view.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;

    // Moves the touch on (the application does this as it delivers touches).
    void update(UITouchPhase phase, const CGPoint& locationInWindow);
    // The application counts a touch that follows a tap closely in time and place as a further tap.
    void setTapCount(unsigned count) { tapCount_ = count; }

private:
    std::weak_ptr<UIWindow> window_;
    std::weak_ptr<UIView> view_;
    CGPoint location_;
    CGPoint previousLocation_;
    UITouchPhase phase_ = UITouchPhaseBegan;
    unsigned tapCount_ = 1;
};

enum UIEventType : int { UIEventTypeTouches = 0, UIEventTypeMotion = 1, UIEventTypeRemoteControl = 2 };

// The event that carries touches, a motion or a remote-control command.
class UIEvent : public NSObject {
public:
    explicit UIEvent(UIEventType type, UIEventSubtype subtype = UIEventSubtypeNone, UITouchSet touches = {})
        : type_(type), subtype_(subtype), touches_(std::move(touches)) {}
    UIEventType type() const { return type_; }
    UIEventSubtype subtype() const { return subtype_; }
    const UITouchSet& allTouches() const { return touches_; }

private:
    UIEventType type_;
    UIEventSubtype subtype_;
    UITouchSet touches_;
};
