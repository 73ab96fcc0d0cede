/*
 * Turns the saves and changes of the main and import contexts into library-did-change
 * notifications about media items and groups. Before a main save the change masks of updated
 * objects are recorded; after it, or after a change in the main context, the object ids are sorted
 * into item and group dictionaries and the result is posted on the main queue. An import save is
 * not posted itself: it is merged into the main context, and the change this causes is reported
 * with the import's tags. Both kinds of save are also merged into the fetch context on its own
 * queue.
 */
#include <memory>
#include <set>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {
// Compared for equality with an item's stored location, not tested as a bit: a location of 8 is
// counted, one of 12 would not be, although the locations are also combined with OR for the
// notification.
constexpr std::int64_t kCameraRollLocation = 8;

// The three kind tests each accept an item key and a group key. The refreshed keys match none of
// them, so refreshed objects get both the summary values and the live entities, but no change
// masks.
bool isInsertedKind(const std::string& key) {
    return key == KZMediaItemsInsertedInfoKey || key == KZMediaItemGroupsInsertedInfoKey;
}
bool isUpdatedKind(const std::string& key) {
    return key == KZMediaItemsUpdatedInfoKey || key == KZMediaItemGroupsUpdatedInfoKey;
}
bool isDeletedKind(const std::string& key) {
    return key == KZMediaItemsDeletedInfoKey || key == KZMediaItemGroupsDeletedInfoKey;
}

bool isEntity(const NSManagedObjectPtr& object, const char* name) {
    NSEntityDescriptionPtr entity = KZMediaLibraryCDUtils_ManagedObjectEntityDescription(object);
    return entity && entity->name() == name;
}

ValueArray stringValues(const std::set<std::string>& strings) {
    ValueArray array;
    for (const std::string& text : strings) array.emplace_back(text);
    return array;
}

// The entities listed under the entity key of one sub-dictionary.
template <class Entity>
std::vector<std::shared_ptr<Entity>> listedEntities(const ValueDictionary& userInfo, const char* kindKey, const char* listKey) {
    std::vector<std::shared_ptr<Entity>> entities;
    const Value info(userInfo);
    const Value list = info[kindKey][listKey];
    if (!list.isArray()) return entities;
    for (const Value& element : *list.asArray()) {
        if (auto entity = element.asObjectOf<Entity>()) entities.push_back(entity);
    }
    return entities;
}

// Lists the live entities of the ids (those of the main context's pool whose first entity is of
// the kind) under the entities key; for updates, hands each its change mask (recorded at will-save
// for a did-save, else computed from the object) and lists their union under the mask key.
template <class Entity, class Masks, class MaskOfEntity>
void addLiveEntities(ValueDictionary& info, const std::shared_ptr<KZMediaLibraryNotificationPool>& pool,
                     const std::vector<NSManagedObjectIDPtr>& ids, bool updated, bool fromDidSave,
                     Masks& recordedMasks, MaskOfEntity maskOfEntity, const char* entitiesKey,
                     const char* maskKey) {
    // Union of the masks handed out below: entities with masks 2 and 8 give 10. If it stays 0, the
    // mask key is left out.
    std::uint64_t total = 0;
    ValueArray entities;
    for (const NSManagedObjectIDPtr& id : ids) {
        if (!pool) break;
        std::vector<KZMediaEntityPtr> live = pool->mediaEntitiesForManagedObjectID(id);
        // The item and group calls receive the same ids, so this test is what keeps groups out of
        // the item list and items out of the group list.
        if (live.empty() || !std::dynamic_pointer_cast<Entity>(live.front())) continue;
        for (const KZMediaEntityPtr& entity : live) {
            auto typed = std::dynamic_pointer_cast<Entity>(entity);
            if (updated && typed) {
                std::uint64_t mask = 0;
                // Core Data no longer reports an object's changed values once it is saved, so a
                // did-save has to use the mask taken beforehand. An id without a recorded mask
                // gets 0, and that 0 is still set on the entity, replacing any earlier mask.
                if (fromDidSave) {
                    auto recorded = recordedMasks.find(id);
                    if (recorded != recordedMasks.end()) mask = recorded->second;
                } else {
                    mask = maskOfEntity(*typed);
                }
                typed->setChangedProperties(mask);
                total |= mask;
            }
            entities.emplace_back(entity);
        }
    }
    if (!entities.empty()) info[entitiesKey] = Value(std::move(entities));
    if (updated && total) info[maskKey] = Value(static_cast<long long>(total));
    // Cleared only after the loop, because several entities of one id look up the same entry. The
    // masks serve a single pass over updated ids, even one without a pool, so a later notification
    // cannot pick them up again.
    if (updated) recordedMasks.clear();
}
}  // namespace

