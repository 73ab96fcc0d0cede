/*
 * Builds a masked copy of the whole value and prints that, so the caller's value stays unchanged.
 */
#include "app/UI/Application/KZConfigurationLog.h"

#include "app/Categories/NSString+KZ.h"

namespace {

// Matches parts of a key in any case: "ratingPromptAPIKey" counts, and so would "keyboard", which
// hides too much rather than too little.
bool holdsSecret(const std::string& key) {
    const std::string lower = lowercaseASCIIString(key);
    for (const char* word : {"key", "token", "password", "secret"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

Value masked(const Value& value) {
    if (const auto* d = value.asDictionary()) {
        ValueDictionary out;
        // A telling key hides its whole value, nested dictionaries and arrays included; other
        // values are searched further down.
        for (const auto& [key, element] : *d) out[key] = holdsSecret(key) ? Value("<masked>") : masked(element);
        return Value(std::move(out));
    }
    if (const auto* a = value.asArray()) {
        ValueArray out;
        // Elements have no key of their own, so only dictionaries among them can have values
        // masked.
        for (const Value& element : *a) out.push_back(masked(element));
        return Value(std::move(out));
    }
    return value;
}

}  // namespace

std::string maskedConfigurationText(const Value& dictionary) {
    if (dictionary.isNone()) return "(null)";
    return masked(dictionary).description();
}
