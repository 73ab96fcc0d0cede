#include "platform/uikit/ui_text_field.h"

#include <cairo.h>

#include <algorithm>

#include "platform/graphics/cg_cairo.h"

namespace {

constexpr double kTextFieldMargin = 7;
// The caret is 2 points wide with a point of room on either side.
constexpr double kCaretSlotWidth = 4;

std::string textFieldBullets(const std::string& text) {
    std::string bullets;
    for (std::size_t i = 0; i < UITextCharacterCount(text); ++i) bullets += "\u2022";
    return bullets;
}

}  // namespace

UITextField::UITextField() = default;

UITextField::UITextField(const CGRect& frame) : UIControl(frame) {}

void UITextField::changeText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    setNeedsDisplay();
}

void UITextField::setText(const std::string& text) { changeText(text); }

void UITextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void UITextField::setFont(UIFontPtr font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(17);
    setNeedsDisplay();
}

void UITextField::setTextColor(UIColorPtr color) {
    textColor_ = std::move(color);
    setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
    borderStyle_ = style;
    setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    auto delegate = delegate_.lock();
    if (!canBecomeFirstResponder() || (delegate && !delegate->textFieldShouldBeginEditing(*this))) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    setNeedsDisplay();
    setNeedsLayout();
    if (delegate) delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

bool UITextField::resignFirstResponder() {
    const bool was = isFirstResponder();
    if (was) {
        if (auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldEndEditing(*this)) return false;
    }
    if (!UIControl::resignFirstResponder()) return false;
    if (was) {
        setNeedsDisplay();
        setNeedsLayout();
        if (auto delegate = delegate_.lock()) delegate->textFieldDidEndEditing(*this);
        sendActionsForControlEvents(UIControlEventEditingDidEnd);
    }
    return true;
}

bool UITextField::showsSideView(UITextFieldViewMode mode) const {
    switch (mode) {
    case UITextFieldViewModeAlways: return true;
    case UITextFieldViewModeWhileEditing: return isEditing();
    case UITextFieldViewModeUnlessEditing: return !isEditing();
    default: return false;
    }
}

void UITextField::setLeftView(UIViewPtr view) {
    if (leftView_ && leftView_ != view) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

void UITextField::setRightView(UIViewPtr view) {
    if (rightView_ && rightView_ != view) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}

void UITextField::setLeftViewMode(UITextFieldViewMode mode) {
    leftViewMode_ = mode;
    setNeedsLayout();
}

void UITextField::setRightViewMode(UITextFieldViewMode mode) {
    rightViewMode_ = mode;
    setNeedsLayout();
}

CGRect UITextField::leftViewRectForBounds(const CGRect& bounds) const {
    if (!leftView_) return CGRectZero;
    const CGSize size = leftView_->frame().size;
    return CGRectMake(bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) / 2, size.width, size.height);
}

CGRect UITextField::rightViewRectForBounds(const CGRect& bounds) const {
    if (!rightView_) return CGRectZero;
    const CGSize size = rightView_->frame().size;
    return CGRectMake(CGRectGetMaxX(bounds) - size.width, bounds.origin.y + (bounds.size.height - size.height) / 2, size.width,
                      size.height);
}

bool UITextField::canPerformAction(const std::string&, const NSObjectPtr&) const { return true; }

void UITextField::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    if (leftView_) {
        leftView_->setFrame(leftViewRectForBounds(b));
        leftView_->setHidden(!showsSideView(leftViewMode_));
    }
    if (rightView_) {
        rightView_->setFrame(rightViewRectForBounds(b));
        rightView_->setHidden(!showsSideView(rightViewMode_));
    }
}

void UITextField::insertText(const std::string& text) {
    if (text.empty()) return;
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textFieldShouldChangeCharactersInRange(*this, NSRange{text_.size(), 0}, text)) return;
    changeText(text_ + text);
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::deleteBackward() {
    if (text_.empty()) return;
    std::size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textFieldShouldChangeCharactersInRange(*this, NSRange{end, text_.size() - end}, "")) return;
    changeText(text_.substr(0, end));
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::insertReturn() {
    auto delegate = delegate_.lock();
    if (!delegate || delegate->textFieldShouldReturn(*this)) resignFirstResponder();
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    if (isEnabled()) becomeFirstResponder();
}

