#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"

namespace {

// The objects of the entity that the flag rule keeps, in order.
std::vector<NSManagedObjectPtr> keptObjects(const std::vector<NSManagedObjectPtr>& objects, const char* entityName,
                                            bool includeInvalidObjects) {
    std::vector<NSManagedObjectPtr> kept;
    kept.reserve(objects.size());
    for (const auto& object : objects) {
        if (!object || (!includeInvalidObjects && !KZMediaLibraryCDUtils_IsValidManagedObject(object))) continue;
        const NSEntityDescriptionPtr entity = KZMediaLibraryCDUtils_ManagedObjectEntityDescription(object);
        if (!entity || entity->name() != entityName) continue;
        kept.push_back(object);
    }
    return kept;
}

// The kept objects of the entity, each made into an entity by `make`.
template <class Result, class Make>
std::vector<Result> convertObjects(const std::vector<NSManagedObjectPtr>& objects, const char* entityName,
                                   bool includeInvalidObjects, Make make) {
    std::vector<Result> results;
    results.reserve(objects.size());
    for (const auto& object : keptObjects(objects, entityName, includeInvalidObjects)) {
        if (Result result = make(object)) results.push_back(std::move(result));
    }
    return results;
}

template <class Entity>
std::vector<KZMediaEntityPtr> conversionAsEntities(const std::vector<std::shared_ptr<Entity>>& list) {
    return {list.begin(), list.end()};
}

}  // namespace

std::vector<NSManagedObjectIDPtr> KZMediaLibraryCDUtils::managedObjectIdsForKey(const std::string& key,
                                                                                const ValueDictionary& userInfo) {
    std::vector<NSManagedObjectIDPtr> ids;
    if (key.empty()) return ids;
    auto entry = userInfo.find(key);
    if (entry == userInfo.end() || !entry->second.isArray()) return ids;
    for (const Value& element : *entry->second.asArray()) {
        if (auto object = element.asObjectOf<NSManagedObject>()) ids.push_back(object->objectID());
    }
    return ids;
}

std::vector<NSManagedObjectIDPtr> KZMediaLibraryCDUtils::objectIDsFromManagedObjects(
    const std::vector<NSManagedObjectPtr>& objects) {
    std::vector<NSManagedObjectIDPtr> ids;
    ids.reserve(objects.size());
    for (const auto& object : objects) {
        if (object) ids.push_back(object->objectID());
    }
    return ids;
}

std::vector<NSManagedObjectIDPtr> KZMediaLibraryCDUtils::objectIDsFromManagedObjectSet(
    const std::vector<NSManagedObjectPtr>& objects) {
    return objectIDsFromManagedObjects(objects);
}

std::vector<NSManagedObjectPtr> KZMediaLibraryCDUtils::managedObjectsFromObjectIDs(
    const std::vector<NSManagedObjectIDPtr>& ids, const std::shared_ptr<NSManagedObjectContext>& context,
    bool includeInvalidObjects) {
    std::vector<NSManagedObjectPtr> objects;
    objects.reserve(ids.size());
    for (const auto& id : ids) {
        NSManagedObjectPtr object = KZMediaLibraryCDUtils_ObjectWithID(context, id);
        if (object && (includeInvalidObjects || KZMediaLibraryCDUtils_IsValidManagedObject(object))) {
            objects.push_back(std::move(object));
        }
    }
    return objects;
}

std::vector<NSManagedObjectPtr> KZMediaLibraryCDUtils::managedObjectsFromCachedRows(
    const NSCachedRows& cached, const std::shared_ptr<NSManagedObjectContext>& context, bool includeInvalidObjects) {
    if (!context) return {};
    std::vector<NSManagedObjectPtr> loaded;
    try {
        loaded = context->objectsWithIDs(cached);
    } catch (...) {
        return managedObjectsFromObjectIDs(cached.ids, context, includeInvalidObjects);
    }
    std::vector<NSManagedObjectPtr> objects;
    objects.reserve(loaded.size());
    for (auto& object : loaded) {
        if (object && (includeInvalidObjects || KZMediaLibraryCDUtils_IsValidManagedObject(object))) {
            objects.push_back(std::move(object));
        }
    }
    return objects;
}

std::vector<KZMediaItemPtr> KZMediaLibraryCDUtils::queryResultsFromManagedItems(
    const std::vector<NSManagedObjectPtr>& objects, const std::shared_ptr<NSManagedObjectContext>&,
    bool includeInvalidObjects) {
    return KZMediaItemCD::initWithManagedObjects(keptObjects(objects, "MediaItem", includeInvalidObjects));
}

std::vector<KZMediaItemGroupPtr> KZMediaLibraryCDUtils::queryResultsFromManagedGroups(
    const std::vector<NSManagedObjectPtr>& objects, const std::string& itemSortKey, int itemSortOrder,
    const std::string& childGroupSortKey, int childGroupSortOrder, const std::shared_ptr<NSManagedObjectContext>&,
    bool includeInvalidObjects) {
    return convertObjects<KZMediaItemGroupPtr>(
        objects, "MediaGroup", includeInvalidObjects, [&](const NSManagedObjectPtr& object) {
            return KZMediaItemGroupPtr(KZMediaItemGroupCD::mediaItemGroupWithMediaGroup(
                object, itemSortKey, itemSortOrder, childGroupSortKey, childGroupSortOrder));
        });
}