void KZMediaLibrary::observeContexts() {
    // shared_from_this needs a shared pointer that already owns the library, so this cannot run
    // from the constructor. The handlers hold a weak pointer; a strong one would keep the library
    // alive for as long as they are registered.
    std::weak_ptr<KZMediaLibrary> weak = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    auto handler = [weak](void (KZMediaLibrary::*method)(const NSNotification&)) {
        return [weak, method](const NSNotification& notification) {
            if (auto library = weak.lock()) (library.get()->*method)(notification);
        };
    };
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, NSManagedObjectContextWillSaveNotification, Value(mainQueueContext_),
                       handler(&KZMediaLibrary::mainContextWillSave));
    center.addObserver(this, NSManagedObjectContextDidSaveNotification, Value(mainQueueContext_),
                       handler(&KZMediaLibrary::mainContextDidSave));
    center.addObserver(this, NSManagedObjectContextObjectsDidChangeNotification, Value(mainQueueContext_),
                       handler(&KZMediaLibrary::mainContextObjectsDidChange));
    center.addObserver(this, NSManagedObjectContextDidSaveNotification, Value(importQueueContext_),
                       handler(&KZMediaLibrary::importContextDidSave));
}

void KZMediaLibrary::mainContextWillSave(const NSNotification&) {
    // A save that fails after this point posts no did-save and leaves its masks behind, so both
    // maps start empty each time.
    mediaItemPropertiesChanged_.clear();
    mediaItemGroupPropertiesChanged_.clear();
    for (const NSManagedObjectPtr& object : KZMediaLibraryCDUtils_UpdatedObjects(mainQueueContext_)) {
        if (isEntity(object, "MediaItem")) {
            mediaItemPropertiesChanged_[object->objectID()] = KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItem(object);
        } else if (isEntity(object, "MediaGroup")) {
            mediaItemGroupPropertiesChanged_[object->objectID()] =
                KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItemGroup(object);
        }
    }
}

// The order matters: entities of deleted objects are disconnected before observers run, the change
// is built while the pool still knows those entities, and only then are they removed from it. No
// tags are passed, as these belong to import operations.
void KZMediaLibrary::mainContextDidSave(const NSNotification& notification) {
    disconnectManagedObjectsForDeletedObjectsInNotification(notification);
    if (auto change = libraryDidChangeNotificationFromManagedObjectContextNotification(notification, Value())) {
        postLibraryDidChangeNotificationEnsureMainQueue(*change);
    }
    removeEntitiesFromNotificationPoolForDeletedObjectsInNotification(notification);
    updateLastModifiedDate();
    NSManagedObjectContextPtr fetchContext = fetchQueueContext_;
    // The block copies the context pointer and the notification instead of the library, so the
    // merge still takes place if the library is released in the meantime.
    fetchQueue_->async([fetchContext, notification] {
        KZMediaLibraryCDUtils_MergeChangesFromContextDidSaveNotification(fetchContext, notification);
    });
}

// Runs for direct edits and also during the merge of an import save. The flag tells the two apart,
// and only in that merge are the stored tags passed on. The fetch context is not updated here; the
// did-save handlers do that.
void KZMediaLibrary::mainContextObjectsDidChange(const NSNotification& notification) {
    disconnectManagedObjectsForDeletedObjectsInNotification(notification);
    const Value tags = mainContextDidChangeTriggeredByImportSave_ ? importOperationTagsForMainContextDidChange_ : Value();
    if (auto change = libraryDidChangeNotificationFromManagedObjectContextNotification(notification, tags)) {
        postLibraryDidChangeNotificationEnsureMainQueue(*change);
    }
    removeEntitiesFromNotificationPoolForDeletedObjectsInNotification(notification);
}

