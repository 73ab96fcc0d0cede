/*
 * Measures, breaks and draws UTF-8 text through Pango and cairo, with positions in the text given
 * as byte offsets and widths in points. The measuring calls lay text out on a context kept per
 * thread, while the drawing calls use a context made for the target, which textMatchMeasuring
 * first gives the same resolution and font options. Both drawing calls end in textDrawLayout,
 * which sets width, wrapping, ellipsis and alignment and paints inside a clip. The caret and span
 * calls rebuild its one-line layout through textFieldLine, so the settings of those two functions
 * have to change together.
 */
#include "platform/uikit/ui_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/uikit/ns_attributed_string.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_font_faces.h"

namespace {

// UTF-8 marks the second and later bytes of a character with the top bits 10, so é (C3 A9) is one
// lead byte and one continuation byte.
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Layouts, contexts and font maps are GObjects, so a unique_ptr holding one drops its reference
// here instead of deleting it.
struct TextObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using TextLayoutPtr = std::unique_ptr<PangoLayout, TextObjectUnref>;

// One Pango context a thread (Pango's objects are not shared between threads), unhinted at 72 dpi.
PangoContext* textContext() {
    UIFontUseOwnFaces();
    // The font map is declared ahead of the context made from it, so at thread exit the context is
    // released first. The thread keeps ownership of the returned context, and callers must not
    // unref it.
    thread_local std::unique_ptr<PangoFontMap, TextObjectUnref> fontMap(pango_cairo_font_map_new());
    thread_local std::unique_ptr<PangoContext, TextObjectUnref> context([] {
        PangoContext* made = pango_font_map_create_context(fontMap.get());
        pango_cairo_context_set_resolution(made, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        // The context copies the options, which is why they can be destroyed right after.
        pango_cairo_context_set_font_options(made, options);
        cairo_font_options_destroy(options);
        // Pango rounds glyph positions to whole pixels by default, which would bring back the
        // steps that turning hinting off removes.
        pango_context_set_round_glyph_positions(made, FALSE);
        return made;
    }());
    return context.get();
}

// Pango counts in units of 1/1024 of a point here, so 12.5 points become 12800 units, and
// textPoints turns them back into 12.5.
int textPangoUnits(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }
double textPoints(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// A width of zero, a negative one and one from 1e7 up all mean no limit, so callers pass 0 to get
// text that is not wrapped.
bool textWidthIsLimited(double width) { return width > 0 && width < 1e7; }

// Lines broken inside a word get no hyphen, as on the phone.
void textNoHyphens(PangoLayout* layout, PangoAttrList* attributes = nullptr) {
    // Setting attributes replaces the layout's whole list, so a caller with attributes of its own
    // hands them in to be set together with this one. The layout takes its own reference: a list
    // made here is released here, and a list passed in stays the caller's to release.
    PangoAttrList* list = attributes ? attributes : pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, list);
    if (!attributes) pango_attr_list_unref(list);
}

// Pango copies both the text and the font description, so the layout may outlive the string it was
// made from. When the width is not limited it is left unset, and lines then end only at the text's
// own line breaks.
TextLayoutPtr textMakeLayout(PangoContext* context, const std::string& text, const UIFont& font, double maxWidth,
                             NSLineBreakMode mode) {
    TextLayoutPtr layout(pango_layout_new(context));
    pango_layout_set_font_description(layout.get(), UIFontPangoDescription(font));
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    textNoHyphens(layout.get());
    if (textWidthIsLimited(maxWidth)) {
        pango_layout_set_width(layout.get(), textPangoUnits(maxWidth));
        pango_layout_set_wrap(layout.get(), mode == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

// The width of the line without its trailing spaces (and the paragraph's line break).
double textTrimmedWidth(PangoLayoutLine* line, const std::string& text) {
    // Walks back over the spaces at the end: for "ab  " starting at 0, end goes from 4 to 2, and
    // the width is then the x position of byte 2. A line of nothing but spaces has width 0.
    int end = line->start_index + line->length;
    while (end > line->start_index && (text[end - 1] == ' ' || text[end - 1] == '\n')) --end;
    if (end == line->start_index) return 0;
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    int x = 0;
    pango_layout_line_index_to_x(line, end, 0, &x);
    // The position is capped at the line's right edge and taken relative to its left edge, since
    // the logical rectangle need not start at 0.
    return textPoints(std::min(x, logical.x + logical.width) - logical.x);
}

// Trailing spaces count here, unlike in textTrimmedWidth. If the text has line breaks, the result
// is the width of its widest line.
double textSingleLineWidth(const std::string& text, const UIFont& font) {
    if (text.empty()) return 0;
    TextLayoutPtr layout = textMakeLayout(textContext(), text, font, 0, NSLineBreakByClipping);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return textPoints(logical.width);
}

PangoAlignment textPangoAlignment(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignmentCenter: return PANGO_ALIGN_CENTER;
        case NSTextAlignmentRight: return PANGO_ALIGN_RIGHT;
        // Justified and natural have no case of their own and get Pango's left alignment.
        default: return PANGO_ALIGN_LEFT;
    }
}

// The wrapping and clipping modes give no ellipsis, which textDrawLayout also uses to recognise a
// single line that is to be cut.
PangoEllipsizeMode textEllipsis(NSLineBreakMode mode) {
    switch (mode) {
        case NSLineBreakByTruncatingHead: return PANGO_ELLIPSIZE_START;
        case NSLineBreakByTruncatingTail: return PANGO_ELLIPSIZE_END;
        case NSLineBreakByTruncatingMiddle: return PANGO_ELLIPSIZE_MIDDLE;
        default: return PANGO_ELLIPSIZE_NONE;
    }
}

// Lays the text out for drawing into the rectangle in the style, and draws it.
void textDrawLayout(cairo_t* cr, PangoLayout* layout, const UIFont& font, const CGColor& color, const CGRect& rect,
                    const UITextStyle& style) {
    const double lineHeight = font.lineHeight();
    std::size_t lines = style.maxLines;
    // With a line height of 20, a height of 50 holds 2 lines and a height of 15 still gets 1. The
    // small addition keeps a quotient such as 2.9999999, which should be 3, from losing a line to
    // rounding.
    if (lines == 0) lines = static_cast<std::size_t>(std::max(1.0, std::floor(rect.size.height / lineHeight + 1e-6)));
    pango_layout_set_width(layout, textPangoUnits(std::max(0.0, rect.size.width)));
    pango_layout_set_alignment(layout, textPangoAlignment(style.alignment));
    if (lines == 1 && textEllipsis(style.lineBreakMode) == PANGO_ELLIPSIZE_NONE) {
        // One line that is cut, not wrapped: laid out unbounded and clipped to the rectangle.
        pango_layout_set_width(layout, -1);
    } else {
        pango_layout_set_wrap(layout, style.lineBreakMode == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(layout, textEllipsis(style.lineBreakMode));
        // A negative height tells Pango a number of lines per paragraph, so 3 lines are passed as
        // -3; a positive one would be a height in Pango units.
        pango_layout_set_height(layout, -static_cast<int>(lines));
    }
    // The clip and the source colour set below are undone by the restore, so the caller's cairo
    // state is kept.
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    double x = rect.origin.x;
    // Without a width Pango has nothing to align the line against, so the offset is worked out
    // here. Text 60 wide centred in 100 starts 20 in; text 140 wide starts at -20 and is clipped
    // equally on both sides, and aligned right it starts at -40 and loses its beginning.
    if (pango_layout_get_width(layout) < 0) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double width = textPoints(logical.width);
        if (style.alignment == NSTextAlignmentCenter) x += (rect.size.width - width) / 2;
        else if (style.alignment == NSTextAlignmentRight) x += rect.size.width - width;
    }
    cairo_move_to(cr, x, rect.origin.y);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    pango_cairo_update_context(cr, pango_layout_get_context(layout));
    // The layout caches its lines, so it has to be told that its context now follows the
    // transformation and options of the cairo target.
    pango_layout_context_changed(layout);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// Gives a drawing context the measuring context's options, so that what is drawn breaks where it was measured.
void textMatchMeasuring(PangoContext* context) {
    pango_cairo_context_set_resolution(context, 72);
    // The options are borrowed from the thread's context, and the drawing context stores a copy.
    pango_cairo_context_set_font_options(context, pango_cairo_context_get_font_options(textContext()));
    pango_context_set_round_glyph_positions(context, FALSE);
}

// Pango colours have 16 bits a component, so 1 becomes 65535 and 0.5 becomes 32767. Clamping comes
// first because a value outside 0 to 1 would not fit the type.
guint16 textColorComponent(double value) { return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535); }

}  // namespace

// Counts the bytes that start a character, so "aé" is 3 bytes but 2 characters. A letter and a
// combining mark after it count as two.
std::size_t UITextCharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if (!isContinuationByte(c)) ++count;
    return count;
}

std::vector<UITextLine> UITextLayoutLines(const std::string& text, const UIFont& font, double maxWidth,
                                          NSLineBreakMode lineBreakMode, std::size_t maxLines) {
    std::vector<UITextLine> lines;
    if (text.empty()) return lines;
    TextLayoutPtr layout = textMakeLayout(textContext(), text, font, maxWidth, lineBreakMode);
    const int count = pango_layout_get_line_count(layout.get());
    for (int i = 0; i < count; ++i) {
        // The line belongs to the layout and is valid only as long as the layout is.
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), i);
        std::size_t length = static_cast<std::size_t>(line->length);
        const std::size_t start = static_cast<std::size_t>(line->start_index);
        // Pango leaves a paragraph's line break out of the line's length, so lines need not join
        // up: "a\nb" gives starts 0 and 2, each with length 1.
        lines.push_back({start, length, textTrimmedWidth(line, text)});
    }
    if (maxLines > 0 && lines.size() > maxLines) {
        lines.resize(maxLines);
        UITextLine& last = lines.back();
        // The last kept line is stretched to the end of the text. If 17 bytes break at 0, 6 and 12
        // and two lines are kept, the second starts at 6 with length 11. Its width is measured
        // again as one unwrapped line, because Pango's width covered only the part before the
        // break.
        last.length = text.size() - last.start;
        const double rest = textSingleLineWidth(text.substr(last.start), font);
        last.width = textWidthIsLimited(maxWidth) ? std::min(maxWidth, rest) : rest;
    }
    return lines;
}

