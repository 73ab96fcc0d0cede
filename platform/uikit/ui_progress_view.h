#pragma once

#include <memory>

#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_view.h"

enum UIProgressViewStyle : int { UIProgressViewStyleDefault = 0, UIProgressViewStyleBar = 1 };

// The platform's progress bar, 2 points high: its first subview is the track's image view, its second
// the progress's, which covers the progress's share of the width. When it lays out it puts its images
// into those views: its track and progress images when set, else images of its tint colours - except
// from system version 7.1 on, where it always puts images of its tint colours there, even over custom
// images (a fault of that system the app corrects for).
class UIProgressView : public UIView {
public:
    UIProgressView();
    explicit UIProgressView(const CGRect& frame);
    explicit UIProgressView(UIProgressViewStyle style);
    explicit UIProgressView(const NSCoder& coder);

    UIProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(UIProgressViewStyle style) { style_ = style; }
    float progress() const { return progress_; }
    void setProgress(float progress) { setProgress(progress, false); }
    // Clamped to 0...1.
    virtual void setProgress(float progress, bool animated);
    const UIColorPtr& progressTintColor() const { return progressTintColor_; }
    void setProgressTintColor(UIColorPtr color) { progressTintColor_ = std::move(color); setNeedsLayout(); }
    const UIColorPtr& trackTintColor() const { return trackTintColor_; }
    void setTrackTintColor(UIColorPtr color) { trackTintColor_ = std::move(color); setNeedsLayout(); }
    const UIImagePtr& progressImage() const { return progressImage_; }
    virtual void setProgressImage(UIImagePtr image);
    const UIImagePtr& trackImage() const { return trackImage_; }
    virtual void setTrackImage(UIImagePtr image);

    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    void commonInit();
    void putImages();

    UIProgressViewStyle style_ = UIProgressViewStyleDefault;
    float progress_ = 0;
    UIColorPtr progressTintColor_;
    UIColorPtr trackTintColor_;
    UIImagePtr progressImage_;
    UIImagePtr trackImage_;
    UIImageViewPtr trackView_;
    UIImageViewPtr progressView_;
};

using UIProgressViewPtr = std::shared_ptr<UIProgressView>;
