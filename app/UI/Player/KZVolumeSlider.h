#pragma once

#include <memory>

#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_image_view.h"

// The volume popover's slider: a thumb dragged along a two-coloured track between a minus and a plus
// icon. A touch beside the thumb steps the value by 0.166 toward it at once and every 0.35 s while held.
// Sends value changed for every change the user makes and touch cancel when tracking is cancelled.
class KZVolumeSlider : public UIControl {
public:
    static constexpr float kStep = 0.166f;
    static constexpr double kStepInterval = 0.35;

    explicit KZVolumeSlider(const CGRect& frame = CGRectZero);
    ~KZVolumeSlider() override;

    float value() const { return value_; }
    // Kept within 0 and 1; sends no event.
    void setValue(float value);
    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentEdgeInsets_ = insets; }
    float positionForValue(float value) const;
    float valueForPosition(float position) const;
    bool isStepping() const { return isStepping_; }

    const UIImageViewPtr& thumbView() const { return thumbView_; }
    const UIImageViewPtr& minTrackView() const { return minTrackView_; }
    const UIImageViewPtr& maxTrackView() const { return maxTrackView_; }

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    float valueUnderTouch(const UITouchSet& touches) const;
    void step();
    void stopTimer();

    float value_ = 0;
    UIImageViewPtr minValueImageView_;
    UIImageViewPtr maxValueImageView_;
    UIImageViewPtr minTrackView_;
    UIImageViewPtr maxTrackView_;
    UIImageViewPtr thumbView_;
    UIEdgeInsets contentEdgeInsets_;
    std::shared_ptr<NSTimer> autorepeatTimer_;
    CGRect steppingTouchArea_;
    float steppingTouchValue_ = 0;
    bool isStepping_ = false;
    bool notifyInitialChange_ = false;
    bool draggingThumb_ = false;
};

using KZVolumeSliderPtr = std::shared_ptr<KZVolumeSlider>;
