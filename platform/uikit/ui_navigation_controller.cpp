#include "platform/uikit/ui_navigation_controller.h"

#include <algorithm>

#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

namespace {
constexpr double kNavigationBarHeight = 44;
}  // namespace

UINavigationController::UINavigationController()
    : navigationBar_(std::make_shared<UINavigationBar>(
          CGRectMake(0, 20, UIScreen::mainScreen()->bounds().size.width, kNavigationBarHeight))) {}

std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(const UIViewControllerPtr& root) {
    auto navigation = std::make_shared<UINavigationController>();
    if (root) navigation->setViewControllers({root}, false);
    return navigation;
}

void UINavigationController::setViewControllers(std::vector<UIViewControllerPtr> controllers, bool) {
    for (const auto& old : stack_) {
        if (std::find(controllers.begin(), controllers.end(), old) != controllers.end()) continue;
        old->willMoveToParentViewController(nullptr);
        old->removeFromParentViewController();
    }
    stack_.clear();
    for (const auto& controller : controllers) {
        if (!controller) continue;
        addChildViewController(controller);
        stack_.push_back(controller);
        controller->didMoveToParentViewController(this);
    }
    showTop();
}

void UINavigationController::pushViewController(const UIViewControllerPtr& controller, bool) {
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    addChildViewController(controller);
    stack_.push_back(controller);
    controller->didMoveToParentViewController(this);
    showTop();
}

UIViewControllerPtr UINavigationController::popViewControllerAnimated(bool) {
    if (stack_.size() < 2) return nullptr;
    auto top = stack_.back();
    stack_.pop_back();
    top->willMoveToParentViewController(nullptr);
    showTop();
    top->removeFromParentViewController();
    return top;
}

void UINavigationController::popToRootViewControllerAnimated(bool animated) {
    while (stack_.size() > 1) popViewControllerAnimated(animated);
}

UIViewControllerPtr UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    navigationBar_->setHidden(hidden);
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UINavigationController::loadView() {
    auto container = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    setView(container);
    container->addSubview(navigationBar_);
    showTop();
}

void UINavigationController::showTop() {
    if (!isViewLoaded()) return;
    auto top = topViewController();
    UIViewPtr topView = top ? top->view() : nullptr;
    if (shownView_ == topView) return;
    if (shownView_) shownView_->removeFromSuperview();
    shownView_ = topView;
    if (!topView) return;
    topView->setFrame(view()->bounds());
    topView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->insertSubviewBelowSubview(topView, navigationBar_);
}

void UINavigationController::viewWillLayoutSubviews() {
    layoutNavigationView();
}

// The bar spans the top and sits below the status bar when the navigation view lies under it.
void UINavigationController::layoutNavigationView() {
    const UIViewPtr& container = view();
    double top = 0;
    auto application = UIApplication::sharedApplication();
    if (container->window() && !application->isStatusBarHidden()) {
        const CGRect inWindow = container->convertRectToView(container->bounds(), nullptr);
        const CGRect bar = application->statusBarFrame();
        if (CGRectIntersectsRect(inWindow, bar)) top = std::min(bar.size.width, bar.size.height);
    }
    navigationBar_->setFrame(CGRectMake(0, top, container->bounds().size.width, kNavigationBarHeight));
    if (shownView_) shownView_->setFrame(container->bounds());
}

bool UINavigationController::shouldAutorotate() const {
    auto visible = visibleViewController();
    return visible ? visible->shouldAutorotate() : UIViewController::shouldAutorotate();
}

UIInterfaceOrientationMask UINavigationController::supportedInterfaceOrientations() const {
    auto visible = visibleViewController();
    return visible ? visible->supportedInterfaceOrientations() : UIViewController::supportedInterfaceOrientations();
}

bool UINavigationController::disablesAutomaticKeyboardDismissal() const {
    auto visible = visibleViewController();
    return visible ? visible->disablesAutomaticKeyboardDismissal() : UIViewController::disablesAutomaticKeyboardDismissal();
}

void UINavigationController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    if (auto top = topViewController()) top->willRotateToInterfaceOrientation(orientation, duration);
    if (auto presented = presentedViewController()) presented->willRotateToInterfaceOrientation(orientation, duration);
}

void UINavigationController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    if (auto top = topViewController()) top->willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (auto presented = presentedViewController())
        presented->willAnimateRotationToInterfaceOrientation(orientation, duration);
}

void UINavigationController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
    if (auto top = topViewController()) top->didRotateFromInterfaceOrientation(fromOrientation);
    if (auto presented = presentedViewController()) presented->didRotateFromInterfaceOrientation(fromOrientation);
}
