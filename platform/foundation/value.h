#pragma once

#include <cstdint>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

using NSData = std::vector<std::uint8_t>;

// The one value type of property bags, user info, JSON and property lists: absent (none), the
// explicit null, booleans, integers, doubles, strings, data, dates, URLs, arrays, string-keyed
// dictionaries and references to objects.
class Value {
public:
    enum class Type { None, Null, Bool, Integer, Double, String, Data, Date, URL, Array, Dictionary, Object };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // URLs are large and never changed in place, so a value shares one copy of its URL: that keeps
    // every value (and every dictionary entry) small.
    struct SharedURL {
        std::shared_ptr<const NSURL> url;
        bool operator==(const SharedURL& other) const { return url == other.url || *url == *other.url; }
    };

    Value() = default;
    static Value null() { return Value(Null{}); }
    Value(Null) : v_(Null{}) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(NSData d) : v_(std::move(d)) {}
    Value(NSDate d) : v_(d) {}
    Value(NSURL u) : v_(SharedURL{std::make_shared<const NSURL>(std::move(u))}) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<NSObject, T>>>
    Value(std::shared_ptr<T> object) : v_(std::static_pointer_cast<NSObject>(std::move(object))) {
        if (!std::get<NSObjectPtr>(v_)) v_ = std::monostate{};
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNone() const { return type() == Type::None; }
    bool isNull() const { return type() == Type::Null; }
    // A value is present unless it is none; the explicit null is present.
    explicit operator bool() const { return !isNone(); }
    bool isBool() const { return type() == Type::Bool; }
    // Booleans, integers and doubles are numbers.
    bool isNumber() const { return type() == Type::Bool || type() == Type::Integer || type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isURL() const { return type() == Type::URL; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Typed access; null when the value is of another type.
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const NSData* asData() const { return std::get_if<NSData>(&v_); }
    const NSDate* asDate() const { return std::get_if<NSDate>(&v_); }
    const NSURL* asURL() const {
        const auto* shared = std::get_if<SharedURL>(&v_);
        return shared ? shared->url.get() : nullptr;
    }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }
    NSObjectPtr asObject() const;
    template <class T>
    std::shared_ptr<T> asObjectOf() const { return std::dynamic_pointer_cast<T>(asObject()); }

    // Conversions as the platform's number and string objects make them: numbers convert among
    // themselves; strings are parsed from their leading number ("12abc" is 12, "abc" is 0), and a
    // string is true when it starts with "Y", "y", "T", "t" or a non-zero digit; anything else is 0.
    bool boolValue() const;
    std::int64_t integerValue() const;
    double doubleValue() const;
    // Strings as they are, numbers in their usual text, URLs by their absolute string; else "".
    std::string stringValue() const;

    // Dictionary lookup: the element, or none when this is not a dictionary or lacks the key.
    const Value& operator[](const std::string& key) const;
    // Array element, or none when out of range.
    const Value& operator[](std::size_t index) const;
    std::size_t count() const;  // elements of arrays and dictionaries, else 0

    // Deep equality; numbers compare by value across kinds (true == 1 == 1.0), objects by identity.
    bool operator==(const Value& other) const;

    // A readable rendering for logs, in the platform's old-style property-list format.
    std::string description() const;

private:
    std::variant<std::monostate, Null, bool, std::int64_t, double, std::string, NSData, NSDate, SharedURL, Array,
                 Dictionary, NSObjectPtr>
        v_;
};

inline std::ostream& operator<<(std::ostream& out, const Value& value) {
    return out << value.description();
}

using ValueArray = Value::Array;
using ValueDictionary = Value::Dictionary;
