#include "app/AssetLibrary/KZMediaEntity.h"

#include <map>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"

namespace {

const std::map<std::string, KZMediaSortingType>& sortingTable() {
    static const std::map<std::string, KZMediaSortingType> table{
        {KZMediaItemPropertyPersistentID, KZMediaSortingTypeString},
        {KZMediaItemPropertyTitle, KZMediaSortingTypeString},
        {KZMediaItemPropertyAlbumTitle, KZMediaSortingTypeString},
        {KZMediaItemPropertyArtist, KZMediaSortingTypeString},
        {KZMediaItemPropertyAlbumArtist, KZMediaSortingTypeString},
        {KZMediaItemPropertyAlbumTrackNumber, KZMediaSortingTypeNumber},
        {KZMediaItemPropertyGenre, KZMediaSortingTypeString},
        {KZMediaItemPropertyComposer, KZMediaSortingTypeString},
        {KZMediaItemPropertyReleaseDate, KZMediaSortingTypeDate},
        {KZMediaItemPropertyPodcastTitle, KZMediaSortingTypeString},
        {KZMediaItemPropertyPlayCount, KZMediaSortingTypeNumber},
        {KZMediaItemPropertyLastPlayedDate, KZMediaSortingTypeDate},
        {KZMediaItemPropertyLastModificationDate, KZMediaSortingTypeDate},
        {KZMediaItemPropertyLibraryInsertionDate, KZMediaSortingTypeDate},
        {KZMediaItemPropertyLastSharedFromDate, KZMediaSortingTypeDate},
        {KZMediaItemPropertyLastSharedToDate, KZMediaSortingTypeDate},
        {KZMediaItemPropertyDescription, KZMediaSortingTypeString},
        {KZMediaItemPropertyAssetFileSize, KZMediaSortingTypeNumber},
        {KZMediaItemGroupPropertyName, KZMediaSortingTypeString},
        {KZMediaItemGroupPropertyPersistentID, KZMediaSortingTypeString},
        {KZMediaItemGroupPropertyDeviceID, KZMediaSortingTypeString},
        {KZMediaItemGroupPropertyLastModificationDate, KZMediaSortingTypeDate},
        {KZMediaItemGroupPropertyLibraryInsertionDate, KZMediaSortingTypeDate},
        {KZMediaShareParticipantPropertyEmail, KZMediaSortingTypeString},
        {KZMediaShareParticipantPropertyID, KZMediaSortingTypeString},
        {KZMediaShareParticipantPropertyLastSharedToDate, KZMediaSortingTypeDate},
        {KZMediaShareParticipantPropertyLastSharedFromDate, KZMediaSortingTypeDate},
        {KZMediaShareParticipantPropertyFirstName, KZMediaSortingTypeString},
        {KZMediaShareParticipantPropertyLastName, KZMediaSortingTypeString},
        {KZMediaShareParticipantPropertyIDTypeName, KZMediaSortingTypeString},
        {KZMediaShareParticipantPropertyOwnerID, KZMediaSortingTypeString},
        {KZMediaShareToEventPropertyShareDate, KZMediaSortingTypeDate},
        {KZMediaShareFromEventPropertyShareDate, KZMediaSortingTypeDate},
    };
    return table;
}

bool isBitMaskKey(const std::string& key) {
    return key == KZMediaItemPropertyMediaType || key == KZMediaItemPropertyLocalFileLocation;
}

}  // namespace

KZMediaEntityPtr KZMediaEntity::copy() const {
    return std::make_shared<KZMediaEntity>(properties());
}

Value KZMediaEntity::valueForProperty(const std::string& key) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? Value() : it->second;
}

void KZMediaEntity::setValue(const Value& value, const std::string& key) {
    auto it = properties_.find(key);
    if (value.isNone()) {
        if (it != properties_.end()) properties_.erase(it);
        return;
    }
    if (it != properties_.end() && it->second == value) return;
    properties_[key] = value;
}

void KZMediaEntity::enumerateValuesForProperties(const std::vector<std::string>& keys, const Visitor& visitor) const {
    bool stop = false;
    for (const std::string& key : keys) {
        Value value = valueForProperty(key);
        if (value.isNone()) continue;
        visitor(key, value, stop);
        if (stop) return;
    }
}

void KZMediaEntity::enumerateValueForAllPropertiesUsingBlock(const Visitor& visitor) const {
    bool stop = false;
    for (const auto& [key, value] : properties()) {
        visitor(key, value, stop);
        if (stop) return;
    }
}

bool KZMediaEntity::isValueForProperty(const std::string& key, const Value& value) const {
    if (key.empty()) return false;
    Value current = valueForProperty(key);
    if (current.isNone()) return value.isNone();
    if (value.isNone()) return false;
    return current == value;
}