void KZMediaLibrary::importContextDidSave(const NSNotification& notification) {
    // Object ids may cross queues, managed objects may not. The block on the main queue therefore
    // gets ids and looks the objects up in its own context.
    std::vector<NSManagedObjectIDPtr> updatedIds =
        KZMediaLibraryCDUtils::managedObjectIdsForKey(NSUpdatedObjectsKey, notification.userInfo);
    // The tags are taken and reset before the block is queued, so they go with this save only, and
    // a second save arriving before the block runs cannot replace them.
    Value tags = currentImportOperationTags_;
    currentImportOperationTags_ = Value();
    std::weak_ptr<KZMediaLibrary> weak = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    // One copy of the save's notification for both queues' merges.
    const auto saved = std::make_shared<const NSNotification>(notification);
    DispatchQueue::main()->async([weak, updatedIds = std::move(updatedIds), tags = std::move(tags), saved] {
        auto library = weak.lock();
        if (!library) return;
        // Loaded first, so the merge reports every updated object, also those no screen has read yet.
        for (const NSManagedObjectIDPtr& id : updatedIds) {
            if (auto object = KZMediaLibraryCDUtils_ObjectWithID(library->mainQueueContext_, id)) object->willAccessValueForKey();
        }
        // Set before the merge because the main context posts its objects-did-change notification
        // during that call, and mainContextObjectsDidChange reads both members then. They are
        // reset right after, so a later edit is not reported with the import's tags.
        library->mainContextDidChangeTriggeredByImportSave_ = true;
        library->importOperationTagsForMainContextDidChange_ = tags;
        KZMediaLibraryCDUtils_MergeChangesFromContextDidSaveNotification(library->mainQueueContext_, *saved);
        library->importOperationTagsForMainContextDidChange_ = Value();
        library->mainContextDidChangeTriggeredByImportSave_ = false;
        library->updateLastModifiedDate();
    });
    NSManagedObjectContextPtr fetchContext = fetchQueueContext_;
    fetchQueue_->async([fetchContext, saved] {
        KZMediaLibraryCDUtils_MergeChangesFromContextDidSaveNotification(fetchContext, *saved);
    });
}

// Each kind's ids go to both the item and the group builder, which pick out their own entity.
// Kinds without ids and empty dictionaries leave no key, so a kind's key is present only when
// there is something under it.
std::optional<NSNotification> KZMediaLibrary::libraryDidChangeNotificationFromManagedObjectContextNotification(
    const NSNotification& notification, const Value& operationTags) {
    const NSManagedObjectContextPtr context = notification.object.asObjectOf<NSManagedObjectContext>();
    struct Kind {
        const char* contextKey;
        const char* itemKey;
        const char* groupKey;
    };
    const Kind kinds[] = {
        {NSInsertedObjectsKey, KZMediaItemsInsertedInfoKey, KZMediaItemGroupsInsertedInfoKey},
        {NSUpdatedObjectsKey, KZMediaItemsUpdatedInfoKey, KZMediaItemGroupsUpdatedInfoKey},
        {NSDeletedObjectsKey, KZMediaItemsDeletedInfoKey, KZMediaItemGroupsDeletedInfoKey},
        {NSRefreshedObjectsKey, KZMediaItemsRefreshedInfoKey, KZMediaItemGroupsRefreshedInfoKey},
    };
    ValueDictionary userInfo;
    for (const Kind& kind : kinds) {
        const std::vector<NSManagedObjectIDPtr> ids =
            KZMediaLibraryCDUtils::managedObjectIdsForKey(kind.contextKey, notification.userInfo);
        if (ids.empty()) continue;
        ValueDictionary items = userInfoDictionaryForItemKey(kind.itemKey, ids, notification.name, context);
        if (!items.empty()) userInfo[kind.itemKey] = Value(std::move(items));
        ValueDictionary groups = userInfoDictionaryForGroupKey(kind.groupKey, ids, notification.name, context);
        if (!groups.empty()) userInfo[kind.groupKey] = Value(std::move(groups));
    }
    // Added before the emptiness test: a tagged import whose changes yield no item or group entry
    // still gets a notification, with just the tags.
    if (operationTags.isDictionary() && operationTags.count() > 0) userInfo[KZMediaOperationTagsKey] = operationTags;
    if (userInfo.empty()) return std::nullopt;
    return NSNotification{KZMediaLibraryDidChangeNotification, Value(shared_from_this()), std::move(userInfo)};
}

