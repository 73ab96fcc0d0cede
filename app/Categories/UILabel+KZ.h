#pragma once

#include "platform/uikit/ui_label.h"

// On systems below 7.0, for a label whose adjustsFontSizeToFitWidth is on: from the font's size down
// to the label's minimum font size, a point at a time, the first size at which the text wrapped at words
// in the label's width is no taller than the label; the smallest size tried when none is. The chosen
// font is set and the label laid out again. Nothing happens otherwise, nor when the font is already
// below the minimum.
void adjustFontSizeToFitWidth(UILabel& label);
