#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

// Base64 of RFC 4648: the standard alphabet with "+" and "/", padded with "=", no line breaks.
std::string base64EncodedString(const NSData& data);
inline std::string base64EncodedString(const std::string& text) {
    return base64EncodedString(NSData(text.begin(), text.end()));
}
// Null when the text is not Base64 (a wrong character, a wrong length or misplaced padding).
std::optional<NSData> dataFromBase64EncodedString(const std::string& text);
