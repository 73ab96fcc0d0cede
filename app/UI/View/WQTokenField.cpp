/*
 * Keeps tokens inside a text field and turns typed text into them. The text doubles as state: one
 * marker stands for nothing typed, another for a selected token, and the internal delegate reads
 * them to decide what a key does. Adding and removing ask the outer delegate, then go through
 * setResultsModeEnabled, which lays the tokens out and sends the height events if the height
 * changed. Ending the editing swaps the token views for a summary text, and beginning it puts them
 * back. Fields must come from create, because the wiring needs a shared pointer.
 */
#include "app/UI/View/WQTokenField.h"

#include <algorithm>
#include <cmath>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/Categories/NSString+KZ.h"
#include "app/UI/View/WQTokenFieldText.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/graphics/cg_path.h"
#include "platform/uikit/ui_label.h"

// ---- The internal delegate ----

bool WQTokenFieldInternalDelegate::textFieldShouldBeginEditing(UITextField& field) {
    // With no outer delegate, or one that is gone, the answer is yes; the other Should methods
    // fall back the same way.
    auto outer = delegate.lock();
    return !outer || outer->textFieldShouldBeginEditing(field);
}

void WQTokenFieldInternalDelegate::textFieldDidBeginEditing(UITextField& field) {
    if (auto outer = delegate.lock()) outer->textFieldDidBeginEditing(field);
}

bool WQTokenFieldInternalDelegate::textFieldShouldEndEditing(UITextField& field) {
    auto outer = delegate.lock();
    return !outer || outer->textFieldShouldEndEditing(field);
}

void WQTokenFieldInternalDelegate::textFieldDidEndEditing(UITextField& field) {
    if (auto outer = delegate.lock()) outer->textFieldDidEndEditing(field);
}

bool WQTokenFieldInternalDelegate::textFieldShouldClear(UITextField& field) {
    auto outer = delegate.lock();
    return !outer || outer->textFieldShouldClear(field);
}

bool WQTokenFieldInternalDelegate::textFieldShouldReturn(UITextField& field) {
    // Done before the outer delegate is asked, so it already finds the typed text among the
    // tokens.
    if (auto tokens = tokenField.lock()) tokens->tokenizeText();
    auto outer = delegate.lock();
    return !outer || outer->textFieldShouldReturn(field);
}

bool WQTokenFieldInternalDelegate::textFieldShouldChangeCharactersInRange(UITextField& field, NSRange range,
                                                                         const std::string& text) {
    auto tokens = tokenField.lock();
    if (!tokens) return true;
    // A first backspace in an empty field selects the last token...
    if (!tokens->tokens().empty() && text.empty() && field.text() == WQTokenFieldEmptyText) {
        // Selecting swaps in the selection marker, which the next key finds below. Returning false
        // keeps the platform from applying the backspace to that marker.
        tokens->selectToken(tokens->tokens().back());
        return false;
    }
    // ...a second removes it; a letter replaces it and starts a new recipient.
    if (field.text() == WQTokenFieldSelectionText) {
        // Removing a selected token also deselects it, which puts the empty marker back. A
        // backspace is then used up, while a letter goes on into the text.
        if (auto selected = tokens->selectedToken()) tokens->removeToken(selected);
        return !text.empty();
    }
    // The separator only ends the current piece and is not inserted itself.
    if (text.find_first_of(tokens->tokenizingCharacters()) != std::string::npos) {
        tokens->tokenizeText();
        return false;
    }
    auto outer = delegate.lock();
    return !outer || outer->textFieldShouldChangeCharactersInRange(field, range, text);
}

// ---- The field ----

WQTokenField::WQTokenField(const CGRect& frame) : UITextField(frame) {
    setBorderStyle(UITextBorderStyleNone);
    // No shared pointer owns the field yet, and a layout that changes the height calls
    // shared_from_this. Construction therefore keeps to the base setters and leaves the rest to
    // create.
    UITextField::setFont(UIFont::systemFontOfSize(14));
    setBackgroundColor(UIColor::whiteColor());
    UITextField::setText(WQTokenFieldEmptyText);
}

