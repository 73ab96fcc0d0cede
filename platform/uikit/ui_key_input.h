#pragma once

#include <string>

// A responder that takes typed text while it is the first responder: the display hands it the
// keyboard's text, the backspace key and the return key.
class UIKeyInput {
public:
    virtual ~UIKeyInput() = default;
    virtual void insertText(const std::string& text) = 0;
    // Removes the last character.
    virtual void deleteBackward() = 0;
    // The return key: a text field ends editing when its delegate lets it; a text view takes a line break.
    virtual void insertReturn() = 0;
};
