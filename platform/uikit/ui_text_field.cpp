/*
 * Keeps and draws one line of editable UTF-8 text, with the caret and the selection's other end,
 * the anchor, held as byte offsets into it. Typing and deleting go through replaceRange, which
 * asks the delegate, stores the text, places the caret and then sends the change event, while
 * setText stores text without asking or sending. Touches and drawing both work from
 * lineRectForBounds and the offsets that the text functions measure, so the caret lands where the
 * letters are painted. A secure field shows bullets instead, and shownIndex translates offsets in
 * the real text into offsets in the bullets.
 */
#include "platform/uikit/ui_text_field.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graphics/cg_cairo.h"
#include "platform/uikit/ui_touch.h"

namespace {

// The space left at each side of the text when the field has a border; without a border the text
// uses the full bounds.
constexpr double kTextFieldMargin = 7;
// The caret is 2 points wide with a point of room on either side.
constexpr double kCaretSlotWidth = 4;

// The bullet takes 3 bytes in UTF-8, so offsets into a row of bullets go in steps of 3.
constexpr const char* kBullet = "\u2022";

// One bullet stands for each character, not each byte: "aé" is 3 bytes long and gives 2 bullets.
std::string textFieldBullets(const std::string& text) {
    std::string bullets;
    for (std::size_t i = 0; i < UITextCharacterCount(text); ++i) bullets += kBullet;
    return bullets;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back to the byte where the character before index starts: in "aé" it goes from 3 to 1,
// then to 0, and stays at 0. It goes by code points, so a combining mark is a step of its own.
std::size_t previousCharacter(const std::string& text, std::size_t index) {
    if (index == 0) return 0;
    --index;
    while (index > 0 && isContinuationByte(text[index])) --index;
    return index;
}

// The counterpart of previousCharacter: in "aé" it goes from 0 to 1, then to 3. At or beyond the
// end it returns the text's length, which the search in touchesEnded relies on to stop.
std::size_t nextCharacter(const std::string& text, std::size_t index) {
    if (index >= text.size()) return text.size();
    ++index;
    while (index < text.size() && isContinuationByte(text[index])) ++index;
    return index;
}

}  // namespace

UITextField::UITextField() = default;

UITextField::UITextField(const CGRect& frame) : UIControl(frame) {}

void UITextField::changeText(std::string text) {
    // Setting the same text again leaves the caret and selection where they are.
    if (text == text_) return;
    text_ = std::move(text);
    // The old offsets may lie beyond the new text or inside one of its characters, so both ends go
    // to the end of the text.
    caret_ = anchor_ = text_.size();
    setNeedsDisplay();
}

void UITextField::setText(const std::string& text) { changeText(text); }

// The caret may stand on either side of the anchor, so the range is put in order: anchor 5 and
// caret 2 give location 2 and length 3. Both count bytes.
NSRange UITextField::selectedRange() const {
    const std::size_t start = std::min(caret_, anchor_);
    return NSRange{start, std::max(caret_, anchor_) - start};
}

void UITextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void UITextField::setFont(UIFontPtr font) {
    // Null selects the 17-point system font, because measuring and drawing use font_ without
    // checking it.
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

// A field that is already first responder reports success without asking or notifying anyone
// again. Otherwise the delegate can refuse before the base class is asked, and it is told only
// after the base class has agreed and the caret has been put at the end.
bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    auto delegate = delegate_.lock();
    if (!canBecomeFirstResponder() || (delegate && !delegate->textFieldShouldBeginEditing(*this))) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    caret_ = anchor_ = text_.size();
    setNeedsDisplay();
    // Side views can depend on whether the field is being edited, so they are laid out again as
    // well as redrawn.
    setNeedsLayout();
    if (delegate) delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

// The delegate is asked and told only if the field was first responder; otherwise just the base
// class's answer counts. The state is noted first because the base class call changes it.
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
    // The old view is removed only if it is a different one, so setting the same view again does
    // not take it out of the field. Passing null removes the view and leaves none.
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

// The view keeps its own size, sits at the left edge and is centred vertically: a view 20 high in
// bounds 40 high starts 10 down. A view higher than the bounds sticks out equally above and below.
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
        // A view that is not to show is hidden but stays a subview, so a change of mode or of
        // editing needs only a new layout.
        leftView_->setHidden(!showsSideView(leftViewMode_));
    }
    if (rightView_) {
        rightView_->setFrame(rightViewRectForBounds(b));
        rightView_->setHidden(!showsSideView(rightViewMode_));
    }
}

