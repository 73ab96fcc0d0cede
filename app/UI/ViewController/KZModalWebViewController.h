#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/UI/View/KZSpinnerView.h"
#include "platform/foundation/ns_url.h"
#include "platform/services/web_view_navigation_controller.h"

// A service page shown modally: a navigation whose root is the page, with a system Done button on the
// left of its bar and a spinner over the page while it loads. Make it with std::make_shared and call
// one of the init operations before showing it.
class KZModalWebViewController : public WebViewNavigationController, public WebViewControllerDelegate {
public:
    using Completion = std::function<void()>;

    void initWithURL(const NSURL& url, Completion completion = nullptr);
    void initWithAddress(const std::string& address, Completion completion = nullptr);

    // Dismisses the page; the completion runs once the dismissal has ended, once.
    void doneButtonClicked();
    // The spinner is made on first need (hidden, shown over 0.5 s, hidden over 0.25 s) and centred
    // on the page; then it is shown or hidden.
    void showSpinnerView(bool show);
    const KZSpinnerViewPtr& spinnerView() const { return spinnerView_; }

    void webViewDidStartLoad() override { showSpinnerView(true); }
    void webViewDidFinishLoad() override { showSpinnerView(false); }

private:
    KZSpinnerViewPtr spinnerView_;
    Completion completion_;
};

using KZModalWebViewControllerPtr = std::shared_ptr<KZModalWebViewController>;
