#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/graphics/cg_geometry.h"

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
// At most maxLines lines (0: any number); the last kept line is cut to maxWidth when text remains.
// Lines are measured with the font's metrics model.
std::vector<UITextLine> UITextLayoutLines(const std::string& text, const UIFont& font, double maxWidth,
                                          NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping,
                                          std::size_t maxLines = 0);

// The size the text takes in the font within the constraint: lines broken as above, as many as the
// constraint's height holds (at least one), width the widest line, height the lines times the font's
// line height. Empty text measures zero.
CGSize UITextSizeWithFont(const std::string& text, const UIFont& font, const CGSize& constraint,
                          NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping, std::size_t maxLines = 0);
