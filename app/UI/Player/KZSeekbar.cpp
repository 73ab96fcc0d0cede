/*
 * Draws the playback position and turns drags into new times. Setters store a value and ask for
 * layout, and layoutSubviews then places the views from the stored times. Positions and times are
 * converted by positionForValue and valueForPosition, which share trackRect, so drawing and touch
 * handling agree. A drag starts in touchesBegan, moves the current time in touchesMoved and is
 * closed by endDrag, whether it ends or is cancelled.
 */
#include "app/UI/Player/KZSeekbar.h"

#include <algorithm>

#include "app/Categories/NSString+KZ.h"
#include "app/UI/Player/KZVideoTopBarView.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_touch.h"

namespace {
constexpr double kSeekbarTrackHeight = 18;
// Larger than the bar's 18 points: the thumb picture is centred in this square, and touchesBegan
// tests against the square, so a touch beside the picture still grabs the thumb.
constexpr double kSeekbarThumbSide = 44;

UIImageViewPtr seekbarRangeView(const char* name) {
    auto view = std::make_shared<UIImageView>(UIImage::imageNamed(name)->resizableImageWithCapInsets(UIEdgeInsetsZero));
    view->setClipsToBounds(true);
    return view;
}
}  // namespace

KZSeekbar::KZSeekbar(const CGRect& frame) : UIControl(frame), isPhone_(KZPlayerIsPhoneIdiom()) {
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    thumbImage_ = UIImage::imageNamed("progressbar_thumb_normal.png");
    thumbImageH_ = UIImage::imageNamed("progressbar_thumb_highlight.png");
    trackView_ = std::make_shared<UIView>();
    trackView_->setBackgroundColor(UIColor::colorWithWhite(0.76, 0.3));
    // The track and the thumbs take no touches, so these reach the control itself.
    trackView_->setUserInteractionEnabled(false);
    playedTrackView_ = seekbarRangeView("progressbar_fill.png");
    bufferedTrackView_ = seekbarRangeView("progressbar_buffer.png");
    bufferedTrackView_->setHidden(true);
    for (auto* thumb : {&thumbView_, &ghostThumbView_}) {
        *thumb = std::make_shared<UIImageView>(CGRectMake(0, 0, kSeekbarThumbSide, kSeekbarThumbSide));
        (*thumb)->setImage(thumbImage_);
        (*thumb)->setContentMode(UIViewContentModeCenter);
        (*thumb)->setUserInteractionEnabled(false);
    }
    ghostThumbView_->setHidden(true);
    for (auto* label : {&currentTimeLabel_, &durationLabel_}) {
        *label = std::make_shared<UILabel>();
        (*label)->setFont(UIFont::fontWithName("Helvetica", isPhone_ ? 15 : 16));
        (*label)->setTextColor(UIColor::colorWithWhite(0.66, 1));
        (*label)->setLineBreakMode(NSLineBreakByClipping);
        (*label)->setBackgroundColor(UIColor::clearColor());
    }
    currentTimeLabel_->setTextAlignment(NSTextAlignmentLeft);
    durationLabel_->setTextAlignment(NSTextAlignmentRight);
    setLabelTime(*currentTimeLabel_, 0);
    setLabelTime(*durationLabel_, 0);
    // The order is the stacking order: the played range covers the buffered one, and the thumbs
    // lie above both.
    for (const UIViewPtr& view : std::initializer_list<UIViewPtr>{trackView_, bufferedTrackView_, playedTrackView_, thumbView_,
                                                                  ghostThumbView_, currentTimeLabel_, durationLabel_})
        addSubview(view);
}

// The label is resized to its text here because layoutSubviews takes the label sizes from their
// frames.
void KZSeekbar::setLabelTime(UILabel& label, double time) {
    label.setText(stringFromTimeInterval(time));
    label.sizeToFit();
}

// The duration has to be set first: while it is 0, any time is cut to 0. With a duration of 100,
// 130 becomes 100 and -5 becomes 0.
void KZSeekbar::setCurrentTime(double time) {
    if (time == currentTime_) return;
    currentTime_ = std::max(std::min(time, duration_), 0.0);
    setLabelTime(*currentTimeLabel_, currentTime_);
    setNeedsLayout();
}

void KZSeekbar::setDuration(double duration) {
    if (duration == duration_) return;
    duration_ = duration;
    setLabelTime(*durationLabel_, duration_);
    setNeedsLayout();
}

void KZSeekbar::setAvailableDuration(double duration) {
    if (duration == availableDuration_) return;
    availableDuration_ = duration;
    // Written as a negated comparison so that NaN hides the range as well as zero and negative
    // values.
    bufferedTrackView_->setHidden(!(duration > 0));
    setNeedsLayout();
}

// The track spans the width between the insets and is centred in the height they leave. Bounds of
// 300 by 60 with insets of 10 left and 20 right give x 10, width 270 and y 30 - 9 = 21. Insets
// wider than the bar give width 0, not a negative one.
CGRect KZSeekbar::trackRect() const {
    const CGRect b = bounds();
    const UIEdgeInsets& in = contentEdgeInsets_;
    const double width = std::max(b.size.width - in.left - in.right, 0.0);
    const double y = in.top + std::max(b.size.height - in.top - in.bottom, 0.0) / 2 - kSeekbarTrackHeight / 2;
    return CGRectMake(in.left, y, width, kSeekbarTrackHeight);
}

