#pragma once

#include <memory>

#include "platform/uikit/ui_window.h"

// The window of one banner: it takes only the touches on the banner's panel, so every other touch
// reaches the windows below.
class KZNotificationWindow : public UIWindow {
public:
    using UIWindow::UIWindow;

    // The view hit when it lies in the root screen's panel; null otherwise.
    std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event) override;
};

using KZNotificationWindowPtr = std::shared_ptr<KZNotificationWindow>;
