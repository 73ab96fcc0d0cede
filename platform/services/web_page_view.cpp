/*
 * Chooses which page view a caller gets: one from the installed maker, or else one that wraps a
 * UIWebView. The wrapper passes commands and questions down to the web view, and as that view's
 * delegate passes load events up to its own page delegate. A wrapper hears those events only after
 * attach() has run.
 */
#include "platform/services/web_page_view.h"

#include <mutex>

#include "platform/services/ui_web_view.h"

namespace {

// The page on the web engine: a web view filling the page view, whose loads it passes on.
class WebEnginePageView : public WebPageView, public UIWebViewDelegate {
public:
    explicit WebEnginePageView(const CGRect& frame)
        : WebPageView(frame), webView_(std::make_shared<UIWebView>(CGRect{CGPointZero, frame.size})) {
        webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        webView_->setScalesPageToFit(true);
        addSubview(webView_);
    }
    // The web view holds its delegate weakly; the page view lives as long as it.
    void attach() {
        // Kept out of the constructor because shared_from_this() works only once a shared_ptr owns
        // the object.
        webView_->setDelegate(std::dynamic_pointer_cast<UIWebViewDelegate>(shared_from_this()));
    }

    void loadRequest(const NSURL& url) override { webView_->loadRequest(url); }
    void stopLoading() override { webView_->stopLoading(); }
    void reload() override { webView_->reload(); }
    void goBack() override { webView_->goBack(); }
    void goForward() override { webView_->goForward(); }
    bool canGoBack() const override { return webView_->canGoBack(); }
    bool canGoForward() const override { return webView_->canGoForward(); }
    bool isLoading() const override { return webView_->isLoading(); }
    std::string pageTitle() const override { return webView_->pageTitle(); }

    void webViewDidStartLoad(UIWebView&) override {
        // The delegate is held weakly: locking it keeps it alive through the call, and an event
        // with no delegate left is dropped.
        if (auto delegate = pageDelegate()) delegate->webPageDidStartLoad();
    }
    void webViewDidFinishLoad(UIWebView&) override {
        if (auto delegate = pageDelegate()) delegate->webPageDidFinishLoad();
    }
    void webViewDidChangeTitle(UIWebView&) override {
        if (auto delegate = pageDelegate()) delegate->webPageDidChangeTitle();
    }
    void webViewDidFailLoadWithError(UIWebView&, const NSErrorPtr& error) override {
        if (auto delegate = pageDelegate()) delegate->webPageDidFailLoad(error);
    }

private:
    UIWebViewPtr webView_;
};

std::mutex makerMutex;
// A function-local static is built on first use, so it is ready even for a call made during static
// initialization. Hold makerMutex while using the reference.
WebPageView::Maker& installedMaker() {
    static WebPageView::Maker maker;
    return maker;
}

}  // namespace

std::shared_ptr<WebPageView> WebPageView::makePageView(const CGRect& frame) {
    Maker maker;
    {
        std::lock_guard lock(makerMutex);
        // Copied under the lock but called after it is released, so a maker that itself calls
        // makePageView or setMaker does not deadlock.
        maker = installedMaker();
    }
    if (maker) return maker(frame);
    auto page = std::make_shared<WebEnginePageView>(frame);
    page->attach();
    return page;
}

void WebPageView::setMaker(Maker maker) {
    std::lock_guard lock(makerMutex);
    installedMaker() = std::move(maker);
}
