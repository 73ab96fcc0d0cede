#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_text_field.h"

// A one-field form: a heading (the screen's title), a status line, the field with its placeholder and
// the cancel and done buttons. Done is enabled while the field holds text. Done reports the field's text
// and no error, cancel no text and the cancel error (POSIX domain, code 89).
class KZTextInputViewController : public KZModalPresentationFormSheetViewController, public UITextFieldDelegate {
public:
    using Completion = std::function<void(const std::optional<std::string>& text, const NSErrorPtr& error)>;
    static constexpr const char* kLayoutName = "KZTextInputViewController";
    static constexpr long kCancelErrorCode = 89;

    explicit KZTextInputViewController(Completion completion);

    const std::shared_ptr<UITextField>& textField() const { return textField_; }
    const std::shared_ptr<UIButton>& doneButton() const { return doneButton_; }
    const std::shared_ptr<UIButton>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UILabel>& statusLabel() const { return statusLabel_; }
    void setOutlets(std::shared_ptr<UILabel> title, std::shared_ptr<UILabel> status, std::shared_ptr<UITextField> field,
                    std::shared_ptr<UIButton> cancel, std::shared_ptr<UIButton> done);

    const std::string& doneButtonTitle() const { return doneButtonTitle_; }
    void setDoneButtonTitle(std::string title) { doneButtonTitle_ = std::move(title); }
    const std::string& statusTitle() const { return statusTitle_; }
    void setStatusTitle(std::string title) { statusTitle_ = std::move(title); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

    void touchedDoneButton();
    void touchedCancelButton();
    // Resigns the field, then reports: cancelled, no text and the cancel error; else the text.
    void invokeCompletionBlock(bool cancelled);

    void viewDidLoad() override;
    bool disablesAutomaticKeyboardDismissal() const override { return false; }
    bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range, const std::string& string) override;

private:
    std::shared_ptr<UITextField> textField_;
    std::shared_ptr<UIButton> doneButton_;
    std::shared_ptr<UIButton> cancelButton_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> statusLabel_;
    std::string doneButtonTitle_;
    std::string statusTitle_;
    std::string placeholder_;
    Completion completion_;
};
