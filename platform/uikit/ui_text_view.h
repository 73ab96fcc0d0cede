#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_key_input.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_text.h"

// A scrolling, optionally editable text. An editable text view can become the first responder (a touch
// makes it one); typed text is appended at the end. It draws its text wrapped within its width, and a
// caret after it while editing.
class UITextView : public UIScrollView, public UIKeyInput {
public:
    UITextView();
    explicit UITextView(const CGRect& frame);
    explicit UITextView(const NSCoder& coder);

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text) { text_ = text; setNeedsDisplay(); }
    const UIFontPtr& font() const { return font_; }
    virtual void setFont(UIFontPtr font);
    const UIColorPtr& textColor() const { return textColor_; }
    void setTextColor(UIColorPtr color) {
        textColor_ = std::move(color);
        setNeedsDisplay();
    }
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment) {
        textAlignment_ = alignment;
        setNeedsDisplay();
    }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertReturn() override { insertText("\n"); }

    void drawRect(const CGRect& rect) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    std::string text_;
    UIFontPtr font_ = UIFont::systemFontOfSize(12);
    UIColorPtr textColor_ = UIColor::blackColor();
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    bool editable_ = true;
    bool selectable_ = true;
};

using UITextViewPtr = std::shared_ptr<UITextView>;
