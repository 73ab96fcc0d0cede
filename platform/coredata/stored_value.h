#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/coredata/ns_managed_object_model.h"
#include "platform/foundation/value.h"

// A column value as the store keeps it: missing, an integer (integers, booleans, to-one keys), a
// double (doubles, dates as seconds since 1970) or a text.
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string>;
// A stored value read in place: the text stays where it is held (a row, a statement's column) and
// holds only while that does.
using StoredValueRef = std::variant<std::monostate, std::int64_t, double, std::string_view>;

inline StoredValueRef storedRef(const StoredValue& value) {
    switch (value.index()) {
    case 1: return std::get<1>(value);
    case 2: return std::get<2>(value);
    case 3: return std::string_view(std::get<3>(value));
    default: return std::monostate{};
    }
}

inline StoredValue storedCopy(StoredValueRef value) {
    switch (value.index()) {
    case 1: return std::get<1>(value);
    case 2: return std::get<2>(value);
    case 3: return std::string(std::get<3>(value));
    default: return std::monostate{};
    }
}

// The attribute value of a stored value of the attribute's kind.
Value valueFromStored(StoredValueRef stored, NSAttributeType kind);
inline Value valueFromStored(const StoredValue& stored, NSAttributeType kind) {
    return valueFromStored(storedRef(stored), kind);
}
// The stored form of a value already converted to an attribute's kind.
StoredValue storedFromValue(const Value& value);

inline std::optional<std::int64_t> storedKey(StoredValueRef stored) {
    if (const auto* key = std::get_if<std::int64_t>(&stored)) return *key;
    return std::nullopt;
}
