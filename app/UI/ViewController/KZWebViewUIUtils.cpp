#include "app/UI/ViewController/KZWebViewUIUtils.h"

#include <utility>

KZModalWebViewControllerPtr KZWebViewUIUtils::presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                                      const UIViewControllerPtr& viewController) {
    return presentModalWebViewControllerWithAddress(address, viewController, false);
}

KZModalWebViewControllerPtr KZWebViewUIUtils::presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                                      const UIViewControllerPtr& viewController,
                                                                                      bool displayToolbar) {
    return presentModalWebViewControllerWithAddress(address, viewController, displayToolbar, nullptr);
}

KZModalWebViewControllerPtr KZWebViewUIUtils::presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                                      const UIViewControllerPtr& viewController,
                                                                                      bool displayToolbar,
                                                                                      std::function<void()> completion) {
    return presentModalWebViewControllerWithAddress(address, viewController, displayToolbar, UIModalPresentationFormSheet,
                                                    std::move(completion));
}

KZModalWebViewControllerPtr KZWebViewUIUtils::presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                                      const UIViewControllerPtr& viewController,
                                                                                      bool displayToolbar,
                                                                                      UIModalPresentationStyle modalPresentationStyle,
                                                                                      std::function<void()> completion) {
    if (!address || !viewController) return nullptr;
    auto page = std::make_shared<KZModalWebViewController>();
    page->initWithAddress(*address, std::move(completion));
    page->setModalPresentationStyle(modalPresentationStyle);
    page->setDisplayToolbar(displayToolbar);
    viewController->presentViewController(page, true);
    return page;
}
