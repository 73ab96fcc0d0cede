#include "app/Categories/NSString+KZ.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <cstdio>

#include "app/Categories/KZLocale.h"
#include "app/Categories/NSData+KZ.h"
#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_url.h"

bool isValidUTF8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& text) {
    std::size_t start = 0, end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

bool isASCIILetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The line terminators a regular expression's "." does not match.
bool containsLineTerminator(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x0A && c <= 0x0D) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string URLEncodedString(const std::string& text) {
    return percentEncode(text, "");
}

std::string URLPathEncodedString(const std::string& text) {
    return percentEncode(text, "/");
}

std::optional<std::string> stringByReplacingPercentEscapes(const std::string& text) {
    auto decoded = percentDecode(text);
    if (!decoded || !isValidUTF8(*decoded)) return std::nullopt;
    return decoded;
}

ValueDictionary nameValuesSeparatedBy(const std::string& text, const std::string& separator) {
    ValueDictionary result;
    if (text.empty() || separator.empty()) return result;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + separator.size();
        if (part.empty()) continue;
        std::size_t equals = part.find('=');
        if (equals == std::string::npos) {
            result[part] = std::string();
            continue;
        }
        std::string name = trimmed(part.substr(0, equals));
        result[name] = stringbyStrippingQuotes(trimmed(part.substr(equals + 1)));
    }
    return result;
}

std::string lowercaseASCIIString(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string stringbyStrippingQuotes(const std::string& text) {
    std::string result = text;
    if (!result.empty() && result.back() == '"') result.pop_back();
    if (!result.empty() && result.front() == '"') result.erase(0, 1);
    return result;
}

std::string stringFromTimeInterval(double seconds) {
    bool negative = seconds < 0;
    double magnitude = std::isfinite(seconds) ? std::fabs(seconds) : 0.0;
    // Beyond this the whole seconds no longer fit the counters.
    magnitude = std::min(magnitude, 9.0e15);
    auto total = static_cast<unsigned long long>(magnitude);
    unsigned long long wholeMinutes = total / 60;
    unsigned long long hours = wholeMinutes / 60;
    unsigned long long minutes = (total - hours * 3600) / 60;
    unsigned long long secs = total - minutes * 60 - hours * 3600;
    auto locale = KZLocale::sharedLocale();
    std::string sign = negative && std::isfinite(seconds) ? locale->minusSign() : "";
    std::string separator = locale->timeSeparator();
    char buffer[96];
    if (wholeMinutes >= 60) {
        std::snprintf(buffer, sizeof buffer, "%llu%s%02llu%s%02llu", hours, separator.c_str(), minutes,
                      separator.c_str(), secs);
    } else {
        std::snprintf(buffer, sizeof buffer, "%llu%s%02llu", minutes, separator.c_str(), secs);
    }
    return sign + buffer;
}

std::string stringFromPercent(float fraction) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::ceil(fraction * 100.0f));
    return buffer + KZLocale::sharedLocale()->percentSymbol();
}

std::string KZStringWithFormat(const std::string& format, const std::vector<Value>& arguments) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        std::size_t j = i + 1;
        if (format[j] == '%') {
            result += '%';
            i = j;
            continue;
        }
        std::size_t position = 0;
        std::size_t digits = j;
        while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
        if (digits > j && digits < format.size() && format[digits] == '$') {
            position = std::stoul(format.substr(j, digits - j));
            j = digits + 1;
        }
        while (j < format.size() && (format[j] == 'l' || format[j] == 'z' || format[j] == 'h' || format[j] == 'q')) ++j;
        if (j >= format.size()) {
            result += format.substr(i);
            break;
        }
        const char conversion = format[j];
        if (conversion != '@' && conversion != 'd' && conversion != 'i' && conversion != 'u') {
            result += format.substr(i, j - i + 1);
            i = j;
            continue;
        }
        const std::size_t index = position > 0 ? position - 1 : next++;
        if (index < arguments.size()) {
            const Value& argument = arguments[index];
            if (conversion == '@') {
                result += argument.isString() ? *argument.asString() : argument.stringValue();
            } else {
                result += std::to_string(argument.integerValue());
            }
        }
        i = j;
    }
    return result;
}

std::string stringFromFourCharCode(std::uint32_t code) {
    return std::string{static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                       static_cast<char>(code)};
}

std::string stringFromBitMask(std::uint8_t mask) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit) text += (mask >> bit) & 1 ? '1' : '0';
    return text;
}

std::string stringByReplacingVariables(const ValueDictionary& variables, const std::string& text) {
    std::string result = text;
    for (const auto& [key, value] : variables) {
        if (key.empty()) continue;
        std::string replacement = value.isString() || value.isNumber() || value.isURL() ? value.stringValue()
                                                                                        : value.description();
        std::size_t position = 0;
        while ((position = result.find(key, position)) != std::string::npos) {
            result.replace(position, key.size(), replacement);
            position += replacement.size();
        }
    }
    return result;
}

std::string md5Hash(const std::string& text) {
    return hexDescription(md5Hash(NSData(text.begin(), text.end())), true);
}

std::string capitalizedFirstChar(const std::string& text) {
    if (text.empty()) return text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t end = 0;
    UChar32 c;
    U8_NEXT(bytes, end, length, c);
    if (c < 0) return text;
    icu::UnicodeString first(c);
    first.toTitle(nullptr, icu::Locale::getRoot());
    std::string result;
    first.toUTF8String(result);
    return result + text.substr(static_cast<std::size_t>(end));
}

std::string uppercaseString(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toUpper(icu::Locale(NSLocale::currentLocale().localeIdentifier().c_str()));
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

int localizedCompare(const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(NSLocale::currentLocale().localeIdentifier().c_str()), status));
    if (U_FAILURE(status) || !collator) return a < b ? -1 : (b < a ? 1 : 0);
    const UCollationResult result = collator->compareUTF8(a, b, status);
    if (U_FAILURE(status)) return a < b ? -1 : (b < a ? 1 : 0);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

bool isValidEmail(const std::string& text) {
    if (containsLineTerminator(text)) return false;
    std::size_t letters = 0;
    while (letters < text.size() && isASCIILetter(text[text.size() - 1 - letters])) ++letters;
    if (letters < 2 || letters == text.size()) return false;
    std::size_t dot = text.size() - letters - 1;
    if (text[dot] != '.') return false;
    // Before the dot: at least one character, "@", at least one character.
    for (std::size_t at = 1; at + 1 < dot; ++at) {
        if (text[at] == '@') return true;
    }
    return false;
}

void appendTab(std::string& text) {
    text += '\t';
}

void appendTabs(std::string& text, std::size_t count) {
    text.append(count, '\t');
}

void appendNewline(std::string& text) {
    text += '\n';
}
