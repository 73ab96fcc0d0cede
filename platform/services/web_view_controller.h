#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/services/web_page_view.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_view_controller.h"

// Hears when the controller's page starts and ends loading.
class WebViewControllerDelegate {
public:
    virtual ~WebViewControllerDelegate() = default;
    virtual void webViewDidStartLoad() {}
    virtual void webViewDidFinishLoad() {}
};

// A screen that shows one web page: it loads http and https addresses only (any other fails with
// NSURLErrorDomain -1002 and loads nothing), takes the page's title as its own, shows a failed load
// once per load in an alert with the error's description (a cancelled load, -999, shows nothing) and,
// when asked, a toolbar along its bottom with back, forward and reload (stop while loading).
class WebViewController : public UIViewController, public WebPageViewDelegate {
public:
    explicit WebViewController(NSURL url);

    const NSURL& url() const { return url_; }
    std::shared_ptr<WebViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden);

    // The page view (made with the view) and the toolbar's buttons.
    const WebPageViewPtr& pageView() const { return pageView_; }
    const UIViewPtr& toolbar() const { return toolbar_; }
    const UIButtonPtr& backButton() const { return backButton_; }
    const UIButtonPtr& forwardButton() const { return forwardButton_; }
    const UIButtonPtr& reloadButton() const { return reloadButton_; }

    // Loads the address; the first appearance loads the controller's own.
    void loadURL(const NSURL& url);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void webPageDidStartLoad() override;
    void webPageDidFinishLoad() override;
    // A failed load ends with did-finish too, so what waits on the load stops waiting.
    void webPageDidFailLoad(const NSErrorPtr& error) override;
    void webPageDidChangeTitle() override;

private:
    void failLoad(const NSErrorPtr& error);
    void updateToolbar();
    UIButtonPtr toolbarButton(const std::string& title, std::function<void(WebViewController&)> action);

    NSURL url_;
    std::weak_ptr<WebViewControllerDelegate> delegate_;
    WebPageViewPtr pageView_;
    UIViewPtr toolbar_;
    UIButtonPtr backButton_;
    UIButtonPtr forwardButton_;
    UIButtonPtr reloadButton_;
    bool toolbarHidden_ = true;
    bool loadedOwnURL_ = false;
    bool failureShown_ = false;
};

using WebViewControllerPtr = std::shared_ptr<WebViewController>;
