/*
 * The match is exact and case-sensitive, so "Bold" gets the regular face; the size is passed on
 * unchanged.
 */
#include "app/UI/View/KZUIFontUtils.h"

#include "app/AppearanceManager/KZAppearanceManager.h"

UIFontPtr KZUIFontUtils::defaultFontForStyle(const std::string& style, double fontSize) {
    return style == "bold" ? KZAppearanceManager::defaultBoldFontWithSize(fontSize)
                           : KZAppearanceManager::defaultFontWithSize(fontSize);
}
