#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// A typeface at a point size. Nothing is rasterised: text is measured by a fixed metrics model per
// typeface, with every character's advance and the line height proportional to the point size.
// Bold and medium faces (names holding "Bold" or "Medium") advance 0.5625 of the size a character,
// other faces 0.5; every face's line height is 1.25 times the size.
class UIFont : public NSObject {
public:
    UIFont(std::string name, double pointSize);

    // Null for an empty name or a size that is not positive.
    static std::shared_ptr<UIFont> fontWithName(const std::string& name, double pointSize);
    static std::shared_ptr<UIFont> systemFontOfSize(double pointSize);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(double pointSize);
    static double systemFontSize() { return 14; }
    static double labelFontSize() { return 17; }
    static const char* systemFontName() { return "Helvetica"; }
    static const char* boldSystemFontName() { return "Helvetica-Bold"; }

    const std::string& fontName() const { return name_; }
    double pointSize() const { return pointSize_; }
    std::shared_ptr<UIFont> fontWithSize(double pointSize) const;

    // The metrics model.
    double advance() const;
    double lineHeight() const { return 1.25 * pointSize_; }
    double ascender() const { return pointSize_; }
    double descender() const { return -0.25 * pointSize_; }
    // The width of one line of UTF-8 text: its characters times the advance.
    double widthOfText(const std::string& text) const;

    std::string description() const override;
    bool operator==(const UIFont& other) const { return name_ == other.name_ && pointSize_ == other.pointSize_; }

private:
    std::string name_;
    double pointSize_;
};

using UIFontPtr = std::shared_ptr<UIFont>;

inline bool UIFontsEqual(const UIFontPtr& a, const UIFontPtr& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}
