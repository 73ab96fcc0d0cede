#pragma once

#include <functional>
#include <memory>

#include "app/UI/View/KZPopoverBackgroundView.h"
#include "app/UI/View/KZPopoverRootView.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_window.h"

class KZPopoverController;

class KZPopoverControllerDelegate {
public:
    virtual ~KZPopoverControllerDelegate() = default;
    virtual void popoverControllerDidDismissPopover(KZPopoverController& popover) = 0;
};

// The app's popover: the content screen in a panel with an arrow at an anchor, shown in a window of its
// own over the whole screen and dismissed by a tap outside (which also drops a pending filter choice).
// Its view is the root view that hosts the panel. While shown, its window is kept in a process-wide
// table under the controller's identity. Delegates are held weakly: the delegate is told of the
// dismissal, else the presenting screen (delegate2) through kzPrivatePopoverControllerDidDismissPopover.
class KZPopoverController : public KZViewController, public KZPopoverRootViewDelegate {
public:
    explicit KZPopoverController(UIViewControllerPtr contentViewController = nullptr);

    const UIViewControllerPtr& contentViewController() const { return contentViewController_; }
    std::shared_ptr<KZPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZPopoverControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    UIViewControllerPtr delegate2() const { return delegate2_.lock(); }
    void setDelegate2(std::weak_ptr<UIViewController> presenting) { delegate2_ = std::move(presenting); }
    // Null: the default panel.
    const KZPopoverBackgroundViewPtr& popoverBackgroundView() const { return popoverBackgroundView_; }
    void setPopoverBackgroundView(KZPopoverBackgroundViewPtr panel) { popoverBackgroundView_ = std::move(panel); }
    UIInterfaceOrientationMask permittedInterfaceOrientationMask() const { return permittedInterfaceOrientationMask_; }
    bool isPopoverVisible() const { return isPopoverVisible_; }
    // Kept by the root view.
    CGSize popoverContentSize();
    void setPopoverContentSize(const CGSize& size);
    // Unknown while not visible, else the panel's direction.
    UIPopoverArrowDirection popoverArrowDirection();
    const void* windowTableKey() const { return this; }
    // The window showing the popover of the key; null while none is shown.
    static UIWindowPtr windowForTableKey(const void* key);

    void loadView() override;
    const std::shared_ptr<KZPopoverRootView>& rootView();

    // Nothing without a content screen or while visible. Without a size of its own the popover takes the
    // content's size for popovers, its height at most 308 points on the phone.
    void presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view, UIPopoverArrowDirection permittedArrowDirections,
                                UIInterfaceOrientationMask permittedInterfaceOrientations, bool animated);
    void dismissPopoverAnimated(bool animated) { dismissPopoverAnimated(animated, nullptr); }
    // Not visible: the completion at once. Else the root view fades out when animated, then the popover
    // is torn down and the completion runs.
    void dismissPopoverAnimated(bool animated, std::function<void()> completion);
    void dismissPresentedPopover();
    void popoverRootViewDidDetectDismissGesture(KZPopoverRootView& rootView, bool animated) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return permittedInterfaceOrientationMask_; }

private:
    UIViewControllerPtr contentViewController_;
    std::weak_ptr<KZPopoverControllerDelegate> delegate_;
    std::weak_ptr<UIViewController> delegate2_;
    KZPopoverBackgroundViewPtr popoverBackgroundView_;
    UIInterfaceOrientationMask permittedInterfaceOrientationMask_ = 0;
    bool isPopoverVisible_ = false;
    std::shared_ptr<KZPopoverRootView> rootView_;
};

using KZPopoverControllerPtr = std::shared_ptr<KZPopoverController>;
