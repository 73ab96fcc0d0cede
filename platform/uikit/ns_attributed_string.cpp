/*
 * Keeps attributes as a list of runs that may overlap, in the order added, and merges them only
 * when a byte is asked for.
 */
#include "platform/uikit/ns_attributed_string.h"

#include <algorithm>

NSAttributedString::NSAttributedString(std::string text, ValueDictionary attributes) : text_(std::move(text)) {
    if (!attributes.empty()) runs_.push_back({NSRange{0, text_.size()}, std::move(attributes)});
}

ValueDictionary NSAttributedString::attributesAtIndex(std::size_t index) const {
    ValueDictionary merged;
    if (index >= text_.size()) return merged;
    // Runs are visited oldest first, so a later run overwrites the same key.
    for (const auto& run : runs_)
        if (run.range.contains(index))
            for (const auto& [key, value] : run.attributes) merged[key] = value;
    return merged;
}

void NSAttributedString::addAttributes(const ValueDictionary& attributes, NSRange range) {
    if (range.location >= text_.size() || attributes.empty()) return;
    // Subtracting avoids overflow: in 10 bytes, location 7 with length NSNotFound is cut to 3.
    range.length = std::min(range.length, text_.size() - range.location);
    if (range.length > 0) runs_.push_back({range, attributes});
}
