/*
 * Turns the touches a view receives into tap, long press, pan, swipe and pinch gestures, each a
 * small state machine over one shared base. The subclasses judge movement and time in their touch
 * callbacks and timers and ask for a new state through setState, which may refuse it, hold it back
 * while required recognisers are undecided, or pass it to enterState. There the state is stored,
 * dependents are told and the actions run. After the touches, touchSequenceDidEnd returns a
 * recogniser to possible unless it still waits. Recognisers must be owned by a shared_ptr, as
 * enterState calls shared_from_this.
 */
#include "platform/uikit/ui_gesture_recognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/ns_timer.h"
#include "platform/graphics/ca_animation.h"
#include "platform/uikit/ui_touch.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_window.h"

namespace {

// The touch's travel from where it began (in window coordinates) to where it is, in the view's coordinates:
// both points converted as the view lies now, so that its scrolled offset cancels out and its turn with the
// screen counts. Window coordinates for a null view.
CGPoint touchTravelInView(const UITouch& touch, const CGPoint& startInWindow, const UIView* view) {
    const CGPoint now = touch.locationInView(view);
    const std::shared_ptr<UIWindow> window = touch.window();
    const CGPoint start = view && window ? view->convertPointFromView(startInWindow, window.get()) : startInWindow;
    return CGPointMake(now.x - start.x, now.y - start.y);
}

// In points, and shared: a tap or a waiting long press fails beyond it, a pan begins beyond it.
// Exactly 10, such as a move of 6 by 8, is still within it.
constexpr double kTapSlop = 10;
constexpr double kTapMaximumDuration = 0.4;
// Counted from the lift of one tap; the hold limit above starts afresh with each touch.
constexpr double kMultipleTapWait = 0.35;

// True once a gesture has been recognised, so begun and changed count as well as ended. Possible,
// failed and cancelled give false.
bool gestureRecognizerEnded(UIGestureRecognizerState state) {
    return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateBegan ||
           state == UIGestureRecognizerStateChanged;
}

// A one-shot timer that calls the recogniser back while it lives.
std::shared_ptr<NSTimer> gestureRecognizerTimer(UIGestureRecognizer& recognizer, double seconds,
                                                std::function<void(UIGestureRecognizer&)> fire) {
    // Held weakly so that a running timer doesn't keep the recogniser alive; if it has gone when
    // the timer fires, nothing is called.
    std::weak_ptr<NSObject> weak = recognizer.weak_from_this();
    return NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weak, fire = std::move(fire)](NSTimer&) {
        if (auto self = std::static_pointer_cast<UIGestureRecognizer>(weak.lock())) fire(*self);
    });
}
}  // namespace

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    addAction(std::move(action));
}

std::shared_ptr<UIView> UIGestureRecognizer::view() const {
    if (!view_) return nullptr;
    return std::static_pointer_cast<UIView>(view_->weak_from_this().lock());
}

// The flag records that there was a target at all. An empty weak_ptr also reads as expired, so
// without the flag enterState would skip everything added by addAction.
void UIGestureRecognizer::addTarget(const std::weak_ptr<NSObject>& target, Action action) {
    if (action) actions_.push_back({true, target, std::move(action)});
}

void UIGestureRecognizer::addAction(Action action) {
    if (action) actions_.push_back({false, {}, std::move(action)});
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged) {
        enterState(UIGestureRecognizerStateCancelled);
    } else if (state_ == UIGestureRecognizerStatePossible) {
        // The virtual reset drops a pending state and, in the tap and long press, stops the timer,
        // so the dropped gesture can't come back later.
        reset();
    }
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    return lastTouch_ ? lastTouch_->locationInView(view) : CGPointZero;
}

std::size_t UIGestureRecognizer::numberOfTouches() const { return touches_.size(); }

void UIGestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    // Linked weakly both ways: this recogniser reads the other's state when it wants to begin, and
    // the other calls back through dependents_ when it fails or recognises.
    requiredToFail_.push_back(other);
    other->dependents_.push_back(std::static_pointer_cast<UIGestureRecognizer>(shared_from_this()));
}

void UIGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // The newest touch becomes the one followed. reset leaves it in place, so locationInView still
    // answers once the sequence is over.
    if (!touches.empty()) lastTouch_ = touches.front();
    // With an event, all its touches are taken in and not just the new ones; the search keeps a
    // touch from being counted twice.
    for (const auto& touch : event ? event->allTouches() : touches)
        if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) touches_.push_back(touch);
}

void UIGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {}

void UIGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {}

void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (state_ == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
    else setState(UIGestureRecognizerStateCancelled);
}

void UIGestureRecognizer::reset() {
    state_ = UIGestureRecognizerStatePossible;
    pendingState_ = UIGestureRecognizerStatePossible;
    touches_.clear();
}

void UIGestureRecognizer::touchSequenceDidEnd() {
    if (!isWaitingForFailures() && !waitsBeyondTouchSequence()) reset();
}

// A required recogniser that no longer exists counts as failed; one that is still possible or was
// cancelled does not.
bool UIGestureRecognizer::requiredRecognizersFailed() const {
    for (const auto& weak : requiredToFail_) {
        auto required = weak.lock();
        if (required && required->state_ != UIGestureRecognizerStateFailed) return false;
    }
    return true;
}

bool UIGestureRecognizer::anyRequiredRecognized() const {
    for (const auto& weak : requiredToFail_)
        if (auto required = weak.lock(); required && gestureRecognizerEnded(required->state_)) return true;
    return false;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    // While a state is pending, further requests are dropped, so touches that go on during the
    // wait can't overwrite it.
    if (isWaitingForFailures()) return;
    if (state_ == UIGestureRecognizerStatePossible && gestureRecognizerEnded(state)) {
        auto delegate = delegate_.lock();
        // The delegate is asked before any waiting starts and not again when the wait ends. It
        // isn't asked at all if a required recogniser has already recognised.
        if (anyRequiredRecognized() || (delegate && !delegate->gestureRecognizerShouldBegin(*this))) {
            enterState(UIGestureRecognizerStateFailed);
            return;
        }
        if (!requiredRecognizersFailed()) {
            // state_ stays possible during the wait. A single tap that requires a double tap to
            // fail keeps Ended here until the double tap's timer runs out.
            pendingState_ = state;
            return;
        }
    }
    enterState(state);
}

// A required recogniser failed or recognised: a waiting gesture goes ahead or fails.
void UIGestureRecognizer::requiredRecognizerDidChange(const UIGestureRecognizer&) {
    if (!isWaitingForFailures()) return;
    const UIGestureRecognizerState pending = pendingState_;
    if (anyRequiredRecognized()) {
        // Cleared before enterState, so that dependents and actions called from there no longer
        // find the recogniser waiting.
        pendingState_ = UIGestureRecognizerStatePossible;
        enterState(UIGestureRecognizerStateFailed);
        // Reset here because touchSequenceDidEnd passes over a recogniser that is still waiting.
        reset();
    } else if (requiredRecognizersFailed()) {
        pendingState_ = UIGestureRecognizerStatePossible;
        enterState(pending);
        // An ended gesture waited past its touches: nothing more comes for it.
        if (pending == UIGestureRecognizerStateEnded) reset();
    }
}

void UIGestureRecognizer::enterState(UIGestureRecognizerState state) {
    // Stored first, because dependents and actions read the state from inside their callbacks.
    state_ = state;
    // Keeps the recogniser alive to the end of this method even if a callback lets go of its last
    // owner.
    auto keep = shared_from_this();
    if (state == UIGestureRecognizerStateFailed || gestureRecognizerEnded(state)) {
        // Copied, like the actions below, since a callback may change the list while it is being
        // walked. Dependents hear before this recogniser's own actions run.
        const auto dependents = dependents_;
        for (const auto& weak : dependents)
            if (auto dependent = weak.lock()) dependent->requiredRecognizerDidChange(*this);
    }
    // A failure is told to the dependents but not to the actions.
    if (state != UIGestureRecognizerStateEnded && state != UIGestureRecognizerStateBegan &&
        state != UIGestureRecognizerStateChanged && state != UIGestureRecognizerStateCancelled) {
        return;
    }
    const auto actions = actions_;
    for (const auto& entry : actions) {
        if (entry.hasTarget && entry.target.expired()) continue;
        entry.action(*this);
    }
}

UITapGestureRecognizer::~UITapGestureRecognizer() { stopTimer(); }

void UITapGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void UITapGestureRecognizer::fail() {
    // The timer goes first, so waitsBeyondTouchSequence is already false and a following
    // touchSequenceDidEnd does reset.
    stopTimer();
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

bool UITapGestureRecognizer::waitsBeyondTouchSequence() const {
    // In a recogniser still possible after its touches, a set timer is the wait for the next tap,
    // as touchesEnded has stopped the hold limit by then.
    return state() == UIGestureRecognizerStatePossible && timer_ != nullptr;
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (isWaitingForFailures() || state() != UIGestureRecognizerStatePossible) return;
    UIGestureRecognizer::touchesBegan(touches, event);
    if (!lastTouch_) return;
    // Ends the wait for this further tap before the new touch's hold limit takes its place in
    // timer_.
    stopTimer();
    start_ = lastTouch_->locationInView(nullptr);
    timer_ = gestureRecognizerTimer(*this, kTapMaximumDuration, [](UIGestureRecognizer& self) {
        static_cast<UITapGestureRecognizer&>(self).fail();
    });
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (!lastTouch_ || state() != UIGestureRecognizerStatePossible || isWaitingForFailures()) return;
    const CGPoint now = lastTouch_->locationInView(nullptr);
    if (std::hypot(now.x - start_.x, now.y - start_.y) > kTapSlop) fail();
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Applies the slop to the lift point too; if that lies too far off, the recogniser has failed
    // and the next line returns.
    touchesMoved(touches, event);
    if (state() != UIGestureRecognizerStatePossible || isWaitingForFailures() || !lastTouch_) return;
    stopTimer();
    // With two taps required, the first lift has a count of 1 and starts the wait below; the
    // second has 2 and ends the gesture.
    if (lastTouch_->tapCount() >= numberOfTapsRequired_) {
        setState(UIGestureRecognizerStateEnded);
        return;
    }
    // Waits for the next tap.
    timer_ = gestureRecognizerTimer(*this, kMultipleTapWait, [](UIGestureRecognizer& self) {
        auto& tap = static_cast<UITapGestureRecognizer&>(self);
        tap.fail();
        // The touch sequence was over before this timer fired, so the reset it held back then is
        // made up for here.
        tap.touchSequenceDidEnd();
    });
}

void UITapGestureRecognizer::reset() {
    stopTimer();
    UIGestureRecognizer::reset();
}

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { stopTimer(); }

void UILongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (isWaitingForFailures() || state() != UIGestureRecognizerStatePossible) return;
    UIGestureRecognizer::touchesBegan(touches, event);
    if (!lastTouch_) return;
    // A further finger that lands before the press begins moves the start point and restarts the
    // full duration.
    start_ = lastTouch_->locationInView(nullptr);
    stopTimer();
    timer_ = gestureRecognizerTimer(*this, minimumPressDuration_, [](UIGestureRecognizer& self) {
        // setState is protected, so the lambda can reach it only through the long press type.
        // Required recognisers that are undecided turn this into a pending begin.
        if (self.state() == UIGestureRecognizerStatePossible) static_cast<UILongPressGestureRecognizer&>(self).setState(UIGestureRecognizerStateBegan);
    });
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (!lastTouch_) return;
    if (state() == UIGestureRecognizerStatePossible) {
        const CGPoint now = lastTouch_->locationInView(nullptr);
        if (std::hypot(now.x - start_.x, now.y - start_.y) > kTapSlop) {
            stopTimer();
            setState(UIGestureRecognizerStateFailed);
        }
    } else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        // Once the press has begun the 10 points no longer apply, and a move of any size is
        // reported.
        setState(UIGestureRecognizerStateChanged);
    }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    stopTimer();
    // A lift after 0.3 s of the default 0.5 s finds the state still possible and fails the press.
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) setState(UIGestureRecognizerStateEnded);
    else if (state() == UIGestureRecognizerStatePossible && !isWaitingForFailures()) setState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::reset() {
    stopTimer();
    UIGestureRecognizer::reset();
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    if (!lastTouch_) return CGPointZero;
    // Worked out from the start point at each call, so it is the whole movement, including the
    // points needed to begin, and not the step since the last call.
    return touchTravelInView(*lastTouch_, start_, view);
}

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Once the pan has begun, a further finger is ignored: neither the touch count nor the start
    // point changes.
    if (state() != UIGestureRecognizerStatePossible || isWaitingForFailures()) return;
    UIGestureRecognizer::touchesBegan(touches, event);
    if (numberOfTouches() > maximumNumberOfTouches_) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // start_ and lastTouch_ must belong to the same touch, since the translation is the difference
    // between them.
    if (lastTouch_) start_ = lastTouch_->locationInView(nullptr);
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (!lastTouch_) return;
    const UIGestureRecognizerState now = state();
    if (now == UIGestureRecognizerStatePossible) {
        const CGPoint t = translationInView(nullptr);
        if (!isWaitingForFailures() && std::hypot(t.x, t.y) > kTapSlop) setState(UIGestureRecognizerStateBegan);
    } else if (now == UIGestureRecognizerStateBegan || now == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState now = state();
    if (now == UIGestureRecognizerStateBegan || now == UIGestureRecognizerStateChanged) setState(UIGestureRecognizerStateEnded);
    else if (now == UIGestureRecognizerStatePossible && !isWaitingForFailures()) setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (state() != UIGestureRecognizerStatePossible || isWaitingForFailures()) return;
    UIGestureRecognizer::touchesBegan(touches, event);
    if (numberOfTouches() > 1) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (lastTouch_) start_ = lastTouch_->locationInView(nullptr);
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (!lastTouch_ || state() != UIGestureRecognizerStatePossible || isWaitingForFailures()) return;
    // Directions are the view's, which turn with the screen.
    const std::shared_ptr<UIView> in = view();
    const CGPoint travel = touchTravelInView(*lastTouch_, start_, in.get());
    const double dx = travel.x, dy = travel.y;
    // The travel along each accepted direction, and across it.
    struct Axis {
        unsigned bit;
        double along, across;
    };
    // y grows downwards, so up is -dy. A travel of (60, 10) is 60 along and 10 across for right,
    // and -60 along for left.
    const Axis axes[] = {{UISwipeGestureRecognizerDirectionRight, dx, dy}, {UISwipeGestureRecognizerDirectionLeft, -dx, dy},
                         {UISwipeGestureRecognizerDirectionUp, -dy, dx}, {UISwipeGestureRecognizerDirectionDown, dy, dx}};
    // Cleared by any accepted direction that is still straight. With left and up accepted, 40
    // points to the left rule out up but not left.
    bool strayed = true;
    for (const Axis& axis : axes) {
        if (!(direction_ & axis.bit)) continue;
        // Allows 25 points across until 50 along, then half the distance: 40 across at 80 along. A
        // straight move backwards also passes, its along being negative, and so fails only when
        // the touch lifts.
        const bool straight = std::fabs(axis.across) <= std::max(axis.along, kMinimumDistance) / 2;
        if (straight && axis.along >= kMinimumDistance) {
            setState(UIGestureRecognizerStateRecognized);
            return;
        }
        if (straight) strayed = false;
    }
    if (strayed) setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStatePossible && !isWaitingForFailures()) setState(UIGestureRecognizerStateFailed);
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    // Measured again whenever a finger lands, so the next move is compared with the distance at
    // that moment. With one finger it is 0.
    lastDistance_ = touchDistance();
    lastTime_ = CACurrentMediaTime();
}

