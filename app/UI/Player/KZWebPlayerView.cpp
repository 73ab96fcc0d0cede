/*
 * Stacks the embedded player's views and tells the views it placed itself from those the web
 * player adds. The setters only record state and ask for a layout; layoutSubviews then gives
 * frames to whatever is present and visible. Each subview added or removed is compared with the
 * view's own members, and one that matches none of them is reported to the delegate as the native
 * player.
 */
#include "app/UI/Player/KZWebPlayerView.h"

#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"

KZWebPlayerView::KZWebPlayerView(const CGRect& frame)
    : UIView(frame),
      shieldingView_(std::make_shared<UIView>(CGRect{{0, 0}, frame.size})),
      progressView_(std::make_shared<KZProgressView>(KZProgressViewStyleSpinner)),
      sourceView_(std::make_shared<KZIconTextView>()) {
    setBackgroundColor(UIColor::blackColor());
    shieldingView_->setBackgroundColor(UIColor::colorWithRGBA(0.09, 0.09, 0.09, 1.0));
    addSubview(shieldingView_);
    progressView_->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0, 1.0));
    progressView_->setFadeDuration(0.25);
    progressView_->setHidden(true);
    addSubview(progressView_);
    sourceView_->setBackgroundColor(UIColor::colorWithRGBA(0.06, 0.06, 0.06, 0.7));
    addSubview(sourceView_);
}

// Compares pointers with the members, so a member must hold a view at the moment that view is
// added or removed. The constructor meets this by creating its three subviews in the initializer
// list, before the first addSubview.
bool KZWebPlayerView::isOwnSubview(const UIView* subview) const {
    return subview == shieldingView_.get() || subview == webView_.get() || subview == topBarView_.get() ||
           subview == progressView_.get() || subview == sourceView_.get();
}

void KZWebPlayerView::setWebView(UIViewPtr webView) {
    if (webView_ == webView) return;
    // The old view leaves while webView_ still points to it; cleared first, it would be reported
    // as the native player going away.
    if (webView_) webView_->removeFromSuperview();
    // Assigned before addSubview for the same reason: didAddSubview has to find it among the
    // members.
    webView_ = std::move(webView);
    if (!webView_) return;
    addSubview(webView_);
    // The shielding view fills the same bounds with an opaque colour, so it covers the page.
    sendSubviewToBack(webView_);
    setNeedsLayout();
}

void KZWebPlayerView::setTopBarView(std::shared_ptr<KZVideoTopBarView> topBarView) {
    if (topBarView_ == topBarView) return;
    // The same order as in setWebView: remove, assign, then add.
    if (topBarView_) topBarView_->removeFromSuperview();
    topBarView_ = std::move(topBarView);
    if (!topBarView_) return;
    addSubview(topBarView_);
    bringSubviewToFront(topBarView_);
    setNeedsLayout();
}

void KZWebPlayerView::setStatusBarHeight(double height) {
    if (statusBarHeight_ == height) return;
    statusBarHeight_ = height;
    setNeedsLayout();
}

void KZWebPlayerView::setProgressVisible(bool visible, bool animated) {
    if (progressVisible_ == visible) return;
    progressVisible_ = visible;
    progressView_->setHidden(!visible, animated);
    // The indicator gets a frame only while it is visible, so showing it needs a layout.
    setNeedsLayout();
}

void KZWebPlayerView::setProgressMessage(const std::string& message) {
    progressView_->setMessage(message);
    // The text can change the size the indicator asks for, and with it the centred frame.
    setNeedsLayout();
}

void KZWebPlayerView::setProgressAnimation(bool animating) {
    if (animating) progressView_->startAnimating();
    else progressView_->stopAnimating();
}

void KZWebPlayerView::setSourceVisible(bool visible) {
    if (sourceVisible_ == visible) return;
    sourceVisible_ = visible;
    sourceView_->setHidden(!visible);
    setNeedsLayout();
}

void KZWebPlayerView::updateSource(const KZMediaItemPtr& item) {
    auto device = item ? item->device() : nullptr;
    sourceView_->setText(KZLocalizedFormat("MP_PLAYING_FROM", {Value(KZDeviceUIUtils::deviceNameFromDevice(device, false))}));
    sourceView_->setImage(KZDeviceUIUtils::deviceImageFromDevice(device));
    setNeedsLayout();
}

void KZWebPlayerView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    shieldingView_->setFrame(b);
    if (webView_) webView_->setFrame(b);
    // Stays 0 without a top bar, which moves the source line up by the bar's height.
    double barHeight = 0;
    if (topBarView_) {
        const CGSize size = topBarView_->sizeThatFits(b.size);
        topBarView_->setFrame({{b.origin.x, b.origin.y + statusBarHeight_}, size});
        barHeight = size.height;
    }
    if (progressVisible_) {
        const CGSize size = progressView_->sizeThatFits(b.size);
        // Centred in the bounds: an indicator 100 wide in a view 320 wide starts at 110.
        progressView_->setFrame({{b.origin.x + (b.size.width - size.width) / 2, b.origin.y + (b.size.height - size.height) / 2}, size});
    }
    if (sourceVisible_) {
        const CGSize size = sourceView_->sizeThatFits(b.size);
        // 25 points below the bar: with a status bar of 20 and a top bar of 44 the line starts at
        // 89.
        sourceView_->setFrame({{b.origin.x + (b.size.width - size.width) / 2, b.origin.y + barHeight + statusBarHeight_ + 25}, size});
    }
}

void KZWebPlayerView::didAddSubview(UIView* subview) {
    UIView::didAddSubview(subview);
    if (isOwnSubview(subview)) return;
    if (auto d = delegate()) d->webPlayerViewDidAddNativePlayerUI(*this);
}

void KZWebPlayerView::willRemoveSubview(UIView* subview) {
    // Called before the subview is gone, so the delegate hears of it while the native player is
    // still in the view.
    UIView::willRemoveSubview(subview);
    if (isOwnSubview(subview)) return;
    if (auto d = delegate()) d->webPlayerViewWillRemoveNativePlayerUI(*this);
}
