#pragma once

#include <compare>
#include <optional>

// A position in a sectioned list: a section and a row (an item, for collections). Index paths order
// by section, then by row.
struct NSIndexPath {
    long section = 0;
    long row = 0;

    long item() const { return row; }
    static NSIndexPath indexPathForRow(long row, long section) { return NSIndexPath{section, row}; }
    static NSIndexPath indexPathForItem(long item, long section) { return NSIndexPath{section, item}; }

    auto operator<=>(const NSIndexPath&) const = default;
};

using NSIndexPathOptional = std::optional<NSIndexPath>;
