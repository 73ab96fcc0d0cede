#include "platform/uikit/ui_text_view.h"

UITextView::UITextView() = default;

UITextView::UITextView(const CGRect& frame) : UIScrollView(frame) {}

UITextView::UITextView(const NSCoder& coder) : UIScrollView(coder) {}

void UITextView::setFont(UIFontPtr font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(12);
    setNeedsDisplay();
}