// The kind decides what is filled in: inserted gives only the summary values, deleted only the
// live entities, since the objects are no longer there to be read, and updated and refreshed give
// both.
ValueDictionary KZMediaLibrary::userInfoDictionaryForItemKey(const std::string& infoKey,
                                                             const std::vector<NSManagedObjectIDPtr>& ids,
                                                             const std::string& notificationName,
                                                             const NSManagedObjectContextPtr& context) {
    ValueDictionary info;
    if (!isDeletedKind(infoKey)) {
        std::int64_t mediaTypes = 0, locations = 0, origins = 0;
        std::size_t cameraVideos = 0;
        std::set<std::string> deviceIds, groupNames;
        std::vector<NSManagedObjectPtr> items;
        for (const NSManagedObjectIDPtr& id : ids) {
            NSManagedObjectPtr object = KZMediaLibraryCDUtils_ObjectWithID(context, id);
            if (isEntity(object, "MediaItem")) items.push_back(std::move(object));
        }
        // The names of the items' groups: one statement while the context has no unsaved changes, else
        // the items' group entries and their groups read together through the context's objects.
        if (const auto names = KZMediaLibraryCDUtils_StoredValuesThroughRelationships(context, items, "groupEntries",
                                                                                     "group", "name")) {
            for (const Value& name : *names) {
                if (name.isString()) groupNames.insert(*name.asString());
            }
        } else {
            const auto entries = KZMediaLibraryCDUtils_ToManyMembersOfObjects(context, items, "groupEntries");
            std::vector<NSManagedObjectPtr> groups;
            for (const auto& itemEntries : entries) {
                for (const NSManagedObjectPtr& entry : itemEntries) {
                    groups.push_back(KZMediaLibraryCDUtils_PropertyGet(entry, "group").asObjectOf<NSManagedObject>());
                }
            }
            KZMediaLibraryCDUtils_LoadObjects(context, groups);
            for (const NSManagedObjectPtr& group : groups) {
                const Value name = KZMediaLibraryCDUtils_PropertyGet(group, "name");
                if (name.isString()) groupNames.insert(*name.asString());
            }
        }
        for (const NSManagedObjectPtr& object : items) {
            // The values are combined as bits over all the items: types 1 and 4 give 5. A reader
            // can tell which bits occur, but not in how many items.
            mediaTypes |= KZMediaLibraryCDUtils_PropertyGet(object, "mediaType").integerValue();
            const std::int64_t location = KZMediaLibraryCDUtils_PropertyGet(object, "localFileLocation").integerValue();
            locations |= location;
            origins |= KZMediaLibraryCDUtils_PropertyGet(object, "localFileOrigin").integerValue();
            if (isInsertedKind(infoKey) && location == kCameraRollLocation) ++cameraVideos;
            const std::string deviceId = KZMediaLibraryCDUtils_PropertyGet(object, "deviceId").stringValue();
            if (!deviceId.empty()) deviceIds.insert(deviceId);
        }
        // Zero and empty results are left out, so a reader must take a missing key as none.
        if (mediaTypes) info[KZMediaItemMediaTypesKey] = Value(mediaTypes);
        if (locations) info[KZMediaItemLocalFileLocationsKey] = Value(locations);
        if (origins) info[KZMediaItemLocalFileOriginsKey] = Value(origins);
        if (cameraVideos) info[KZMediaItemCameraVideoCountKey] = Value(cameraVideos);
        if (!deviceIds.empty()) info[KZMediaItemDeviceIDsKey] = Value(stringValues(deviceIds));
        if (!groupNames.empty()) info[KZMediaItemGroupNamesKey] = Value(stringValues(groupNames));
    }
    if (!isInsertedKind(infoKey)) {
        auto pool = context == mainQueueContext_
                        ? KZMediaLibraryNotificationPool::notificationPoolForContext(mainQueueContext_)
                        : nullptr;
        addLiveEntities<KZMediaItemCD>(
            info, pool, ids, isUpdatedKind(infoKey), notificationName == NSManagedObjectContextDidSaveNotification,
            mediaItemPropertiesChanged_,
            [](KZMediaItemCD& item) {
                return KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItem(item.managedObject());
            },
            KZMediaItemsKey, KZMediaItemPropertiesChangedKey);
    }
    return info;
}

ValueDictionary KZMediaLibrary::userInfoDictionaryForGroupKey(const std::string& infoKey,
                                                              const std::vector<NSManagedObjectIDPtr>& ids,
                                                              const std::string& notificationName,
                                                              const NSManagedObjectContextPtr& context) {
    ValueDictionary info;
    if (!isDeletedKind(infoKey)) {
        std::set<std::string> deviceIds;
        // Unlike the group names collected for items, these keep the order of the ids and any
        // repeats: two groups of the same name give two entries.
        ValueArray names;
        for (const NSManagedObjectIDPtr& id : ids) {
            NSManagedObjectPtr object = KZMediaLibraryCDUtils_ObjectWithID(context, id);
            if (!isEntity(object, "MediaGroup")) continue;
            const std::string deviceId = KZMediaLibraryCDUtils_PropertyGet(object, "deviceId").stringValue();
            if (!deviceId.empty()) deviceIds.insert(deviceId);
            const std::string name = KZMediaLibraryCDUtils_PropertyGet(object, "name").stringValue();
            if (!name.empty()) names.emplace_back(name);
        }
        if (!deviceIds.empty()) info[KZMediaItemGroupsDeviceIDsKey] = Value(stringValues(deviceIds));
        if (!names.empty()) info[KZMediaItemGroupNamesKey] = Value(std::move(names));
    }
    if (!isInsertedKind(infoKey)) {
        auto pool = context == mainQueueContext_
                        ? KZMediaLibraryNotificationPool::notificationPoolForContext(mainQueueContext_)
                        : nullptr;
        addLiveEntities<KZMediaItemGroupCD>(
            info, pool, ids, isUpdatedKind(infoKey), notificationName == NSManagedObjectContextDidSaveNotification,
            mediaItemGroupPropertiesChanged_,
            [](KZMediaItemGroupCD& group) {
                return KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItemGroup(group.mediaGroup());
            },
            KZMediaItemGroupsKey, KZMediaItemGroupPropertiesChangedKey);
    }
    return info;
}

