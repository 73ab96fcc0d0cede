/*
 * Gives screens shared rotation rules, load-time layout adjustments and a single popover.
 * Presenting from a view records that view and goes on through the rectangle variant, which
 * replaces the popover in place. Dismissal by code or by the user ends in didDismissPopover, which
 * drops both popover and view. After a rotation the recorded view is used to present the same
 * content again.
 */
#include "app/UI/ViewController/KZViewController.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_scroll_view.h"

namespace {
bool isTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }
}  // namespace

// Dismisses directly and not through dismissPopover: during destruction the virtual
// didDismissPopover would no longer reach a subclass's override.
KZViewController::~KZViewController() {
    if (popoverController_) popoverController_->dismissPopoverAnimated(true);
}

void KZViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (isTablet() && (iPadInitialSize_.width != 0 || iPadInitialSize_.height != 0)) {
        const CGRect f = view()->frame();
        // Each side is decided on its own: an initial size of 540 by 0 sets the width to 540 and
        // keeps the current height.
        view()->setFrame(CGRectMake(f.origin.x, f.origin.y, iPadInitialSize_.width != 0 ? iPadInitialSize_.width : f.size.width,
                                    iPadInitialSize_.height != 0 ? iPadInitialSize_.height : f.size.height));
    }
    auto navigation = navigationController();
    // The comparison is numeric because as plain text "10.0" would sort before "7.0".
    if (adjustsFirstScrollView_ && navigation &&
        NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") >= 0) {
        for (const auto& subview : view()->subviews()) {
            if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(subview)) {
                // The inset is the bar's bottom edge, not its height: a bar at y 20 that is 44
                // high gives 64. Only the first scroll view among the direct subviews gets it.
                scroll->setContentInset(UIEdgeInsetsMake(CGRectGetMaxY(navigation->navigationBar()->frame()), 0, 0, 0));
                break;
            }
        }
    }
}

UIInterfaceOrientationMask KZViewController::supportedInterfaceOrientations() const {
    // A mask of 0 means not set, so it cannot be used to forbid every orientation.
    if (supportedInterfaceOrientationMask_ != 0) return supportedInterfaceOrientationMask_;
    if (isTablet()) return UIInterfaceOrientationMaskAll;
    return KZApplicationSettings::sharedInstance()->landscapeModeEnabled() ? UIInterfaceOrientationMaskAll
                                                                           : UIInterfaceOrientationMaskPortrait;
}

bool KZViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    // Keeps the shift below within the four real orientations; an unknown or negative value is
    // refused here. Portrait is 1, so it tests the mask's bit 1, whose value is 2.
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft) return false;
    return (supportedInterfaceOrientations() & (1u << orientation)) != 0;
}

void KZViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    UIViewController::willRotateToInterfaceOrientation(orientation, duration);
    isRotating_ = true;
}

void KZViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
    UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
    isRotating_ = false;
    // Popover, view and arrow are taken before dismissPopover, which clears the members. The local
    // pointer also keeps the old popover alive until its content has been handed to the new one.
    const UIPopoverControllerPtr popover = popoverController_;
    const UIViewPtr view = popoverView_;
    const UIPopoverArrowDirection arrow = popover ? popover->popoverArrowDirection() : UIPopoverArrowDirectionUnknown;
    dismissPopover();
    if (popover && view && view->superview() && view->window())
        presentPopoverFromView(view, popover->contentViewController(), arrow);
}

int KZViewController::preferredStatusBarStyle() const {
    return statusBarStyle_.value_or(UIStatusBarStyleDefault);
}

UIRectEdge KZViewController::edgesForExtendedLayout() const {
    // An optional separates "not set" from an explicit empty set of edges, which is returned as it
    // is.
    return edgesForExtendedLayoutFlags_ ? *edgesForExtendedLayoutFlags_ : UIViewController::edgesForExtendedLayout();
}

void KZViewController::presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view, const UIViewControllerPtr& content) {
    presentPopoverFromRect(rect, view, content, UIPopoverArrowDirectionUp);
}

void KZViewController::presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view, const UIViewControllerPtr& content,
                                              UIPopoverArrowDirection permittedArrowDirections) {
    // A view recorded for this very popover outlives the dismissal of the previous one.
    UIViewPtr fromView = std::exchange(pendingPopoverView_, nullptr);
    if (popoverController_) dismissPopover();
    // Assigned after the dismissal, because didDismissPopover resets popoverView_ and would wipe
    // the new view too.
    popoverView_ = std::move(fromView);
    popoverController_ = std::make_shared<UIPopoverController>(content);
    // shared_from_this needs a shared_ptr that already owns this screen, so a popover cannot be
    // presented from a constructor.
    popoverController_->setDelegate(std::static_pointer_cast<KZViewController>(shared_from_this()));
    popoverController_->presentPopoverFromRect(rect, view, permittedArrowDirections, true);
}

void KZViewController::presentPopoverFromView(const UIViewPtr& view, const UIViewControllerPtr& content) {
    presentPopoverFromView(view, content, UIPopoverArrowDirectionUp);
}

void KZViewController::presentPopoverFromView(const UIViewPtr& view, const UIViewControllerPtr& content,
                                              UIPopoverArrowDirection permittedArrowDirections) {
    // A null view leaves a popover already on screen untouched.
    if (!view) return;
    // Handed over through a member that the rectangle variant empties at once, so a later call
    // with a bare rectangle does not inherit this view.
    pendingPopoverView_ = view;
    // A frame is expressed in the superview's coordinates, so the superview is what the rectangle
    // is presented in.
    presentPopoverFromRect(view->frame(), view->superview(), content, permittedArrowDirections);
}

void KZViewController::dismissPopover() {
    if (popoverController_) popoverController_->dismissPopoverAnimated(true);
    // Runs even when nothing was shown, so overrides of didDismissPopover have to cope with having
    // no popover.
    didDismissPopover();
}

bool KZViewController::isPopoverVisible() const {
    return popoverController_ && popoverController_->isPopoverVisible();
}

void KZViewController::didDismissPopover() {
    popoverController_.reset();
    popoverView_.reset();
}

void KZViewController::popoverControllerDidDismissPopover(UIPopoverController& popover) {
    // Compared by identity, so a late notice from a popover that has been replaced does not clear
    // the current one.
    if (popoverController_.get() == &popover) didDismissPopover();
}
