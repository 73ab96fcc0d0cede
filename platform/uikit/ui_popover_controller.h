#pragma once

#include <memory>

#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"

class UIPopoverController;

using UIPopoverArrowDirection = unsigned;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUp = 1;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionDown = 2;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionLeft = 4;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionRight = 8;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionAny = 15;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUnknown = 0xFFFFFFFFu;

class UIPopoverControllerDelegate {
public:
    virtual ~UIPopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(UIPopoverController&) { return true; }
    // Only a dismissal by the user (a tap outside) is told; dismissPopoverAnimated is not.
    virtual void popoverControllerDidDismissPopover(UIPopoverController&) {}
};

// The tablet's popover: a content screen shown next to a rectangle of a view, with an arrow pointing at
// it. The controller records where it was presented and the arrow direction, which is the first
// permitted of up, down, left and right, and shows the content's view at its popover size in a panel
// of a window of its own beside the rectangle (kept on the screen), so that the content gets its
// appearance calls and is drawn with the screen. The delegate is held weakly.
class UIPopoverController : public NSObject {
public:
    explicit UIPopoverController(UIViewControllerPtr contentViewController);
    // A popover still shown goes with its controller.
    ~UIPopoverController() override;

    const UIViewControllerPtr& contentViewController() const { return content_; }
    void setContentViewController(UIViewControllerPtr controller) { content_ = std::move(controller); }
    std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIPopoverControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // The content screen's contentSizeForViewInPopover unless set.
    CGSize popoverContentSize() const;
    void setPopoverContentSize(const CGSize& size) { contentSize_ = size; hasContentSize_ = true; }

    bool isPopoverVisible() const { return visible_; }
    // Unknown while not visible.
    UIPopoverArrowDirection popoverArrowDirection() const { return visible_ ? arrowDirection_ : UIPopoverArrowDirectionUnknown; }
    // Loads the content screen's view and records the presentation; an empty set of directions
    // presents nothing.
    void presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view, UIPopoverArrowDirection permittedArrowDirections,
                                bool animated);
    void dismissPopoverAnimated(bool animated);
    // The user taps outside the popover (tests): when the delegate agrees it goes, and the delegate is told.
    void tapOutside();

    const CGRect& presentedFromRect() const { return rect_; }
    UIViewPtr presentedInView() const { return view_.lock(); }
    // The window showing the panel while the popover is visible; null otherwise.
    const std::shared_ptr<UIWindow>& popoverWindow() const { return window_; }

private:
    UIViewControllerPtr content_;
    std::weak_ptr<UIPopoverControllerDelegate> delegate_;
    CGSize contentSize_;
    bool hasContentSize_ = false;
    bool visible_ = false;
    UIPopoverArrowDirection arrowDirection_ = UIPopoverArrowDirectionUnknown;
    std::shared_ptr<UIWindow> window_;

    void showPanel();
    void hidePanel();
    CGRect rect_;
    std::weak_ptr<UIView> view_;
};

using UIPopoverControllerPtr = std::shared_ptr<UIPopoverController>;
