/*
 * Turns touches into a value from 0 to 1. A touch on the thumb drags it; a touch elsewhere steps
 * the value towards the touched place and repeats on a timer. touchesBegan chooses the mode,
 * touchesMoved follows it, and the end or cancelling of the touch stops the timer. Changes made by
 * touch also send a value-changed event, while setValue on its own sends none, so code can update
 * the slider without an echo.
 */
#include "app/UI/Player/KZVolumeSlider.h"

#include <algorithm>

#include "platform/uikit/ui_touch.h"

namespace {

constexpr float kVolumeThumbHalf = 9;
constexpr double kVolumeIconMargin = 19;
constexpr double kVolumeSteppingArea = 20;

UIImageViewPtr volumeImageView(const char* name, UIViewContentMode mode) {
    auto view = std::make_shared<UIImageView>(UIImage::imageNamed(name));
    view->setContentMode(mode);
    // Keeps the images from taking touches, so these reach the slider itself.
    view->setUserInteractionEnabled(false);
    return view;
}

}  // namespace

KZVolumeSlider::KZVolumeSlider(const CGRect& frame) : UIControl(frame) {
    minValueImageView_ = volumeImageView("volume-minus.png", UIViewContentModeCenter);
    maxValueImageView_ = volumeImageView("volume-plus.png", UIViewContentModeCenter);
    minTrackView_ = volumeImageView("volume-min-track.png", UIViewContentModeLeft);
    maxTrackView_ = volumeImageView("volume-max-track.png", UIViewContentModeLeft);
    thumbView_ = volumeImageView("volume-thumb.png", UIViewContentModeCenter);
    // The track images are pinned to the left at full size; clipping lets the frame width decide
    // how much of them shows.
    for (const auto& track : {minTrackView_, maxTrackView_}) track->setClipsToBounds(true);
    const CGSize thumb = thumbView_->image() ? thumbView_->image()->size() : CGSizeZero;
    // A square of the larger side, which is also the area that counts as touching the thumb.
    // Without an image it is empty.
    const double side = std::max(thumb.width, thumb.height);
    thumbView_->setFrame(CGRectMake(0, 0, side, side));
    // The order is the stacking order: the max track lies lowest, the min track covers it and the
    // thumb covers both.
    for (const auto& view : {maxTrackView_, minTrackView_, thumbView_, minValueImageView_, maxValueImageView_}) addSubview(view);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
}

// The run loop holds on to a scheduled timer, so it would keep firing after the slider is gone.
KZVolumeSlider::~KZVolumeSlider() { stopTimer(); }

void KZVolumeSlider::setValue(float value) {
    // Clamped before the comparison, so 1.7 on a slider already at 1 counts as no change.
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == value_) return;
    value_ = value;
    setNeedsLayout();
}

float KZVolumeSlider::positionForValue(float value) const {
    // The thumb's centre keeps half a thumb away from both ends. 312 points without insets leave
    // 294 of travel, so 0.25 lands at 9 + 73.5 = 82.5.
    const float travel = std::max(0.0f, static_cast<float>(bounds().size.width - contentEdgeInsets_.left - contentEdgeInsets_.right) - 2 * kVolumeThumbHalf);
    return static_cast<float>(contentEdgeInsets_.left) + kVolumeThumbHalf + travel * value;
}

float KZVolumeSlider::valueForPosition(float position) const {
    // Must stay the inverse of positionForValue. The result is not clamped: in a 312-point slider
    // position 0 gives about -0.03, which is why valueUnderTouch limits x first.
    const float travel = std::max(0.0f, static_cast<float>(bounds().size.width - contentEdgeInsets_.left - contentEdgeInsets_.right) - 2 * kVolumeThumbHalf);
    // A slider with no travel has one value.
    return travel > 0 ? (position - static_cast<float>(contentEdgeInsets_.left) - kVolumeThumbHalf) / travel : 0;
}

