#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_text_view.h"

class UIPlaceholderTextView;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UIPlaceholderTextView&) { return true; }
    virtual void textViewDidBeginEditing(UIPlaceholderTextView&) {}
    virtual void textViewDidEndEditing(UIPlaceholderTextView&) {}
};

// A text view that shows a placeholder in its colour while it holds no text, and tells its delegate
// when editing begins and ends. The delegate is held weakly.
class UIPlaceholderTextView : public UITextView {
public:
    using UITextView::UITextView;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const UIColorPtr& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(UIColorPtr color);
    std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITextViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // The view above the keyboard while it edits.
    const UIViewPtr& inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(UIViewPtr view) { inputAccessoryView_ = std::move(view); }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void drawRect(const CGRect& rect) override;

private:
    std::string placeholder_;
    UIColorPtr placeholderColor_ = UIColor::lightGrayColor();
    std::weak_ptr<UITextViewDelegate> delegate_;
    UIViewPtr inputAccessoryView_;
};

using UIPlaceholderTextViewPtr = std::shared_ptr<UIPlaceholderTextView>;
