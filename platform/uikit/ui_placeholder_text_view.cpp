/*
 * Adds a placeholder and editing messages to the base text view. The delegate is asked before the
 * base class takes first responder status and told only after the change has succeeded, and
 * drawRect paints the placeholder after the base drawing.
 */
#include "platform/uikit/ui_placeholder_text_view.h"

#include <cairo.h>

#include "platform/graphics/cg_recording_context.h"

void UIPlaceholderTextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void UIPlaceholderTextView::setPlaceholderColor(UIColorPtr color) {
    // Null restores the default grey, so drawRect can use the colour without a check.
    placeholderColor_ = color ? std::move(color) : UIColor::lightGrayColor();
    setNeedsDisplay();
}

bool UIPlaceholderTextView::becomeFirstResponder() {
    // Returns before the delegate is asked, so a repeated call announces no second beginning.
    if (isFirstResponder()) return true;
    auto listener = delegate();
    if (listener && !listener->textViewShouldBeginEditing(*this)) return false;
    if (!UITextView::becomeFirstResponder()) return false;
    if (listener) listener->textViewDidBeginEditing(*this);
    return true;
}

bool UIPlaceholderTextView::resignFirstResponder() {
    // Read before the base call gives the status up; a view that was not editing then sends no end
    // message.
    const bool was = isFirstResponder();
    if (!UITextView::resignFirstResponder()) return false;
    if (was) {
        if (auto listener = delegate()) listener->textViewDidEndEditing(*this);
    }
    return true;
}

void UIPlaceholderTextView::drawRect(const CGRect& rect) {
    UITextView::drawRect(rect);
    if (!text().empty() || placeholder_.empty()) return;
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect area = CGRectInset(bounds(), 8, 8);
    context->recordText(placeholder_, area, placeholderColor_->CGColor());
    if (cairo_t* cr = context->cairoTarget())
        UITextDraw(cr, placeholder_, *font(), *placeholderColor_->CGColor(), area, {NSTextAlignmentLeft, NSLineBreakByWordWrapping, 0});
}
