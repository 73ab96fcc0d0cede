#pragma once

#include <memory>

#include "platform/services/web_view_controller.h"
#include "platform/uikit/ui_navigation_controller.h"

// The navigation controller a web-view controller is presented modally in, its page as root; it shows
// or hides the page's toolbar.
class WebViewNavigationController : public UINavigationController {
public:
    const WebViewControllerPtr& webViewController() const { return webViewController_; }
    // The page becomes the only screen of the navigation.
    void setWebViewController(WebViewControllerPtr controller);
    bool displaysToolbar() const { return webViewController_ && !webViewController_->isToolbarHidden(); }
    void setDisplayToolbar(bool display);

private:
    WebViewControllerPtr webViewController_;
};
