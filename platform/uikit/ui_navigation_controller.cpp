/*
 * Keeps a stack of screens and shows the top one's view with a bar carrying its title and buttons.
 * Pushing, popping or replacing screens ends in showTop, which gives the bar its item and back
 * button and swaps the content view; before the view is loaded it does nothing, and loadView
 * catches up. Frames are settled again on layout, the bar first, because the content frame is
 * computed from it. Items report their changes straight to the bar through an observer. Both
 * classes use shared_from_this, so their objects must be owned by a shared_ptr.
 */
#include "platform/uikit/ui_navigation_controller.h"

#include <algorithm>

#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

namespace {
// sizeThatFits in the header returns the same height as a literal, so the two have to change
// together.
constexpr double kNavigationBarHeight = 44;
// Kept free at both ends of the bar and again between a button and the title.
constexpr double kNavigationBarMargin = 8;
}  // namespace

// Only the label exists from the start; the buttons are made by buttonFor once an item needs them.
UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setBackgroundColor(UIColor::clearColor());
    addSubview(titleLabel_);
}

// The old item's observer is cleared before the switch, otherwise a later change to an item no
// longer shown would still refresh this bar. A null item is allowed and leaves the title empty.
void UINavigationBar::setTopItem(std::shared_ptr<UINavigationItem> item) {
    if (topItem_ == item) return;
    if (topItem_) topItem_->setChangeObserver(nullptr);
    topItem_ = std::move(item);
    if (topItem_) {
        // The item holds the bar weakly: it may outlive the bar, and a strong pointer would form a
        // cycle with topItem_.
        std::weak_ptr<UINavigationBar> weak = std::static_pointer_cast<UINavigationBar>(shared_from_this());
        topItem_->setChangeObserver([weak] {
            if (auto bar = weak.lock()) bar->update();
        });
    }
    update();
}

// Brings one button in line with its item and returns what the caller must store: null after
// taking the button off the bar, the same button when it could be reused, or a new one.
UIButtonPtr UINavigationBar::buttonFor(const UIBarButtonItemPtr& item, UIButtonPtr button) {
    if (!item) {
        if (button) button->removeFromSuperview();
        return nullptr;
    }
    if (!button) {
        button = std::make_shared<UIButton>();
        addSubview(button);
    }
    // A reused button still carries the action of the previous update; without clearing it, one
    // tap would fire several times.
    button->removeTarget(nullptr, UIControlEventTouchUpInside);
    std::weak_ptr<UIBarButtonItem> weak = item;
    button->addAction(
        [weak](UIControl&, UIEvent*) {
            if (auto tapped = weak.lock()) tapped->tap();
        },
        UIControlEventTouchUpInside);
    button->setTitle(item->title(), UIControlStateNormal);
    button->setTitleColor(tintColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithWhite(0.75, 1), UIControlStateDisabled);
    button->titleLabel()->setFont(item->style() == UIBarButtonItemStyleDone ? UIFont::boldSystemFontOfSize(17)
                                                                            : UIFont::systemFontOfSize(17));
    button->setEnabled(item->isEnabled());
    return button;
}

// The back button is an ordinary bar button item, so it goes through buttonFor like the others.
// The bar owns it in backItem_, as the button's action refers to its item only weakly.
void UINavigationBar::setBackButton(std::string title, std::function<void()> action) {
    backItem_ = action ? std::make_shared<UIBarButtonItem>(std::move(title), UIBarButtonItemStylePlain,
                                                           [action](UIBarButtonItem&) { action(); })
                       : nullptr;
    update();
}

void UINavigationBar::update() {
    titleLabel_->setText(topItem_ ? topItem_->title() : "");
    // The item's own left button wins; the back item is only the fallback and stays stored for
    // when the left button goes away.
    UIBarButtonItemPtr left = topItem_ ? topItem_->leftBarButtonItem() : nullptr;
    if (!left) left = backItem_;
    leftButton_ = buttonFor(left, leftButton_);
    rightButton_ = buttonFor(topItem_ ? topItem_->rightBarButtonItem() : nullptr, rightButton_);
    setNeedsLayout();
}

void UINavigationBar::layoutSubviews() {
    const CGRect b = bounds();
    double left = kNavigationBarMargin, right = b.size.width - kNavigationBarMargin;
    if (leftButton_) {
        const CGSize size = leftButton_->sizeThatFits(b.size);
        leftButton_->setFrame(CGRectMake(left, 0, size.width, b.size.height));
        left += size.width;
    }
    if (rightButton_) {
        const CGSize size = rightButton_->sizeThatFits(b.size);
        rightButton_->setFrame(CGRectMake(right - size.width, 0, size.width, b.size.height));
        right -= size.width;
    }
    // The title stays centred on the bar, in the room the buttons leave.
    const double half = std::max(0.0, std::min(b.size.width / 2 - left, right - b.size.width / 2) - kNavigationBarMargin);
    titleLabel_->setFrame(CGRectMake(b.size.width / 2 - half, 0, 2 * half, b.size.height));
}

UINavigationController::UINavigationController()
    : navigationBar_(std::make_shared<UINavigationBar>(
          CGRectMake(0, 20, UIScreen::mainScreen()->bounds().size.width, kNavigationBarHeight))) {}

