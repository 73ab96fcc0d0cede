#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/ui_view_controller.h"

// The bar at the top of a navigation controller's view: 44 points high, below the status bar when the
// navigation view lies under it.
class UINavigationBar : public UIView {
public:
    using UIView::UIView;
    CGSize sizeThatFits(const CGSize& size) const override { return CGSize{size.width, 44}; }
};

// A stack of screens with a bar: the top screen's view fills the navigation view (under the bar, as the
// extended layout has it). Orientation and keyboard answers are those of the visible screen.
class UINavigationController : public UIViewController {
public:
    UINavigationController();
    // A navigation controller holding the screen as its root.
    static std::shared_ptr<UINavigationController> initWithRootViewController(const UIViewControllerPtr& root);

    const std::vector<UIViewControllerPtr>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<UIViewControllerPtr> controllers, bool animated);
    void pushViewController(const UIViewControllerPtr& controller, bool animated);
    // The screen taken off; null when only the root is left.
    UIViewControllerPtr popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    UIViewControllerPtr topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The screen the top one presents, else the top one.
    UIViewControllerPtr visibleViewController() const;

    const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }
    bool isNavigationBarHidden() const { return navigationBar_->isHidden(); }
    void setNavigationBarHidden(bool hidden, bool animated);

    void loadView() override;
    void viewWillLayoutSubviews() override;

    bool shouldAutorotate() const override;
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool disablesAutomaticKeyboardDismissal() const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

private:
    void showTop();
    void layoutNavigationView();

    std::vector<UIViewControllerPtr> stack_;
    std::shared_ptr<UINavigationBar> navigationBar_;
    UIViewPtr shownView_;
};

using UINavigationControllerPtr = std::shared_ptr<UINavigationController>;
