#pragma once

#include <memory>

#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"

// The player's seek bar: the track with its played and buffered ranges, a thumb the user drags (a
// touch away from it jumps there first), a ghost thumb where the drag began, and the current time and
// duration above the track. Sends touch down when a drag begins, value changed on every movement,
// touch up at release and touch cancel when the drag is cancelled.
class KZSeekbar : public UIControl {
public:
    explicit KZSeekbar(const CGRect& frame = CGRectZero);

    double currentTime() const { return currentTime_; }
    // Kept within 0 and the duration.
    void setCurrentTime(double time);
    double duration() const { return duration_; }
    void setDuration(double duration);
    double availableDuration() const { return availableDuration_; }
    void setAvailableDuration(double duration);
    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentEdgeInsets_ = insets; }
    bool isTrackingThumb() const { return isTrackingThumb_; }
    double ghostCurrentTime() const { return ghostCurrentTime_; }

    CGRect trackRect() const;
    CGRect thumbRect() const;
    double positionForValue(double value) const;
    double valueForPosition(double position) const;

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    const UIImageViewPtr& thumbView() const { return thumbView_; }
    const UIImageViewPtr& ghostThumbView() const { return ghostThumbView_; }
    const UIViewPtr& trackView() const { return trackView_; }
    const UIImageViewPtr& playedTrackView() const { return playedTrackView_; }
    const UIImageViewPtr& bufferedTrackView() const { return bufferedTrackView_; }
    const UILabelPtr& currentTimeLabel() const { return currentTimeLabel_; }
    const UILabelPtr& durationLabel() const { return durationLabel_; }

private:
    double clampedValueForTouch(const UITouchSet& touches) const;
    void endDrag();
    static void setLabelTime(UILabel& label, double time);

    double currentTime_ = 0;
    double duration_ = 0;
    double availableDuration_ = 0;
    double ghostCurrentTime_ = -1;
    UIImagePtr thumbImage_;
    UIImagePtr thumbImageH_;
    UIViewPtr trackView_;
    UIImageViewPtr playedTrackView_;
    UIImageViewPtr bufferedTrackView_;
    UIImageViewPtr thumbView_;
    UIImageViewPtr ghostThumbView_;
    UILabelPtr currentTimeLabel_;
    UILabelPtr durationLabel_;
    UIEdgeInsets contentEdgeInsets_;
    bool isTrackingThumb_ = false;
    bool isPhone_;
};

using KZSeekbarPtr = std::shared_ptr<KZSeekbar>;
