#pragma once

// The byte range of a 206 answer's Content-Range: "bytes <first>-<last>/<total>", the unit in any case,
// nothing before it.

#include <cstdint>
#include <optional>
#include <string>

struct KZContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = 0;
};

// None when the value does not match or a number does not fit a signed 64-bit integer.
std::optional<KZContentRange> KZParseContentRange(const std::string& value);