double UIPinchGestureRecognizer::touchDistance() const {
    // Just the first two touches count; a third doesn't affect the distance.
    if (touches_.size() < 2) return 0;
    const CGPoint a = touches_[0]->locationInView(nullptr), b = touches_[1]->locationInView(nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState now = state();
    if (now != UIGestureRecognizerStatePossible && now != UIGestureRecognizerStateBegan && now != UIGestureRecognizerStateChanged)
        return;
    const double distance = touchDistance();
    // A last distance of 0 would divide by zero and a new one of 0 would leave the scale stuck at
    // 0.
    if (lastDistance_ <= 0 || distance <= 0 || distance == lastDistance_) return;
    const double time = CACurrentMediaTime();
    const double before = scale_;
    // Multiplied step by step, so a scale set by a caller carries on. From 100 to 150 points gives
    // 1.5; set back to 1, going on to 180 gives 1.2.
    scale_ *= distance / lastDistance_;
    // A gain of 0.5 in 0.1 s is a velocity of 5. Two moves at the same clock reading give 0 rather
    // than a division by zero.
    velocity_ = time > lastTime_ ? (scale_ - before) / (time - lastTime_) : 0;
    lastDistance_ = distance;
    lastTime_ = time;
    // Comes last, because the delegate and the actions run from here and may read the new scale
    // and velocity.
    setState(now == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateBegan : UIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState now = state();
    if (now == UIGestureRecognizerStateBegan || now == UIGestureRecognizerStateChanged) setState(UIGestureRecognizerStateEnded);
    else if (now == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UIPinchGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    // At 0 this makes touchesMoved return until two fingers have been measured again. lastTime_
    // can stay, as touchesBegan sets it anew.
    lastDistance_ = 0;
    scale_ = 1;
    velocity_ = 0;
}
