/*
 * Shows one artwork's picture and keeps it current through the default notification centre.
 * setArtwork and updateArtwork both move the observer from the old artwork to the new one before
 * they put up an image. updateArtwork also remembers the pixel size it asked for, so that its next
 * call can cancel that request. A change notice ends in noteArtworkDidChange, which reads the
 * image from the artwork afresh.
 */
#include "app/UI/View/KZArtworkView.h"

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_screen.h"

KZArtworkView::KZArtworkView() = default;

KZArtworkView::KZArtworkView(const CGRect& frame) : KZUIImageView(frame) {}

KZArtworkView::KZArtworkView(const NSCoder& coder) : KZUIImageView(coder) {}

KZArtworkView::KZArtworkView(const KZArtworkPtr& artwork) { setArtwork(artwork); }

// The observer block holds a bare this, so the registration must not outlive the view.
KZArtworkView::~KZArtworkView() { NSNotificationCenter::defaultCenter().removeObserver(this); }

const CATransitionPtr& KZArtworkView::artworkChangeAnimation() {
    static const CATransitionPtr animation = [] {
        auto transition = CATransition::animation();
        transition->setType(kCATransitionFade);
        transition->setDuration(0.3);
        transition->setTimingFunction(kCAMediaTimingFunctionEaseInEaseOut);
        return transition;
    }();
    return animation;
}

// The address as a number: no two living views share it, and imageWithSize and cancelForSize get
// the same value.
Value KZArtworkView::cancelID() const {
    return Value(static_cast<long long>(reinterpret_cast<std::uintptr_t>(this)));
}

void KZArtworkView::watch(const KZArtworkPtr& artwork) {
    artwork_ = artwork;
    if (!artwork_) return;
    NSNotificationCenter::defaultCenter().addObserver(this, KZArtworkDidChangeNotification, Value(artwork_),
                                                      [this](const NSNotification&) { noteArtworkDidChange(); });
}

void KZArtworkView::stopWatching() {
    // Must run while artwork_ is still the old one, since the registration is removed by that
    // object.
    if (artwork_) NSNotificationCenter::defaultCenter().removeObserver(this, KZArtworkDidChangeNotification, Value(artwork_));
}

void KZArtworkView::setArtwork(const KZArtworkPtr& artwork) {
    if (artwork == artwork_) return;
    stopWatching();
    watch(artwork);
    // The base class's setter on purpose: the view's own setImage would drop the artwork just
    // stored.
    UIImageView::setImage(artwork_ ? artwork_->image() : nullptr);
    layer()->removeAnimationForKey(KZArtworkChangeAnimationKey);
}

void KZArtworkView::updateArtwork(const KZArtworkPtr& artwork, const CGSize& size) {
    if (artwork == artwork_) return;
    stopWatching();
    if (artworkFlags_.lastRequestedArtworkSizeValid) {
        artworkFlags_.lastRequestedArtworkSizeValid = 0;
        if (artwork_) artwork_->cancelForSize(lastRequestedArtworkSize_, cancelID());
    }
    watch(artwork);
    if (artwork_) {
        // Points to pixels: 40 x 30 at a scale of 2 asks for 80 x 60.
        const double scale = UIScreen::mainScreen()->scale();
        lastRequestedArtworkSize_ = CGSize{size.width * scale, size.height * scale};
        artworkFlags_.lastRequestedArtworkSizeValid = 1;
        UIImageView::setImage(artwork_->imageWithSize(lastRequestedArtworkSize_, cancelID()));
    } else {
        UIImageView::setImage(nullptr);
    }
    layer()->removeAnimationForKey(KZArtworkChangeAnimationKey);
}

void KZArtworkView::setImage(UIImagePtr image) {
    setArtwork(nullptr);
    UIImageView::setImage(std::move(image));
}

void KZArtworkView::setShouldAnimateArtworkChanges(bool animate) {
    artworkFlags_.shouldAnimateArtworkChanges = animate ? 1 : 0;
    if (!animate) layer()->removeAnimationForKey(KZArtworkChangeAnimationKey);
}

void KZArtworkView::noteArtworkDidChange() {
    UIImageView::setImage(artwork_ ? artwork_->image() : nullptr);
    if (artworkFlags_.shouldAnimateArtworkChanges && !isHidden())
        layer()->addAnimation(artworkChangeAnimation(), KZArtworkChangeAnimationKey);
    // The new picture may have another size, so the parent gets to place the view again.
    if (auto parent = superview()) parent->setNeedsLayout();
}
