/*
 * Converts, compares, looks up and renders whatever kind a Value holds. The conversions switch on
 * type() and answer false, 0 or "" for kinds that have no such reading, rather than failing.
 * Lookups return a reference, either into the container or to one shared none, so a chain of
 * lookups through a missing key simply ends in none. description() walks nested containers through
 * the recursive describe(), which leaves numbers to stringValue() and numberText().
 */
#include "platform/foundation/value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The lookup operators return references, so a miss needs an object that outlives the call; this
// one is made once and is const, so no caller can fill it.
const Value& noValue() {
    static const Value none;
    return none;
}

// The leading number of a text, as the platform's string-to-number conversions read it.
double leadingNumber(const std::string& s) {
    const char* p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    char* end = nullptr;
    double d = std::strtod(p, &end);
    if (end == p) return 0;
    return d;
}

// Stops at the first character that is not a digit: "-3.5" gives -3, and "1e3" gives 1 where
// leadingNumber() gives 1000. strtoll clamps numbers that are too large to the limits of long
// long.
std::int64_t leadingInteger(const std::string& s) {
    const char* p = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    return end == p ? 0 : v;
}

std::string numberText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char text[64];
    // Whole numbers below 1e15 print as plain digits, 42.0 as "42"; from there on the %g forms
    // below take over, so 1e15 gives "1e+15".
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", d);
        return text;
    }
    std::snprintf(text, sizeof text, "%.17g", d);
    // Prefer the shortest text that reads back as the same number.
    for (int precision = 1; precision < 17; ++precision) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
        if (std::strtod(shorter, nullptr) == d) return shorter;
    }
    return text;
}

bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    for (unsigned char c : s) {
        if (!std::isalnum(c) && c != '_' && c != '.' && c != '$' && c != '/' && c != ':' && c != '-') return true;
    }
    return false;
}

std::string quoted(const std::string& s) {
    if (!needsQuotes(s)) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Writes v where the caller's line already stands, so only the lines after the first are padded:
// elements go four spaces deeper than indent, and the closing bracket at indent itself.
void describe(const Value& v, std::string& out, int indent) {
    std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    switch (v.type()) {
    case Value::Type::None: out += "(none)"; break;
    case Value::Type::Null: out += "<null>"; break;
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Double: out += v.stringValue(); break;
    case Value::Type::String: out += quoted(*v.asString()); break;
    case Value::Type::URL: out += v.asURL()->absoluteString(); break;
    case Value::Type::Date: out += numberText(v.asDate()->timeIntervalSince1970()); break;
    case Value::Type::Data: {
        out += '<';
        const NSData& d = *v.asData();
        char hex[3];
        for (std::size_t i = 0; i < d.size(); ++i) {
            // Bytes are grouped in fours: 01 02 03 04 05 gives <01020304 05>.
            if (i && i % 4 == 0) out += ' ';
            std::snprintf(hex, sizeof hex, "%02x", d[i]);
            out += hex;
        }
        out += '>';
        break;
    }
    case Value::Type::Array: {
        out += "(\n";
        const auto& a = *v.asArray();
        for (std::size_t i = 0; i < a.size(); ++i) {
            out += pad + "    ";
            describe(a[i], out, indent + 1);
            if (i + 1 < a.size()) out += ',';
            out += '\n';
        }
        out += pad + ")";
        break;
    }
    case Value::Type::Dictionary: {
        out += "{\n";
        for (const auto& [key, element] : *v.asDictionary()) {
            out += pad + "    " + quoted(key) + " = ";
            describe(element, out, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
        break;
    }
    case Value::Type::Object: out += v.asObject()->description(); break;
    }
}

}  // namespace

NSObjectPtr Value::asObject() const {
    if (const auto* p = std::get_if<NSObjectPtr>(&v_)) return *p;
    return nullptr;
}

bool Value::boolValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Double: return std::get<double>(v_) != 0;
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        std::size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        // Nothing but blanks, a sign and zeros is false. The character after the zeros decides
        // alone, so "007" is true, while "0.5" is false because it stops at the point.
        if (i >= s.size()) return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
    }
}

std::int64_t Value::integerValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(v_);
    case Type::Double: {
        double d = std::get<double>(v_);
        if (std::isnan(d)) return 0;
        // The bounds lie just inside the 64-bit limits of about 9.223e18, so the cast below never
        // gets a double it cannot represent, which would be undefined behaviour; NaN is caught
        // above for the same reason.
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    case Type::String: return leadingInteger(std::get<std::string>(v_));
    default: return 0;
    }
}

double Value::doubleValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Double: return std::get<double>(v_);
    case Type::String: return leadingNumber(std::get<std::string>(v_));
    default: return 0;
    }
}

std::string Value::stringValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Double: return numberText(std::get<double>(v_));
    case Type::String: return std::get<std::string>(v_);
    case Type::URL: return asURL()->absoluteString();
    default: return "";
    }
}

const Value& Value::operator[](const std::string& key) const {
    if (const auto* d = asDictionary()) {
        auto it = d->find(key);
        if (it != d->end()) return it->second;
    }
    return noValue();
}

const Value& Value::operator[](std::size_t index) const {
    if (const auto* a = asArray()) {
        if (index < a->size()) return (*a)[index];
    }
    return noValue();
}

std::size_t Value::count() const {
    if (const auto* a = asArray()) return a->size();
    if (const auto* d = asDictionary()) return d->size();
    return 0;
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        // One double is enough to compare both sides as doubles. Two integers stay in 64 bits, so
        // large neighbours that round to the same double remain different.
        if ((type() == Type::Double) || (other.type() == Type::Double)) return doubleValue() == other.doubleValue();
        return integerValue() == other.integerValue();
    }
    // Values of different kinds are unequal here. Arrays and dictionaries compare their elements
    // through this same operator, so [1] equals [1.0].
    return v_ == other.v_;
}

std::string Value::description() const {
    std::string out;
    describe(*this, out, 0);
    return out;
}
