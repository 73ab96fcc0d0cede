#include "platform/uikit/ui_gesture_recognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/ca_animation.h"
#include "platform/uikit/ui_touch.h"
#include "platform/uikit/ui_view.h"

namespace {
constexpr double kTapSlop = 10;
}  // namespace

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    addAction(std::move(action));
}

std::shared_ptr<UIView> UIGestureRecognizer::view() const {
    if (!view_) return nullptr;
    return std::static_pointer_cast<UIView>(view_->weak_from_this().lock());
}

void UIGestureRecognizer::addTarget(const std::weak_ptr<NSObject>& target, Action action) {
    if (action) actions_.push_back({true, target, std::move(action)});
}

void UIGestureRecognizer::addAction(Action action) {
    if (action) actions_.push_back({false, {}, std::move(action)});
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    return lastTouch_ ? lastTouch_->locationInView(view) : CGPointZero;
}

void UIGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (!touches.empty()) lastTouch_ = touches.front();
}

void UIGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {}

void UIGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {}

void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (state_ == UIGestureRecognizerStatePossible) state_ = UIGestureRecognizerStateFailed;
    else setState(UIGestureRecognizerStateCancelled);
}

void UIGestureRecognizer::reset() {
    state_ = UIGestureRecognizerStatePossible;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    state_ = state;
    if (state != UIGestureRecognizerStateEnded && state != UIGestureRecognizerStateBegan &&
        state != UIGestureRecognizerStateChanged && state != UIGestureRecognizerStateCancelled) {
        return;
    }
    auto keep = shared_from_this();
    const auto actions = actions_;
    for (const auto& entry : actions) {
        if (entry.hasTarget && entry.target.expired()) continue;
        entry.action(*this);
    }
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    if (lastTouch_) start_ = lastTouch_->locationInView(nullptr);
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (!lastTouch_ || state() != UIGestureRecognizerStatePossible) return;
    const CGPoint now = lastTouch_->locationInView(nullptr);
    if (std::hypot(now.x - start_.x, now.y - start_.y) > kTapSlop) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    touchesMoved(touches, event);
    if (state() == UIGestureRecognizerStatePossible && lastTouch_ && lastTouch_->tapCount() >= numberOfTapsRequired_)
        setState(UIGestureRecognizerStateEnded);
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    for (const auto& touch : event ? event->allTouches() : touches)
        if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) touches_.push_back(touch);
    lastDistance_ = touchDistance();
    lastTime_ = CACurrentMediaTime();
}

double UIPinchGestureRecognizer::touchDistance() const {
    if (touches_.size() < 2) return 0;
    const CGPoint a = touches_[0]->locationInView(nullptr), b = touches_[1]->locationInView(nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState now = state();
    if (now != UIGestureRecognizerStatePossible && now != UIGestureRecognizerStateBegan && now != UIGestureRecognizerStateChanged)
        return;
    const double distance = touchDistance();
    if (lastDistance_ <= 0 || distance <= 0 || distance == lastDistance_) return;
    const double time = CACurrentMediaTime();
    const double before = scale_;
    scale_ *= distance / lastDistance_;
    velocity_ = time > lastTime_ ? (scale_ - before) / (time - lastTime_) : 0;
    lastDistance_ = distance;
    lastTime_ = time;
    setState(now == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateBegan : UIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState now = state();
    if (now == UIGestureRecognizerStateBegan || now == UIGestureRecognizerStateChanged) setState(UIGestureRecognizerStateEnded);
    else if (now == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UIPinchGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    touches_.clear();
    lastDistance_ = 0;
    scale_ = 1;
    velocity_ = 0;
}
