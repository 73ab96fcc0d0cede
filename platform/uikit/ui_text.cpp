#include "platform/uikit/ui_text.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/ui_font.h"

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the character starting at offset.
std::size_t characterLength(const std::string& text, std::size_t offset) {
    std::size_t end = offset + 1;
    while (end < text.size() && isContinuationByte(static_cast<unsigned char>(text[end]))) ++end;
    return end - offset;
}

// Characters of [from, to) without the trailing spaces, times the advance.
double trimmedWidth(const std::string& text, std::size_t from, std::size_t to, double advance) {
    std::size_t chars = 0, trailing = 0;
    for (std::size_t i = from; i < to; i += characterLength(text, i)) {
        ++chars;
        trailing = text[i] == ' ' ? trailing + 1 : 0;
    }
    return static_cast<double>(chars - trailing) * advance;
}

// Breaks one paragraph (no line breaks inside) into lines, appending them; offsets are of the whole
// text. Spaces never start a new line: they hang at the end of the line they follow.
void breakParagraph(const std::string& text, std::size_t begin, std::size_t end, const UIFont& font,
                    double maxWidth, bool byCharacters, std::vector<UITextLine>& lines) {
    const double advance = font.advance();
    const std::size_t none = std::string::npos;
    std::size_t lineStart = begin;
    std::size_t charactersOnLine = 0;
    std::size_t afterLastSpace = none;  // where the word after the line's last space starts
    std::size_t i = begin;
    while (i < end) {
        const std::size_t length = characterLength(text, i);
        if (text[i] == ' ') {
            ++charactersOnLine;
            i += length;
            afterLastSpace = i;
            continue;
        }
        if ((charactersOnLine + 1) * advance > maxWidth + 1e-9 && i > lineStart) {
            const std::size_t breakAt = (!byCharacters && afterLastSpace != none) ? afterLastSpace : i;
            lines.push_back({lineStart, breakAt - lineStart, trimmedWidth(text, lineStart, breakAt, advance)});
            lineStart = breakAt;
            charactersOnLine = UITextCharacterCount(text.substr(breakAt, i - breakAt));
            afterLastSpace = none;
            continue;
        }
        ++charactersOnLine;
        i += length;
    }
    lines.push_back({lineStart, end - lineStart, trimmedWidth(text, lineStart, end, advance)});
}

}  // namespace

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
    const bool byCharacters = lineBreakMode == NSLineBreakByCharWrapping;
    std::size_t paragraphStart = 0;
    while (paragraphStart <= text.size()) {
        std::size_t paragraphEnd = text.find('\n', paragraphStart);
        if (paragraphEnd == std::string::npos) paragraphEnd = text.size();
        breakParagraph(text, paragraphStart, paragraphEnd, font, maxWidth, byCharacters, lines);
        if (paragraphEnd == text.size()) break;
        paragraphStart = paragraphEnd + 1;
    }
    if (maxLines > 0 && lines.size() > maxLines) {
        lines.resize(maxLines);
        UITextLine& last = lines.back();
        // The last line shows what it can of the rest: cut to the width.
        last.width = std::min(maxWidth, font.widthOfText(text.substr(last.start)));
        last.length = text.size() - last.start;
    }
    return lines;
}

CGSize UITextSizeWithFont(const std::string& text, const UIFont& font, const CGSize& constraint,
                          NSLineBreakMode lineBreakMode, std::size_t maxLines) {
    if (text.empty()) return CGSizeZero;
    const double lineHeight = font.lineHeight();
    const double linesThatFit = std::floor(constraint.height / lineHeight + 1e-9);
    if (linesThatFit < 1e9) {
        const std::size_t fitting = std::max<std::size_t>(static_cast<std::size_t>(std::max(linesThatFit, 1.0)), 1);
        if (maxLines == 0 || fitting < maxLines) maxLines = fitting;
    }
    const auto lines = UITextLayoutLines(text, font, constraint.width, lineBreakMode, maxLines);
    double width = 0;
    for (const auto& line : lines) width = std::max(width, line.width);
    return CGSize{std::min(width, constraint.width), lines.size() * lineHeight};
}
