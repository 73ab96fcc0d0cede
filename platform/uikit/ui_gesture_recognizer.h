#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_responder.h"

class UIView;

enum UIGestureRecognizerState : int {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateRecognized = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
};

// Watches the touches of its view (and of the views below it) for a gesture, and sends its actions when
// it recognises one. Actions added with a target run only while the target lives.
class UIGestureRecognizer : public NSObject {
public:
    using Action = std::function<void(UIGestureRecognizer& recognizer)>;

    UIGestureRecognizer() = default;
    explicit UIGestureRecognizer(Action action);

    void addTarget(const std::weak_ptr<NSObject>& target, Action action);
    void addAction(Action action);
    void removeAllActions() { actions_.clear(); }

    UIGestureRecognizerState state() const { return state_; }
    std::shared_ptr<UIView> view() const;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // When it recognises a gesture, the view gets a cancelled touch instead of its end.
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    // Where the gesture's last touch was, in the view's coordinates.
    CGPoint locationInView(const UIView* view) const;

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // Back to possible after a touch sequence.
    virtual void reset();

    // Set by the view it is added to (and cleared when it goes).
    void setView(UIView* view) { view_ = view; }

protected:
    // Moves to the state; a recognised, begun or changed gesture sends the actions.
    void setState(UIGestureRecognizerState state);
    UITouchPtr lastTouch_;

private:
    struct Entry {
        bool hasTarget;
        std::weak_ptr<NSObject> target;
        Action action;
    };
    std::vector<Entry> actions_;
    UIView* view_ = nullptr;
    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};

// A tap: the touch ends within 10 points of where it began.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    unsigned numberOfTapsRequired() const { return numberOfTapsRequired_; }
    void setNumberOfTapsRequired(unsigned taps) { numberOfTapsRequired_ = taps; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    unsigned numberOfTapsRequired_ = 1;
    CGPoint start_;
};

// A pinch: two touches moving apart or together. The scale starts at 1 and follows the distance between
// the touches (a caller may set it back to 1 to read changes); the velocity is the scale's change a
// second at the last move. Begins at the first move that changes the distance, ends when a touch lifts.
class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    double velocity() const { return velocity_; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    double touchDistance() const;

    UITouchSet touches_;
    double lastDistance_ = 0;
    double lastTime_ = 0;
    double scale_ = 1;
    double velocity_ = 0;
};

using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;
using UITapGestureRecognizerPtr = std::shared_ptr<UITapGestureRecognizer>;
using UIPinchGestureRecognizerPtr = std::shared_ptr<UIPinchGestureRecognizer>;
