/*
 * Turns media items and their property values into readable text for logs and for display. A table
 * maps nine property keys to functions that name their numeric codes; humanReadableValue returns
 * that name in place of the number, while debugDescription prints it after the raw value. The
 * one-line description skips the table and shows four fixed fields, with "(null)" for absent ones.
 */
#include <cstdio>
#include <functional>
#include <map>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

std::string nullText(const std::optional<std::string>& text) {
    return text ? *text : "(null)";
}

// A value as it reads in a log line: texts, numbers and URLs plainly, objects by their description.
std::string objectText(const Value& value) {
    switch (value.type()) {
    case Value::Type::None: return "(null)";
    case Value::Type::String:
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Double:
    case Value::Type::URL: return value.stringValue();
    case Value::Type::Object: return value.asObject()->description();
    default: return value.description();
    }
}

std::string descriptionAddressText(const void* address) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", address);
    return buffer;
}

// The description text of a described key's value; null for other keys and for values outside a table.
std::optional<std::string> describedText(const Value& value, const std::string& key) {
    using Describer = std::function<std::optional<std::string>(std::int64_t)>;
    // Built once, on the first call, and shared by later ones. Its keys must match those in
    // isDescribedKey: a key listed only there would make humanReadableValue return none, and a key
    // listed only here would come back from it as a raw number.
    static const std::map<std::string, Describer> describers{
        {KZMediaItemPropertyMediaType, [](std::int64_t v) { return std::optional(KZMediaTypeDescription(v)); }},
        {KZMediaItemPropertyLocalFileLocation, KZMediaLocalFileLocationDescription},
        {KZMediaItemPropertyLocalFileOrigin, KZMediaLocalFileOriginDescription},
        {KZMediaItemPropertyVideoCodecs, [](std::int64_t v) { return std::optional(KZVideoCodecDescription(v)); }},
        {KZMediaItemPropertyVideoProfile, KZVideoProfileDescription},
        {KZMediaItemPropertyAudioCodecs, [](std::int64_t v) { return std::optional(KZAudioCodecDescription(v)); }},
        {KZMediaItemPropertyAudioProfile, KZAudioProfileDescription},
        {KZMediaItemPropertyAudioSampleFormat, KZAudioSampleFormatDescription},
        {KZMediaItemPropertyContainerFileType,
         [](std::int64_t v) {
             // Either half may be unknown and is then written as "(null)", so this key yields text
             // for any number, unlike the entries whose functions can return no text.
             return std::optional(nullText(KZContainerFamilyDescription(KZContainerFamilyFromContainerFileType(v))) +
                                  " family / " + nullText(KZContainerFileTypeDescription(v)) + " type");
         }},
    };
    auto it = describers.find(key);
    if (it == describers.end()) return std::nullopt;
    return it->second(value.integerValue());
}

bool isDescribedKey(const std::string& key) {
    return key == KZMediaItemPropertyMediaType || key == KZMediaItemPropertyLocalFileLocation ||
           key == KZMediaItemPropertyLocalFileOrigin || key == KZMediaItemPropertyVideoCodecs ||
           key == KZMediaItemPropertyVideoProfile || key == KZMediaItemPropertyAudioCodecs ||
           key == KZMediaItemPropertyAudioProfile || key == KZMediaItemPropertyAudioSampleFormat ||
           key == KZMediaItemPropertyContainerFileType;
}

}  // namespace

// Three outcomes are possible: a key without a description gives the value back unchanged, a known
// code gives its text, and a code outside its table gives none rather than the raw number.
Value KZMediaItem::humanReadableValue(const Value& value, const std::string& key) {
    if (!isDescribedKey(key)) return value;
    auto text = describedText(value, key);
    return text ? Value(*text) : Value();
}

std::string KZMediaItem::description() const {
    return className() + "[" + descriptionAddressText(this) + "] lastModDate=" +
           objectText(valueForProperty(KZMediaItemPropertyLastModificationDate)) +
           " deviceId=" + objectText(valueForProperty(KZMediaItemPropertyDeviceID)) +
           " title=" + objectText(valueForProperty(KZMediaItemPropertyTitle));
}

// Lists one property per line, leaving out those without a value. A described key shows both
// forms, as in "key = 1 (text)", and a code its table does not know shows the raw value alone, so
// nothing stored is hidden.
std::string KZMediaItem::debugDescription() const {
    // Appended rather than joined to a literal in front: GCC 12 at -O3 warns falsely of overlapping copies there.
    std::string out = "<";
    out += className() + " " + descriptionAddressText(this) + ": properties={\n";
    for (const std::string& key : allPropertyKeys()) {
        Value value = valueForProperty(key);
        if (value.isNone()) continue;
        out += "\t" + key + " = " + objectText(value);
        if (auto text = describedText(value, key)) out += " (" + *text + ")";
        out += "\n";
    }
    out += "}>\n";
    return out;
}
