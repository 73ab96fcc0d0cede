#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/value.h"

// A keyed coder: values under string keys, as a layout describes an object it makes and as an object
// writes itself out. Reads of missing keys answer 0, false or none.
class NSCoder {
public:
    NSCoder() = default;
    explicit NSCoder(ValueDictionary values) : values_(std::move(values)) {}

    bool containsValueForKey(const std::string& key) const { return values_.count(key) > 0; }
    std::int64_t decodeIntegerForKey(const std::string& key) const { return valueForKey(key).integerValue(); }
    bool decodeBoolForKey(const std::string& key) const { return valueForKey(key).boolValue(); }
    double decodeDoubleForKey(const std::string& key) const { return valueForKey(key).doubleValue(); }
    float decodeFloatForKey(const std::string& key) const { return static_cast<float>(decodeDoubleForKey(key)); }
    const Value& decodeObjectForKey(const std::string& key) const { return valueForKey(key); }

    void encodeInteger(std::int64_t value, const std::string& key) { values_[key] = Value(static_cast<long long>(value)); }
    void encodeBool(bool value, const std::string& key) { values_[key] = Value(value); }
    void encodeDouble(double value, const std::string& key) { values_[key] = Value(value); }
    void encodeFloat(float value, const std::string& key) { values_[key] = Value(value); }
    void encodeObject(const Value& value, const std::string& key) { values_[key] = value; }

    const ValueDictionary& values() const { return values_; }

private:
    const Value& valueForKey(const std::string& key) const;

    ValueDictionary values_;
};
