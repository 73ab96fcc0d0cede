/*
 * Decides how property values go into stored objects, when a write can be skipped, and how a
 * text's folded twin follows it. An update reads the attribute, compares it with the stored form
 * of the new value and writes only on a difference; the write then hands that same stored form to
 * the twin. An attribute with a twin has to be written through writeStoredValue or
 * updateStoredValue, since setAttributeValue alone leaves the twin as it was.
 */
#include "app/AssetLibrary/KZMediaStoreValueRules.h"

#include <cmath>

#include "platform/coredata/string_folding.h"

namespace KZMediaStoreValueRules {

Value storedFormOfValue(const Value& value) {
    if (const NSURL* url = value.asURL()) return Value(url->absoluteString());
    return value;
}

bool storedValueCountsAsEqual(const Value& stored, const Value& value) {
    // An empty attribute never counts as equal, so clearing one that is already empty still writes
    // and makes updateStoredValue return true.
    if (stored.isNone() || stored.isNull()) return false;
    if (value.isString()) return stored.isString() && *stored.asString() == *value.asString();
    if (value.isDate()) return stored.isDate() && *stored.asDate() == *value.asDate();
    if (value.isNumber()) {
        if (!stored.isNumber()) return false;
        bool integers = stored.type() != Value::Type::Double && value.type() != Value::Type::Double;
        if (integers) return stored.integerValue() == value.integerValue();
        // Reached when at least one side is a double: 2 and 2.0004 count as equal, 2 and 2.5 do
        // not.
        return std::fabs(stored.doubleValue() - value.doubleValue()) < 0.001;
    }
    return stored == value;
}

Value attributeValue(const NSManagedObjectPtr& object, const std::string& attribute) {
    // valueForKey loads the object itself and gives none when it is inaccessible or its row is gone.
    return object ? object->valueForKey(attribute) : Value();
}

void setAttributeValue(const NSManagedObjectPtr& object, const std::string& attribute, const Value& value) {
    if (object) object->setValue(value, attribute);
}

void refreshNormalizedTwin(const NSManagedObjectPtr& object, const std::string& twin, const Value& value) {
    if (!object) return;
    if (const std::string* text = value.asString()) {
        // An empty text has no search form.
        object->setValue(text->empty() ? Value() : Value(foldedString(*text, NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch)),
                         twin);
    } else if (value.isNone() || value.isNull()) {
        object->setValue(Value(), twin);
    }
}

void writeStoredValue(const NSManagedObjectPtr& object, const std::string& attribute, const Value& value,
                      const std::string* twin) {
    const Value stored = storedFormOfValue(value);
    setAttributeValue(object, attribute, stored);
    // The twin gets the stored form, so a URL arrives here as text and is folded like one.
    if (twin) refreshNormalizedTwin(object, *twin, stored);
}

bool updateStoredValue(const NSManagedObjectPtr& object, const std::string& attribute, const Value& value,
                       const std::string* twin) {
    if (storedValueCountsAsEqual(attributeValue(object, attribute), storedFormOfValue(value))) return false;
    writeStoredValue(object, attribute, value, twin);
    return true;
}

}  // namespace KZMediaStoreValueRules

KZMediaStoreValueRules::AttributeMap KZMediaStoreValueRules::invertedMap(const AttributeMap& map) {
    AttributeMap inverse;
    // emplace keeps the first entry, and an unordered map has no fixed order: if two keys share an
    // attribute, either may win. Only a one-to-one map inverts without loss.
    for (const auto& [key, attribute] : map) inverse.emplace(attribute, key);
    return inverse;
}

std::optional<std::string> KZMediaStoreValueRules::lookUp(const AttributeMap& map, const std::string& key) {
    if (key.empty()) return std::nullopt;
    auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

std::vector<NSManagedObjectPtr> KZMediaStoreValueRules::relatedObjects(const NSManagedObjectPtr& object,
                                                                       const std::string& relationship) {
    std::vector<NSManagedObjectPtr> objects;
    Value related = attributeValue(object, relationship);
    if (const auto* members = related.asArray()) {
        for (const auto& member : *members) {
            // Members that are not managed objects are left out; a null object or a value that is
            // no array gives an empty list.
            if (auto managed = member.asObjectOf<NSManagedObject>()) objects.push_back(managed);
        }
    }
    return objects;
}