// Start and end are byte offsets on character boundaries, with start not after end. The delegate
// is asked while the old text is still in place, and its refusal leaves the text, the caret and
// the selection as they were.
void UITextField::replaceRange(std::size_t start, std::size_t end, const std::string& text) {
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textFieldShouldChangeCharactersInRange(*this, NSRange{start, end - start}, text)) return;
    // The delegate may have set the text itself meanwhile.
    if (end > text_.size()) return;
    std::string changed = text_;
    changed.replace(start, end - start, text);
    changeText(std::move(changed));
    // changeText puts the caret at the end, so its real place is set afterwards, behind the
    // inserted text: replacing bytes 1 to 3 of "hello" with "a" gives "halo" with the caret at 2.
    // If the replacement equals what it replaces, changeText does nothing, but the caret still
    // moves and the event is still sent.
    caret_ = anchor_ = start + text.size();
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

// Typed text replaces the selection, or goes in at the caret when nothing is selected. Empty text
// is ignored and does not delete the selection.
void UITextField::insertText(const std::string& text) {
    if (text.empty()) return;
    const NSRange selection = selectedRange();
    replaceRange(selection.location, selection.location + selection.length, text);
}

void UITextField::deleteBackward() {
    const NSRange selection = selectedRange();
    if (selection.length > 0) return replaceRange(selection.location, selection.location + selection.length, "");
    // Without a selection the whole character before the caret goes, so é loses both its bytes; at
    // the start of the text nothing happens and the delegate is not asked.
    if (caret_ > 0) replaceRange(previousCharacter(text_, caret_), caret_, "");
}

void UITextField::deleteForward() {
    const NSRange selection = selectedRange();
    if (selection.length > 0) return replaceRange(selection.location, selection.location + selection.length, "");
    if (caret_ < text_.size()) replaceRange(caret_, nextCharacter(text_, caret_), "");
}

// Moves go by the order of the bytes, not by the place on screen. With anchor 1 and caret 4 in
// "hello", Backward gives 1 and Forward gives 4, both ending the selection, while an extending
// Backward moves the caret to 3 and keeps the anchor at 1.
void UITextField::moveCaret(UITextCaretMove move, bool extendSelection) {
    const NSRange selection = selectedRange();
    std::size_t caret = caret_;
    switch (move) {
    case UITextCaretMove::Backward:
        // Without Shift, an arrow first lets go of the selection at its edge.
        caret = !extendSelection && selection.length > 0 ? selection.location : previousCharacter(text_, caret_);
        break;
    case UITextCaretMove::Forward:
        caret = !extendSelection && selection.length > 0 ? selection.location + selection.length : nextCharacter(text_, caret_);
        break;
    case UITextCaretMove::ToStart:
    // The field has a single line, so up and down go to its two ends.
    case UITextCaretMove::LineUp: caret = 0; break;
    case UITextCaretMove::ToEnd:
    case UITextCaretMove::LineDown: caret = text_.size(); break;
    }
    caret_ = caret;
    // The anchor follows the caret unless the selection is being extended, and that is what clears
    // the selection.
    if (!extendSelection) anchor_ = caret_;
    setNeedsDisplay();
}

void UITextField::selectAll() {
    // The caret takes the end of the text, so a move that extends the selection afterwards changes
    // its right end and not its start.
    anchor_ = 0;
    caret_ = text_.size();
    setNeedsDisplay();
}

