#include <utility>

#include "app/AssetLibrary/KZMediaAdjustedProperties.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaShareEventsCD.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"

void KZMediaLibraryCDUtils::setNormalizedStringAttributeFromValue(const Value& value, const std::string& attributeName,
                                                                  const NSManagedObjectPtr& managedObject,
                                                                  const std::string& entityName) {
    const std::string twin = normalizedAtttributeNameForAttributeName(attributeName, entityName);
    if (twin.empty() || !managedObject) return;
    if (const std::string* text = value.asString()) {
        const std::optional<std::string> folded = normalizedStringForPrefixSearch(*text);
        KZMediaLibraryCDUtils_PropertySet(managedObject, twin, folded ? Value(*folded) : Value());
    } else if (value.isNone() || value.isNull()) {
        // A cleared text clears its twin, so sorting and prefix search stop finding the old text.
        KZMediaLibraryCDUtils_PropertySet(managedObject, twin, Value());
    }
}

bool KZMediaLibraryCDUtils::setPropertiesOnMediaItem(const ValueDictionary& properties, const NSManagedObjectPtr& mediaItem,
                                                     bool update, const Value& operationTags) {
    KZMediaAdjustedProperties adjusted(properties);
    return setPropertiesOnMediaItem(adjusted, mediaItem, update, operationTags);
}

bool KZMediaLibraryCDUtils::setPropertiesOnMediaItem(KZMediaAdjustedProperties& properties,
                                                     const NSManagedObjectPtr& mediaItem, bool update,
                                                     const Value& operationTags) {
    applyReconciliationRules(properties, update, mediaItem, operationTags);
    if (update) return KZMediaItemCD::updatePropertiesInManagedObject(properties, mediaItem);
    KZMediaItemCD::setPropertiesInManagedObject(properties, mediaItem);
    return true;
}

bool KZMediaLibraryCDUtils::setPropertiesOfItemOnMediaItem(const KZMediaItem& item, const NSManagedObjectPtr& mediaItem,
                                                           bool update, const Value& operationTags) {
    if (auto properties = item.storeProperties()) return setPropertiesOnMediaItem(*properties, mediaItem, update, operationTags);
    return setPropertiesOnMediaItem(item.propertiesWithoutArtworks(), mediaItem, update, operationTags);
}

bool KZMediaLibraryCDUtils::setPropertiesOnMediaShareParticipant(const ValueDictionary& properties,
                                                                 const NSManagedObjectPtr& participant, bool update) {
    if (update) return KZMediaShareParticipantCD::updatePropertiesInManagedObject(properties, participant);
    KZMediaShareParticipantCD::setPropertiesInManagedObject(properties, participant);
    return true;
}

bool KZMediaLibraryCDUtils::setPropertiesOnMediaShareToEvent(const ValueDictionary& properties,
                                                             const NSManagedObjectPtr& event, bool update) {
    if (update) return KZMediaShareToEventCD::updatePropertiesInManagedObject(properties, event);
    KZMediaShareToEventCD::setPropertiesInManagedObject(properties, event);
    return true;
}

bool KZMediaLibraryCDUtils::setPropertiesOnMediaShareFromEvent(const ValueDictionary& properties,
                                                               const NSManagedObjectPtr& event, bool update) {
    if (update) return KZMediaShareFromEventCD::updatePropertiesInManagedObject(properties, event);
    KZMediaShareFromEventCD::setPropertiesInManagedObject(properties, event);
    return true;
}
