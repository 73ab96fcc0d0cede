#include "app/Categories/NSDictionary+KZ.h"

#include "app/Categories/NSString+KZ.h"

std::string urlQueryString(const ValueDictionary& dictionary) {
    std::string query;
    for (const auto& [name, value] : dictionary) {
        if (!value.isString()) continue;
        if (!query.empty()) query += '&';
        query += URLEncodedString(name) + "=" + URLEncodedString(*value.asString());
    }
    return query;
}

NSData postBody(const ValueDictionary& dictionary) {
    std::string query = urlQueryString(dictionary);
    return NSData(query.begin(), query.end());
}

Value nonNullObjectForKey(const ValueDictionary& dictionary, const std::string& key) {
    auto found = dictionary.find(key);
    if (found == dictionary.end() || found->second.isNull()) return Value();
    return found->second;
}

void setObjectIfNotNil(ValueDictionary& dictionary, const Value& value, const std::string& key) {
    if (!value.isNone()) dictionary[key] = value;
}

void setObjectSafe(ValueDictionary& dictionary, const Value& value, const std::optional<std::string>& key) {
    if (key && !value.isNone()) dictionary[*key] = value;
}