std::string UITextField::copyableSelection() const {
    // A secure field gives out no text, even when part of it is selected.
    if (secure_) return {};
    const NSRange selection = selectedRange();
    return text_.substr(selection.location, selection.length);
}

bool UITextField::isRightToLeft() const { return UITextIsRightToLeft(text_); }

// In a secure field holding "aé", index 3 comes after 2 characters and so becomes 6, the end of
// the second bullet. The index has to be a character boundary no greater than the text's length.
std::size_t UITextField::shownIndex(std::size_t index) const {
    if (!secure_) return index;
    return UITextCharacterCount(text_.substr(0, index)) * std::char_traits<char>::length(kBullet);
}

// Return ends editing unless a delegate says no; without a delegate it always tries to.
void UITextField::insertReturn() {
    auto delegate = delegate_.lock();
    if (!delegate || delegate->textFieldShouldReturn(*this)) resignFirstResponder();
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // This is read before becomeFirstResponder can start editing. The touch that starts editing
    // leaves the caret at the end, and only later ones place it.
    const bool wasEditing = isEditing();
    UIControl::touchesEnded(touches, event);
    if (!isEnabled() || !becomeFirstResponder() || !wasEditing || touches.empty() || text_.empty()) return;
    // The caret goes to the boundary between characters nearest to the touch.
    const CGRect line = lineRectForBounds(bounds());
    // The touch is measured from the line's left edge, the same origin that UITextCaretOffset
    // counts from.
    const double x = touches.front()->locationInView(this).x - line.origin.x;
    const std::string shown = secure_ ? textFieldBullets(text_) : text_;
    std::size_t best = 0;
    double distance = -1;
    // Measures each character boundary, the end of the text included, which is why the exit test
    // comes last. Each one is tried because offsets do not rise steadily in right-to-left text.
    // With boundaries at 0, 10 and 20, a touch at 14 picks 10; on a tie the earlier boundary
    // stays.
    for (std::size_t index = 0, shownAt = 0;; index = nextCharacter(text_, index)) {
        shownAt = shownIndex(index);
        const double d = std::abs(UITextCaretOffset(shown, *font_, line.size.width, textAlignment_, shownAt) - x);
        if (distance < 0 || d < distance) best = index, distance = d;
        if (index >= text_.size()) break;
    }
    caret_ = anchor_ = best;
    setNeedsDisplay();
}

// The inner edge of a side view that shows takes the place of the margin. In bordered bounds 200
// wide the text runs from 7 to 193; a left view 30 wide moves its start to 30, and a right view 20
// wide then ends it at 180, leaving 150. The left side has to be settled first, since the right
// side's width is counted from the new start.
CGRect UITextField::textRectForBounds(const CGRect& bounds) const {
    CGRect rect = borderStyle_ == UITextBorderStyleNone ? bounds : CGRectInset(bounds, kTextFieldMargin, 0);
    if (leftView_ && showsSideView(leftViewMode_)) {
        const double width = CGRectGetMaxX(leftViewRectForBounds(bounds)) - rect.origin.x;
        rect.origin.x += width, rect.size.width -= width;
    }
    if (rightView_ && showsSideView(rightViewMode_)) rect.size.width = rightViewRectForBounds(bounds).origin.x - rect.origin.x;
    // Side views that meet or overlap would give a negative width.
    rect.size.width = std::max(0.0, rect.size.width);
    return rect;
}

CGRect UITextField::lineRectForBounds(const CGRect& b) const {
    // An empty field uses the placeholder's rectangle even while it is being edited.
    const CGRect textRect = text_.empty() ? placeholderRectForBounds(b) : isEditing() ? editingRectForBounds(b) : textRectForBounds(b);
    const double lineHeight = font_->lineHeight();
    return CGRectMake(textRect.origin.x, textRect.origin.y + (textRect.size.height - lineHeight) / 2, textRect.size.width,
                      lineHeight);
}

