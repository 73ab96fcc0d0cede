#include "app/AssetLibrary/KZMediaLibraryCDAttributeNames.h"

#include <optional>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"

// The store-backed classes own the property-to-attribute maps; this answers from them by entity name.
std::string storeAttributeForProperty(const std::string& entityName, const std::string& key) {
    std::optional<std::string> attribute;
    if (entityName == "MediaItem") {
        attribute = KZMediaItemCD::managedObjectAttributeForMediaItemProperty(key);
    } else if (entityName == "MediaGroup") {
        attribute = KZMediaItemGroupCD::managedObjectAttributeForMediaItemGroupProperty(key);
    } else if (entityName == "MediaShareParticipant") {
        attribute = KZMediaShareParticipantCD::managedObjectAttributeForMediaShareParticipantProperty(key);
    }
    return attribute.value_or("");
}
