#pragma once

#include <cstddef>
#include <memory>

#include "platform/uikit/ui_progress_view.h"

// The platform's progress bar, corrected from system 7.1 on, where the platform puts images of its tint
// colours over custom track and progress images: the bar puts its own images back and sizes its image
// views (and itself) to their heights.
class KZUIProgressView : public UIProgressView {
public:
    KZUIProgressView();
    explicit KZUIProgressView(const CGRect& frame);
    explicit KZUIProgressView(UIProgressViewStyle style);
    explicit KZUIProgressView(const NSCoder& coder);
    ~KZUIProgressView() override;

    // Null where the correction does not apply.
    const UIImageViewPtr& trackImageView() const { return trackImageView_; }
    const UIImageViewPtr& progressImageView() const { return progressImageView_; }

    void setTrackImage(UIImagePtr image) override;
    void setProgressImage(UIImagePtr image) override;
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    void commonInit();
    // Puts the bar's image back when the platform put another one into the view.
    void keepImage(const UIImageViewPtr& view, const UIImagePtr& shown, const UIImagePtr& own);

    UIImageViewPtr trackImageView_;
    UIImageViewPtr progressImageView_;
    std::size_t trackObserver_ = 0;
    std::size_t progressObserver_ = 0;
};

using KZUIProgressViewPtr = std::shared_ptr<KZUIProgressView>;
