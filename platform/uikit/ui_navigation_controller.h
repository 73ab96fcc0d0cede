#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_view_controller.h"

// The bar at the top of a navigation controller's view: 44 points high, below the status bar when the
// navigation view lies under it.
// The bar over a navigation controller's screens: the top screen's title in the middle and its bar
// buttons at either end (a disabled one greyed, a done-style one bold).
class UINavigationBar : public UIView {
public:
    UINavigationBar() : UINavigationBar(CGRectZero) {}
    explicit UINavigationBar(const CGRect& frame);
    CGSize sizeThatFits(const CGSize& size) const override { return CGSize{size.width, 44}; }

    const std::shared_ptr<UINavigationItem>& topItem() const { return topItem_; }
    void setTopItem(std::shared_ptr<UINavigationItem> item);
    // The back button a pushed screen gets in the left place when its item has no left button: the
    // title it shows and what a tap on it does; no action, no back button.
    void setBackButton(std::string title, std::function<void()> action);
    const UILabelPtr& titleLabel() const { return titleLabel_; }
    // The buttons showing the bar button items; null when the item has none.
    const UIButtonPtr& leftButton() const { return leftButton_; }
    const UIButtonPtr& rightButton() const { return rightButton_; }

    void layoutSubviews() override;

private:
    void update();
    UIButtonPtr buttonFor(const UIBarButtonItemPtr& item, UIButtonPtr button);

    std::shared_ptr<UINavigationItem> topItem_;
    UIBarButtonItemPtr backItem_;
    UILabelPtr titleLabel_;
    UIButtonPtr leftButton_;
    UIButtonPtr rightButton_;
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
    CGRect contentFrame();

    std::vector<UIViewControllerPtr> stack_;
    std::shared_ptr<UINavigationBar> navigationBar_;
    UIViewPtr shownView_;
};

using UINavigationControllerPtr = std::shared_ptr<UINavigationController>;
