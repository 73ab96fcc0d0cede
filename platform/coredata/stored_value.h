#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/coredata/ns_managed_object_model.h"
#include "platform/foundation/value.h"

// A column value as the store keeps it: missing, an integer (integers, booleans, to-one keys), a
// double (doubles, dates as seconds since 1970) or a text. Rows of these stay small in the cache.
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// A stored row: the entity's attributes in declaration order, then one primary key (or missing) per
// to-one relationship.
using StoredRow = std::vector<StoredValue>;
using StoredRowPtr = std::shared_ptr<const StoredRow>;

// The attribute value of a stored value of the attribute's kind.
Value valueFromStored(const StoredValue& stored, NSAttributeType kind);
// The stored form of a value already converted to an attribute's kind.
StoredValue storedFromValue(const Value& value);

inline std::optional<std::int64_t> storedKey(const StoredValue& stored) {
    if (const auto* key = std::get_if<std::int64_t>(&stored)) return *key;
    return std::nullopt;
}
