/*
 * Shows a video view fitted into its bounds and lets it be zoomed by pinch, to fit or to fill.
 * updateContentSize works out the fitted size at scale 1, setZoomScale multiplies that size, and
 * layoutSubviews gives the result to the video view. A new natural size, an orientation change or
 * new bounds start again from the fitted size and drop the zoom.
 */
#include "app/UI/Player/KZVideoScrollView.h"

#include <algorithm>

namespace {
constexpr double kVideoZoomAnimationDuration = 0.3;
}  // namespace

KZVideoScrollView::KZVideoScrollView(const CGRect& frame) : UIScrollView(frame) {
    setScrollEnabled(false);
    pinch_ = std::make_shared<UIPinchGestureRecognizer>(
        [this](UIGestureRecognizer& recognizer) { handlePinch(static_cast<UIPinchGestureRecognizer&>(recognizer)); });
    addGestureRecognizer(pinch_);
}

void KZVideoScrollView::setVideoView(UIViewPtr view) {
    // Setting the same view again must not remove and re-add it.
    if (videoView_ == view) return;
    if (videoView_) videoView_->removeFromSuperview();
    videoView_ = std::move(view);
    if (videoView_) addSubview(videoView_);
    setNeedsLayout();
}

void KZVideoScrollView::setNaturalVideoSize(const CGSize& size) {
    // An unchanged size returns early, since a refit would reset the viewer's zoom.
    if (size == naturalVideoSize_) return;
    naturalVideoSize_ = size;
    updateContentSize();
}

void KZVideoScrollView::noteScreenOrientationDidChange() { updateContentSize(); }

// The wider of video and bounds decides which side is filled. A 1920 by 1080 video in 320 by 480
// becomes 320 by 180. Sizes that are not usable leave the base at zero, which handlePinch and
// zoomToFill check.
void KZVideoScrollView::updateContentSize() {
    const double w = naturalVideoSize_.width, h = naturalVideoSize_.height;
    const double W = bounds().size.width, H = bounds().size.height;
    fittedBoundsSize_ = bounds().size;
    baseVideoSize_ = CGSizeZero;
    if (w >= 1 && h >= 1 && W > 0 && H > 0)
        baseVideoSize_ = w / h > W / H ? CGSizeMake(W, W * h / w) : CGSizeMake(H * w / h, H);
    hasUserZoomed_ = false;
    zoomScale_ = 1;
    setContentOffset(CGPointZero);
    setContentSize(baseVideoSize_);
    setScrollEnabled(false);
    setNeedsLayout();
}

void KZVideoScrollView::setZoomScale(double scale, bool animated) {
    zoomScale_ = std::clamp(scale, minimumZoomScale(), maximumZoomScale());
    setContentSize(CGSizeMake(baseVideoSize_.width * zoomScale_, baseVideoSize_.height * zoomScale_));
    setScrollEnabled(zoomScale_ > 1);
    // The content stays centred on what was in the middle.
    const CGSize content = contentSize(), view = bounds().size;
    setContentOffset(CGPointMake(std::max(0.0, (content.width - view.width) / 2), std::max(0.0, (content.height - view.height) / 2)));
    scrollViewDidZoom();
    if (animated) UIView::animateWithDuration(kVideoZoomAnimationDuration, [this] { layoutIfNeeded(); });
}

void KZVideoScrollView::zoomToFit() {
    hasUserZoomed_ = false;
    setZoomScale(1, true);
}

// Finds the part of the fitted video with the shape of the bounds and scales it up to them. For
// 320 by 180 in 320 by 480 that part is 120 by 180, giving a scale of about 2.67, subject to the
// limits in setZoomScale.
void KZVideoScrollView::zoomToFill() {
    double c = baseVideoSize_.width, d = baseVideoSize_.height;
    const double W = bounds().size.width, H = bounds().size.height;
    if (c <= 0 || d <= 0 || W <= 0 || H <= 0) return;
    if (c / d > W / H) c = d * W / H;
    else d = c * H / W;
    hasUserZoomed_ = false;
    setZoomScale(std::min(W / c, H / d), true);
}

void KZVideoScrollView::handlePinch(UIPinchGestureRecognizer& pinch) {
    if (!videoView_ || baseVideoSize_ == CGSizeZero) return;
    if (pinch.state() == UIGestureRecognizerStateBegan) {
        scrollViewWillBeginZooming(true);
        // The recognizer's scale counts from the start of the gesture, so it is multiplied by the
        // zoom held then: starting at 2, a pinch of 1.5 asks for 3.
        pinchStartScale_ = zoomScale_;
    }
    setZoomScale(pinchStartScale_ * pinch.scale(), false);
}

void KZVideoScrollView::layoutSubviews() {
    if (!videoView_) return;
    // Refitting records the new bounds size, so the layout it requests does not refit again.
    if (bounds().size != fittedBoundsSize_) updateContentSize();
    const CGSize content = contentSize(), view = bounds().size;
    // Content smaller than the bounds is centred: a height of 180 in 480 starts at 150. Larger
    // content starts at 0 and is scrolled.
    const double x = content.width < view.width ? (view.width - content.width) / 2 : 0;
    const double y = content.height < view.height ? (view.height - content.height) / 2 : 0;
    videoView_->setFrame(CGRectMake(x, y, content.width, content.height));
}