CGSize UITextSizeWithFont(const std::string& text, const UIFont& font, const CGSize& constraint,
                          NSLineBreakMode lineBreakMode, std::size_t maxLines) {
    if (text.empty()) return CGSizeZero;
    const double lineHeight = font.lineHeight();
    const double linesThatFit = std::floor(constraint.height / lineHeight + 1e-9);
    // A huge or infinite height sets no limit of its own and skips the conversion to an integer,
    // which could not hold it.
    if (linesThatFit < 1e9) {
        // With a line height of 20, a height of 50 allows 2 lines and a height of 10 is raised to
        // 1. The smaller of this and the caller's maxLines wins, with 0 counting as no limit.
        const std::size_t fitting = std::max<std::size_t>(static_cast<std::size_t>(std::max(linesThatFit, 1.0)), 1);
        if (maxLines == 0 || fitting < maxLines) maxLines = fitting;
    }
    const auto lines = UITextLayoutLines(text, font, constraint.width, lineBreakMode, maxLines);
    double width = 0;
    for (const auto& line : lines) width = std::max(width, line.width);
    return CGSize{std::min(width, constraint.width), static_cast<double>(lines.size()) * lineHeight};
}

// Lays out the line's bytes alone and unwrapped, so offsets run from the line's own start, and
// adds line.start to turn the index found into one in the whole text. For a line starting at 6, a
// hit on its byte 2 returns 8.
std::size_t UITextIndexAtOffset(const std::string& text, const UITextLine& line, const UIFont& font, double offset) {
    const std::string part = text.substr(line.start, line.length);
    if (part.empty() || offset < 0) return line.start;
    TextLayoutPtr layout = textMakeLayout(textContext(), part, font, 0, NSLineBreakByClipping);
    int index = 0, trailing = 0;
    if (!pango_layout_xy_to_index(layout.get(), textPangoUnits(offset), 0, &index, &trailing))
        return offset <= 0 ? line.start : line.start + line.length;
    // The trailing value is dropped, so a hit on the right half of a character still gives the
    // byte where that character starts.
    return line.start + static_cast<std::size_t>(index);
}

