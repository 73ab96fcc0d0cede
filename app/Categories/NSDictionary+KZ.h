#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

// "name=value" for every entry whose value is a string, both fully URL-encoded, joined by "&" in
// the dictionary's order.
std::string urlQueryString(const ValueDictionary& dictionary);
// The UTF-8 bytes of urlQueryString.
NSData postBody(const ValueDictionary& dictionary);
// The value, or none when it is missing or the explicit null.
Value nonNullObjectForKey(const ValueDictionary& dictionary, const std::string& key);
// Sets the value unless it is none.
void setObjectIfNotNil(ValueDictionary& dictionary, const Value& value, const std::string& key);
// Sets the value unless it is none or the key is missing.
void setObjectSafe(ValueDictionary& dictionary, const Value& value, const std::optional<std::string>& key);
