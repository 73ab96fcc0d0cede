#pragma once

#include <string>

#include "platform/uikit/ui_font.h"

// The app's font for a font style: "bold" is the bold typeface, any other style (or none) the regular one.
class KZUIFontUtils {
public:
    static UIFontPtr defaultFontForStyle(const std::string& style, double fontSize);
};
