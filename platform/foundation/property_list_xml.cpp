/*
 * Writes a value as an XML property list by appending straight to a string, one element at a time
 * with recursion into arrays and dictionaries. The layout, number and date forms follow
 * libplist's. A value it cannot write makes it return false all the way up, with the text so far
 * still in the string, so the caller has to discard that string.
 */
#include "platform/foundation/property_list_xml.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>

#include "platform/foundation/ns_data_base64.h"

namespace {

// Seconds from 1970 to the dates' reference date, 2001-01-01.
constexpr std::int64_t kReferenceDateOffset = 978307200;

void indent(std::string& out, std::size_t depth) { out.append(depth, '\t'); }

// Appends a literal without measuring it at run time.
template <std::size_t N>
void put(std::string& out, const char (&text)[N]) {
    out.append(text, N - 1);
}

// Copies runs of ordinary characters in one piece: for "a<b" it appends a, then the entity, then
// b. Quotes stay as they are, since the text goes between tags and not into attributes. A NUL has
// no XML form and gives false.
bool appendEscaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '&' && c != '<' && c != '>') {
            if (c == '\0') return false;
            continue;
        }
        out.append(text.data() + plain, i - plain);
        if (c == '&') {
            put(out, "&amp;");
        } else if (c == '<') {
            put(out, "&lt;");
        } else {
            put(out, "&gt;");
        }
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
    return true;
}

void appendReal(std::string& out, double value) {
    if (std::isnan(value)) {
        put(out, "nan");
    } else if (std::isinf(value)) {
        if (value > 0) {
            put(out, "+infinity");
        } else {
            put(out, "-infinity");
        }
    } else if (value == 0) {
        // Also catches negative zero, which loses its sign here.
        put(out, "0.0");
    } else {
        char text[32];
        // 17 significant digits are enough to read back the same double; 0.1 is written as
        // 0.10000000000000001. The longest result has 24 characters, so the buffer suffices.
        const int length = std::snprintf(text, sizeof text, "%.17g", value);
        out.append(text, static_cast<std::size_t>(length));
    }
}

bool appendDate(std::string& out, const NSDate& date) {
    // As libplist keeps it: whole seconds and microseconds, written without the fraction.
    const double interval = date.timeIntervalSinceReferenceDate();
    const double whole = std::floor(interval);
    // Written as a negated range check so that NaN, which fails both comparisons, is refused too.
    if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max())) return false;
    const double stored = whole + static_cast<double>(std::lround((interval - whole) * 1e6)) / 1000000;
    // The cast drops the fraction toward zero: -1.25 gives -1, one second before 2001.
    const std::time_t seconds = static_cast<std::time_t>(static_cast<std::int64_t>(stored) + kReferenceDateOffset);
    std::tm parts{};
    if (!gmtime_r(&seconds, &parts)) return false;
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (length == 0) return false;
    put(out, "<date>");
    out.append(text, length);
    put(out, "</date>");
    return true;
}

void appendData(std::string& out, const NSData& data, std::size_t depth) {
    // Lines of 76 columns less the indentation, a tab counting eight; the lines stop moving right
    // after eight levels.
    const std::size_t lineDepth = depth < 8 ? depth : 8;
    // 76 columns at depth 0, 60 at depth 2 and 12 from depth 8 on. Each width is a multiple of
    // four, so base64 groups are not split across lines.
    const std::size_t width = 76 - 8 * lineDepth;
    const std::string encoded = base64EncodedString(data);
    put(out, "<data>\n");
    for (std::size_t at = 0; at < encoded.size(); at += width) {
        indent(out, lineDepth);
        out.append(encoded, at, width);
        out += '\n';
    }
    // The closing tag uses the real depth, to line up with the opening tag even beyond eight
    // levels.
    indent(out, depth);
    put(out, "</data>");
}

// Writes indentation, element and line end, so callers add none of these around it.
bool appendElement(std::string& out, const Value& value, std::size_t depth) {
    indent(out, depth);
    switch (value.type()) {
    case Value::Type::Bool:
        if (value.boolValue()) {
            put(out, "<true/>");
        } else {
            put(out, "<false/>");
        }
        break;
    case Value::Type::Integer:
        put(out, "<integer>");
        out += std::to_string(value.integerValue());
        put(out, "</integer>");
        break;
    case Value::Type::Double:
        put(out, "<real>");
        appendReal(out, value.doubleValue());
        put(out, "</real>");
        break;
    case Value::Type::String:
        put(out, "<string>");
        // No line breaks or tabs around the text, as they would become part of the string.
        if (!appendEscaped(out, *value.asString())) return false;
        put(out, "</string>");
        break;
    case Value::Type::Data:
        appendData(out, *value.asData(), depth);
        break;
    case Value::Type::Date:
        if (!appendDate(out, *value.asDate())) return false;
        break;
    case Value::Type::Array: {
        const auto& array = *value.asArray();
        if (array.empty()) {
            put(out, "<array/>");
            break;
        }
        put(out, "<array>\n");
        for (const Value& element : array) {
            if (!appendElement(out, element, depth + 1)) return false;
        }
        indent(out, depth);
        put(out, "</array>");
        break;
    }
    case Value::Type::Dictionary: {
        const auto& dictionary = *value.asDictionary();
        if (dictionary.empty()) {
            put(out, "<dict/>");
            break;
        }
        put(out, "<dict>\n");
        for (const auto& [key, element] : dictionary) {
            indent(out, depth + 1);
            put(out, "<key>");
            if (!appendEscaped(out, key)) return false;
            put(out, "</key>\n");
            if (!appendElement(out, element, depth + 1)) return false;
        }
        indent(out, depth);
        put(out, "</dict>");
        break;
    }
    // None, the explicit null, URLs and objects end up here.
    default:
        return false;
    }
    out += '\n';
    return true;
}

}  // namespace

bool appendXMLPropertyList(const Value& plist, std::string& out) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n";
    // The root is at depth 0, so it is not indented inside the plist element.
    if (!appendElement(out, plist, 0)) return false;
    put(out, "</plist>\n");
    return true;
}
