#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_text.h"

// A scrolling, optionally editable text. An editable text view can become the first responder.
class UITextView : public UIScrollView {
public:
    UITextView();
    explicit UITextView(const CGRect& frame);
    explicit UITextView(const NSCoder& coder);

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text) { text_ = text; setNeedsDisplay(); }
    const UIFontPtr& font() const { return font_; }
    virtual void setFont(UIFontPtr font);
    const UIColorPtr& textColor() const { return textColor_; }
    void setTextColor(UIColorPtr color) { textColor_ = std::move(color); }
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment) { textAlignment_ = alignment; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    bool canBecomeFirstResponder() const override { return editable_; }

private:
    std::string text_;
    UIFontPtr font_ = UIFont::systemFontOfSize(12);
    UIColorPtr textColor_ = UIColor::blackColor();
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    bool editable_ = true;
    bool selectable_ = true;
};

using UITextViewPtr = std::shared_ptr<UITextView>;
