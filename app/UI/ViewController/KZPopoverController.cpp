/*
 * Shows a content view controller as a popover in a window of its own and takes it down again.
 * Presenting puts the content's view into a panel, the panel into the root view, and this
 * controller at the root of a new window; dismissing undoes that and then tells a delegate. The
 * visible flag guards both directions, so presenting twice or dismissing twice does no harm to the
 * state. While the popover shows, the window table owns the window, and the window in turn holds
 * this controller.
 */
#include "app/UI/ViewController/KZPopoverController.h"

#include <algorithm>
#include <map>

#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_screen.h"

namespace {

constexpr double kPhoneHeightCap = 308;

// Windows of the visible popovers by their controller's key; they keep the windows alive while shown.
std::map<const void*, UIWindowPtr>& windowTable() {
    // Allocated once and not deleted, so no static destructor releases windows while the program
    // exits.
    static auto* table = new std::map<const void*, UIWindowPtr>();
    return *table;
}

}  // namespace

KZPopoverController::KZPopoverController(UIViewControllerPtr contentViewController)
    : contentViewController_(std::move(contentViewController)) {}

UIWindowPtr KZPopoverController::windowForTableKey(const void* key) {
    auto it = windowTable().find(key);
    return it == windowTable().end() ? nullptr : it->second;
}

void KZPopoverController::loadView() {
    rootView_ = std::make_shared<KZPopoverRootView>();
    setView(rootView_);
}

const std::shared_ptr<KZPopoverRootView>& KZPopoverController::rootView() {
    // Runs loadView on first use, so the root view exists even when a size is set before the
    // popover is presented.
    view();
    return rootView_;
}

CGSize KZPopoverController::popoverContentSize() {
    return rootView()->popoverContentSize();
}

void KZPopoverController::setPopoverContentSize(const CGSize& size) {
    rootView()->setPopoverContentSize(size);
}

UIPopoverArrowDirection KZPopoverController::popoverArrowDirection() {
    if (!isPopoverVisible_) return UIPopoverArrowDirectionUnknown;
    const auto& panel = rootView()->popoverBackgroundView();
    return panel ? panel->presentedArrowDirection() : UIPopoverArrowDirectionUnknown;
}

void KZPopoverController::presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view,
                                                 UIPopoverArrowDirection permittedArrowDirections,
                                                 UIInterfaceOrientationMask permittedInterfaceOrientations, bool animated) {
    if (!contentViewController_ || isPopoverVisible_) return;
    auto self = std::static_pointer_cast<KZPopoverController>(shared_from_this());
    KZPopoverBackgroundViewPtr panel =
        popoverBackgroundView_ ? popoverBackgroundView_ : KZPopoverBackgroundView::defaultPopoverBackgroundView();
    panel->setContentView(contentViewController_->view());
    panel->setPermittedArrowDirections(permittedArrowDirections);

    const auto& root = rootView();
    // A size set beforehand wins; otherwise the content's own size is taken, with its height
    // capped on a phone. A content height of 400 becomes 308 there and stays 400 elsewhere.
    if (root->popoverContentSize() == CGSizeZero) {
        CGSize size = contentViewController_->contentSizeForViewInPopover();
        if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Phone)
            size.height = std::min(size.height, kPhoneHeightCap);
        root->setPopoverContentSize(size);
    }
    root->setDelegate(self);
    root->setAnimated(animated);
    root->setPopoverBackgroundView(panel);
    root->setAnchorView(view);
    root->setAnchorRect(rect);
    // Hidden until the window is up and laid out, so that the reveal at the end starts from a
    // placed panel.
    root->setHidden(true);
    permittedInterfaceOrientationMask_ = permittedInterfaceOrientations;

    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::clearColor());
    window->setRootViewController(self);
    addChildViewController(contentViewController_);
    // As in UIKit, adding a child announces the move by itself, but its end has to be reported by
    // the parent.
    contentViewController_->didMoveToParentViewController(this);

    // The local pointer ends with this call, so without the entry the window would go at once.
    windowTable()[windowTableKey()] = window;
    isPopoverVisible_ = true;
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    root->setHidden(false, animated);
}

void KZPopoverController::dismissPopoverAnimated(bool animated, std::function<void()> completion) {
    if (!isPopoverVisible_) {
        if (completion) completion();
        return;
    }
    if (!animated) {
        dismissPresentedPopover();
        if (completion) completion();
        return;
    }
    auto self = std::static_pointer_cast<KZPopoverController>(shared_from_this());
    // Holds the controller until the animation is over, even if its owner lets go of it meanwhile.
    rootView()->setHidden(true, true, [self, completion = std::move(completion)](bool) {
        self->dismissPresentedPopover();
        if (completion) completion();
    });
}

void KZPopoverController::dismissPresentedPopover() {
    // The flag is cleared only below, so a second animated dismissal can start while the first
    // still runs. The later one stops here, and the delegate is told once.
    if (!isPopoverVisible_) return;
    // Erasing the window may drop the last other reference to this controller, and the rest of the
    // method still uses it.
    auto self = std::static_pointer_cast<KZPopoverController>(shared_from_this());
    contentViewController_->willMoveToParentViewController(nullptr);
    // Cleared before the delegate is called, so the delegate can present this popover again from
    // its callback.
    isPopoverVisible_ = false;
    if (auto window = windowForTableKey(windowTableKey())) {
        windowTable().erase(windowTableKey());
        window->setHidden(true);
    }
    const auto& root = rootView();
    if (const auto& panel = root->popoverBackgroundView()) panel->setContentView(nullptr);
    root->setPopoverBackgroundView(nullptr);
    root->removeFromSuperview();
    contentViewController_->removeFromParentViewController();
    if (auto d = delegate()) d->popoverControllerDidDismissPopover(*this);
    else if (auto presenting = delegate2()) kzPrivatePopoverControllerDidDismissPopover(presenting, self);
}

void KZPopoverController::popoverRootViewDidDetectDismissGesture(KZPopoverRootView&, bool animated) {
    // The gesture is reported by this controller's own root view, and a dismissal without
    // animation could otherwise destroy the controller during the call.
    auto keep = shared_from_this();
    dismissPopoverAnimated(animated);
    KZEventTracker::sharedTracker()->cancelFilter();
}

bool KZPopoverController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft) return false;
    // Each orientation has the bit at its own number: portrait is 1, so a mask of 2 permits
    // portrait alone. The range check above keeps out the unknown orientation and values that
    // would shift too far.
    return (permittedInterfaceOrientationMask_ & (1u << orientation)) != 0;
}
