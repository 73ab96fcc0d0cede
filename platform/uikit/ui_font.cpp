#include "platform/uikit/ui_font.h"

#include <cstdio>

#include "platform/uikit/ui_text.h"

UIFont::UIFont(std::string name, double pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& name, double pointSize) {
    if (name.empty() || !(pointSize > 0)) return nullptr;
    return std::make_shared<UIFont>(name, pointSize);
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(double pointSize) {
    return fontWithName(systemFontName(), pointSize > 0 ? pointSize : systemFontSize());
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(double pointSize) {
    return fontWithName(boldSystemFontName(), pointSize > 0 ? pointSize : systemFontSize());
}

std::shared_ptr<UIFont> UIFont::fontWithSize(double pointSize) const {
    return fontWithName(name_, pointSize);
}

double UIFont::advance() const {
    const bool heavy = name_.find("Bold") != std::string::npos || name_.find("Medium") != std::string::npos;
    return (heavy ? 0.5625 : 0.5) * pointSize_;
}

double UIFont::widthOfText(const std::string& text) const {
    return static_cast<double>(UITextCharacterCount(text)) * advance();
}

std::string UIFont::description() const {
    char size[32];
    std::snprintf(size, sizeof size, "%g", pointSize_);
    return "UIFont(" + name_ + ", " + size + ")";
}
