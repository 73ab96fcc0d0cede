#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// A run of text: where it starts and how long it is, in bytes of the UTF-8 text.
struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool contains(std::size_t index) const { return index >= location && index < end(); }
    bool operator==(const NSRange&) const = default;
};

inline constexpr std::size_t NSNotFound = std::numeric_limits<std::size_t>::max();

inline NSRange NSMakeRange(std::size_t location, std::size_t length) { return NSRange{location, length}; }

// Attribute keys: a UIFont, UIColor objects, underline styles as numbers, a link as a URL.
inline const char* const NSFontAttributeName = "NSFont";
inline const char* const NSForegroundColorAttributeName = "NSColor";
inline const char* const NSUnderlineStyleAttributeName = "NSUnderline";
inline const char* const NSUnderlineColorAttributeName = "NSUnderlineColor";
inline const char* const NSLinkAttributeName = "NSLink";

// Text with attributes over ranges of it. Attributes added later over a range win over earlier ones
// for the same key.
class NSAttributedString {
public:
    NSAttributedString() = default;
    explicit NSAttributedString(std::string text, ValueDictionary attributes = {});

    const std::string& string() const { return text_; }
    std::size_t length() const { return text_.size(); }
    // The attributes at a byte of the text; empty outside it.
    ValueDictionary attributesAtIndex(std::size_t index) const;
    // Adds the attributes over the range (cut to the text).
    void addAttributes(const ValueDictionary& attributes, NSRange range);

private:
    struct Run {
        NSRange range;
        ValueDictionary attributes;
    };
    std::string text_;
    std::vector<Run> runs_;
};