// With the track at x 10, 270 wide, and a duration of 90, the value 30 lies at 10 + 270 / 3 = 100.
// Without a duration every value lies at the left edge. The value is not clamped here; callers do
// that.
double KZSeekbar::positionForValue(double value) const {
    const double share = duration_ > 0 ? value / duration_ : 0;
    return contentEdgeInsets_.left + share * trackRect().size.width;
}

// The inverse of positionForValue: with the same numbers, position 100 gives 90 / 270 * 90 = 30.
double KZSeekbar::valueForPosition(double position) const {
    // A bar with no track has no positions to tell apart.
    const double width = trackRect().size.width;
    return width > 0 ? (position - contentEdgeInsets_.left) / width * duration_ : 0;
}

// As wide as the thumb picture and as high as the track, so it is smaller than the frame of
// thumbView_.
CGRect KZSeekbar::thumbRect() const {
    const double width = thumbImage_ ? thumbImage_->size().width : 0;
    return CGRectMake(positionForValue(currentTime_) - width / 2, trackRect().origin.y, width, kSeekbarTrackHeight);
}

void KZSeekbar::layoutSubviews() {
    const CGRect track = trackRect();
    const double middle = CGRectGetMidY(track);
    const double thumbX = positionForValue(currentTime_);
    thumbView_->setCenter(CGPointMake(thumbX, middle));
    double playedEnd = thumbX;
    if (isTrackingThumb_) {
        // During a drag the played range ends at the ghost, where the drag began, while the thumb
        // moves on alone.
        playedEnd = positionForValue(ghostCurrentTime_);
        ghostThumbView_->setCenter(CGPointMake(playedEnd, middle));
    }
    trackView_->setFrame(track);
    playedTrackView_->setFrame(CGRectMake(track.origin.x, track.origin.y, std::max(playedEnd - track.origin.x, 0.0), kSeekbarTrackHeight));
    if (availableDuration_ > 0) {
        // Buffered time beyond the duration is cut, so 120 buffered of 90 ends at the right edge
        // of the track.
        const double bufferedEnd = positionForValue(std::min(availableDuration_, duration_));
        bufferedTrackView_->setFrame(
            CGRectMake(track.origin.x, track.origin.y, std::max(bufferedEnd - track.origin.x, 0.0), kSeekbarTrackHeight));
    }
    const double gap = isPhone_ ? 4 : 8;
    const CGSize current = currentTimeLabel_->frame().size, total = durationLabel_->frame().size;
    currentTimeLabel_->setFrame(CGRectMake(track.origin.x, track.origin.y - gap - current.height, current.width, current.height));
    durationLabel_->setFrame(CGRectMake(CGRectGetMaxX(track) - total.width, track.origin.y - gap - total.height, total.width, total.height));
}

// The touch is held between both ends of the track before it is converted, so a finger beyond the
// bar gives 0 or the duration. Without touches the current time stands.
double KZSeekbar::clampedValueForTouch(const UITouchSet& touches) const {
    if (touches.empty()) return currentTime_;
    const double x = std::clamp(touches.front()->locationInView(this).x, positionForValue(0), positionForValue(duration_));
    return valueForPosition(x);
}

void KZSeekbar::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (!isEnabled()) return;
    // The jump comes before the ghost is set, so after a touch away from the thumb the ghost marks
    // the touched place, not the old one.
    if (!touches.empty() && !CGRectContainsPoint(thumbView_->frame(), touches.front()->locationInView(this)))
        setCurrentTime(clampedValueForTouch(touches));
    isTrackingThumb_ = true;
    ghostCurrentTime_ = currentTime_;
    thumbView_->setImage(thumbImageH_);
    ghostThumbView_->setHidden(false);
    setNeedsLayout();
    // Called last, so handlers of the touch-down event already see the drag state and the new
    // time.
    UIControl::touchesBegan(touches, event);
}

void KZSeekbar::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesMoved(touches, event);
    // A drag that never began, for instance because the bar was disabled at touch down, moves
    // nothing.
    if (!isTrackingThumb_) return;
    setCurrentTime(clampedValueForTouch(touches));
    // Sent after the time is stored, so handlers can read currentTime, and sent even when the
    // clamped time did not change.
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}

void KZSeekbar::endDrag() {
    isTrackingThumb_ = false;
    // -1 stands for no drag, as no clamped time can be negative.
    ghostCurrentTime_ = -1;
    thumbView_->setImage(thumbImage_);
    ghostThumbView_->setHidden(true);
    setNeedsLayout();
}

void KZSeekbar::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Closed before the base class sends its event, so handlers find isTrackingThumb false, with
    // currentTime still at the last dragged value.
    endDrag();
    UIControl::touchesEnded(touches, event);
}

void KZSeekbar::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    endDrag();
    UIControl::touchesCancelled(touches, event);
}
