#pragma once

#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

// JSON text to and from values (nlohmann-json underneath). JSON null is the explicit null;
// integers stay integers, other numbers are doubles.
class NSJSONSerialization {
public:
    // None (and the error) when the text is not JSON.
    static Value JSONObjectWithString(const std::string& text, NSErrorPtr* error = nullptr);
    static Value JSONObjectWithData(const NSData& data, NSErrorPtr* error = nullptr);
    // Empty text (and the error) for values JSON cannot hold: none, data, dates, URLs, objects,
    // non-finite numbers.
    static std::string stringWithJSONObject(const Value& value, bool pretty = false, NSErrorPtr* error = nullptr);
    static bool isValidJSONObject(const Value& value);
};