std::shared_ptr<WQTokenField> WQTokenField::create(const CGRect& frame) {
    auto field = std::make_shared<WQTokenField>(frame);
    field->internalDelegate_ = std::make_shared<WQTokenFieldInternalDelegate>();
    field->internalDelegate_->tokenField = field;
    field->UITextField::setDelegate(field->internalDelegate_);
    // The field stores these handlers itself, so a strong pointer in them would keep it alive for
    // good.
    std::weak_ptr<WQTokenField> weak = field;
    field->addTarget(field, [weak](UIControl&, UIEvent*) { if (auto self = weak.lock()) self->didBeginEditing(); },
                     UIControlEventEditingDidBegin);
    field->addTarget(field, [weak](UIControl&, UIEvent*) { if (auto self = weak.lock()) self->didEndEditing(); },
                     UIControlEventEditingDidEnd);
    field->addTarget(field, [weak](UIControl&, UIEvent*) { if (auto self = weak.lock()) self->didChangeText(); },
                     UIControlEventEditingChanged);
    // From here on setFrame lays the tokens out; the prompt set next causes the first layout.
    field->setUp_ = true;
    field->setPromptText(NSLocalizedString("SV_TOKEN_FIELD_PROMPT_TEXT"));
    return field;
}

void WQTokenField::setTokenDelegate(std::weak_ptr<WQTokenFieldDelegate> delegate) {
    delegate_ = delegate;
    // Text field questions are forwarded by the internal delegate, so it needs the pointer as
    // well.
    if (internalDelegate_) internalDelegate_->delegate = std::move(delegate);
}

WQTokenPtr WQTokenField::addTokenWithTitle(const std::string& title) { return addTokenWithTitle(title, Value()); }

WQTokenPtr WQTokenField::addTokenWithTitle(const std::string& title, const Value& representedObject) {
    // Only an empty title gives null: a token the delegate refused is still returned, though it is
    // not in the field.
    if (title.empty()) return nullptr;
    auto token = std::make_shared<WQToken>(title, representedObject, font());
    addToken(token);
    return token;
}

void WQTokenField::addToken(const WQTokenPtr& token, bool andSelectTokenField) {
    addToken(token);
    if (andSelectTokenField) becomeFirstResponder();
}

void WQTokenField::addToken(const WQTokenPtr& token) {
    if (!token) return;
    // Keeps the field alive to the end of the call, even if a delegate callback drops the last
    // outside reference.
    auto keep = shared_from_this();
    auto outer = tokenDelegate();
    if (outer && !outer->tokenFieldWillAddToken(*this, *token)) return;
    std::weak_ptr<WQTokenField> weak = std::static_pointer_cast<WQTokenField>(shared_from_this());
    std::weak_ptr<WQToken> weakToken = token;
    // A token can be added again when editing begins; without this its handlers would pile up and
    // run several times per touch.
    token->removeTarget(this, UIControlEventTouchDown | UIControlEventTouchUpInside);
    token->addTarget(shared_from_this(), [weak, weakToken](UIControl&, UIEvent*) {
        if (auto self = weak.lock()) self->tokenTouchDown(weakToken.lock());
    }, UIControlEventTouchDown);
    token->addTarget(shared_from_this(), [weak, weakToken](UIControl&, UIEvent*) {
        if (auto self = weak.lock()) self->tokenTouchUpInside(weakToken.lock());
    }, UIControlEventTouchUpInside);
    addSubview(token);
    // A token already in the list only gets its view back: no second entry and no second notice to
    // the delegate.
    if (std::find(tokens_.begin(), tokens_.end(), token) == tokens_.end()) {
        tokens_.push_back(token);
        if (outer) outer->tokenFieldDidAddToken(*this, *token);
    }
    setResultsModeEnabled(false);
    // This also resets the text to the empty marker, which clears what was typed for the token.
    deselectSelectedToken();
}

