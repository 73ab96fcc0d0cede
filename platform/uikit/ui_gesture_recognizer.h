#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_responder.h"

class NSTimer;
class UIView;
class UIGestureRecognizer;

// Asked before a recogniser leaves the possible state for a gesture; a refusal makes it fail.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
};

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
//
// A recogniser that requires others to fail waits, once it has its gesture, until they have failed
// (and then recognises it) or one of them has recognised its own (and then fails); meanwhile it takes
// no touches. Recognisers that wait, for another or for a further tap, outlast the touch sequence.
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
    // Disabling lets go of the gesture: one under way is cancelled (its actions hear it) and the rest of
    // its touches are ignored; a gesture not yet recognised is dropped.
    void setEnabled(bool enabled);
    // When it recognises a gesture, the view gets a cancelled touch instead of its end.
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    // Where the gesture's last touch was, in the view's coordinates.
    CGPoint locationInView(const UIView* view) const;
    std::size_t numberOfTouches() const;

    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);
    // Waiting for the recognisers it requires to fail.
    bool isWaitingForFailures() const { return pendingState_ != UIGestureRecognizerStatePossible; }

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // Back to possible after a touch sequence.
    virtual void reset();
    // The end of a touch sequence: a reset, unless the recogniser waits beyond it.
    void touchSequenceDidEnd();

    // Set by the view it is added to (and cleared when it goes).
    void setView(UIView* view) { view_ = view; }

protected:
    // Moves to the state; a recognised, begun or changed gesture sends the actions. Leaving the possible
    // state asks the delegate first and waits for the required failures.
    void setState(UIGestureRecognizerState state);
    // Whether the recogniser waits for something beyond its touches (a further tap).
    virtual bool waitsBeyondTouchSequence() const { return false; }
    UITouchPtr lastTouch_;
    UITouchSet touches_;

private:
    struct Entry {
        bool hasTarget;
        std::weak_ptr<NSObject> target;
        Action action;
    };
    void enterState(UIGestureRecognizerState state);
    void requiredRecognizerDidChange(const UIGestureRecognizer& required);
    bool requiredRecognizersFailed() const;
    bool anyRequiredRecognized() const;

    std::vector<Entry> actions_;
    UIView* view_ = nullptr;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<UIGestureRecognizer>> requiredToFail_;
    std::vector<std::weak_ptr<UIGestureRecognizer>> dependents_;
    UIGestureRecognizerState pendingState_ = UIGestureRecognizerStatePossible;
    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};

// A tap: the touch ends within 10 points of where it began, held no longer than 0.4 s. Of several taps
// each follows the last within 0.35 s; when none follows in time the recogniser fails.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UITapGestureRecognizer() override;

    unsigned numberOfTapsRequired() const { return numberOfTapsRequired_; }
    void setNumberOfTapsRequired(unsigned taps) { numberOfTapsRequired_ = taps; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

protected:
    bool waitsBeyondTouchSequence() const override;

private:
    void fail();
    void stopTimer();

    unsigned numberOfTapsRequired_ = 1;
    CGPoint start_;
    std::shared_ptr<NSTimer> timer_;
};

// A press held at least the minimum duration (0.5 s) within 10 points: begins then, changes as the
// finger moves, ends when it lifts.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UILongPressGestureRecognizer() override;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    void stopTimer();

    double minimumPressDuration_ = 0.5;
    CGPoint start_;
    std::shared_ptr<NSTimer> timer_;
};

// A drag: begins once the touch has moved 10 points, changes with every move, ends when it lifts. The
// translation is the movement since the touch began.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    std::size_t maximumNumberOfTouches() const { return maximumNumberOfTouches_; }
    void setMaximumNumberOfTouches(std::size_t touches) { maximumNumberOfTouches_ = touches; }
    // In the view's coordinates (window coordinates for null).
    CGPoint translationInView(const UIView* view) const;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    std::size_t maximumNumberOfTouches_ = std::numeric_limits<std::size_t>::max();
    CGPoint start_;
};

// The directions a swipe may take (bits; a recogniser may accept several).
enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

// A swipe: one touch that travels at least the minimum distance (50 points) in one of the accepted
// directions, staying within half that distance across it; recognised as soon as it has, failed when it
// lifts short of it or strays. The default direction is right.
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr double kMinimumDistance = 50;

    using UIGestureRecognizer::UIGestureRecognizer;

    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    unsigned direction_ = UISwipeGestureRecognizerDirectionRight;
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

    double lastDistance_ = 0;
    double lastTime_ = 0;
    double scale_ = 1;
    double velocity_ = 0;
};

using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;
using UITapGestureRecognizerPtr = std::shared_ptr<UITapGestureRecognizer>;
using UIPinchGestureRecognizerPtr = std::shared_ptr<UIPinchGestureRecognizer>;
using UILongPressGestureRecognizerPtr = std::shared_ptr<UILongPressGestureRecognizer>;
using UIPanGestureRecognizerPtr = std::shared_ptr<UIPanGestureRecognizer>;
