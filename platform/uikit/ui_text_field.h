#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ns_attributed_string.h"
#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_key_input.h"
#include "platform/uikit/ui_text.h"

class UITextField;

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    // Asked before the field stops being the first responder; false keeps it editing.
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    virtual bool textFieldShouldClear(UITextField&) { return true; }
    // Asked when the return key is pressed; true ends editing.
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
    // Asked before typing replaces the range (bytes of the text) with the string; false keeps the text.
    virtual bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange, const std::string&) { return true; }
};

enum UIReturnKeyType : int {
    UIReturnKeyDefault = 0,
    UIReturnKeyGo = 1,
    UIReturnKeyDone = 9,
};

// When a side view shows.
enum UITextFieldViewMode : int {
    UITextFieldViewModeNever = 0,
    UITextFieldViewModeWhileEditing = 1,
    UITextFieldViewModeUnlessEditing = 2,
    UITextFieldViewModeAlways = 3,
};

enum UITextBorderStyle : int {
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine = 1,
    UITextBorderStyleBezel = 2,
    UITextBorderStyleRoundedRect = 3,
};

// One line of editable text. A touch makes it the first responder with the caret at the end of its text;
// a touch while it edits puts the caret where it fell. Typed and pasted text replaces the selection (or goes
// in at the caret), each change sending the editing-changed actions; the editing keys move the caret and
// grow the selection. It draws its border, its text (bullets for secure entry) or its placeholder in grey,
// and while editing its selection and its caret.
class UITextField : public UIControl, public UIKeyInput {
public:
    UITextField();
    explicit UITextField(const CGRect& frame);

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const UIFontPtr& font() const { return font_; }
    void setFont(UIFontPtr font);
    const UIColorPtr& textColor() const { return textColor_; }
    void setTextColor(UIColorPtr color);
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKeyType_ = type; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    bool isEditing() const { return isFirstResponder(); }

    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertReturn() override;
    void deleteForward() override;
    void moveCaret(UITextCaretMove move, bool extendSelection) override;
    void selectAll() override;
    std::string copyableSelection() const override;
    bool isRightToLeft() const override;
    // The selection in bytes of the text: the caret where it is empty.
    NSRange selectedRange() const;

    // Where the text goes: the bounds less the border's margin and the side views shown.
    virtual CGRect textRectForBounds(const CGRect& bounds) const;
    virtual CGRect editingRectForBounds(const CGRect& bounds) const { return textRectForBounds(bounds); }
    virtual CGRect placeholderRectForBounds(const CGRect& bounds) const { return textRectForBounds(bounds); }
    // Side views: at the left or right edge, centred vertically, in their own size.
    virtual CGRect leftViewRectForBounds(const CGRect& bounds) const;
    virtual CGRect rightViewRectForBounds(const CGRect& bounds) const;
    const UIViewPtr& leftView() const { return leftView_; }
    void setLeftView(UIViewPtr view);
    UITextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(UITextFieldViewMode mode);
    const UIViewPtr& rightView() const { return rightView_; }
    void setRightView(UIViewPtr view);
    UITextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(UITextFieldViewMode mode);
    // Whether the side view shows in the current editing state.
    bool showsSideView(UITextFieldViewMode mode) const;
    // Editing commands ("cut:", "copy:", "select:", "selectAll:", "paste:"); all allowed.
    virtual bool canPerformAction(const std::string& action, const NSObjectPtr& sender) const;
    // The view above the keyboard while the field edits.
    const UIViewPtr& inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(UIViewPtr view) { inputAccessoryView_ = std::move(view); }
    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    void changeText(std::string text);
    // Replaces the bytes from start to end, when the delegate lets it, and puts the caret after the new text.
    void replaceRange(std::size_t start, std::size_t end, const std::string& text);
    // The byte of the shown text (bullets for secure entry) that stands for the byte of the text.
    std::size_t shownIndex(std::size_t index) const;
    // Where the text's line is drawn in the bounds.
    CGRect lineRectForBounds(const CGRect& bounds) const;

    std::string text_;
    // The caret and the other end of the selection, in bytes of the text, on character boundaries.
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::string placeholder_;
    UIFontPtr font_ = UIFont::systemFontOfSize(17);
    UIColorPtr textColor_ = UIColor::blackColor();
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
    bool secure_ = false;
    UIReturnKeyType returnKeyType_ = UIReturnKeyDefault;
    std::weak_ptr<UITextFieldDelegate> delegate_;
    UIViewPtr leftView_;
    UIViewPtr rightView_;
    UITextFieldViewMode leftViewMode_ = UITextFieldViewModeNever;
    UITextFieldViewMode rightViewMode_ = UITextFieldViewModeNever;
    UIViewPtr inputAccessoryView_;
};

using UITextFieldPtr = std::shared_ptr<UITextField>;
