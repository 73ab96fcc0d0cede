#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/UI/ViewController/KZModalWebViewController.h"
#include "platform/uikit/ui_view_controller.h"

// Shows a web page modally over a screen, in a form sheet unless told otherwise. Each form fills in one
// default: no toolbar, no completion, the form-sheet style. An address of none opens nothing (the
// address utilities have logged why) and the answer is null.
class KZWebViewUIUtils {
public:
    static KZModalWebViewControllerPtr presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                               const UIViewControllerPtr& viewController);
    static KZModalWebViewControllerPtr presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                               const UIViewControllerPtr& viewController,
                                                                               bool displayToolbar);
    static KZModalWebViewControllerPtr presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                               const UIViewControllerPtr& viewController,
                                                                               bool displayToolbar,
                                                                               std::function<void()> completion);
    static KZModalWebViewControllerPtr presentModalWebViewControllerWithAddress(const std::optional<std::string>& address,
                                                                               const UIViewControllerPtr& viewController,
                                                                               bool displayToolbar,
                                                                               UIModalPresentationStyle modalPresentationStyle,
                                                                               std::function<void()> completion);
};