bool KZMediaEntity::updateEntityWithProperties(const ValueDictionary& properties) {
    bool written = false;
    for (const auto& [key, value] : properties) {
        if (value.isNone()) continue;
        auto it = properties_.find(key);
        if (it != properties_.end() && it->second == value) continue;
        properties_[key] = value;
        written = true;
    }
    return written;
}

bool KZMediaEntity::matchesFilterPredicate(const KZMediaPropertyPredicate& predicate) const {
    return entityMatchesFilterPredicate(*this, predicate);
}

bool KZMediaEntity::matchesAllFilterPredicates(const KZMediaPropertyPredicates& predicates) const {
    return entityMatchesAllFilterPredicates(*this, predicates);
}

bool KZMediaEntity::canSortByProperty(const std::string& key) {
    return sortingTypeForProperty(key) != KZMediaSortingTypeNone;
}

KZMediaSortingType KZMediaEntity::sortingTypeForProperty(const std::string& key) {
    if (key.empty()) return KZMediaSortingTypeNone;
    const auto& table = sortingTable();
    auto it = table.find(key);
    return it == table.end() ? KZMediaSortingTypeNone : it->second;
}

KZMediaSortOrder KZMediaEntity::naturalSortingOrderForType(int sortingType) {
    if (sortingType == KZMediaSortingTypeNumber || sortingType == KZMediaSortingTypeDate) {
        return KZMediaSortOrderDescending;
    }
    return KZMediaSortOrderAscending;
}

bool KZMediaEntity::entityMatchesFilterPredicate(const KZMediaEntity& entity, const KZMediaPropertyPredicate& predicate) {
    Value value = entity.valueForProperty(predicate.property());
    if (value.isNone()) return false;
    const Value& wanted = predicate.value();
    switch (predicate.comparisonType()) {
    case KZMediaPredicateComparisonTypeEqualTo:
    case KZMediaPredicateComparisonTypeNotEqualTo: {
        bool match;
        if (isBitMaskKey(predicate.property())) {
            match = value.isNumber() && wanted.isNumber() && (value.integerValue() & wanted.integerValue()) != 0;
        } else {
            match = value == wanted;
        }
        return predicate.comparisonType() == KZMediaPredicateComparisonTypeEqualTo ? match : !match;
    }
    case KZMediaPredicateComparisonTypeContains:
        return value.isString() && wanted.isString() && value.asString()->find(*wanted.asString()) != std::string::npos;
    case KZMediaPredicateComparisonTypeBitsSet:
    case KZMediaPredicateComparisonTypeBitsNotSet: {
        if (!value.isNumber() || !wanted.isNumber()) return true;
        bool common = (value.integerValue() & wanted.integerValue()) != 0;
        return predicate.comparisonType() == KZMediaPredicateComparisonTypeBitsSet ? common : !common;
    }
    case KZMediaPredicateComparisonTypeBeginsWith:
        return value.isString() && wanted.isString() && value.asString()->rfind(*wanted.asString(), 0) == 0;
    case KZMediaPredicateComparisonTypeIn: {
        // Membership of the entity's value among the predicate's values, as the store evaluates it.
        const auto* candidates = wanted.asArray();
        if (!candidates) return value == wanted;
        for (const Value& candidate : *candidates) {
            if (candidate == value) return true;
        }
        return false;
    }
    default:
        return true;
    }
}

bool KZMediaEntity::entityMatchesAllFilterPredicates(const KZMediaEntity& entity, const KZMediaPropertyPredicates& predicates) {
    for (const auto& predicate : predicates) {
        if (!KZMediaQuery::isPredicateNecessary(*predicate)) continue;
        if (!entity.matchesFilterPredicate(*predicate)) return false;
    }
    return true;
}

bool KZMediaEntity::entityMatchesAnyFilterPredicates(const KZMediaEntity& entity, const KZMediaPropertyPredicates& predicates) {
    for (const auto& predicate : predicates) {
        if (!KZMediaQuery::isPredicateNecessary(*predicate)) continue;
        if (entity.matchesFilterPredicate(*predicate)) return true;
    }
    return false;
}

bool KZMediaEntity::allEntitiesMatchFilterPredicate(const std::vector<KZMediaEntityPtr>& entities,
                                                    const KZMediaPropertyPredicate& predicate) {
    for (const auto& entity : entities) {
        if (!entity->matchesFilterPredicate(predicate)) return false;
    }
    return true;
}

bool KZMediaEntity::anyEntitiesMatchFilterPredicate(const std::vector<KZMediaEntityPtr>& entities,
                                                    const KZMediaPropertyPredicate& predicate) {
    for (const auto& entity : entities) {
        if (entity->matchesFilterPredicate(predicate)) return true;
    }
    return false;
}
