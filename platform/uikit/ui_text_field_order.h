#pragma once

#include <memory>

class UITextField;

// The field Tab leads to from the one given: among the fields that show and are enabled in the same view
// tree, the next in reading order (top to bottom, then left to right), or the previous one backwards,
// going round at the end; none when the field is the only one.
std::shared_ptr<UITextField> UITextFieldAfter(const UITextField& field, bool backwards);