void WQTokenField::removeToken(const WQTokenPtr& token) {
    if (!token) return;
    auto keep = shared_from_this();
    // Happens before the delegate is asked, so a token it refuses to remove stays but is no longer
    // selected.
    if (token == selectedToken()) deselectSelectedToken();
    auto outer = tokenDelegate();
    if (outer && !outer->tokenFieldWillRemoveToken(*this, *token)) return;
    token->removeFromSuperview();
    std::erase(tokens_, token);
    if (outer) outer->tokenFieldDidRemoveToken(*this, *token);
    setResultsModeEnabled(false);
}

void WQTokenField::removeAllTokens() {
    // A copy, because removeToken erases from tokens_. Tokens the delegate refuses to remove stay.
    const auto all = tokens_;
    for (auto it = all.rbegin(); it != all.rend(); ++it) removeToken(*it);
    setText("");
}

void WQTokenField::selectToken(const WQTokenPtr& token) {
    if (!token) return;
    deselectSelectedToken();
    selectedToken_ = token;
    token->setSelected(true);
    becomeFirstResponder();
    // Has to follow deselectSelectedToken, which writes the empty marker.
    UITextField::setText(WQTokenFieldSelectionText);
}

void WQTokenField::deselectSelectedToken() {
    if (auto selected = selectedToken()) selected->setSelected(false);
    selectedToken_.reset();
    UITextField::setText(WQTokenFieldEmptyText);
}

void WQTokenField::tokenTouchDown(const WQTokenPtr& token) {
    // Touch down only unlights another selected token; the touched one is selected when the finger
    // lifts.
    if (auto selected = selectedToken(); selected && selected != token) {
        selected->setSelected(false);
        selectedToken_.reset();
    }
}

void WQTokenField::tokenTouchUpInside(const WQTokenPtr& token) {
    if (editable_ && token) selectToken(token);
}

void WQTokenField::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UITextField::touchesBegan(touches, event);
    deselectSelectedToken();
}

