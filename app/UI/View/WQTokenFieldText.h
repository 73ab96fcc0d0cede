#pragma once

#include <string>

// Text helpers of the token field.

// The text without white space, line breaks and the empty-field marker at either end.
std::string WQTokenFieldTrimmed(const std::string& text);
// Whether some word of the field begins with the query: the query, taken literally and without regard to
// case, found where a word boundary stands before it.
bool WQTokenFieldMatchesWordPrefix(const std::string& field, const std::string& query);
