#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_text_field.h"
#include "platform/uikit/ui_view.h"

class UISearchBar;

class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(UISearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(UISearchBar&) {}
    virtual void searchBarTextDidEndEditing(UISearchBar&) {}
    virtual void searchBarTextDidChange(UISearchBar&, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(UISearchBar&) {}
    virtual void searchBarCancelButtonClicked(UISearchBar&) {}
};

enum UITextAutocapitalizationType : int {
    UITextAutocapitalizationTypeNone = 0,
    UITextAutocapitalizationTypeWords = 1,
    UITextAutocapitalizationTypeSentences = 2,
    UITextAutocapitalizationTypeAllCharacters = 3,
};
enum UITextAutocorrectionType : int { UITextAutocorrectionTypeDefault = 0, UITextAutocorrectionTypeNo = 1, UITextAutocorrectionTypeYes = 2 };
enum UITextSpellCheckingType : int { UITextSpellCheckingTypeDefault = 0, UITextSpellCheckingTypeNo = 1, UITextSpellCheckingTypeYes = 2 };
enum UISearchBarStyle : int { UISearchBarStyleDefault = 0, UISearchBarStyleProminent = 1, UISearchBarStyleMinimal = 2 };

// A search field: a rounded text field on a bar. Typing (or setting the text) tells the delegate and
// the observer of text changes; editing begins when the field becomes first responder. The delegate is
// held weakly. Search bar styles exist (as from system version 7).
class UISearchBar : public UIView {
public:
    UISearchBar();
    explicit UISearchBar(const CGRect& frame);

    const std::string& text() const { return field_->text(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }
    std::shared_ptr<UISearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UISearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { autocapitalization_ = type; }
    UITextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(UITextAutocorrectionType type) { autocorrection_ = type; }
    UITextSpellCheckingType spellCheckingType() const { return spellChecking_; }
    void setSpellCheckingType(UITextSpellCheckingType type) { spellChecking_ = type; }
    UISearchBarStyle searchBarStyle() const { return style_; }
    void setSearchBarStyle(UISearchBarStyle style);
    static bool respondsToSearchBarStyle() { return true; }
    const std::shared_ptr<UITextField>& textField() const { return field_; }
    // Whether the bar shows its Cancel button at its right end, beside a narrower field; a tap on it
    // tells the delegate.
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows);
    const std::shared_ptr<UIButton>& cancelButton() const { return cancelButton_; }

    // The search display controller's hook: called after every text change, after the delegate.
    using TextObserver = std::function<void(UISearchBar&, const std::string&)>;
    void setTextObserver(TextObserver observer) { textObserver_ = std::move(observer); }
    using EditingObserver = std::function<void(UISearchBar&, bool began)>;
    void setEditingObserver(EditingObserver observer) { editingObserver_ = std::move(observer); }

    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isFirstResponder(); }
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    // The field's delegate: hands the field's editing to the bar, which owns both.
    struct FieldForwarder;
    void textChanged();

    std::shared_ptr<UITextField> field_;
    std::shared_ptr<UIButton> cancelButton_;
    std::weak_ptr<UISearchBarDelegate> delegate_;
    UITextAutocapitalizationType autocapitalization_ = UITextAutocapitalizationTypeSentences;
    UITextAutocorrectionType autocorrection_ = UITextAutocorrectionTypeDefault;
    UITextSpellCheckingType spellChecking_ = UITextSpellCheckingTypeDefault;
    UISearchBarStyle style_ = UISearchBarStyleDefault;
    bool showsCancelButton_ = false;
    TextObserver textObserver_;
    EditingObserver editingObserver_;
    std::shared_ptr<FieldForwarder> forwarder_;
};

using UISearchBarPtr = std::shared_ptr<UISearchBar>;