void KZVolumeSlider::layoutSubviews() {
    const CGRect b = bounds();
    const UIEdgeInsets& in = contentEdgeInsets_;
    const CGRect c = CGRectMake(in.left, in.top, std::max(0.0, b.size.width - in.left - in.right), std::max(0.0, b.size.height - in.top - in.bottom));
    const double x = positionForValue(value_);
    const double middle = CGRectGetMidY(c);
    thumbView_->setCenter(CGPointMake(x, middle));
    const double minHeight = minTrackView_->image() ? minTrackView_->image()->size().height : 0;
    const double maxHeight = maxTrackView_->image() ? maxTrackView_->image()->size().height : 0;
    minTrackView_->setFrame(CGRectMake(c.origin.x, c.origin.y + (c.size.height - minHeight) / 2, x - c.origin.x, minHeight));
    // Starts 9 points left of the thumb's centre, beneath the thumb, so no gap opens beside it. At
    // 0.5 in a 312-point slider it runs from 147 to 303.
    maxTrackView_->setFrame(CGRectMake(x - kVolumeThumbHalf, c.origin.y + (c.size.height - maxHeight) / 2, CGRectGetMaxX(c) - x, maxHeight));
    const CGSize minus = minValueImageView_->frame().size, plus = maxValueImageView_->frame().size;
    minValueImageView_->setFrame(CGRectMake(c.origin.x + kVolumeIconMargin, middle - minus.height / 2, minus.width, minus.height));
    maxValueImageView_->setFrame(
        CGRectMake(CGRectGetMaxX(c) - plus.width - kVolumeIconMargin, middle - plus.height / 2, plus.width, plus.height));
}

// Needs at least one touch; the callers check for that. Touches beyond the ends of the travel
// count as 0 or 1.
float KZVolumeSlider::valueUnderTouch(const UITouchSet& touches) const {
    const double x = touches.front()->locationInView(this).x;
    return valueForPosition(static_cast<float>(std::clamp(x, static_cast<double>(positionForValue(0)), static_cast<double>(positionForValue(1)))));
}

void KZVolumeSlider::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    isStepping_ = false;
    draggingThumb_ = false;
    if (!touches.empty()) {
        const CGPoint point = touches.front()->locationInView(this);
        draggingThumb_ = CGRectContainsPoint(thumbView_->frame(), point);
        if (!draggingThumb_) {
            steppingTouchValue_ = valueUnderTouch(touches);
            // A full step, even if that goes past the touched place; an equal value steps down.
            setValue(steppingTouchValue_ > value_ ? value_ + kStep : value_ - kStep);
            // The event waits until the base class has handled the touch, so listeners get
            // touch-down before value-changed.
            notifyInitialChange_ = true;
            const double half = kVolumeSteppingArea / 2;
            steppingTouchArea_ = CGRectMake(point.x - half, point.y - half, kVolumeSteppingArea, kVolumeSteppingArea);
            isStepping_ = true;
            // A further touch during the stepping reuses the running timer instead of starting a
            // second one.
            if (!autorepeatTimer_) {
                // The timer must not keep the slider alive. A slider not owned by a shared_ptr
                // yields an empty pointer here, so its first step is not repeated.
                std::weak_ptr<NSObject> weak = weak_from_this();
                autorepeatTimer_ = NSTimer::scheduledTimerWithTimeInterval(kStepInterval, true, [weak](NSTimer&) {
                    if (auto self = std::static_pointer_cast<KZVolumeSlider>(weak.lock())) self->step();
                });
            }
        }
    }
    UIControl::touchesBegan(touches, event);
    if (notifyInitialChange_) {
        notifyInitialChange_ = false;
        sendActionsForControlEvents(UIControlEventValueChanged, event);
    }
}

void KZVolumeSlider::step() {
    const bool up = value_ < steppingTouchValue_;
    const float next = up ? value_ + kStep : value_ - kStep;
    // Stops short of the touched value instead of reaching it. If the first step fell from 0.5 to
    // 0.334 for a touch at 0.449, the way back would give 0.5, so the value stays at 0.334.
    if (up ? next >= steppingTouchValue_ : next <= steppingTouchValue_) {
        stopTimer();
        isStepping_ = false;
        return;
    }
    setValue(next);
    sendActionsForControlEvents(UIControlEventValueChanged, nullptr);
}

void KZVolumeSlider::stopTimer() {
    if (autorepeatTimer_) autorepeatTimer_->invalidate();
    // touchesBegan starts a timer only when this is null, so it must be cleared for the next touch
    // to repeat.
    autorepeatTimer_ = nullptr;
}

void KZVolumeSlider::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesMoved(touches, event);
    if (touches.empty()) return;
    if (isStepping_) {
        // isStepping_ stays set, so later moves of this touch end here as well, and coming back
        // into the area does not resume the steps.
        if (!CGRectContainsPoint(steppingTouchArea_, touches.front()->locationInView(this))) stopTimer();
        return;
    }
    // A touch that stepped never drags, also once its steps are over.
    if (!draggingThumb_ || !isTracking()) return;
    setValue(valueUnderTouch(touches));
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}

void KZVolumeSlider::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Without this the value would go on stepping with no finger down. The stepping flag may stay
    // set; the next touchesBegan resets it.
    stopTimer();
    UIControl::touchesEnded(touches, event);
}

void KZVolumeSlider::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    stopTimer();
    UIControl::touchesCancelled(touches, event);
}