std::vector<KZMediaShareParticipantPtr> KZMediaLibraryCDUtils::queryResultsFromManagedShareParticipants(
    const std::vector<NSManagedObjectPtr>& objects, const std::shared_ptr<NSManagedObjectContext>&,
    bool includeInvalidObjects) {
    return convertObjects<KZMediaShareParticipantPtr>(
        objects, "MediaShareParticipant", includeInvalidObjects, [](const NSManagedObjectPtr& object) {
            return KZMediaShareParticipantPtr(KZMediaShareParticipantCD::initWithMediaShareParticipant(object));
        });
}

std::vector<KZMediaItemPtr> KZMediaLibraryCDUtils::queryResultsFromManagedItemIds(
    const std::vector<NSManagedObjectIDPtr>& ids, const std::shared_ptr<NSManagedObjectContext>& context,
    bool includeInvalidObjects) {
    return queryResultsFromManagedItems(managedObjectsFromObjectIDs(ids, context, includeInvalidObjects), context,
                                        includeInvalidObjects);
}

std::vector<KZMediaItemGroupPtr> KZMediaLibraryCDUtils::queryResultsFromManagedGroupIds(
    const std::vector<NSManagedObjectIDPtr>& ids, const std::string& itemSortKey, int itemSortOrder,
    const std::string& childGroupSortKey, int childGroupSortOrder, const std::shared_ptr<NSManagedObjectContext>& context,
    bool includeInvalidObjects) {
    return queryResultsFromManagedGroups(managedObjectsFromObjectIDs(ids, context, includeInvalidObjects), itemSortKey,
                                         itemSortOrder, childGroupSortKey, childGroupSortOrder, context,
                                         includeInvalidObjects);
}

std::vector<KZMediaShareParticipantPtr> KZMediaLibraryCDUtils::queryResultsFromManagedShareParticipantIds(
    const std::vector<NSManagedObjectIDPtr>& ids, const std::shared_ptr<NSManagedObjectContext>& context,
    bool includeInvalidObjects) {
    return queryResultsFromManagedShareParticipants(managedObjectsFromObjectIDs(ids, context, includeInvalidObjects),
                                                    context, includeInvalidObjects);
}

std::vector<KZMediaEntityPtr> KZMediaLibraryCDUtils::queryResultsFromManagedObjects(
    const std::vector<NSManagedObjectPtr>& objects, const KZMediaQuery& query,
    const std::shared_ptr<NSManagedObjectContext>& context, bool includeInvalidObjects) {
    if (query.queryType() == KZMediaQueryTypeItem) {
        return conversionAsEntities(queryResultsFromManagedItems(objects, context, includeInvalidObjects));
    }
    if (KZMediaQuery::isGroupQuery(query)) {
        return conversionAsEntities(queryResultsFromManagedGroups(objects, query.itemSortingKey(), query.itemSortingOrder(),
                                                        query.collectionSortingKey(), query.collectionSortingOrder(),
                                                        context, includeInvalidObjects));
    }
    if (KZMediaQuery::isShareParticipantQuery(query)) {
        return conversionAsEntities(queryResultsFromManagedShareParticipants(objects, context, includeInvalidObjects));
    }
    return {};
}

std::vector<KZMediaEntityPtr> KZMediaLibraryCDUtils::queryResultsFromManagedObjectIds(
    const std::vector<NSManagedObjectIDPtr>& ids, const KZMediaQuery& query,
    const std::shared_ptr<NSManagedObjectContext>& context, bool includeInvalidObjects) {
    return queryResultsFromManagedObjects(managedObjectsFromObjectIDs(ids, context, includeInvalidObjects), query, context,
                                          includeInvalidObjects);
}

std::vector<KZMediaEntityPtr> KZMediaLibraryCDUtils::queryResultsFromCachedRows(
    const NSCachedRows& cached, const KZMediaQuery& query, const std::shared_ptr<NSManagedObjectContext>& context,
    bool includeInvalidObjects) {
    return queryResultsFromManagedObjects(managedObjectsFromCachedRows(cached, context, includeInvalidObjects), query,
                                          context, includeInvalidObjects);
}

std::vector<KZMediaEntityPtr> KZMediaLibraryCDUtils::queryResultsFromCachedRows(
    const NSCachedRows& cached, const KZMediaQuery& query, const std::shared_ptr<NSManagedObjectContext>& context,
    bool includeInvalidObjects, const std::vector<KZMediaItemCDPtr>& preparedItems) {
    if (query.queryType() != KZMediaQueryTypeItem || preparedItems.size() != cached.ids.size() || !context) {
        return queryResultsFromCachedRows(cached, query, context, includeInvalidObjects);
    }
    std::vector<NSManagedObjectPtr> loaded;
    try {
        loaded = context->objectsWithIDs(cached);
    } catch (...) {
        return queryResultsFromCachedRows(cached, query, context, includeInvalidObjects);
    }
    // As managedObjectsFromCachedRows and keptObjects keep them, each with the item made at its index.
    std::vector<NSManagedObjectPtr> kept;
    std::vector<KZMediaItemCDPtr> items;
    kept.reserve(loaded.size());
    items.reserve(loaded.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const NSManagedObjectPtr& object = loaded[i];
        if (!object || (!includeInvalidObjects && !KZMediaLibraryCDUtils_IsValidManagedObject(object))) continue;
        const NSEntityDescriptionPtr entity = KZMediaLibraryCDUtils_ManagedObjectEntityDescription(object);
        if (!entity || entity->name() != "MediaItem") continue;
        kept.push_back(object);
        items.push_back(preparedItems[i]);
    }
    return conversionAsEntities(KZMediaItemCD::initWithManagedObjects(kept, items));
}
