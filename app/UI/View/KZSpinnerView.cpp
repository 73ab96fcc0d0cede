/*
 * Shows and hides a spinner loaded from a layout, with fades that can be interrupted. Visibility
 * has two parts, the view's own hidden flag and isHiding_, which is set while a fade-out runs;
 * isHidden() joins them, so a fading spinner already counts as hidden. The turning is an animation
 * on the image view's layer, and its key there is the sole record of whether it runs.
 */
#include "app/UI/View/KZSpinnerView.h"

#include <cmath>
#include <limits>

#include "app/UI/View/KZNibUtils.h"
#include "app/UI/View/KZSpinnerViewLayout.h"
#include "platform/graphics/ca_animation.h"

KZSpinnerView::~KZSpinnerView() { stopSpinAnimation(); }

std::shared_ptr<KZSpinnerView> KZSpinnerView::spinnerViewWithStyle(int style) {
    auto spinner = std::dynamic_pointer_cast<KZSpinnerView>(KZNibUtils::topLevelViewFromNib(KZSpinnerViewLayoutName, nullptr));
    if (!spinner) return nullptr;
    spinner->setStyle(style);
    spinner->showAnimationDuration_ = 1.0;
    spinner->hideAnimationDuration_ = 0.5;
    return spinner;
}

// The style is stored even without an image view, but an outlet connected later does not get its
// image until the next call.
void KZSpinnerView::setStyle(int style) {
    style_ = style;
    if (spinnerImageView_)
        spinnerImageView_->setImage(UIImage::imageNamed(style == KZSpinnerViewStyleWhite ? "loading_spinner_white" : "loading_spinner"));
}

void KZSpinnerView::setTextLabel(const std::string& text) {
    textLabel_ = text;
    if (!lblCore_) return;
    if (!text.empty()) {
        lblCore_->setText(text);
        lblCore_->setHidden(false);
    } else {
        lblCore_->setHidden(true);
    }
}

bool KZSpinnerView::isHidden() const { return isHiding_ || UIView::isHidden(); }

void KZSpinnerView::setHidden(bool hidden, bool animated) {
    if (!animated) {
        setHidden(hidden);
        return;
    }
    // Needs a spinner owned by a shared_ptr. The weak pointer lets it be destroyed while a fade is
    // pending.
    std::weak_ptr<KZSpinnerView> weak = std::static_pointer_cast<KZSpinnerView>(shared_from_this());
    if (hidden) {
        if (isHidden()) return;
        isHiding_ = true;
        animateWithDuration(hideAnimationDuration_, [this] { setAlpha(0); }, [weak](bool finished) {
            auto self = weak.lock();
            // A show during the fade clears isHiding_, which turns this late completion into a
            // no-op.
            if (!self || !finished || !self->isHiding_) return;
            // The flag is set before isHiding_ is cleared, so isHidden() stays true throughout.
            self->setHidden(true);
            self->isHiding_ = false;
            self->stopSpinAnimation();
        });
    } else {
        if (!isHidden()) return;
        // Made transparent before it is unhidden, so the fade starts from nothing.
        setAlpha(0);
        setHidden(false);
        isHiding_ = false;
        startSpinAnimation();
        animateWithDuration(showAnimationDuration_, [this] { setAlpha(1); });
    }
}

void KZSpinnerView::startSpinAnimation() {
    if (!spinnerImageView_) return;
    const CALayerPtr& layer = spinnerImageView_->layer();
    layer->removeAnimationForKey(KZSpinnerRotationAnimationKey);
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    // 2 * pi rounded to float and widened again, 6.2831855, one full turn per second.
    spin->setToValue(static_cast<double>(static_cast<float>(2 * M_PI)));
    spin->setDuration(1.0);
    spin->setCumulative(true);
    spin->setRepeatCount(std::numeric_limits<double>::infinity());
    spin->setRemovedOnCompletion(false);
    layer->addAnimation(spin, KZSpinnerRotationAnimationKey);
}

void KZSpinnerView::stopSpinAnimation() {
    if (spinnerImageView_) spinnerImageView_->layer()->removeAnimationForKey(KZSpinnerRotationAnimationKey);
}

bool KZSpinnerView::isAnimating() const {
    return spinnerImageView_ && spinnerImageView_->layer()->animationForKey(KZSpinnerRotationAnimationKey) != nullptr;
}
