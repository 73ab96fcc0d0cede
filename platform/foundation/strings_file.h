#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

// Parses a localised-strings file: lines of "key" = "value"; with /* */ and // comments and the
// escapes \" \\ \n \t \r and \Uxxxx. Null when the text is malformed.
std::optional<ValueDictionary> parseStringsFile(const std::string& text);
