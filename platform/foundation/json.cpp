/*
 * Converts JSON text to values and back. Reading feeds the parser's events to a builder that
 * assembles the value on a stack; writing first copies the value into a library document, then
 * dumps it. That copy is also the validity test: one value without a JSON form, at any depth,
 * makes the whole conversion fail.
 */
#include "platform/foundation/json.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

NSErrorPtr jsonError(const std::string& text) {
    return NSError::errorWithDomain(NSCocoaErrorDomain, 3840, {{NSLocalizedDescriptionKey, text}});
}

// Builds the value straight from the parser's events, without a document in between. Containers under
// construction wait on a stack with the key each one's next member goes under.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    // Set when a value is finished with no container open; meaningful only if the parse succeeded.
    Value result;

    bool null() override { return put(Value::null()); }
    bool boolean(bool value) override { return put(Value(value)); }
    bool number_integer(number_integer_t value) override { return put(Value(static_cast<long long>(value))); }
    // The parser reports non-negative integers here and negative ones above. 9223372036854775807
    // stays an integer; one more no longer fits a signed 64-bit value and becomes a double, which
    // may lose low digits.
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(INT64_MAX)) return put(Value(static_cast<double>(value)));
        return put(Value(static_cast<long long>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override { return put(Value(value)); }
    bool string(string_t& value) override { return put(Value(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Value(ValueDictionary{})); }
    bool key(string_t& value) override {
        keys_.back() = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(ValueArray{})); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Arrays get a key slot too, though they don't use it, so that both stacks keep the same
    // height and the top key belongs to the top container.
    bool open(Value container) {
        open_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }
    // Both stacks are popped before put, so the finished container lands in its parent under the
    // parent's key. For {"a":[1,2]} the array collects 1 and 2, is popped, and is then stored
    // under a in the object.
    bool close() {
        Value done = std::move(open_.back());
        open_.pop_back();
        keys_.pop_back();
        return put(std::move(done));
    }
    bool put(Value value) {
        if (open_.empty()) {
            result = std::move(value);
            return true;
        }
        Value& top = open_.back();
        // Assignment through the key means that a repeated key keeps its last value.
        if (auto* array = top.asArray()) array->push_back(std::move(value));
        else (*top.asDictionary())[std::move(keys_.back())] = std::move(value);
        return true;
    }
    std::vector<Value> open_;
    std::vector<std::string> keys_;
};

// Null means that the value or something inside it has no JSON form; the recursion passes this up
// at once, so no partial document comes out.
std::optional<nlohmann::json> fromValue(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return nlohmann::json(nullptr);
    case Value::Type::Bool: return nlohmann::json(v.boolValue());
    case Value::Type::Integer: return nlohmann::json(v.integerValue());
    case Value::Type::Double:
        // JSON has no notation for NaN or infinity.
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
    ValueBuilder builder;
    // The parser must consume the whole text, so trailing characters after a complete value also
    // fail. Whatever the builder had collected is then dropped.
    if (!nlohmann::json::sax_parse(text, &builder)) {
        if (error) *error = jsonError("The data couldn't be read because it isn't in the correct format.");
        return Value();
    }
    return std::move(builder.result);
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
    // An indent of -1 gives one compact line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    return j->dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool NSJSONSerialization::isValidJSONObject(const Value& value) {
    // Builds the full document just to test it, so the cost grows with the value. Plain scalars
    // count as valid too.
    return fromValue(value).has_value();
}
