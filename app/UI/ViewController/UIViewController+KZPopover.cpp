/*
 * Shows screens in popovers and remembers each popover under the address of its content screen.
 * The shorter present functions pass defaults to the longest one, which records the popover and
 * shows it. Closing happens in two steps: removePopoverContainingViewController asks for the
 * dismissal, and kzPrivatePopoverControllerDidDismissPopover tells the screens and forgets the
 * entry.
 */
#include "app/UI/ViewController/UIViewController+KZPopover.h"

#include <map>

#include "app/UI/ViewController/KZPopoverController.h"

namespace {

// The popovers shown through these helpers, by the content screen's identity.
std::map<const void*, KZPopoverControllerPtr>& popoverTable() {
    // Allocated once and never freed, so the table can still be used while other static objects
    // are being destroyed.
    static auto* table = new std::map<const void*, KZPopoverControllerPtr>();
    return *table;
}

}  // namespace

void presentPopoverWithViewController(const UIViewControllerPtr& presenting, const UIViewControllerPtr& content,
                                      const CGRect& rect, const UIViewPtr& view, bool animated) {
    presentPopoverWithViewController(presenting, content, rect, view, CGSizeZero, animated);
}

void presentPopoverWithViewController(const UIViewControllerPtr& presenting, const UIViewControllerPtr& content,
                                      const CGRect& rect, const UIViewPtr& view, const CGSize& popoverSize, bool animated) {
    presentPopoverWithViewController(presenting, content, rect, view, popoverSize, UIPopoverArrowDirectionAny, nullptr,
                                     animated);
}

void presentPopoverWithViewController(const UIViewControllerPtr& presenting, const UIViewControllerPtr& content,
                                      const CGRect& rect, const UIViewPtr& view, const CGSize& popoverSize,
                                      UIPopoverArrowDirection permittedArrowDirections,
                                      const KZPopoverBackgroundViewPtr& backgroundView, bool animated) {
    // A screen already in a popover is left as it is; a second entry would replace the first
    // popover, which could then no longer be found.
    if (!content || popoverTable().count(content.get())) return;
    auto popover = std::make_shared<KZPopoverController>(content);
    popover->setDelegate2(presenting);
    popover->setPopoverContentSize(popoverSize);
    popover->setPopoverBackgroundView(backgroundView);
    // Recorded before presenting, so lookups made during the presentation already find it.
    popoverTable()[content.get()] = popover;
    const UIInterfaceOrientationMask orientations =
        presenting ? presenting->supportedInterfaceOrientations() : UIInterfaceOrientationMaskAll;
    popover->presentPopoverFromRect(rect, view, permittedArrowDirections, orientations, animated);
}

// Leaves the table entry alone; that goes when the dismissal is reported.
void removePopoverContainingViewController(const UIViewControllerPtr&, const UIViewControllerPtr& content, bool animated) {
    if (auto popover = popoverContainingViewController(content.get())) popover->dismissPopoverAnimated(animated);
}

// The pointer serves only as a key and is not dereferenced. Null gives no popover, as null content
// is never recorded.
std::shared_ptr<KZPopoverController> popoverContainingViewController(const UIViewController* content) {
    auto it = popoverTable().find(content);
    return it == popoverTable().end() ? nullptr : it->second;
}

void kzPrivatePopoverControllerDidDismissPopover(const UIViewControllerPtr& presenting,
                                                 const std::shared_ptr<KZPopoverController>& popover) {
    if (!popover) return;
    const UIViewControllerPtr content = popover->contentViewController();
    // The hooks run while the entry still exists, so they can look the popover up, but presenting
    // the same content from a hook has no effect.
    if (auto hook = std::dynamic_pointer_cast<KZPopoverRemovedHook>(content)) hook->popoverRemoved();
    if (auto hook = std::dynamic_pointer_cast<KZPopoverRemovedHook>(presenting)) hook->popoverRemoved();
    // Asking for the view would load it, hence the check first.
    if (presenting && presenting->isViewLoaded())
        if (auto window = presenting->view()->window()) window->makeKeyWindow();
    // Without this the content could not be shown again, and a new screen at the same address
    // would seem to be showing already.
    if (content) popoverTable().erase(content.get());
}
