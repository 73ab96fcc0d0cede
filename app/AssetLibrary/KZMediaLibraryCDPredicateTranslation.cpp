#include <cstring>

#include "app/AssetLibrary/KZMediaLibraryCDAttributeNames.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

NSPredicatePtr format(const char* text, ValueArray arguments) {
    return NSPredicate::predicateWithFormat(text, arguments);
}

bool isKey(const std::string& key, const char* name) { return key == name; }

// Prefix search over a folded twin: the range [L, U) of folded texts. An empty prefix has no folded
// form, so both bounds are null and no stored value lies between them.
NSPredicatePtr normalizedPrefixPredicate(const std::string& normalized, const std::string& prefix) {
    const std::optional<std::string> lower = KZMediaLibraryCDUtils::normalizedStringForPrefixSearch(prefix);
    if (!lower) return format("%@ <= %K AND %K < %@", {Value(), Value(normalized), Value(normalized), Value()});
    const std::string upper = KZMediaLibraryCDUtils::upperPrefixSearchStringForNormalizedString(*lower);
    // Only a prefix of the last code points has no upper bound; one that folds to nothing bounds an
    // empty range.
    if (upper.empty() && !lower->empty()) return format("%@ <= %K", {Value(*lower), Value(normalized)});
    return format("%@ <= %K AND %K < %@", {Value(*lower), Value(normalized), Value(normalized), Value(upper)});
}

// Equality, text tests, prefix and membership on one attribute, shared by items and groups.
NSPredicatePtr attributePredicate(const std::string& entityName, const std::string& attribute, const Value& value,
                                  int type) {
    switch (type) {
    case KZMediaPredicateComparisonTypeEqualTo:
        return format("%K == %@", {Value(attribute), value});
    case KZMediaPredicateComparisonTypeContains:
        return value.isString() ? format("%K contains[cd] %@", {Value(attribute), value}) : nullptr;
    case KZMediaPredicateComparisonTypeBeginsWith: {
        if (!value.isString()) return nullptr;
        const std::string normalized = KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName(attribute, entityName);
        if (!normalized.empty()) return normalizedPrefixPredicate(normalized, *value.asString());
        return format("%K beginswith[cd] %@", {Value(attribute), value});
    }
    case KZMediaPredicateComparisonTypeIn:
        return value.isArray() ? format("%K IN %@", {Value(attribute), value}) : nullptr;
    case KZMediaPredicateComparisonTypeNotEqualTo:
        return format("%K != %@", {Value(attribute), value});
    default:
        return nullptr;
    }
}

// ANY tests over a to-many key path (group membership, share participants).
NSPredicatePtr anyPathPredicate(const std::string& path, const Value& value, int type) {
    switch (type) {
    case KZMediaPredicateComparisonTypeEqualTo:
        return format("ANY %K == %@", {Value(path), value});
    case KZMediaPredicateComparisonTypeContains:
        return value.isString() ? format("ANY %K contains[cd] %@", {Value(path), value}) : nullptr;
    case KZMediaPredicateComparisonTypeBeginsWith:
        return value.isString() ? format("ANY %K beginswith[cd] %@", {Value(path), value}) : nullptr;
    case KZMediaPredicateComparisonTypeIn:
        return value.isArray() ? format("ANY %K IN %@", {Value(path), value}) : nullptr;
    case KZMediaPredicateComparisonTypeNotEqualTo:
        return format("ANY %K != %@", {Value(path), value});
    default:
        return nullptr;
    }
}

NSPredicatePtr itemPredicate(const std::string& key, const Value& value, int type) {
    if (isKey(key, KZMediaItemPropertyGroupNames)) {
        return anyPathPredicate("groupEntries.group." + storeAttributeForProperty("MediaGroup", KZMediaItemGroupPropertyName),
                                value, type);
    }
    if (isKey(key, KZMediaItemPropertyGroupIDs)) {
        return anyPathPredicate(
            "groupEntries.group." + storeAttributeForProperty("MediaGroup", KZMediaItemGroupPropertyPersistentID), value, type);
    }
    if (isKey(key, KZMediaItemPropertySharedFromIDs)) return anyPathPredicate("shareFromEvents.shareParticipant.shareId", value, type);
    if (isKey(key, KZMediaItemPropertySharedToIDs)) return anyPathPredicate("shareToEvents.shareParticipant.shareId", value, type);

    const std::string attribute = storeAttributeForProperty("MediaItem", key);
    if (attribute.empty()) return nullptr;
    const bool bitKey = isKey(key, KZMediaItemPropertyMediaType) || isKey(key, KZMediaItemPropertyLocalFileLocation);
    switch (type) {
    case KZMediaPredicateComparisonTypeEqualTo:
        if (bitKey) return format("(%K & %@) != 0", {Value(attribute), value});
        break;
    case KZMediaPredicateComparisonTypeNotEqualTo:
        if (bitKey) return format("(%K & %@) == 0", {Value(attribute), value});
        break;
    case KZMediaPredicateComparisonTypeBitsSet:
        return format("(%K & %@) != 0", {Value(attribute), value});
    case KZMediaPredicateComparisonTypeBitsNotSet:
        return format("(%K & %@) == 0", {Value(attribute), value});
    default:
        break;
    }
    return attributePredicate("MediaItem", attribute, value, type);
}

NSPredicatePtr groupPredicate(const std::string& key, const Value& value, int type) {
    if (isKey(key, KZMediaItemGroupPropertyParentGroupIDs)) {
        if (value.isNull()) return format("parentGroup == %@", {value});
        switch (type) {
        case KZMediaPredicateComparisonTypeEqualTo:
            return format("parentGroup.persistentId == %@", {value});
        case KZMediaPredicateComparisonTypeIn:
            return value.isArray() ? format("parentGroup.persistentId IN %@", {value}) : nullptr;
        case KZMediaPredicateComparisonTypeNotEqualTo:
            return format("parentGroup.persistentId != %@", {value});
        default:
            return nullptr;
        }
    }
    const std::string attribute = storeAttributeForProperty("MediaGroup", key);
    if (attribute.empty()) return nullptr;
    return attributePredicate("MediaGroup", attribute, value, type);
}

NSPredicatePtr participantPredicate(const std::string& key, const Value& value, int type) {
    const char* countPath = isKey(key, KZMediaShareParticipantPropertyShareToEvents)     ? "shareToEvents.@count"
                            : isKey(key, KZMediaShareParticipantPropertyShareFromEvents) ? "shareFromEvents.@count"
                                                                                         : nullptr;
    if (countPath) {
        if (type == KZMediaPredicateComparisonTypeEqualTo) return format((std::string(countPath) + " == %@").c_str(), {value});
        if (type == KZMediaPredicateComparisonTypeNotEqualTo) return format((std::string(countPath) + " != %@").c_str(), {value});
        return nullptr;
    }
    const std::string attribute = storeAttributeForProperty("MediaShareParticipant", key);
    if (attribute.empty()) return nullptr;
    return attributePredicate("MediaShareParticipant", attribute, value, type);
}

}  // namespace

NSPredicatePtr KZMediaLibraryCDUtils::predicateForKZPredicate(const KZMediaPropertyPredicate& predicate,
                                                              const std::string& entityName) {
    const std::string& key = predicate.property();
    const Value& value = predicate.value();
    const int type = predicate.comparisonType();
    if (entityName == "MediaItem") return itemPredicate(key, value, type);
    if (entityName == "MediaGroup") return groupPredicate(key, value, type);
    if (entityName == "MediaShareParticipant") return participantPredicate(key, value, type);
    return nullptr;
}
