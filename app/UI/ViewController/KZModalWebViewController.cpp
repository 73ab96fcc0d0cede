/*
 * Builds the page with its Done button and ties the spinner to the page's load callbacks. The init
 * operations hand out shared_from_this, so the object must already be owned by a shared_ptr.
 */
#include "app/UI/ViewController/KZModalWebViewController.h"

#include <utility>

#include "platform/uikit/ui_bar_button_item.h"

void KZModalWebViewController::initWithURL(const NSURL& url, Completion completion) {
    auto page = std::make_shared<WebViewController>(url);
    page->setDelegate(std::dynamic_pointer_cast<WebViewControllerDelegate>(shared_from_this()));
    setWebViewController(page);
    completion_ = std::move(completion);
    // This controller holds the page and the page holds the button, so a strong pointer here would
    // form a cycle.
    std::weak_ptr<NSObject> self = weak_from_this();
    page->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, [self](UIBarButtonItem&) {
        if (auto controller = std::static_pointer_cast<KZModalWebViewController>(self.lock())) controller->doneButtonClicked();
    }));
}

void KZModalWebViewController::initWithAddress(const std::string& address, Completion completion) {
    initWithURL(NSURL::URLWithString(address), std::move(completion));
}

void KZModalWebViewController::doneButtonClicked() {
    // Taking the completion out first means a second tap finds none to run.
    auto completion = std::exchange(completion_, nullptr);
    dismissViewControllerAnimated(true, [completion] {
        if (completion) completion();
    });
}

void KZModalWebViewController::showSpinnerView(bool show) {
    if (!spinnerView_ && show) {
        spinnerView_ = KZSpinnerView::spinnerView();
        if (!spinnerView_) return;
        spinnerView_->setHidden(true);
        spinnerView_->setShowAnimationDuration(0.5);
        spinnerView_->setHideAnimationDuration(0.25);
        view()->addSubview(spinnerView_);
        const UIViewPtr& page = webViewController()->view();
        // The spinner is a subview of this view, not of the page, so the page's bounds are
        // converted before their middle is taken.
        const CGRect frame = page->convertRectToView(page->bounds(), view().get());
        spinnerView_->setCenter(CGPoint{CGRectGetMidX(frame), CGRectGetMidY(frame)});
    }
    if (spinnerView_) spinnerView_->setHidden(!show, true);
}
