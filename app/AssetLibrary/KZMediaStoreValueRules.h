#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/coredata/ns_managed_object.h"
#include "platform/foundation/value.h"

// Rules shared by the store-backed entities for the values they write to their stored objects.
namespace KZMediaStoreValueRules {

// A map between entity property keys and store attribute names.
using AttributeMap = std::unordered_map<std::string, std::string>;
// The same map read the other way round.
AttributeMap invertedMap(const AttributeMap& map);
// The entry for a key; null for an empty key or one the map lacks.
std::optional<std::string> lookUp(const AttributeMap& map, const std::string& key);
// The stored objects of a to-many relationship.
std::vector<NSManagedObjectPtr> relatedObjects(const NSManagedObjectPtr& object, const std::string& relationship);

// A URL is stored as its absolute string; every other value as it is.
Value storedFormOfValue(const Value& value);

// Whether an update may skip writing: the stored value is present and counts as equal to the new one.
// Texts compare exactly, dates by equality, two integers exactly, other numbers in double precision
// within 0.001, anything else by value equality.
bool storedValueCountsAsEqual(const Value& stored, const Value& value);

// The object's attribute value; none for a null object or a failed read.
Value attributeValue(const NSManagedObjectPtr& object, const std::string& attribute);
// Writes the attribute; failures are ignored (the write is lost, as for an inaccessible object).
void setAttributeValue(const NSManagedObjectPtr& object, const std::string& attribute, const Value& value);
// Keeps the normalized twin of a text attribute in step: a text writes its folded form, a cleared
// text clears the twin, any other value leaves it.
void refreshNormalizedTwin(const NSManagedObjectPtr& object, const std::string& twin, const Value& value);

// Writes the stored form of the value and keeps the attribute's normalized twin (when it has one) in step.
void writeStoredValue(const NSManagedObjectPtr& object, const std::string& attribute, const Value& value,
                      const std::string* twin);
// Writes as writeStoredValue unless the stored value counts as equal; whether it wrote.
bool updateStoredValue(const NSManagedObjectPtr& object, const std::string& attribute, const Value& value,
                       const std::string* twin);

}  // namespace KZMediaStoreValueRules
