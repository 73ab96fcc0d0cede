#pragma once

#include <memory>
#include <optional>

#include "platform/uikit/ui_popover_controller.h"
#include "platform/uikit/ui_view_controller.h"

// The base of the app's screens: the same answers on orientation, status bar style and extended layout
// (from properties that layouts set by name, each "not set" until then), one platform popover per screen
// (shown again after a rotation), and two adjustments when the view loads.
class KZViewController : public UIViewController, public UIPopoverControllerDelegate {
public:
    explicit KZViewController(std::string nibName = "") : UIViewController(std::move(nibName)) {}
    // Dismisses a popover still shown.
    ~KZViewController() override;

    // The layouts' properties.
    UIInterfaceOrientationMask supportedInterfaceOrientationMask() const { return supportedInterfaceOrientationMask_; }
    void setSupportedInterfaceOrientationMask(UIInterfaceOrientationMask mask) { supportedInterfaceOrientationMask_ = mask; }
    const std::optional<int>& statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(std::optional<int> style) { statusBarStyle_ = style; }
    const std::optional<UIRectEdge>& edgesForExtendedLayoutFlags() const { return edgesForExtendedLayoutFlags_; }
    void setEdgesForExtendedLayoutFlags(std::optional<UIRectEdge> edges) { edgesForExtendedLayoutFlags_ = edges; }
    const CGSize& iPadInitialSize() const { return iPadInitialSize_; }
    void setIPadInitialSize(const CGSize& size) { iPadInitialSize_ = size; }
    bool automaticallyAdjustsScrollViewInsetsForFirstScrollView() const { return adjustsFirstScrollView_; }
    void setAutomaticallyAdjustsScrollViewInsetsForFirstScrollView(bool adjusts) { adjustsFirstScrollView_ = adjusts; }

    const UIPopoverControllerPtr& popoverController() const { return popoverController_; }
    // The view the shown popover was presented from; null when it came from a rectangle.
    const UIViewPtr& popoverView() const { return popoverView_; }
    bool isRotating() const { return isRotating_; }

    // On the tablet, a non-zero side of iPadInitialSize becomes the view's; inside a navigation controller
    // from 7.0 on, when asked, the first direct scroll view gets a top inset of the bar's bottom.
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return true; }
    // The mask when set; else all orientations on the tablet; else all with the landscape setting on,
    // portrait only without it.
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    // Shows the popover again from its view when that view is still in a window; one presented from a
    // rectangle is only dismissed.
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
    int preferredStatusBarStyle() const override;
    UIRectEdge edgesForExtendedLayout() const override;

    // Popovers: a new one replaces the one shown. The arrow points up unless directions are given.
    void presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view, const UIViewControllerPtr& content);
    void presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view, const UIViewControllerPtr& content,
                                UIPopoverArrowDirection permittedArrowDirections);
    // From the view's frame in its superview; the view is recorded as popoverView.
    void presentPopoverFromView(const UIViewPtr& view, const UIViewControllerPtr& content);
    void presentPopoverFromView(const UIViewPtr& view, const UIViewControllerPtr& content,
                                UIPopoverArrowDirection permittedArrowDirections);
    // Harmless when none is shown.
    void dismissPopover();
    bool isPopoverVisible() const;
    // Forgets the popover and its view.
    virtual void didDismissPopover();
    // The user dismissed a popover: forgotten when it is this screen's.
    void popoverControllerDidDismissPopover(UIPopoverController& popover) override;

private:
    UIPopoverControllerPtr popoverController_;
    UIViewPtr popoverView_;
    UIViewPtr pendingPopoverView_;
    bool adjustsFirstScrollView_ = false;
    bool isRotating_ = false;
    UIInterfaceOrientationMask supportedInterfaceOrientationMask_ = 0;
    std::optional<int> statusBarStyle_;
    std::optional<UIRectEdge> edgesForExtendedLayoutFlags_;
    CGSize iPadInitialSize_;
};

using KZViewControllerPtr = std::shared_ptr<KZViewController>;