CGRect UITextField::textRectForBounds(const CGRect& bounds) const {
    CGRect rect = borderStyle_ == UITextBorderStyleNone ? bounds : CGRectInset(bounds, kTextFieldMargin, 0);
    if (leftView_ && showsSideView(leftViewMode_)) {
        const double width = CGRectGetMaxX(leftViewRectForBounds(bounds)) - rect.origin.x;
        rect.origin.x += width, rect.size.width -= width;
    }
    if (rightView_ && showsSideView(rightViewMode_)) rect.size.width = rightViewRectForBounds(bounds).origin.x - rect.origin.x;
    rect.size.width = std::max(0.0, rect.size.width);
    return rect;
}

void UITextField::drawRect(const CGRect&) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    const bool showsPlaceholder = text_.empty();
    const std::string shown = showsPlaceholder ? placeholder_ : secure_ ? textFieldBullets(text_) : text_;
    const CGRect textRect = showsPlaceholder ? placeholderRectForBounds(b) : isEditing() ? editingRectForBounds(b) : textRectForBounds(b);
    const double lineHeight = font_->lineHeight();
    const CGRect lineRect = CGRectMake(textRect.origin.x, textRect.origin.y + (textRect.size.height - lineHeight) / 2,
                                       textRect.size.width, lineHeight);
    const bool caret = isFirstResponder();
    // While the caret shows in an empty field, the placeholder makes room for it on the side typing
    // starts from, so that the caret does not cover a letter.
    CGRect shownRect = lineRect;
    if (caret && showsPlaceholder) {
        shownRect.size.width = std::max(0.0, shownRect.size.width - kCaretSlotWidth);
        if (textAlignment_ != NSTextAlignmentRight) shownRect.origin.x += kCaretSlotWidth;
    }
    const UIColorPtr color = showsPlaceholder ? UIColor::colorWithWhite(0.7, 1) : textColor_;
    if (!shown.empty()) context->recordText(shown, shownRect, color->CGColor());
    cairo_t* cr = context->cairoTarget();
    if (!cr) return;
    if (borderStyle_ != UITextBorderStyleNone) {
        const double radius = borderStyle_ == UITextBorderStyleRoundedRect ? 5 : 0;
        cairo_new_path(cr);
        CGCairoAddRoundedRect(cr, CGRectInset(b, 0.5, 0.5), radius);
        if (borderStyle_ == UITextBorderStyleRoundedRect) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
        }
        cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    if (!shown.empty())
        UITextDraw(cr, shown, *font_, *color->CGColor(), shownRect, {textAlignment_, NSLineBreakByTruncatingHead, 1});
    if (caret) {
        // The caret stands after the text; in an empty field, just before the placeholder's first letter.
        double x;
        if (showsPlaceholder) {
            const double width = std::min(font_->widthOfText(shown), shownRect.size.width);
            x = textAlignment_ == NSTextAlignmentRight    ? CGRectGetMaxX(shownRect)
                : textAlignment_ == NSTextAlignmentCenter ? shownRect.origin.x + (shownRect.size.width - width) / 2 - kCaretSlotWidth
                                                          : lineRect.origin.x;
        } else {
            const double width = std::min(font_->widthOfText(shown), lineRect.size.width);
            x = textAlignment_ == NSTextAlignmentRight    ? CGRectGetMaxX(lineRect)
                : textAlignment_ == NSTextAlignmentCenter ? lineRect.origin.x + (lineRect.size.width + width) / 2
                                                          : lineRect.origin.x + width;
        }
        CGCairoSetColor(cr, *tintColor()->CGColor());
        cairo_rectangle(cr, x + 1, lineRect.origin.y + 1, 2, lineHeight - 2);
        cairo_fill(cr);
    }
}