namespace {

// The one line of an edited field, laid out as textDrawLayout lays it out.
TextLayoutPtr textFieldLine(const std::string& text, const UIFont& font, double width, NSTextAlignment alignment) {
    TextLayoutPtr layout = textMakeLayout(textContext(), text, font, 0, NSLineBreakByClipping);
    pango_layout_set_width(layout.get(), textPangoUnits(std::max(0.0, width)));
    pango_layout_set_alignment(layout.get(), textPangoAlignment(alignment));
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_START);
    pango_layout_set_height(layout.get(), -1);
    return layout;
}

}  // namespace

double UITextCaretOffset(const std::string& text, const UIFont& font, double width, NSTextAlignment alignment,
                         std::size_t index) {
    TextLayoutPtr layout = textFieldLine(text, font, width, alignment);
    PangoRectangle strong;
    // The index is capped because Pango accepts none beyond the end of the text. The strong cursor
    // is the place where text of the paragraph's own direction would go in, and its x already
    // includes the alignment's offset.
    pango_layout_get_cursor_pos(layout.get(), static_cast<int>(std::min(index, text.size())), &strong, nullptr);
    return textPoints(strong.x);
}

// An end beyond the text is cut to its length, and an empty or reversed range gives no spans.
std::vector<std::pair<double, double>> UITextSpanOffsets(const std::string& text, const UIFont& font, double width,
                                                         NSTextAlignment alignment, std::size_t start, std::size_t end) {
    std::vector<std::pair<double, double>> spans;
    end = std::min(end, text.size());
    if (start >= end) return spans;
    TextLayoutPtr layout = textFieldLine(text, font, width, alignment);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
    if (!line) return spans;
    // The ranges are in the layout's coordinates, the alignment's offset included.
    int* ranges = nullptr;
    int count = 0;
    // Pango allocates an array of left and right edges in pairs, count being the number of pairs,
    // and the caller frees it. Edges 1024 and 5120 become a span at 1 point that is 4 points wide.
    pango_layout_line_get_x_ranges(line, static_cast<int>(start), static_cast<int>(end), &ranges, &count);
    for (int i = 0; i < count; ++i)
        spans.emplace_back(textPoints(ranges[2 * i]), textPoints(ranges[2 * i + 1] - ranges[2 * i]));
    g_free(ranges);
    return spans;
}

