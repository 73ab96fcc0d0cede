#include "platform/foundation/json.h"

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

namespace {

NSErrorPtr jsonError(const std::string& text) {
    return NSError::errorWithDomain(NSCocoaErrorDomain, 3840, {{NSLocalizedDescriptionKey, text}});
}

Value toValue(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null: return Value::null();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(j.get<long long>());
    case nlohmann::json::value_t::number_unsigned: {
        auto u = j.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(INT64_MAX)) return Value(static_cast<double>(u));
        return Value(static_cast<long long>(u));
    }
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        ValueArray a;
        a.reserve(j.size());
        for (const auto& e : j) a.push_back(toValue(e));
        return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
        ValueDictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = toValue(it.value());
        return Value(std::move(d));
    }
    default: return Value();
    }
}

std::optional<nlohmann::json> fromValue(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return nlohmann::json(nullptr);
    case Value::Type::Bool: return nlohmann::json(v.boolValue());
    case Value::Type::Integer: return nlohmann::json(v.integerValue());
    case Value::Type::Double:
        if (!std::isfinite(v.doubleValue())) return std::nullopt;
        return nlohmann::json(v.doubleValue());
    case Value::Type::String: return nlohmann::json(*v.asString());
    case Value::Type::Array: {
        nlohmann::json a = nlohmann::json::array();
        for (const Value& e : *v.asArray()) {
            auto j = fromValue(e);
            if (!j) return std::nullopt;
            a.push_back(std::move(*j));
        }
        return a;
    }
    case Value::Type::Dictionary: {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& [key, e] : *v.asDictionary()) {
            auto j = fromValue(e);
            if (!j) return std::nullopt;
            o[key] = std::move(*j);
        }
        return o;
    }
    default: return std::nullopt;
    }
}

}  // namespace

Value NSJSONSerialization::JSONObjectWithString(const std::string& text, NSErrorPtr* error) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = jsonError("The data couldn't be read because it isn't in the correct format.");
        return Value();
    }
    return toValue(j);
}

Value NSJSONSerialization::JSONObjectWithData(const NSData& data, NSErrorPtr* error) {
    return JSONObjectWithString(std::string(data.begin(), data.end()), error);
}

std::string NSJSONSerialization::stringWithJSONObject(const Value& value, bool pretty, NSErrorPtr* error) {
    auto j = fromValue(value);
    if (!j) {
        if (error) *error = jsonError("Invalid type in JSON write.");
        return "";
    }
    return j->dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool NSJSONSerialization::isValidJSONObject(const Value& value) {
    return fromValue(value).has_value();
}
