/*
 * Builds the veil and the bar, places the bar beside its anchor and slides it in and out. Setting
 * a search bar creates the tap recognizer and measures the margin from which later layouts derive
 * the bar's frame. Showing and hiding meet in setHiddenAnimated, which holds off layoutSubviews
 * through animating_ while an animation owns the frames.
 */
#include "app/UI/ViewController/KZSearchOverlayView.h"

#include "platform/uikit/ui_color.h"

KZSearchOverlayView::KZSearchOverlayView(const CGRect& frame) : UIView(frame) {
    veilView_ = std::make_shared<UIView>();
    veilView_->setBackgroundColor(UIColor::blackColor());
    veilView_->setAlpha(kVeilAlpha);
    veilView_->setOpaque(false);
    navigationBar_ = std::make_shared<UINavigationBar>();
    navigationBar_->setBackgroundColor(UIColor::clearColor());
    navigationBar_->setUserInteractionEnabled(true);
    // The veil goes in first so that the bar lies above it.
    addSubview(veilView_);
    addSubview(navigationBar_);
}

// Not done in the constructor, where shared_from_this can't be used yet; the first setSearchBar
// call gets here, even with a null bar.
void KZSearchOverlayView::ensureTap() {
    if (tap_) return;
    auto self = std::dynamic_pointer_cast<KZSearchOverlayView>(shared_from_this());
    // The overlay owns the recognizer and the recognizer its handler, so a strong pointer here
    // would keep the overlay alive for good.
    std::weak_ptr<KZSearchOverlayView> weak = self;
    tap_ = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer& recognizer) {
        auto overlay = weak.lock();
        if (!overlay || recognizer.state() != UIGestureRecognizerStateRecognized) return;
        if (auto delegate = overlay->delegate()) delegate->searchOverlayViewDidDismiss(*overlay);
    });
    tap_->setDelegate(std::weak_ptr<UIGestureRecognizerDelegate>(self));
    addGestureRecognizer(tap_);
}

bool KZSearchOverlayView::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    if (!searchBar_) return true;
    const CGRect bar = searchBar_->convertRectToView(searchBar_->bounds(), this);
    // A negative inset grows the rectangle. With the search bar at x 100 to 300, taps from 90 up
    // to 310 at its height are left to it, so a near miss does not dismiss the search.
    const CGRect grown = CGRectInset(bar, -kSearchBarTouchMargin, -kSearchBarTouchMargin);
    return !CGRectContainsPoint(grown, recognizer.locationInView(this));
}

void KZSearchOverlayView::setSearchBar(UISearchBarPtr searchBar) {
    ensureTap();
    if (searchBar == searchBar_) return;
    if (searchBar_) searchBar_->removeFromSuperview();
    searchBar_ = std::move(searchBar);
    if (!searchBar_) return;
    // The bar carries the search bar as its right item, inset as a bar insets its right item.
    const CGSize size = searchBar_->bounds().size;
    navigationBar_->setFrame(CGRectMake(0, 0, size.width + kBarRightInset, size.height));
    searchBar_->setFrame(CGRectMake(0, 0, size.width, size.height));
    // Keeps its right inset as the bar is sized.
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    navigationBar_->addSubview(searchBar_);
    navigationBar_->layoutIfNeeded();
    // Measured after the layout pass, which may move the search bar. If a 200 point search bar
    // stays at x 0 in the 208 point bar, the margin is 8.
    navigationBarRightMargin_ = navigationBar_->bounds().size.width - CGRectGetMaxX(searchBar_->frame());
    setNeedsLayout();
}

CGRect KZSearchOverlayView::computeNavigationBarFrame() const {
    auto anchor = anchorView();
    if (!searchBar_ || !anchor) return navigationBar_->frame();
    const CGRect a = anchor->convertRectToView(anchor->bounds(), this);
    const CGSize size = searchBar_->bounds().size;
    const double m = navigationBarRightMargin_;
    // The margin is counted on both sides. For a search bar of 200 by 44, a margin of 8 and an
    // anchor ending at x 700, the bar is 216 wide and starts at 492, so its right edge is at 708
    // and the search bar's at 700. An anchor at y 20 with height 40 gives y 18.
    const double width = size.width + 2 * m;
    return CGRectMake(CGRectGetMaxX(a) - width + m, a.origin.y + (a.size.height - size.height) / 2, width, size.height);
}

void KZSearchOverlayView::layoutSubviews() {
    // A layout pass during the slide would overwrite the animated frames.
    if (animating_) return;
    veilView_->setFrame(bounds());
    navigationBar_->setFrame(computeNavigationBarFrame());
}

void KZSearchOverlayView::setHiddenAnimated(bool hidden, bool animated, std::function<void(bool)> completion) {
    // In this case the completion isn't called either.
    if (hidden == isHidden()) return;
    if (!animated) {
        // The base class is named because the overridden setHidden would come straight back here.
        UIView::setHidden(hidden);
        veilView_->setAlpha(hidden ? 0 : kVeilAlpha);
        if (searchBar_) hidden ? searchBar_->resignFirstResponder() : searchBar_->becomeFirstResponder();
        setNeedsLayout();
        if (completion) completion(true);
        return;
    }
    animating_ = true;
    const CGRect target = computeNavigationBarFrame();
    CGRect offscreen = target;
    offscreen.origin.x = bounds().size.width;
    if (!hidden) {
        UIView::setHidden(false);
        // The flag is lowered for this one call, as layoutSubviews would otherwise return without
        // placing the veil. The starting state, bar past the right edge and veil clear, is set
        // after it.
        animating_ = false;
        layoutSubviews();
        animating_ = true;
        if (searchBar_) searchBar_->becomeFirstResponder();
        navigationBar_->setFrame(offscreen);
        veilView_->setAlpha(0);
    }
    auto self = std::dynamic_pointer_cast<KZSearchOverlayView>(shared_from_this());
    UIView::animateWithDuration(
        0.3, 0, UIViewAnimationOptionCurveEaseIn,
        [self, hidden, target, offscreen] {
            self->veilView_->setAlpha(hidden ? 0 : kVeilAlpha);
            self->navigationBar_->setFrame(hidden ? offscreen : target);
        },
        [self, hidden, completion](bool finished) {
            self->animating_ = false;
            if (hidden) {
                if (self->searchBar_) self->searchBar_->resignFirstResponder();
                // Hidden only once the slide has ended, since a hidden view would show none of it.
                self->UIView::setHidden(true);
            }
            if (completion) completion(finished);
        });
}