// The root is set after make_shared and not in the constructor, where shared_from_this cannot be
// used yet.
std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(const UIViewControllerPtr& root) {
    auto navigation = std::make_shared<UINavigationController>();
    if (root) navigation->setViewControllers({root}, false);
    return navigation;
}

void UINavigationController::setViewControllers(std::vector<UIViewControllerPtr> controllers, bool) {
    // Only screens missing from the new list are told they leave; those kept go on to the loop
    // below, which rebuilds the stack in the new order and skips null entries.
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
    // A screen can be on the stack only once; pushing it again changes nothing.
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    addChildViewController(controller);
    stack_.push_back(controller);
    controller->didMoveToParentViewController(this);
    showTop();
}

UIViewControllerPtr UINavigationController::popViewControllerAnimated(bool) {
    // The root is never popped: with one screen or none the result is null.
    if (stack_.size() < 2) return nullptr;
    auto top = stack_.back();
    stack_.pop_back();
    top->willMoveToParentViewController(nullptr);
    // The screen below is shown while the popped one is still a child, so its view is swapped out
    // before it loses its parent. The local pointer keeps it alive for the caller.
    showTop();
    top->removeFromParentViewController();
    return top;
}

// Each pop shortens the stack by one, so the loop ends at the root; an empty stack is left alone.
void UINavigationController::popToRootViewControllerAnimated(bool animated) {
    while (stack_.size() > 1) popViewControllerAnimated(animated);
}

// Looks one presentation deep: a screen presented by the presented one is not followed.
UIViewControllerPtr UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    navigationBar_->setHidden(hidden);
    // Hiding the bar changes contentFrame, so the content must be laid out again. An unloaded view
    // is not loaded for this.
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UINavigationController::loadView() {
    auto container = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    // setView has to precede showTop, which returns early without a loaded view, and the bar must
    // already be a subview because the content is inserted below it.
    setView(container);
    container->addSubview(navigationBar_);
    showTop();
}

void UINavigationController::showTop() {
    if (!isViewLoaded()) return;
    auto top = topViewController();
    navigationBar_->setTopItem(top ? top->navigationItem() : nullptr);
    // The root has nothing to go back to, so a null action removes the back button.
    if (stack_.size() < 2) {
        navigationBar_->setBackButton("", nullptr);
    } else {
        // Back to the screen below, named by its title.
        const std::string below = stack_[stack_.size() - 2]->navigationItem()->title();
        std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(shared_from_this());
        // A screen titled "Mail" below gives "‹ Mail", an untitled one "‹ Back". The weak pointer
        // avoids a cycle, since the controller owns the bar that owns this action.
        navigationBar_->setBackButton("\u2039 " + (below.empty() ? std::string("Back") : below), [weak] {
            if (auto navigation = weak.lock()) navigation->popViewControllerAnimated(true);
        });
    }
    UIViewPtr topView = top ? top->view() : nullptr;
    // The bar was refreshed above even if the view stays, as the stack beneath the same top screen
    // may have changed.
    if (shownView_ == topView) return;
    if (shownView_) shownView_->removeFromSuperview();
    shownView_ = topView;
    if (!topView) return;
    topView->setFrame(contentFrame());
    topView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Below the bar, since a full-height view would otherwise cover it.
    view()->insertSubviewBelowSubview(topView, navigationBar_);
}

void UINavigationController::viewWillLayoutSubviews() {
    layoutNavigationView();
}

// The whole view, or the part below the shown bar when the top screen keeps its top edge out from under it.
CGRect UINavigationController::contentFrame() {
    const CGRect bounds = view()->bounds();
    auto top = topViewController();
    // Also the full bounds when the bar is hidden, whatever the screen's edges say.
    if (!top || (top->edgesForExtendedLayout() & UIRectEdgeTop) || navigationBar_->isHidden()) return bounds;
    const double below = CGRectGetMaxY(navigationBar_->frame());
    // With the bar at 20 and 44 high, below is 64, and a 480 high view leaves 416. A view shorter
    // than that gives height 0.
    return CGRectMake(bounds.origin.x, bounds.origin.y + below, bounds.size.width, std::max(0.0, bounds.size.height - below));
}

// The bar spans the top and sits below the status bar when the navigation view lies under it.
void UINavigationController::layoutNavigationView() {
    const UIViewPtr& container = view();
    double top = 0;
    auto application = UIApplication::sharedApplication();
    if (container->window() && !application->isStatusBarHidden()) {
        // Both rectangles must be in window coordinates to be compared; the container's own bounds
        // say nothing about where it lies.
        const CGRect inWindow = container->convertRectToView(container->bounds(), nullptr);
        const CGRect bar = application->statusBarFrame();
        // The shorter side is the bar's thickness whichever way it is turned: 320 by 20 and 20 by
        // 480 both give 20.
        if (CGRectIntersectsRect(inWindow, bar)) top = std::min(bar.size.width, bar.size.height);
    }
    navigationBar_->setFrame(CGRectMake(0, top, container->bounds().size.width, kNavigationBarHeight));
    // Must follow the bar's new frame, from which contentFrame reads its lower edge.
    if (shownView_) shownView_->setFrame(contentFrame());
}

// With no screen on the stack the base class answers, here and in the two methods below.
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

// Rotation calls go to the top screen and to whatever this controller itself presents, which need
// not be the visible screen used for the answers above.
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