void KZMediaLibrary::postLibraryDidChangeNotificationEnsureMainQueue(const NSNotification& notification) {
    // On the main queue the observers run before this returns. From another queue the notification
    // is copied into a block and delivered later, or dropped if the library is gone by then.
    if (DispatchQueue::main()->isCurrent()) {
        postLibraryDidChangeNotification(notification);
        return;
    }
    std::weak_ptr<KZMediaLibrary> weak = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    DispatchQueue::main()->async([weak, notification] {
        if (auto library = weak.lock()) library->postLibraryDidChangeNotification(notification);
    });
}

void KZMediaLibrary::postLibraryDidChangeNotification(const NSNotification& notification) {
    const auto items = listedEntities<KZMediaItem>(notification.userInfo, KZMediaItemsUpdatedInfoKey, KZMediaItemsKey);
    const auto groups =
        listedEntities<KZMediaItemGroup>(notification.userInfo, KZMediaItemGroupsUpdatedInfoKey, KZMediaItemGroupsKey);
    const auto bit = [](const char* key) {
        // The enumeration value is a bit position: 3 would give the mask 8. The shift needs it to
        // be below 64.
        return std::uint64_t{1} << KZMediaLibraryPropertyEnumerations::mediaItemPropertyEnumerationForPropertyName(key);
    };
    for (const auto& item : items) {
        // The cached artwork is dropped before the post, so an observer that asks for it in
        // response does not get the old one.
        if (item->changedProperties() & bit(KZMediaItemPropertyArtworkURL)) {
            item->resetCachedArtworkForProperty(KZMediaItemPropertyArtworkURL);
        }
        if (item->changedProperties() & bit(KZMediaItemPropertyArtistArtworkURL)) {
            item->resetCachedArtworkForProperty(KZMediaItemPropertyArtistArtworkURL);
        }
    }
    // Delivery is synchronous, so observers can read each entity's changed properties during this
    // call. Clearing them earlier would show observers 0; not clearing them would leave this
    // change's bits on the entities after it was reported.
    NSNotificationCenter::defaultCenter().postNotification(notification);
    for (const auto& item : items) item->setChangedProperties(0);
    for (const auto& group : groups) group->setChangedProperties(0);
}

// Cuts the live entities off from their deleted objects but leaves them in the pool, because the
// notification built next still finds them there by id.
void KZMediaLibrary::disconnectManagedObjectsForDeletedObjectsInNotification(const NSNotification& notification) {
    if (notification.object.asObjectOf<NSManagedObjectContext>() != mainQueueContext_) return;
    auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(mainQueueContext_);
    if (!pool) return;
    for (const NSManagedObjectIDPtr& id : KZMediaLibraryCDUtils::managedObjectIdsForKey(NSDeletedObjectsKey, notification.userInfo)) {
        for (const KZMediaEntityPtr& entity : pool->mediaEntitiesForManagedObjectID(id)) entity->disconnectManagedObject();
    }
}

// Must follow the building of the change: run earlier, the deleted ids would find no entities and
// the notification would list none.
void KZMediaLibrary::removeEntitiesFromNotificationPoolForDeletedObjectsInNotification(const NSNotification& notification) {
    if (notification.object.asObjectOf<NSManagedObjectContext>() != mainQueueContext_) return;
    auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(mainQueueContext_);
    if (!pool) return;
    for (const NSManagedObjectIDPtr& id : KZMediaLibraryCDUtils::managedObjectIdsForKey(NSDeletedObjectsKey, notification.userInfo)) {
        pool->removeEntitiesForManagedObjectID(id);
    }
}
