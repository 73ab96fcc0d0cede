/*
 * Keeps a window's full-size views turned to its interface orientation and reports showing, hiding
 * and key status to the shared application. The window's own frame does not turn: orientation_ is
 * the shared state, and fitToOrientation applies it to one view at a time. Setting a root
 * controller or adding an oriented view fits that view at once, while applyInterfaceOrientation
 * refits every listed view still alive. Views are held weakly, so being listed does not keep one
 * alive.
 */
#include "platform/uikit/ui_window.h"

#include <algorithm>

#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_view_controller.h"

namespace {

void displayTree(UIView& view) {
    view.displayIfNeeded();
    // The loop walks its own copy of the list, so drawing a child that changes the subviews cannot
    // invalidate the iteration.
    const auto children = view.subviews();
    for (const auto& child : children) displayTree(*child);
}

}  // namespace

// Quarter turns without rounding noise.
CGAffineTransform UIWindowTransformForInterfaceOrientation(UIInterfaceOrientation orientation) {
    switch (orientation) {
        // A point (x, y) goes to (-y, x), so (1, 0) lands on (0, 1).
        case UIInterfaceOrientationLandscapeRight: return CGAffineTransformMake(0, 1, -1, 0, 0, 0);
        case UIInterfaceOrientationLandscapeLeft: return CGAffineTransformMake(0, -1, 1, 0, 0, 0);
        case UIInterfaceOrientationPortraitUpsideDown: return CGAffineTransformMake(-1, 0, 0, -1, 0, 0);
        default: return CGAffineTransformIdentity;
    }
}

UIWindow::UIWindow() : UIWindow(CGRectZero) {}

UIWindow::UIWindow(const CGRect& frame) : UIView(frame) {
    // The base version is called because the override uses shared_from_this(), which throws while
    // no shared_ptr owns the window yet.
    UIView::setHidden(true);
}

UIWindow::~UIWindow() = default;

std::shared_ptr<UIScreen> UIWindow::screen() const { return screen_ ? screen_ : UIScreen::mainScreen(); }

void UIWindow::setRootViewController(UIViewControllerPtr controller) {
    if (rootViewController_ == controller) return;
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        removeOrientedView(rootViewController_->view().get());
        rootViewController_->view()->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    const UIViewPtr& view = rootViewController_->view();
    auto application = UIApplication::sharedApplication();
    UIInterfaceOrientation wanted = application->statusBarOrientation();
    // An orientation the new controller does not support is passed over, and the window keeps the
    // one it had.
    if (wanted != orientation_ && rootViewController_->supportsInterfaceOrientation(wanted)) orientation_ = wanted;
    addOrientedView(view);
    addSubview(view);
}

void UIWindow::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    auto application = UIApplication::sharedApplication();
    // The window must already be owned by a shared_ptr here, so one built on the stack cannot be
    // shown or hidden.
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    if (hidden) application->windowDidHide(self);
    else application->windowDidShow(self);
}

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void UIWindow::makeKeyWindow() {
    UIApplication::sharedApplication()->setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
}

bool UIWindow::isKeyWindow() const {
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

CGPoint UIWindow::convertPointFromScreen(const CGPoint& point) const {
    const CGRect f = frame();
    const CGRect b = bounds();
    // With the frame at (10, 20) and the bounds origin at (0, 5), screen point (15, 30) becomes
    // (5, 15).
    return CGPoint{point.x - f.origin.x + b.origin.x, point.y - f.origin.y + b.origin.y};
}

CGPoint UIWindow::convertPointToScreen(const CGPoint& point) const {
    const CGRect f = frame();
    const CGRect b = bounds();
    return CGPoint{point.x - b.origin.x + f.origin.x, point.y - b.origin.y + f.origin.y};
}

void UIWindow::fitToOrientation(UIView& view) const {
    const CGSize size = bounds().size;
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation_);
    CAActionsDisabledScope quiet;
    view.setTransform(UIWindowTransformForInterfaceOrientation(orientation_));
    // In landscape the sides swap: a 320 by 480 window gives bounds of 480 by 320, which the
    // quarter turn about the centre (160, 240) lays exactly over the window.
    view.setBounds(CGRectMake(0, 0, landscape ? size.height : size.width, landscape ? size.width : size.height));
    view.setCenter(CGPoint{bounds().origin.x + size.width / 2, bounds().origin.y + size.height / 2});
}

void UIWindow::applyInterfaceOrientation(UIInterfaceOrientation orientation) {
    // The range test relies on the numeric order of the enumerators; a value outside it leaves the
    // orientation and the views as they were.
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft) return;
    orientation_ = orientation;
    std::erase_if(orientedViews_, [](const std::weak_ptr<UIView>& v) { return v.expired(); });
    for (const auto& weak : orientedViews_)
        if (auto view = weak.lock()) fitToOrientation(*view);
}

void UIWindow::addOrientedView(const UIViewPtr& view) {
    if (!view) return;
    // Removing first keeps a view listed once however often it is added.
    removeOrientedView(view.get());
    orientedViews_.push_back(view);
    fitToOrientation(*view);
}

void UIWindow::removeOrientedView(const UIView* view) {
    std::erase_if(orientedViews_, [view](const std::weak_ptr<UIView>& v) {
        auto locked = v.lock();
        // Expired entries go too, so a null argument merely prunes the list.
        return !locked || locked.get() == view;
    });
}

void UIWindow::layoutAndDisplayIfNeeded() {
    // Layout comes first so that views it marks for display are drawn in the same pass.
    layoutIfNeeded();
    displayTree(*this);
}
