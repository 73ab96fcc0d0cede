#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaStoreValueRules.h"

namespace {

bool isPresent(const Value& value) {
    return !value.isNone() && !value.isNull();
}

}  // namespace

KZMediaLibraryCDUtils::ManagedObjectsByPersistentId KZMediaLibraryCDUtils::mediaItemsInFetchedGroups(
    const std::vector<NSManagedObjectPtr>& managedGroups, const std::vector<KZMediaItemGroupPtr>& groups) {
    ManagedObjectsByPersistentId items;
    for (const auto& group : managedGroups) {
        for (const auto& entry : KZMediaStoreValueRules::relatedObjects(group, "entries")) {
            auto item = KZMediaLibraryCDUtils_PropertyGet(entry, "item").asObjectOf<NSManagedObject>();
            const std::string persistentId = KZMediaLibraryCDUtils_PropertyGet(item, "persistentId").stringValue();
            if (!persistentId.empty()) items[persistentId] = item;
        }
    }
    for (const auto& group : groups) {
        if (!group) continue;
        for (const auto& item : group->items()) {
            if (item) items.erase(item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue());
        }
    }
    return items;
}

KZMediaLibraryCDUtils::ManagedObjectsByPersistentId KZMediaLibraryCDUtils::mediaItemsForDeviceId(
    const std::string& deviceId, const std::shared_ptr<NSManagedObjectContext>& context) {
    ManagedObjectsByPersistentId items;
    if (deviceId.empty()) return items;
    NSFetchRequestPtr request = fetchRequestFromQuery(*KZMediaQuery::queryForAllItemsFromDevice(deviceId, ""));
    // The query's default title order would only cost time: the result is keyed.
    request->setSortDescriptors({});
    const auto fetched = KZMediaLibraryCDUtils_ExecuteFetchRequest(context, request, nullptr);
    if (!fetched) return items;
    for (const auto& item : *fetched) {
        const std::string persistentId = KZMediaLibraryCDUtils_PropertyGet(item, "persistentId").stringValue();
        if (!persistentId.empty()) items[persistentId] = item;
    }
    return items;
}

ValueArray KZMediaLibraryCDUtils::propertiesWithName(const std::string& key, const std::vector<KZMediaEntityPtr>& entities) {
    ValueArray values;
    for (const auto& entity : entities) {
        if (!entity) continue;
        Value value = entity->valueForProperty(key);
        if (isPresent(value)) values.push_back(std::move(value));
    }
    return values;
}

Value KZMediaLibraryCDUtils::firstNonNilValueForProperty(const std::string& key,
                                                         const std::vector<KZMediaEntityPtr>& entities) {
    for (const auto& entity : entities) {
        if (!entity) continue;
        Value value = entity->valueForProperty(key);
        if (isPresent(value)) return value;
    }
    return Value();
}

void KZMediaLibraryCDUtils::prefetchDataForManagedObjects(const std::vector<NSManagedObjectPtr>& objects) {
    for (const auto& object : objects) {
        const NSEntityDescriptionPtr entity = KZMediaLibraryCDUtils_ManagedObjectEntityDescription(object);
        if (!entity || entity->name() != "MediaItem") continue;
        // Loading is what reading any attribute would do first.
        KZMediaLibraryCDUtils_IsValidManagedObject(object);
    }
}

std::size_t KZMediaLibraryCDUtils::deleteManagedObjectsObtainedByQuery(const KZMediaQuery& query,
                                                                       const std::shared_ptr<NSManagedObjectContext>& context,
                                                                       NSErrorPtr* error) {
    const auto fetched = KZMediaLibraryCDUtils_ExecuteFetchRequest(context, fetchRequestFromQuery(query), error);
    if (!fetched) return 0;
    KZMediaLibraryCDUtils_DeleteObjects(context, *fetched);
    return fetched->size();
}
