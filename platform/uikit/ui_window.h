#pragma once

#include <memory>

#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

// A window: the top of a view tree, shown on the screen; one window at a time is the key window.
class UIWindow : public UIView {
public:
    explicit UIWindow(const CGRect& frame) : UIView(frame) {}

    const UIViewControllerPtr& rootViewController() const { return rootViewController_; }
    // The screen's view fills the window.
    void setRootViewController(UIViewControllerPtr controller);
    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }

    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

private:
    UIViewControllerPtr rootViewController_;
    double windowLevel_ = 0;
};

using UIWindowPtr = std::shared_ptr<UIWindow>;
