#pragma once

#include <memory>

#include "app/UI/View/KZSpinnerView.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_view.h"

// A veil over a screen's view that blocks it while a request runs; its spinner shows only when the
// request takes longer than a second. Made from the layout "KZModalLoadingView", which holds the
// spinner's container.
class KZModalLoadingView : public UIView {
public:
    using UIView::UIView;
    ~KZModalLoadingView() override;

    // The veil of the layout at the frame, for the anchor view (the view it covers, not yet added to it):
    // its spinner hidden in the centred container, alpha 0. Null when the layout cannot be loaded.
    static std::shared_ptr<KZModalLoadingView> initWithFrame(const CGRect& frame, const UIViewPtr& anchorView);

    // The layout's outlet.
    const UIViewPtr& spinnerContainer() const { return spinnerContainer_; }
    void setSpinnerContainer(UIViewPtr view) { spinnerContainer_ = std::move(view); }

    UIViewPtr anchorView() const { return anchorView_.lock(); }
    const KZSpinnerViewPtr& spinnerView() const { return spinnerView_; }
    const UIColorPtr& veilColor() const { return veilColor_; }
    void setVeilColor(UIColorPtr color) { veilColor_ = std::move(color); }
    int spinnerStyle() const { return spinnerView_ ? spinnerView_->style() : KZSpinnerViewStyleDefault; }
    void setSpinnerStyle(int style);

    // Veils at once; the spinner follows after 1.0 s.
    void show();
    // With the spinner: show; without: veils and shows the spinner at once.
    void showModalLoadingViewWithSpinner(bool withSpinner);
    // Adds the veil to the anchor view, fading it in over 0.3 s in the veil colour at alpha 0.8.
    void fadeIn();
    // Cancels the pending spinner and shows or hides the spinner.
    void showSpinner(bool show);
    void showSpinnerView();
    // Cancels the pending spinner, hides it and fades the veil out over 0.3 s; then the veil leaves the
    // anchor view (unless it was shown again meanwhile).
    void dismiss();

private:
    void stopSpinnerViewTimer();

    std::weak_ptr<UIView> anchorView_;
    UIViewPtr spinnerContainer_;
    KZSpinnerViewPtr spinnerView_;
    std::shared_ptr<NSTimer> spinnerViewTimer_;
    UIColorPtr veilColor_;
};

using KZModalLoadingViewPtr = std::shared_ptr<KZModalLoadingView>;
