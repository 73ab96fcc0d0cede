/*
 * Turns a font name and point size into a Pango description and measured metrics, on demand. The
 * factories only check and store the two values; the first request for a metric or the description
 * runs loadMetrics, which fills the mutable fields once per object. Code that reads those fields
 * therefore has to call loadMetrics first.
 */
#include "platform/uikit/ui_font.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>

#include "platform/uikit/ui_font_faces.h"
#include "platform/uikit/ui_text.h"

UIFont::UIFont(std::string name, double pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

UIFont::~UIFont() {
    // Still null when nothing ever asked for metrics or the description.
    if (description_) pango_font_description_free(description_);
}

std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& name, double pointSize) {
    // Written as a negation so that a NaN size is refused as well.
    if (name.empty() || !(pointSize > 0)) return nullptr;
    return std::make_shared<UIFont>(name, pointSize);
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(double pointSize) {
    // Zero, negative and NaN sizes become 14 here, so the null result of fontWithName cannot
    // occur.
    return fontWithName(systemFontName(), pointSize > 0 ? pointSize : systemFontSize());
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(double pointSize) {
    return fontWithName(boldSystemFontName(), pointSize > 0 ? pointSize : systemFontSize());
}

std::shared_ptr<UIFont> UIFont::fontWithSize(double pointSize) const {
    return fontWithName(name_, pointSize);
}

void UIFont::loadMetrics() const {
    // The flag belongs to the object, so const accessors may race on a shared font: one caller
    // loads and the others wait for it.
    std::call_once(loaded_, [this] {
        // Has to come before the default font map is used below, so that the map resolves families
        // by the program's rules.
        UIFontUseOwnFaces();
        const std::size_t dash = name_.find('-');
        // Without a dash, the position is npos and substr returns the whole name. "DINPro-Medium"
        // splits into "DINPro" and "Medium".
        const std::string family = name_.substr(0, dash);
        const std::string style = dash == std::string::npos ? "" : name_.substr(dash + 1);
        description_ = pango_font_description_new();
        // Pango tries the families from left to right.
        pango_font_description_set_family(description_, (family + ",Liberation Sans,sans-serif").c_str());
        const bool bold = style.find("Bold") != std::string::npos || style.find("Medium") != std::string::npos ||
                          style.find("Heavy") != std::string::npos;
        pango_font_description_set_weight(description_, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        if (style.find("Oblique") != std::string::npos || style.find("Italic") != std::string::npos)
            pango_font_description_set_style(description_, PANGO_STYLE_ITALIC);
        // Absolute sizes are in Pango units, 1024 to a device unit, so size 14 is stored as 14336.
        pango_font_description_set_absolute_size(description_, pointSize_ * PANGO_SCALE);
        // Metrics of the face the description resolves to, at 72 dots an inch (one point a unit).
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        PangoContext* context = pango_font_map_create_context(fontMap);
        pango_cairo_context_set_resolution(context, 72);
        if (PangoFont* font = pango_font_map_load_font(fontMap, context, description_)) {
            PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
            ascender_ = static_cast<double>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
            // Pango reports descent as a positive distance. The sign is flipped because lineHeight
            // subtracts it: 12 - (-3) gives 15.
            descender_ = -static_cast<double>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
            pango_font_metrics_unref(metrics);
            g_object_unref(font);
        } else {
            // With no font loaded, estimates keep layouts usable: size 20 gives 20 and -5, a line
            // height of 25.
            ascender_ = pointSize_;
            descender_ = -0.25 * pointSize_;
        }
        // The font map is not released, since Pango owns the default one.
        g_object_unref(context);
    });
}

double UIFont::lineHeight() const { return ascender() - descender(); }

double UIFont::ascender() const {
    loadMetrics();
    return ascender_;
}

double UIFont::descender() const {
    loadMetrics();
    return descender_;
}

double UIFont::widthOfText(const std::string& text) const {
    // Empty text is answered here, so front() below is not asked about a layout of nothing.
    if (text.empty()) return 0;
    return UITextLayoutLines(text, *this, 0, NSLineBreakByClipping).front().width;
}

const PangoFontDescription* UIFontPangoDescription(const UIFont& font) {
    // The pointer is null until this has run, and it dies with the font.
    font.loadMetrics();
    return font.description_;
}

std::string UIFont::description() const {
    char size[32];
    std::snprintf(size, sizeof size, "%g", pointSize_);
    return "UIFont(" + name_ + ", " + size + ")";
}
