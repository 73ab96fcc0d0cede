#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_object.h"

typedef struct _PangoFontDescription PangoFontDescription;

// A typeface at a point size, measured and drawn with Pango. The name is the platform's ("Helvetica",
// "Helvetica-Bold", "DINPro-Medium"): the part before the dash is the family, a style after it of
// "Bold", "Medium" or "Heavy" draws bold, "Oblique" or "Italic" slanted. The program's font configuration
// (ui_font_faces.h) maps the phone's families to Liberation Sans, whose metrics match the phone's Helvetica
// and Arial; families it does not know fall back to Liberation Sans too.
class UIFont : public NSObject {
public:
    UIFont(std::string name, double pointSize);
    ~UIFont() override;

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

    // Measured metrics: the height of a line, the ascent above the baseline (positive) and the descent
    // below it (negative).
    double lineHeight() const;
    double ascender() const;
    double descender() const;
    // The width of one line of UTF-8 text.
    double widthOfText(const std::string& text) const;

    std::string description() const override;
    bool operator==(const UIFont& other) const { return name_ == other.name_ && pointSize_ == other.pointSize_; }

private:
    friend const PangoFontDescription* UIFontPangoDescription(const UIFont& font);
    void loadMetrics() const;

    std::string name_;
    double pointSize_;
    mutable std::once_flag loaded_;
    mutable PangoFontDescription* description_ = nullptr;
    mutable double ascender_ = 0;
    mutable double descender_ = 0;
};

using UIFontPtr = std::shared_ptr<UIFont>;

// Pango's description of the font (owned by the font).
const PangoFontDescription* UIFontPangoDescription(const UIFont& font);

inline bool UIFontsEqual(const UIFontPtr& a, const UIFontPtr& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}