// Paints the whole field whatever rectangle is passed in, from back to front: border, selection,
// text, caret.
void UITextField::drawRect(const CGRect&) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    const bool showsPlaceholder = text_.empty();
    const std::string shown = showsPlaceholder ? placeholder_ : secure_ ? textFieldBullets(text_) : text_;
    const double lineHeight = font_->lineHeight();
    const CGRect lineRect = lineRectForBounds(b);
    const bool caret = isFirstResponder();
    // While the caret shows in an empty field, the placeholder makes room for it on the side typing
    // starts from, so that the caret does not cover a letter.
    CGRect shownRect = lineRect;
    if (caret && showsPlaceholder) {
        // A line from 7 with width 186 becomes one from 11 with width 182. For right-aligned text
        // only the width shrinks, which leaves the room at the right edge.
        shownRect.size.width = std::max(0.0, shownRect.size.width - kCaretSlotWidth);
        if (textAlignment_ != NSTextAlignmentRight) shownRect.origin.x += kCaretSlotWidth;
    }
    const UIColorPtr color = showsPlaceholder ? UIColor::colorWithWhite(0.7, 1) : textColor_;
    // The text is recorded before the check for a cairo target, so a context without one still
    // receives it.
    if (!shown.empty()) context->recordText(shown, shownRect, color->CGColor());
    cairo_t* cr = context->cairoTarget();
    if (!cr) return;
    if (borderStyle_ != UITextBorderStyleNone) {
        const double radius = borderStyle_ == UITextBorderStyleRoundedRect ? 5 : 0;
        cairo_new_path(cr);
        CGCairoAddRoundedRect(cr, CGRectInset(b, 0.5, 0.5), radius);
        if (borderStyle_ == UITextBorderStyleRoundedRect) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            // The path is kept, as the stroke below draws its outline.
            cairo_fill_preserve(cr);
        }
        cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    const NSRange selection = selectedRange();
    if (caret && !showsPlaceholder && selection.length > 0) {
        CGCairoSetColor(cr, *tintColor()->colorWithAlphaComponent(0.3)->CGColor());
        // The offsets are converted with shownIndex because the spans are measured in the shown
        // string. The selection is painted only when there is text, and then the text is drawn in
        // this same lineRect.
        for (const auto& [left, width] : UITextSpanOffsets(shown, *font_, lineRect.size.width, textAlignment_,
                                                           shownIndex(selection.location),
                                                           shownIndex(selection.location + selection.length)))
            cairo_rectangle(cr, lineRect.origin.x + left, lineRect.origin.y, width, lineHeight);
        cairo_fill(cr);
    }
    if (!shown.empty())
        UITextDraw(cr, shown, *font_, *color->CGColor(), shownRect, {textAlignment_, NSLineBreakByTruncatingHead, 1});
    if (caret) {
        // The caret stands at its place in the text; in an empty field, just before the placeholder's first letter.
        double x;
        if (showsPlaceholder) {
            const double width = std::min(font_->widthOfText(shown), shownRect.size.width);
            // For a placeholder 100 wide centred in a rectangle from 11 with width 182, the text
            // starts at 52 and x is 48, one caret slot before it.
            x = textAlignment_ == NSTextAlignmentRight    ? CGRectGetMaxX(shownRect)
                : textAlignment_ == NSTextAlignmentCenter ? shownRect.origin.x + (shownRect.size.width - width) / 2 - kCaretSlotWidth
                                                          : lineRect.origin.x;
        } else {
            // Where the text lays out the caret's byte: right-to-left text puts its end at the left.
            x = lineRect.origin.x + UITextCaretOffset(shown, *font_, lineRect.size.width, textAlignment_, shownIndex(caret_));
        }
        CGCairoSetColor(cr, *tintColor()->CGColor());
        // The 2-point bar sits 1 point into its 4-point slot, so a slot at 48 is painted from 49
        // to 51. It also stops 1 point short of the line's top and bottom.
        cairo_rectangle(cr, x + 1, lineRect.origin.y + 1, 2, lineHeight - 2);
        cairo_fill(cr);
    }
}
