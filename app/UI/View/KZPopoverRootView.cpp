/*
 * Hosts a popover panel, keeps it placed by its anchor, draws the veil and reports touches that
 * should dismiss it. Layout converts the anchor's rectangle into this view's coordinates, has the
 * panel position itself within the bounds, then requests a redraw so that the veil's opening
 * follows the anchor. The content size is kept here too, so a panel set later still receives it.
 */
#include "app/UI/View/KZPopoverRootView.h"

#include "app/Categories/UIApplication+KZ.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_touch.h"

namespace {
constexpr double kFadeDuration = 0.25;
constexpr double kTouchMargin = 10;
}  // namespace

KZPopoverRootView::KZPopoverRootView() {
    setOpaque(false);
    setBackgroundColor(nullptr);
}

void KZPopoverRootView::setPopoverBackgroundView(KZPopoverBackgroundViewPtr panel) {
    if (panel == popoverBackgroundView_) return;
    if (popoverBackgroundView_) popoverBackgroundView_->removeFromSuperview();
    popoverBackgroundView_ = std::move(panel);
    if (!popoverBackgroundView_) return;
    popoverBackgroundView_->setPopoverContentSize(popoverContentSize_);
    addSubview(popoverBackgroundView_);
    setNeedsLayout();
}

void KZPopoverRootView::setPopoverContentSize(const CGSize& size) {
    if (size == popoverContentSize_) return;
    popoverContentSize_ = size;
    if (popoverBackgroundView_) popoverBackgroundView_->setPopoverContentSize(size);
    setNeedsLayout();
}

void KZPopoverRootView::setHidden(bool hidden, bool animated, std::function<void(bool finished)> completion) {
    if (!animated) {
        setHidden(hidden);
        if (completion) completion(true);
        return;
    }
    // Already in the wanted state: nothing is animated and the completion is not called, unlike
    // the path without animation.
    if (hidden == isHidden()) return;
    // Held weakly so that a running fade does not keep the view alive; the caller's completion
    // runs even if the view is gone.
    std::weak_ptr<UIView> weak = std::static_pointer_cast<UIView>(shared_from_this());
    if (hidden) {
        UIView::animateWithDuration(
            kFadeDuration, [this] { setAlpha(0); },
            [weak, completion = std::move(completion)](bool finished) {
                // Hidden only after the fade, since a hidden view would vanish at once.
                if (auto self = weak.lock()) self->setHidden(true);
                if (completion) completion(finished);
            });
        return;
    }
    // Made transparent before it is unhidden, so it does not flash at full strength.
    setAlpha(0);
    setHidden(false);
    UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(1); },
                                [completion = std::move(completion)](bool finished) {
                                    if (completion) completion(finished);
                                });
}

CGRect KZPopoverRootView::anchorRectInRootView() const {
    const UIViewPtr anchor = anchorView_.lock();
    // With the anchor view gone, the panel is placed against an empty rectangle at the origin.
    if (!anchor) return CGRectZero;
    return convertRectFromView(anchorRect_, anchor.get());
}

void KZPopoverRootView::drawRect(const CGRect&) {
    if (!popoverBackgroundView_ || !popoverBackgroundView_->veilColor()) return;
    auto context = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(context, popoverBackgroundView_->veilColor()->CGColor());
    CGContextFillRect(context, bounds());
    // Clear mode erases what is under the fill, so the veil must be painted first; the anchor then
    // shows through this non-opaque view.
    CGContextSetBlendMode(context, CGBlendMode::Clear);
    CGContextFillRect(context, anchorRectInRootView());
}

void KZPopoverRootView::layoutSubviews() {
    if (!popoverBackgroundView_) return;
    CGRect constraint = bounds();
    auto application = UIApplication::sharedApplication();
    // When the view meets the status bar, its height is kept free at the top and again at the
    // bottom: 568 with a bar of 20 leaves 528 from y = 20.
    if (CGRectIntersectsRect(frame(), application->statusBarFrame())) {
        const double bar = statusBarHeight(application);
        constraint = CGRectMake(constraint.origin.x, constraint.origin.y + bar, constraint.size.width,
                                constraint.size.height - 2 * bar);
    }
    popoverBackgroundView_->positionRelativeToRect(anchorRectInRootView(), constraint);
    popoverBackgroundView_->layoutIfNeeded();
    setNeedsDisplay();
}

void KZPopoverRootView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (popoverBackgroundView_) {
        const CGRect f = popoverBackgroundView_->frame();
        const CGRect near = CGRectMake(f.origin.x - kTouchMargin, f.origin.y - kTouchMargin, f.size.width + 2 * kTouchMargin,
                                       f.size.height + 2 * kTouchMargin);
        // One touch on the panel or within the margin around it is enough to keep it open. Without
        // a panel, every touch counts as a dismissal.
        for (const auto& touch : touches)
            if (CGRectContainsPoint(near, touch->locationInView(this))) return;
    }
    // The delegate may drop the last reference to this view while handling the call; this one
    // keeps it alive until the method returns.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->popoverRootViewDidDetectDismissGesture(*this, animated_);
}
