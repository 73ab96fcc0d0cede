/*
 * Stacks a picture over a time label inside a popover panel and tells the panel how much room the
 * two need. New sizes, pictures and texts are stored and merely mark the layout as stale, so
 * frames change in the next layout pass. Measuring and placing share the label height, the gap and
 * the zero-size test; change one side alone and the label no longer fits the panel.
 */
#include "app/UI/Player/KZVideoThumbnailView.h"

#include <algorithm>
#include <cmath>

#include "app/UI/Player/KZIconTextView.h"
#include "platform/graphics/ca_animation.h"
#include "platform/uikit/ui_font.h"

namespace {

constexpr double kThumbnailLabelHeight = 18;
constexpr double kThumbnailLabelGap = 5;

// Built on the first call, then shared by the bubbles that fade a picture in.
const CATransitionPtr& thumbnailChangeAnimation() {
    static const CATransitionPtr animation = [] {
        auto transition = CATransition::animation();
        transition->setType(kCATransitionFade);
        transition->setDuration(0.2);
        transition->setTimingFunction(kCAMediaTimingFunctionEaseInEaseOut);
        return transition;
    }();
    return animation;
}

}  // namespace

KZVideoThumbnailView::KZVideoThumbnailView() {
    imageLayer_ = std::make_shared<UIImageView>();
    imageLayer_->setOpaque(true);
    imageLayer_->setBackgroundColor(UIColor::blackColor());
    imageLayer_->setContentMode(UIViewContentModeScaleAspectFit);
    imageLayer_->setHidden(true);
    labelView_ = std::make_shared<UILabel>();
    labelView_->setFont(UIFont::systemFontOfSize(18));
    labelView_->setTextColor(UIColor::colorWithWhite(0.66, 1));
    labelView_->setTextAlignment(NSTextAlignmentCenter);
    labelView_->setLineBreakMode(NSLineBreakByClipping);
    labelView_->setBackgroundColor(UIColor::clearColor());
    addSubview(imageLayer_);
    addSubview(labelView_);
    auto& shadow = *layer();
    shadow.setShadowColor(CGColorCreate(0, 0, 0, 1));
    shadow.setShadowOpacity(0.8);
    shadow.setShadowRadius(8);
    shadow.setShadowOffset(CGSizeZero);
    setContentViewInsets(UIEdgeInsetsMake(5, 5, 5, 5));
    // Dark, so that the grey time reads over it as over the video.
    setBackgroundColor(UIColor::colorWithWhite(0.12, 0.92));
}

void KZVideoThumbnailView::setThumbnailSize(const CGSize& size) {
    if (size == thumbnailSize_) return;
    thumbnailSize_ = size;
    // The constructor hides the picture too, so it stays out of sight until a size other than zero
    // arrives.
    imageLayer_->setHidden(size == CGSizeZero);
    setNeedsLayout();
}

void KZVideoThumbnailView::setVideoThumbnail(KZVideoThumbnailPtr thumbnail) {
    // Compares the pointers, not the pictures: passing the same object again neither reloads the
    // image nor starts a fade.
    if (thumbnail == videoThumbnail_) return;
    videoThumbnail_ = std::move(thumbnail);
    imageLayer_->setImage(videoThumbnail_ ? videoThumbnail_->image() : nullptr);
    // The fixed key lets a new fade replace one still running when pictures change quickly. A
    // hidden bubble skips the fade and just holds the new picture.
    if (animatesThumbnailChanges_ && !isHidden()) imageLayer_->layer()->addAnimation(thumbnailChangeAnimation(), "contents");
    setNeedsLayout();
}

void KZVideoThumbnailView::setLabelText(const std::string& text) {
    labelView_->setText(text);
    setNeedsLayout();
}

void KZVideoThumbnailView::setHiddenAnimated(bool hidden, bool animated) {
    KZFadeViewHidden(*this, hidden, animated, 0.25, nullptr);
}

// The offered size is ignored. With the default minimum of 90 x 18, a 160 x 90 thumbnail gives 160
// x 113 (90 + 5 + 18), and no thumbnail gives 90 x 18.
CGSize KZVideoThumbnailView::contentSizeThatFits(const CGSize&) const {
    if (thumbnailSize_ == CGSizeZero)
        return CGSizeMake(minimumContentSize_.width, std::max(kThumbnailLabelHeight, minimumContentSize_.height));
    return CGSizeMake(std::max(thumbnailSize_.width, minimumContentSize_.width),
                      std::max(thumbnailSize_.height + kThumbnailLabelGap + kThumbnailLabelHeight, minimumContentSize_.height));
}

void KZVideoThumbnailView::layoutContentSubviewsRect(const CGRect& rect) {
    double labelY = rect.origin.y;
    if (!(thumbnailSize_ == CGSizeZero)) {
        // Rounded down to whole points: a 160-point picture in a 201-point rect starts 20 in, not
        // 20.5. A picture wider than the rect starts at its left edge.
        const double x = rect.origin.x + std::max(0.0, std::floor((rect.size.width - thumbnailSize_.width) / 2));
        imageLayer_->setFrame(CGRect{CGPointMake(x, rect.origin.y), thumbnailSize_});
        labelY = rect.origin.y + thumbnailSize_.height + kThumbnailLabelGap;
    }
    labelView_->setFrame(CGRectMake(rect.origin.x, labelY, std::max(0.0, rect.size.width), kThumbnailLabelHeight));
}
