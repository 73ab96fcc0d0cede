/*
 * Converts between stored column values and attribute values: reading is steered by the
 * attribute's kind, writing by the type the value already has. Booleans are written as 1 or 0 and
 * URLs as their text, so a stored value alone does not tell which attribute type it came from.
 */
#include "platform/coredata/stored_value.h"

Value valueFromStored(StoredValueRef stored, NSAttributeType kind) {
    if (std::holds_alternative<std::monostate>(stored)) return Value();
    // A text met where a number is wanted counts as 0, which makes a Boolean false and a Date the
    // start of 1970.
    auto number = [&]() -> double {
        if (const auto* i = std::get_if<std::int64_t>(&stored)) return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&stored)) return *d;
        return 0;
    };
    switch (kind) {
    case NSAttributeType::String:
        if (const auto* s = std::get_if<std::string_view>(&stored)) return std::string(*s);
        return Value();
    case NSAttributeType::Integer64:
        // Integers skip the route through double, which would round those beyond 2^53:
        // 9007199254740993 would come back as 9007199254740992.
        if (const auto* i = std::get_if<std::int64_t>(&stored)) return Value(static_cast<long long>(*i));
        return Value(static_cast<long long>(number()));
    case NSAttributeType::Double:
        return number();
    case NSAttributeType::Boolean:
        return number() != 0;
    case NSAttributeType::Date:
        return NSDate::dateWithTimeIntervalSince1970(number());
    }
    return Value();
}

StoredValue storedFromValue(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool: return std::int64_t(value.boolValue() ? 1 : 0);
    case Value::Type::Integer: return std::int64_t(value.integerValue());
    case Value::Type::Double: return value.doubleValue();
    case Value::Type::Date: return value.asDate()->timeIntervalSince1970();
    case Value::Type::String:
    case Value::Type::URL: return value.stringValue();
    default: return std::monostate{};
    }
}
