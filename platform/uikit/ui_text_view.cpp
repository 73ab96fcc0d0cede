/*
 * Draws wrapped text with a caret behind its last character while the view is first responder, and
 * edits that text only at its end. Typing and deleting both go through the virtual setText, so an
 * override of it sees these edits and the redraw follows from there. A touch that did not scroll
 * starts the editing.
 */
#include "platform/uikit/ui_text_view.h"

#include <cairo.h>

#include <algorithm>

#include "platform/graphics/cg_cairo.h"

namespace {
constexpr double kTextViewInset = 8;
}  // namespace

UITextView::UITextView() = default;

UITextView::UITextView(const CGRect& frame) : UIScrollView(frame) {}

UITextView::UITextView(const NSCoder& coder) : UIScrollView(coder) {}

void UITextView::setFont(UIFontPtr font) {
    // A null font falls back to the system font, because drawing dereferences font_.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    setNeedsDisplay();
}

bool UITextView::becomeFirstResponder() {
    if (!UIScrollView::becomeFirstResponder()) return false;
    // The caret shows only while the view is first responder, so gaining or losing that state
    // needs a redraw.
    setNeedsDisplay();
    return true;
}

bool UITextView::resignFirstResponder() {
    if (!UIScrollView::resignFirstResponder()) return false;
    setNeedsDisplay();
    return true;
}

void UITextView::insertText(const std::string& text) {
    if (!editable_ || text.empty()) return;
    setText(text_ + text);
}

void UITextView::deleteBackward() {
    if (!editable_ || text_.empty()) return;
    // Steps back over UTF-8 continuation bytes (binary 10xxxxxx) to remove a whole character: for
    // C3 A9 it moves from A9 to C3 and cuts both.
    std::size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
    setText(text_.substr(0, end));
}

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Read before the base class handles the end of the touch, which may reset the drag.
    const bool dragged = isDragging();
    UIScrollView::touchesEnded(touches, event);
    if (!dragged && editable_) becomeFirstResponder();
}

void UITextView::drawRect(const CGRect&) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // The text scrolls with the bounds' origin, which the drawing's coordinates already include.
    const CGRect b = bounds();
    const CGRect rect = CGRectMake(kTextViewInset, kTextViewInset, std::max(0.0, b.size.width - 2 * kTextViewInset),
                                   std::max(b.size.height, contentSize().height));
    // The text is recorded even when there is no cairo target to paint on.
    if (!text_.empty()) context->recordText(text_, rect, textColor_->CGColor());
    cairo_t* cr = context->cairoTarget();
    if (!cr) return;
    UITextDraw(cr, text_, *font_, *textColor_->CGColor(), rect, {textAlignment_, NSLineBreakByWordWrapping, 0});
    if (!isFirstResponder()) return;
    // The caret after the last character of the last line.
    const auto lines = UITextLayoutLines(text_, *font_, rect.size.width);
    const double lineHeight = font_->lineHeight();
    // Without lines the caret stands at the start of the first row.
    const double lastWidth = lines.empty() ? 0 : lines.back().width;
    const double row = lines.empty() ? 0 : static_cast<double>(lines.size() - 1);
    CGCairoSetColor(cr, *tintColor()->CGColor());
    cairo_rectangle(cr, rect.origin.x + lastWidth + 1, rect.origin.y + row * lineHeight + 1, 2, lineHeight - 2);
    cairo_fill(cr);
}
