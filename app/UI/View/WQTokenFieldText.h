#pragma once

#include <optional>
#include <string>

// Text helpers of the token field.

// The text without white space, line breaks and the empty-field marker at either end.
std::string WQTokenFieldTrimmed(const std::string& text);
// A localised summary format filled with its string ("%@") and its number ("%d", "%ld", "%lu", "%u").
std::string WQTokenFieldFormat(const std::string& format, const std::optional<std::string>& text, long number);
// Whether some word of the field begins with the query: the query, taken literally and without regard to
// case, found where a word boundary stands before it.
bool WQTokenFieldMatchesWordPrefix(const std::string& field, const std::string& query);
