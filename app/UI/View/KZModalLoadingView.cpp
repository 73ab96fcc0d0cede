/*
 * Builds a veil from its layout, fades it in over the anchor view and fades it out again, with a
 * spinner that may follow after a delay. A one-shot timer carries that delay; showing again
 * restarts it, and dismissing or setting the spinner directly cancels it. The veil must be owned
 * by a shared_ptr, as showing and dismissing use shared_from_this.
 */
#include "app/UI/View/KZModalLoadingView.h"

#include "app/UI/View/KZModalLoadingViewLayout.h"
#include "app/UI/View/KZNibUtils.h"

namespace {
constexpr double kSpinnerDelay = 1.0;
constexpr double kLoadingFadeDuration = 0.3;
constexpr double kVeilAlpha = 0.8;
}  // namespace

KZModalLoadingView::~KZModalLoadingView() { stopSpinnerViewTimer(); }

std::shared_ptr<KZModalLoadingView> KZModalLoadingView::initWithFrame(const CGRect& frame, const UIViewPtr& anchorView) {
    auto veil = std::dynamic_pointer_cast<KZModalLoadingView>(KZNibUtils::topLevelViewFromNib(KZModalLoadingViewLayoutName, nullptr));
    if (!veil) return nullptr;
    veil->setFrame(frame);
    // Held weakly: once shown, the anchor view owns the veil as a subview, and a strong reference
    // back would keep both alive.
    veil->anchorView_ = anchorView;
    veil->spinnerView_ = KZSpinnerView::spinnerViewWithStyle(KZSpinnerViewStyleDefault);
    if (veil->spinnerView_) {
        veil->spinnerView_->setHidden(true);
        if (veil->spinnerContainer_) veil->spinnerContainer_->addSubview(veil->spinnerView_);
    }
    if (const UIViewPtr& container = veil->spinnerContainer_) {
        // Centres the container in the veil's own coordinates, so the frame's origin plays no
        // part: in a 320 x 460 frame a 120 x 80 container lands at 160 - 60 = 100 and 230 - 40 =
        // 190.
        const CGSize size = container->frame().size;
        container->setFrame(CGRect{CGPointMake(frame.size.width / 2 - size.width / 2, frame.size.height / 2 - size.height / 2), size});
    }
    veil->setAlpha(0);
    return veil;
}

void KZModalLoadingView::setSpinnerStyle(int style) {
    if (spinnerView_) spinnerView_->setStyle(style);
}

void KZModalLoadingView::stopSpinnerViewTimer() {
    if (spinnerViewTimer_) spinnerViewTimer_->invalidate();
    spinnerViewTimer_ = nullptr;
}

void KZModalLoadingView::show() {
    stopSpinnerViewTimer();
    std::weak_ptr<KZModalLoadingView> weak = std::static_pointer_cast<KZModalLoadingView>(shared_from_this());
    // The timer holds the veil weakly, so a pending spinner does not keep a discarded veil alive.
    spinnerViewTimer_ = NSTimer::scheduledTimerWithTimeInterval(kSpinnerDelay, false, [weak](NSTimer&) {
        if (auto self = weak.lock()) self->showSpinnerView();
    });
    fadeIn();
}

void KZModalLoadingView::showModalLoadingViewWithSpinner(bool withSpinner) {
    if (withSpinner) {
        show();
        return;
    }
    fadeIn();
    showSpinnerView();
}

void KZModalLoadingView::fadeIn() {
    animateWithDuration(kLoadingFadeDuration, [this] { setAlpha(1); });
    // Set outside the animation block, so only alpha fades. Without a veil colour the background
    // is null, and the veil blocks the view without tinting it.
    setBackgroundColor(veilColor_ ? veilColor_->colorWithAlphaComponent(kVeilAlpha) : nullptr);
    if (auto anchor = anchorView()) anchor->addSubview(std::static_pointer_cast<UIView>(shared_from_this()));
}

void KZModalLoadingView::showSpinner(bool show) {
    // Cancelled first, or a pending timer would bring back a spinner that was just hidden.
    stopSpinnerViewTimer();
    if (spinnerView_) spinnerView_->setHidden(!show, true);
}

void KZModalLoadingView::showSpinnerView() {
    if (spinnerView_) spinnerView_->setHidden(false, true);
}

void KZModalLoadingView::dismiss() {
    // Without this the spinner could still appear on a veil that is fading out.
    stopSpinnerViewTimer();
    if (spinnerView_) spinnerView_->setHidden(true, true);
    std::weak_ptr<KZModalLoadingView> weak = std::static_pointer_cast<KZModalLoadingView>(shared_from_this());
    animateWithDuration(kLoadingFadeDuration, [this] { setAlpha(0); }, [weak](bool finished) {
        auto self = weak.lock();
        if (self && finished) self->removeFromSuperview();
    });
}