void WQTokenField::tokenizeText() {
    const std::string current = text();
    // The markers are not typed text and must not become tokens.
    if (current == WQTokenFieldEmptyText || current == WQTokenFieldSelectionText) return;
    // An added token empties the text (adding deselects); a piece the delegate refuses leaves it as typed.
    const std::size_t before = tokens_.size();
    // With a comma as separator, "ann,bob" gives "ann" from 0, then "bob" from 4. For "ann," the
    // start equals the size, where substr still answers an empty piece, which is skipped.
    std::size_t start = 0;
    while (start <= current.size()) {
        const std::size_t end = current.find_first_of(tokenizingCharacters_, start);
        const std::string piece = WQTokenFieldTrimmed(current.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!piece.empty()) addTokenWithTitle(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Adding sets the text from code, so the change is announced here, once for all the pieces and
    // only if a token was added.
    if (tokens_.size() != before) sendActionsForControlEvents(UIControlEventEditingChanged);
}

std::vector<std::string> WQTokenField::tokenTitles() const {
    std::vector<std::string> titles;
    for (const auto& token : tokens_) titles.push_back(token->title());
    return titles;
}

std::vector<Value> WQTokenField::tokenObjects() const {
    std::vector<Value> objects;
    // A token without an object answers its title, so the result matches tokens_ in length and
    // order.
    for (const auto& token : tokens_) objects.push_back(token->representedObject() ? token->representedObject() : Value(token->title()));
    return objects;
}

double WQTokenField::leftViewWidth() const {
    // A side view that its mode hides takes no room.
    return leftView() && showsSideView(leftViewMode()) ? leftView()->frame().size.width : 0;
}

double WQTokenField::rightViewWidth() const {
    return rightView() && showsSideView(rightViewMode()) ? rightView()->frame().size.width : 0;
}

double WQTokenField::layoutTokensInternal() {
    // With a line height of 17 the top margin is floor(68 / 7) = 9 and the step 17 + 9 + 5 = 31.
    // The caret starts at y 8, so one line makes the field 39 high and two make it 70.
    const double lineHeight = font()->lineHeight();
    const double topMargin = std::floor(lineHeight * 4 / 7);
    // The prompt is placed 8 from the left edge, so 12 leaves a gap of 4 after it.
    const double firstLeft = leftViewWidth() + 12, laterLeft = 8, rightMargin = rightViewWidth() + 8;
    const double lineStep = lineHeight + topMargin + 5;
    const double width = frame().size.width;
    numberOfLines_ = 1;
    tokenCaret_ = CGPointMake(firstLeft, topMargin - 1);
    auto newLine = [&] {
        ++numberOfLines_;
        tokenCaret_.x = laterLeft;
        tokenCaret_.y += lineStep;
    };
    for (const auto& token : tokens_) {
        // Both setters size the token again, so the width read below is current. The maximum keeps
        // one token from being wider than its line.
        token->setFont(font());
        token->setMaxWidth(width - rightMargin - (numberOfLines_ == 1 ? firstLeft : laterLeft));
        // After editing has ended no token has a superview, so none takes up room and the field
        // falls back to one line.
        if (!token->superview()) continue;
        const double tokenWidth = token->frame().size.width;
        // In a width of 320 without side views, two tokens of 150 do not share a line: the first
        // starts at 12, the caret moves to 166, and 166 + 150 + 8 is over 320.
        if (tokenCaret_.x + tokenWidth + rightMargin > width) newLine();
        token->setFrame(CGRectMake(tokenCaret_.x, tokenCaret_.y, tokenWidth, token->frame().size.height));
        tokenCaret_.x += tokenWidth + 4;
        // Leaves at least 50 for typing after the last token, or else moves the caret to a new
        // line.
        if (width - rightMargin - tokenCaret_.x < 50) newLine();
    }
    // The caret's line is counted even when it holds no token, as the text is typed there.
    return tokenCaret_.y + lineStep;
}

void WQTokenField::layoutTokensAnimated(bool animated) {
    const double height = layoutTokensInternal();
    // An unchanged height sends no events.
    if (height == frame().size.height) return;
    std::weak_ptr<WQTokenField> weak = std::static_pointer_cast<WQTokenField>(shared_from_this());
    UIView::animateWithDuration(
        animated ? 0.3 : 0,
        [weak, height] {
            auto self = weak.lock();
            if (!self) return;
            CGRect grown = self->frame();
            grown.size.height = height;
            // The base setter, because this class's own would start another layout from within
            // this one.
            self->UITextField::setFrame(grown);
            // Sent inside the animation block, so view changes made by listeners animate along;
            // frame() already answers the new height.
            self->sendActionsForControlEvents(WQTokenFieldHeightWillChangeEvent);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->sendActionsForControlEvents(WQTokenFieldHeightDidChangeEvent);
        });
}

void WQTokenField::setFrame(const CGRect& frame) {
    UITextField::setFrame(frame);
    // Until create has finished, only the frame is stored.
    if (!setUp_) return;
    layer()->setShadowPath(CGPathCreateWithRect(bounds()));
    // The height passed in gives way to the one the tokens need; the width decides where lines
    // break.
    layoutTokensAnimated(false);
}

// An empty text is stored as the marker that the delegate and tokenizeText compare with.
void WQTokenField::setText(const std::string& text) { UITextField::setText(text.empty() ? WQTokenFieldEmptyText : text); }

void WQTokenField::setFont(UIFontPtr font) {
    UITextField::setFont(std::move(font));
    // Setting the same prompt again lays the tokens out in the new font. The prompt keeps its own
    // font.
    if (auto label = std::dynamic_pointer_cast<UILabel>(leftView())) setPromptText(label->text());
}

void WQTokenField::setPromptText(const std::optional<std::string>& text) {
    // No text removes the prompt, while an empty one keeps its label.
    if (!text) {
        setLeftView(nullptr);
    } else {
        auto label = std::dynamic_pointer_cast<UILabel>(leftView());
        if (!label) {
            label = std::make_shared<UILabel>(CGRectZero);
            label->setTextColor(KZAppearanceManager::KZBlueColor());
            label->setBackgroundColor(UIColor::clearColor());
            setLeftView(label);
            setLeftViewMode(UITextFieldViewModeAlways);
        }
        label->setText(*text);
        label->setFont(UIFont::fontWithName("TrebuchetMS", 15));
        // Must precede the layout, which reads the label's width for the first line.
        label->sizeToFit();
    }
    layoutTokensAnimated(false);
}

bool WQTokenField::becomeFirstResponder() {
    // Also stops the calls made by addToken and selectToken from opening the keyboard on a field
    // that is not editable.
    if (!editable_) return false;
    return UITextField::becomeFirstResponder();
}

bool WQTokenField::canPerformAction(const std::string& action, const NSObjectPtr& sender) const {
    // With only the marker in the field there is nothing of the user's to cut, copy or select.
    if (text() == WQTokenFieldEmptyText &&
        (action == "cut:" || action == "copy:" || action == "select:" || action == "selectAll:"))
        return false;
    return UITextField::canPerformAction(action, sender);
}

CGRect WQTokenField::textRectForBounds(const CGRect& bounds) const {
    // While a token is selected, the marker gets an empty rectangle above the field, out of sight.
    if (text() == WQTokenFieldSelectionText) return CGRectMake(0, -20, 0, 0);
    // For bounds 300 wide, the caret at 100 and no right view, the text starts at 102 and is 300 -
    // 110 = 190 wide, ending 8 before the edge.
    CGRect rect = CGRectOffset(bounds, tokenCaret_.x + 2, tokenCaret_.y + 3);
    rect.size.width -= tokenCaret_.x + rightViewWidth() + 10;
    rect.size.height = font()->lineHeight();
    return rect;
}

CGRect WQTokenField::editingRectForBounds(const CGRect& bounds) const { return textRectForBounds(bounds); }

CGRect WQTokenField::placeholderRectForBounds(const CGRect& bounds) const { return textRectForBounds(bounds); }

CGRect WQTokenField::leftViewRectForBounds(const CGRect& bounds) const {
    if (!leftView()) return CGRectZero;
    const CGSize size = leftView()->frame().size;
    return CGRectMake(bounds.origin.x + 8, bounds.origin.y + std::ceil(font()->lineHeight() * 4 / 7), size.width, size.height);
}

CGRect WQTokenField::rightViewRectForBounds(const CGRect& bounds) const {
    if (!rightView()) return CGRectZero;
    const CGSize size = rightView()->frame().size;
    // Measured from the bottom, so the view stays beside the last line as the field grows.
    return CGRectMake(CGRectGetMaxX(bounds) - size.width - 6, CGRectGetMaxY(bounds) - size.height - 6, size.width, size.height);
}

std::shared_ptr<UIScrollView> WQTokenField::scrollView() const { return std::dynamic_pointer_cast<UIScrollView>(superview()); }

void WQTokenField::setResultsModeEnabled(bool enabled, bool animated) {
    // Comes before the early return because adding and removing tokens rely on this call for their
    // layout. It also updates the caret and line count used below.
    layoutTokensAnimated(animated);
    if (enabled == resultsModeEnabled_) return;
    resultsModeEnabled_ = enabled;
    setClipsToBounds(!enabled);
    auto scroll = scrollView();
    if (!scroll) return;
    scroll->setScrollEnabled(!enabled);
    const double lineHeight = font()->lineHeight();
    // In results mode the caret's line scrolls to the top: with a line height of 17 and two lines,
    // 39 - 9 + 1 = 31, one line step. Otherwise the field's own top is shown.
    const double y = (enabled && numberOfLines_ > 1 ? tokenCaret_.y - std::floor(lineHeight * 4 / 7) + 1 : 0) -
                     scroll->contentInset().top + frame().origin.y;
    scroll->setContentOffset(CGPointMake(0, y), animated);
}

void WQTokenField::didBeginEditing() {
    // Works on a copy, as a delegate called by addToken may change the list. The tokens are
    // already in it, so this only brings their views back.
    for (const auto& token : std::vector<WQTokenPtr>(tokens_)) addToken(token);
}

void WQTokenField::didChangeText() {
    // Puts the marker back once the last letter is deleted, so the next backspace counts as one in
    // an empty field.
    if (text().empty()) UITextField::setText(WQTokenFieldEmptyText);
}

double WQTokenField::availableSummaryWidth() const {
    const double left = leftView() ? leftView()->frame().size.width : 0;
    const double right = rightView() ? rightView()->frame().size.width : 0;
    return frame().size.width - left - right;
}

int WQTokenField::untokenizedMaximumTitleCountWithPostfix(const std::string& postfix) const {
    const auto font = UIFont::systemFontOfSize(14);
    const double available = availableSummaryWidth();
    const auto titles = tokenTitles();
    // Tries all titles first and then drops one at a time from the end, so the first fit is the
    // largest count. Zero means that not even one title fits.
    for (int n = static_cast<int>(titles.size()); n >= 1; --n) {
        std::string joined;
        for (int i = 0; i < n; ++i) joined += (i ? ", " : "") + titles[static_cast<std::size_t>(i)];
        if (font->widthOfText(joined + postfix) <= available) return n;
    }
    return 0;
}

void WQTokenField::didEndEditing() {
    deselectSelectedToken();
    // Only the views go; the tokens stay in tokens_ for the next time editing begins.
    for (const auto& token : tokens_) token->removeFromSuperview();
    if (tokens_.empty()) {
        UITextField::setText(WQTokenFieldEmptyText);
    } else {
        const auto titles = tokenTitles();
        std::string summary;
        for (std::size_t i = 0; i < titles.size(); ++i) summary += (i ? ", " : "") + titles[i];
        // A single title is never shortened here, however long it is.
        if (titles.size() >= 2 && UIFont::systemFontOfSize(14)->widthOfText(summary) > availableSummaryWidth()) {
            const std::string postfix = NSLocalizedString("SD_TOKEN_FIELD_TRUNCATION_POSTFIX_STRING_FORMAT");
            const int n = untokenizedMaximumTitleCountWithPostfix(postfix);
            if (n >= 1) {
                std::string shown;
                for (int i = 0; i < n; ++i) shown += (i ? ", " : "") + titles[static_cast<std::size_t>(i)];
                // With five titles of which three fit, the format receives the three joined titles
                // and the number 2.
                summary = KZStringWithFormat(postfix, {Value(shown), Value(static_cast<long long>(titles.size()) - n)});
            } else {
                // When no title fits beside the postfix, only the total count is shown.
                summary = KZStringWithFormat(NSLocalizedString("SD_TOKEN_FIELD_FULL_TRUNCATION_STRING_FORMAT"),
                                             {Value(static_cast<long long>(titles.size()))});
            }
        }
        UITextField::setText(summary);
    }
    // Follows the removal of the views, so the layout finds no placed tokens and shrinks the field
    // to one line.
    setResultsModeEnabled(false);
}

std::string WQTokenField::description() const {
    std::string text = "<WQTokenField";
    for (const auto& title : tokenTitles()) text += " \"" + title + "\"";
    return text + ">";
}
