// A property value as an optional of the type a model object keeps: empty unless the value is of
// that type.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

inline std::optional<std::string> optionalStringValue(const Value& v) {
    if (!v.isString()) return std::nullopt;
    return *v.asString();
}

inline std::optional<NSDate> optionalDateValue(const Value& v) {
    if (!v.isDate()) return std::nullopt;
    return *v.asDate();
}
