#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/cg_color.h"
#include "platform/graphics/cg_geometry.h"

typedef struct _cairo cairo_t;
class NSAttributedString;
class UIFont;

enum NSTextAlignment : int {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

enum NSLineBreakMode : int {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

// Text is measured, broken into lines and drawn with Pango, in points (one point a Pango pixel at
// 72 dots an inch), without hinting, so that sizes do not depend on the scale the text is drawn at.

// The characters (code points) of UTF-8 text.
std::size_t UITextCharacterCount(const std::string& text);

// One line of laid-out text: the bytes it holds of the text and its width without trailing spaces.
struct UITextLine {
    std::size_t start = 0;
    std::size_t length = 0;
    double width = 0;
    bool operator==(const UITextLine&) const = default;
};

// Breaks UTF-8 text into lines no wider than maxWidth: at line breaks, and between words (within a word
// too long for a line, between characters; everywhere between characters for character wrapping).
// At most maxLines lines (0: any number); the last kept line holds the rest of the text, its width cut
// to maxWidth.
std::vector<UITextLine> UITextLayoutLines(const std::string& text, const UIFont& font, double maxWidth,
                                          NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping,
                                          std::size_t maxLines = 0);

// The size the text takes in the font within the constraint: lines broken as above, as many as the
// constraint's height holds (at least one), width the widest line, height the lines times the font's
// line height. Empty text measures zero.
CGSize UITextSizeWithFont(const std::string& text, const UIFont& font, const CGSize& constraint,
                          NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping, std::size_t maxLines = 0);

// The byte of the line's text at the horizontal offset from the line's start; the line's end when past it.
std::size_t UITextIndexAtOffset(const std::string& text, const UITextLine& line, const UIFont& font, double offset);

// One line of text as UITextDraw lays it out in a rectangle of the width, aligned and cut at its start
// when too wide (as an edited field shows it): the offset from the rectangle's left edge of the caret
// before the byte, and the spans (left edge, width) that the bytes from start to end cover, which
// right-to-left runs can split.
double UITextCaretOffset(const std::string& text, const UIFont& font, double width, NSTextAlignment alignment,
                         std::size_t index);
std::vector<std::pair<double, double>> UITextSpanOffsets(const std::string& text, const UIFont& font, double width,
                                                         NSTextAlignment alignment, std::size_t start, std::size_t end);
// Whether the text's paragraph reads right to left (its first strong character does).
bool UITextIsRightToLeft(const std::string& text);

// How a block of text is drawn: lines broken within the rectangle's width and placed from its top,
// aligned, at most maxLines (0: as many as the height holds, at least one); the truncating modes cut the
// last line with an ellipsis at the end, the start or the middle.
struct UITextStyle {
    NSTextAlignment alignment = NSTextAlignmentLeft;
    NSLineBreakMode lineBreakMode = NSLineBreakByTruncatingTail;
    std::size_t maxLines = 1;
};

// Draws the text in the font and colour into the rectangle.
void UITextDraw(cairo_t* cr, const std::string& text, const UIFont& font, const CGColor& color, const CGRect& rect,
                const UITextStyle& style);
// Draws attributed text: the font and colour where its attributes give none, their fonts, colours and
// underlines where they do.
void UITextDrawAttributed(cairo_t* cr, const NSAttributedString& text, const UIFont& font, const CGColor& color,
                          const CGRect& rect, const UITextStyle& style);
