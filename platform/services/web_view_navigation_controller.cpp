/*
 * Keeps the navigation stack and the remembered page in step: a null page empties the stack, and a
 * toolbar change without a page is dropped.
 */
#include "platform/services/web_view_navigation_controller.h"

#include <utility>

void WebViewNavigationController::setWebViewController(WebViewControllerPtr controller) {
    webViewController_ = std::move(controller);
    setViewControllers(webViewController_ ? std::vector<UIViewControllerPtr>{webViewController_} : std::vector<UIViewControllerPtr>{},
                       false);
}

void WebViewNavigationController::setDisplayToolbar(bool display) {
    if (webViewController_) webViewController_->setToolbarHidden(!display);
}
