#pragma once

#include <memory>

#include "app/UI/View/KZPopoverBackgroundView.h"
#include "platform/uikit/ui_view_controller.h"

class KZPopoverController;

// A screen that restores something when its popover goes (or the popover it shows) implements this; it
// is called on the content screen and on the presenting screen after the dismissal.
class KZPopoverRemovedHook {
public:
    virtual ~KZPopoverRemovedHook() = default;
    virtual void popoverRemoved() = 0;
};

// Popovers that any screen shows for a content screen, one per content screen, kept in a process-wide
// table from presentation until their dismissal is told. The arrow may take any direction unless given;
// a zero size takes the content's own; a null panel the default.
void presentPopoverWithViewController(const UIViewControllerPtr& presenting, const UIViewControllerPtr& content,
                                      const CGRect& rect, const UIViewPtr& view, bool animated);
void presentPopoverWithViewController(const UIViewControllerPtr& presenting, const UIViewControllerPtr& content,
                                      const CGRect& rect, const UIViewPtr& view, const CGSize& popoverSize, bool animated);
// Nothing for a null content screen or one that already has its popover.
void presentPopoverWithViewController(const UIViewControllerPtr& presenting, const UIViewControllerPtr& content,
                                      const CGRect& rect, const UIViewPtr& view, const CGSize& popoverSize,
                                      UIPopoverArrowDirection permittedArrowDirections,
                                      const KZPopoverBackgroundViewPtr& backgroundView, bool animated);
// Dismisses the content screen's popover; nothing when it has none.
void removePopoverContainingViewController(const UIViewControllerPtr& presenting, const UIViewControllerPtr& content,
                                           bool animated);
// The popover made for the content screen; null when there is none.
std::shared_ptr<KZPopoverController> popoverContainingViewController(const UIViewController* content);
// After the dismissal: the content and presenting screens' hooks, the presenting screen's window becomes
// key again, and the content screen leaves the table.
void kzPrivatePopoverControllerDidDismissPopover(const UIViewControllerPtr& presenting,
                                                 const std::shared_ptr<KZPopoverController>& popover);
