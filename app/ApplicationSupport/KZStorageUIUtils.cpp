#include "app/ApplicationSupport/KZStorageUIUtils.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <variant>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_number_formatter.h"

namespace {

// The end of the number conversion that starts with the '%' at `start`: flags, a width and a
// precision written as digits, "l" or "ll", then d, i or f. npos for anything else (a '*' width, an
// argument position, another conversion), which the texts do not use and which is copied as it stands.
std::size_t numberConversionEnd(const std::string& format, std::size_t start) {
    auto digits = [&](std::size_t at) {
        while (at < format.size() && std::isdigit(static_cast<unsigned char>(format[at]))) ++at;
        return at;
    };
    std::size_t at = start + 1;
    while (at < format.size() && std::string_view("-+ 0#").find(format[at]) != std::string_view::npos) ++at;
    at = digits(at);
    if (at < format.size() && format[at] == '.') at = digits(at + 1);
    for (int length = 0; length < 2 && at < format.size() && format[at] == 'l'; ++length) ++at;
    if (at < format.size() && (format[at] == 'd' || format[at] == 'i' || format[at] == 'f')) return at;
    return std::string::npos;
}

// Applies a localised format holding one number conversion (%d, %ld, %lld or %f with its flags and
// precision) and one "%@" for the unit text; the decimal point is the current locale's.
std::string applyFormat(const std::string& format, std::variant<long long, double> number, const std::string& unit) {
    std::string result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        if (format[i + 1] == '@') {
            result += unit;
            ++i;
            continue;
        }
        if (format[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        const std::size_t end = numberConversionEnd(format, i);
        if (end == std::string::npos) {
            result += format[i];
            continue;
        }
        std::string spec = format.substr(i, end - i);
        std::erase(spec, 'l');
        char text[64];
        if (format[end] == 'f') {
            const double value = std::holds_alternative<double>(number) ? std::get<double>(number)
                                                                         : static_cast<double>(std::get<long long>(number));
            std::snprintf(text, sizeof text, (spec + "f").c_str(), value);
            std::string formatted = text;
            if (auto dot = formatted.find('.'); dot != std::string::npos) {
                formatted.replace(dot, 1, NSNumberFormatter().decimalSeparator());
            }
            result += formatted;
        } else {
            const long long value = std::holds_alternative<long long>(number)
                                        ? std::get<long long>(number)
                                        : static_cast<long long>(std::get<double>(number));
            std::snprintf(text, sizeof text, (spec + "lld").c_str(), value);
            result += text;
        }
        i = end;
    }
    return result;
}

}  // namespace

std::string KZStorageUIUtils::storageFormattedFromBytes(std::uint64_t bytes) {
    return storageFormattedFromBytes(bytes, false, false);
}

std::string KZStorageUIUtils::storageFormattedFromBytes(std::uint64_t bytes, bool round, bool tightenUnitStyle) {
    double divisor = 1024;
    const char* unitKey = "SH_KB";
    if (bytes == 0 || bytes >= (1ull << 30)) {
        divisor = 1073741824;
        unitKey = "SH_GB";
    } else if (bytes >= (1ull << 20)) {
        divisor = 1048576;
        unitKey = "SH_MB";
    }
    const std::string unit = NSLocalizedString(unitKey);
    const double value = static_cast<double>(bytes) / divisor;
    if (round) {
        return applyFormat(NSLocalizedString(tightenUnitStyle ? "SH_STORAGE_ROUNDED_FORMATTED_NOSPACE" : "SH_STORAGE_ROUNDED_FORMATTED"),
                           static_cast<long long>(std::llround(value)), unit);
    }
    return applyFormat(NSLocalizedString(tightenUnitStyle ? "SH_STORAGE_FORMATTED_NOSPACE" : "SH_STORAGE_FORMATTED"), value, unit);
}
