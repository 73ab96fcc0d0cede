#include "app/UI/ViewController/KZLocalizedFormat.h"

#include <cctype>

#include "platform/foundation/ns_bundle.h"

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

std::string KZLocalizedFormat(const std::string& key, const std::vector<Value>& arguments) {
    return KZStringWithFormat(NSLocalizedString(key), arguments);
}
