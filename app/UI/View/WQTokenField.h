#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/View/WQToken.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_text_field.h"

// The field's text is never empty: it is this while nothing is typed...
inline const std::string WQTokenFieldEmptyText = "\u200B";
// ...and this while a token is selected (typing then acts on the token).
inline const std::string WQTokenFieldSelectionText = "\u200D";

inline constexpr UIControlEvents WQTokenFieldHeightWillChangeEvent = 1u << 24;
inline constexpr UIControlEvents WQTokenFieldHeightDidChangeEvent = 1u << 25;

class WQTokenField;

// What the field tells its caller; every operation optional. The text-field operations reach it
// through the field's internal delegate.
class WQTokenFieldDelegate : public UITextFieldDelegate {
public:
    virtual bool tokenFieldWillAddToken(WQTokenField&, WQToken&) { return true; }
    virtual void tokenFieldDidAddToken(WQTokenField&, WQToken&) {}
    virtual bool tokenFieldWillRemoveToken(WQTokenField&, WQToken&) { return true; }
    virtual void tokenFieldDidRemoveToken(WQTokenField&, WQToken&) {}
    virtual void tokenFieldContactSelectedInSearchResults(WQTokenField&, const NSObjectPtr&) {}
    virtual void tokenFieldDidFinishSearch(WQTokenField&, const std::vector<NSObjectPtr>&) {}
    virtual std::optional<std::string> tokenFieldDisplayStringForRepresentedObject(WQTokenField&, const NSObjectPtr&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tokenFieldSearchResultStringForRepresentedObject(WQTokenField&, const NSObjectPtr&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tokenFieldSearchResultSubtitleForRepresentedObject(WQTokenField&, const NSObjectPtr&) {
        return std::nullopt;
    }
    virtual UITableViewCellPtr tokenFieldResultsTableViewCellForRepresentedObject(WQTokenField&, UITableView&, const NSObjectPtr&) {
        return nullptr;
    }
    virtual std::optional<double> tokenFieldResultsTableViewHeightForRowAtIndexPath(WQTokenField&, UITableView&,
                                                                                   const NSIndexPath&) {
        return std::nullopt;
    }
};

// The field's own text-field delegate: token editing on backspace and the tokenizing characters; the
// rest goes on to the caller's delegate.
class WQTokenFieldInternalDelegate : public UITextFieldDelegate {
public:
    std::weak_ptr<WQTokenFieldDelegate> delegate;
    std::weak_ptr<WQTokenField> tokenField;

    bool textFieldShouldBeginEditing(UITextField& field) override;
    void textFieldDidBeginEditing(UITextField& field) override;
    bool textFieldShouldEndEditing(UITextField& field) override;
    void textFieldDidEndEditing(UITextField& field) override;
    bool textFieldShouldClear(UITextField& field) override;
    bool textFieldShouldReturn(UITextField& field) override;
    bool textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range, const std::string& text) override;
};

// A text field in which typed addresses and picked contacts become tokens, laid out in lines; when
// editing ends the tokens collapse into a one-line summary.
class WQTokenField : public UITextField {
public:
    explicit WQTokenField(const CGRect& frame);
    static std::shared_ptr<WQTokenField> create(const CGRect& frame);

    std::shared_ptr<WQTokenFieldDelegate> tokenDelegate() const { return delegate_.lock(); }
    void setTokenDelegate(std::weak_ptr<WQTokenFieldDelegate> delegate);
    const std::shared_ptr<WQTokenFieldInternalDelegate>& internalDelegate() const { return internalDelegate_; }

    // An empty title adds nothing.
    WQTokenPtr addTokenWithTitle(const std::string& title);
    WQTokenPtr addTokenWithTitle(const std::string& title, const Value& representedObject);
    void addToken(const WQTokenPtr& token);
    void addToken(const WQTokenPtr& token, bool andSelectTokenField);
    void removeToken(const WQTokenPtr& token);
    void removeAllTokens();
    void selectToken(const WQTokenPtr& token);
    void deselectSelectedToken();
    void tokenizeText();

    std::vector<WQTokenPtr> tokens() const { return tokens_; }
    std::vector<std::string> tokenTitles() const;
    // Each token's represented object, or its title when it has none.
    std::vector<Value> tokenObjects() const;
    WQTokenPtr selectedToken() const { return selectedToken_.lock(); }
    bool editable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool resultsModeEnabled() const { return resultsModeEnabled_; }
    void setResultsModeEnabled(bool enabled) { setResultsModeEnabled(enabled, true); }
    void setResultsModeEnabled(bool enabled, bool animated);
    const CGPoint& tokenCaret() const { return tokenCaret_; }
    int numberOfLines() const { return numberOfLines_; }
    const std::string& tokenizingCharacters() const { return tokenizingCharacters_; }
    void setTokenizingCharacters(std::string characters) { tokenizingCharacters_ = std::move(characters); }

    void layoutTokensAnimated(bool animated);
    void setPromptText(const std::optional<std::string>& text);
    // The most titles that, joined by ", " and followed by the unformatted postfix, fit the width.
    int untokenizedMaximumTitleCountWithPostfix(const std::string& postfix) const;
    std::shared_ptr<UIScrollView> scrollView() const;
    double leftViewWidth() const;
    double rightViewWidth() const;

    void setFrame(const CGRect& frame) override;
    void setText(const std::string& text) override;
    void setFont(UIFontPtr font);
    bool becomeFirstResponder() override;
    bool canPerformAction(const std::string& action, const NSObjectPtr& sender) const override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    CGRect textRectForBounds(const CGRect& bounds) const override;
    CGRect editingRectForBounds(const CGRect& bounds) const override;
    CGRect placeholderRectForBounds(const CGRect& bounds) const override;
    CGRect leftViewRectForBounds(const CGRect& bounds) const override;
    CGRect rightViewRectForBounds(const CGRect& bounds) const override;
    std::string description() const override;

    // The field's own editing events.
    void didBeginEditing();
    void didEndEditing();
    void didChangeText();

private:
    double layoutTokensInternal();
    double availableSummaryWidth() const;
    void tokenTouchDown(const WQTokenPtr& token);
    void tokenTouchUpInside(const WQTokenPtr& token);

    std::weak_ptr<WQTokenFieldDelegate> delegate_;
    std::shared_ptr<WQTokenFieldInternalDelegate> internalDelegate_;
    std::vector<WQTokenPtr> tokens_;
    std::weak_ptr<WQToken> selectedToken_;
    bool editable_ = true;
    bool resultsModeEnabled_ = false;
    CGPoint tokenCaret_;
    int numberOfLines_ = 1;
    std::string tokenizingCharacters_ = ",";
    bool setUp_ = false;
};

using WQTokenFieldPtr = std::shared_ptr<WQTokenField>;
