/*
 * Trims typed text and tells whether a text has a word that begins with the query. Trimming
 * decodes the UTF-8 with ICU so that whole code points are tested. Matching compares bytes when
 * both strings are ASCII and case-folded Unicode otherwise; both paths keep the same boundary
 * rule, so a change to one belongs in the other too.
 */
#include "app/UI/View/WQTokenFieldText.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>


std::string WQTokenFieldTrimmed(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0, end = unicode.length();
    auto blank = [](UChar32 c) { return u_isUWhiteSpace(c) || c == 0x200B; };
    while (start < end && blank(unicode.char32At(start))) start = unicode.moveIndex32(start, 1);
    while (end > start) {
        const int32_t previous = unicode.moveIndex32(end, -1);
        if (!blank(unicode.char32At(previous))) break;
        end = previous;
    }
    std::string trimmed;
    unicode.tempSubStringBetween(start, end).toUTF8String(trimmed);
    return trimmed;
}

namespace {

bool isWordCharacter(UChar32 c) { return u_isalnum(c) || c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

bool isASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isASCIIWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The same match for texts of plain ASCII, compared in place: the search runs over every candidate on
// each keystroke, and most addresses and names are ASCII.
bool matchesWordPrefixASCII(const std::string& field, const std::string& query) {
    const bool startsWithWord = isASCIIWordCharacter(query.front());
    if (field.size() < query.size()) return false;
    for (std::size_t at = 0; at + query.size() <= field.size(); ++at) {
        const bool afterWord = at > 0 && isASCIIWordCharacter(field[at - 1]);
        if (startsWithWord == afterWord) continue;
        std::size_t i = 0;
        while (i < query.size() && lowerASCII(field[at + i]) == lowerASCII(query[i])) ++i;
        if (i == query.size()) return true;
    }
    return false;
}

}  // namespace

bool WQTokenFieldMatchesWordPrefix(const std::string& field, const std::string& query) {
    if (query.empty()) return false;
    if (isASCII(field) && isASCII(query)) return matchesWordPrefixASCII(field, query);
    icu::UnicodeString haystack = icu::UnicodeString::fromUTF8(field);
    icu::UnicodeString needle = icu::UnicodeString::fromUTF8(query);
    // Folding can change the length, so positions count in the folded strings: "Straße" becomes
    // "strasse", which "STRASS" matches.
    haystack.foldCase();
    needle.foldCase();
    const bool startsWithWord = isWordCharacter(needle.char32At(0));
    for (int32_t at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
        const bool afterWord = at > 0 && isWordCharacter(haystack.char32At(haystack.moveIndex32(at, -1)));
        // A boundary lies between a word character and a character of another kind.
        if (startsWithWord != afterWord) return true;
    }
    return false;
}
