#pragma once

#include <string>

// Where an editing key moves the caret, in the text's own order; a line up and down, which in one line
// is to its start and its end.
enum class UITextCaretMove { Backward, Forward, ToStart, ToEnd, LineUp, LineDown };

// A responder that takes typed text while it is the first responder: the display hands it the
// keyboard's text, the backspace and return keys, and the editing keys of a desktop text field.
class UIKeyInput {
public:
    virtual ~UIKeyInput() = default;
    // Replaces the selection (none: inserts at the caret).
    virtual void insertText(const std::string& text) = 0;
    // Removes the selection, else the character before the caret.
    virtual void deleteBackward() = 0;
    // The return key: a text field ends editing when its delegate lets it; a text view takes a line break.
    virtual void insertReturn() = 0;
    // Removes the selection, else the character after the caret.
    virtual void deleteForward() {}
    // Moves the caret; with extendSelection the selection grows or shrinks from where it was anchored.
    virtual void moveCaret(UITextCaretMove, bool /*extendSelection*/) {}
    virtual void selectAll() {}
    // The Tab key (with Shift, backward) for a responder that moves its own focus; the display moves a
    // text field's editing on to the next field itself.
    virtual void insertTab(bool /*backward*/) {}
    // The selected text that may be copied (none from a password field).
    virtual std::string copyableSelection() const { return {}; }
    // Whether the visible text runs right to left, so that the arrow keys move the caret the other way.
    virtual bool isRightToLeft() const { return false; }
};