bool UITextIsRightToLeft(const std::string& text) {
    if (text.empty()) return false;
    // No font is set, since the direction comes from the characters and not from their shapes.
    TextLayoutPtr layout(pango_layout_new(textContext()));
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
    return line && pango_layout_line_get_resolved_direction(line) == PANGO_DIRECTION_RTL;
}

void UITextDraw(cairo_t* cr, const std::string& text, const UIFont& font, const CGColor& color, const CGRect& rect,
                const UITextStyle& style) {
    if (!cr || text.empty()) return;
    UIFontUseOwnFaces();
    TextLayoutPtr layout(pango_cairo_create_layout(cr));
    pango_layout_set_font_description(layout.get(), UIFontPangoDescription(font));
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    // The layout was created with a context of its own, so the measuring options have to be
    // applied before textDrawLayout makes it compute any lines.
    textMatchMeasuring(pango_layout_get_context(layout.get()));
    textNoHyphens(layout.get());
    textDrawLayout(cr, layout.get(), font, color, rect, style);
}

void UITextDrawAttributed(cairo_t* cr, const NSAttributedString& text, const UIFont& font, const CGColor& color,
                          const CGRect& rect, const UITextStyle& style) {
    const std::string& string = text.string();
    if (!cr || string.empty()) return;
    UIFontUseOwnFaces();
    TextLayoutPtr layout(pango_cairo_create_layout(cr));
    pango_layout_set_font_description(layout.get(), UIFontPangoDescription(font));
    pango_layout_set_text(layout.get(), string.data(), static_cast<int>(string.size()));
    textMatchMeasuring(pango_layout_get_context(layout.get()));
    PangoAttrList* attributes = pango_attr_list_new();
    // Runs of equal attributes, each turned into Pango's.
    std::size_t start = 0;
    // Each pass covers one run, from start up to the first character whose attributes differ. If
    // only the é of "aéb" is underlined, the runs are bytes 0 to 1, 1 to 3 and 3 to 4.
    // Continuation bytes join the run without a lookup, so a run never begins inside a character.
    while (start < string.size()) {
        const ValueDictionary here = text.attributesAtIndex(start);
        std::size_t end = start + 1;
        while (end < string.size() && (isContinuationByte(static_cast<unsigned char>(string[end])) || text.attributesAtIndex(end) == here)) ++end;
        // A new Pango attribute spans the whole text until its range is set. Inserting it hands
        // ownership to the list, so it is not freed here.
        auto add = [&](PangoAttribute* attribute) {
            attribute->start_index = static_cast<guint>(start);
            attribute->end_index = static_cast<guint>(end);
            pango_attr_list_insert(attributes, attribute);
        };
        // Where a run has no colour object, no attribute is added and the text takes the cairo
        // source colour that textDrawLayout sets.
        if (auto found = here.find(NSForegroundColorAttributeName); found != here.end())
            if (auto colour = found->second.asObjectOf<UIColor>()) {
                add(pango_attr_foreground_new(textColorComponent(colour->red()), textColorComponent(colour->green()),
                                              textColorComponent(colour->blue())));
                // Pango's foreground colour holds only red, green and blue, so the opacity needs
                // an attribute of its own.
                add(pango_attr_foreground_alpha_new(textColorComponent(colour->alpha())));
            }
        if (auto found = here.find(NSFontAttributeName); found != here.end())
            if (auto runFont = found->second.asObjectOf<UIFont>()) add(pango_attr_font_desc_new(UIFontPangoDescription(*runFont)));
        // Any style other than 0 is drawn as a single line.
        if (auto found = here.find(NSUnderlineStyleAttributeName); found != here.end() && found->second.integerValue() != 0)
            add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        start = end;
    }
    // This sets the run attributes together with the one against hyphens. After it the layout
    // holds its own reference, so the local one can go.
    textNoHyphens(layout.get(), attributes);
    pango_attr_list_unref(attributes);
    textDrawLayout(cr, layout.get(), font, color, rect, style);
}
