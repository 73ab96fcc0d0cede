#include "platform/uikit/ui_popover_controller.h"

UIPopoverController::UIPopoverController(UIViewControllerPtr contentViewController)
    : content_(std::move(contentViewController)) {}

CGSize UIPopoverController::popoverContentSize() const {
    if (hasContentSize_ || !content_) return contentSize_;
    return content_->contentSizeForViewInPopover();
}

void UIPopoverController::presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view,
                                                 UIPopoverArrowDirection permittedArrowDirections, bool) {
    if (!content_ || !view || (permittedArrowDirections & UIPopoverArrowDirectionAny) == 0) return;
    content_->view();
    rect_ = rect;
    view_ = view;
    for (UIPopoverArrowDirection d : {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown,
                                      UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionRight}) {
        if (permittedArrowDirections & d) {
            arrowDirection_ = d;
            break;
        }
    }
    visible_ = true;
}

void UIPopoverController::dismissPopoverAnimated(bool) {
    visible_ = false;
}

void UIPopoverController::tapOutside() {
    if (!visible_) return;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
    visible_ = false;
    if (d) d->popoverControllerDidDismissPopover(*this);
}
