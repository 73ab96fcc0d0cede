#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaLibraryCDVirtualItems.h"
#include "app/AssetLibrary/KZMediaLibraryTransferItems.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"

namespace {

using ObjectIDs = std::vector<NSManagedObjectIDPtr>;
using ObjectIDSet = std::unordered_set<NSManagedObjectIDPtr, NSManagedObjectIDHash, NSManagedObjectIDEqual>;

// What the fetch queue hands to the main queue for one bucket: the whole result of an item query, or
// one group of a group query. Object ids and strings only.
struct Bucket {
    NSManagedObjectIDPtr groupId;     // groups only
    std::size_t parent = SIZE_MAX;    // groups only: the bucket of the top-level group of a child
    std::set<std::string> globalIds;  // the bucket's global persistent ids
    ObjectIDs allIds;                 // the bucket's items, in order
    ObjectIDSet globalIdItemIds;      // those of its items with a global persistent id
    ObjectIDs augmentativeIds;        // copies of its global ids outside the bucket
    // allIds and augmentativeIds with their cached rows, as they cross to the main queue, and what
    // the merge reads of each row.
    NSCachedRows allRows;
    NSCachedRows augmentativeRows;
    // The items made on the fetch queue for the rows' prepared objects.
    std::vector<KZMediaItemCDPtr> allItems;
    std::vector<KZMediaItemCDPtr> augmentativeItems;
    std::vector<KZMediaItemMergeKeys> allKeys;
    std::vector<KZMediaItemMergeKeys> augmentativeKeys;
};

// The ids with the rows the fetch queue cached for them.
NSCachedRows cachedRowsOf(ObjectIDs ids, const NSManagedObjectContextPtr& context) {
    const NSPersistentStoreCoordinatorPtr coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    if (coordinator) return coordinator->cachedRows(std::move(ids));
    NSCachedRows rows;
    rows.ids = std::move(ids);
    return rows;
}

// Takes the buckets' ids with the rows the fetch queue cached for them (but those of an item query's
// bucket, taken already), the merge keys of those rows and the objects made for them in the context
// they go to.
void takeCachedRows(std::vector<Bucket>& buckets, const KZMediaQuery& query, const NSManagedObjectContextPtr& context,
                    const NSManagedObjectContextPtr& destination) {
    for (Bucket& bucket : buckets) {
        if (bucket.groupId) {
            bucket.allRows = cachedRowsOf(std::move(bucket.allIds), context);
            bucket.allKeys = KZMediaLibraryCDVirtualItems::mergeKeysFromCachedRows(bucket.allRows, query);
        }
        bucket.augmentativeRows = cachedRowsOf(std::move(bucket.augmentativeIds), context);
        bucket.augmentativeKeys = KZMediaLibraryCDVirtualItems::mergeKeysFromCachedRows(bucket.augmentativeRows, query);
        NSManagedObjectContext::prepareObjects(bucket.allRows, destination);
        NSManagedObjectContext::prepareObjects(bucket.augmentativeRows, destination);
        bucket.allItems = KZMediaItemCD::prepareItems(bucket.allRows);
        bucket.augmentativeItems = KZMediaItemCD::prepareItems(bucket.augmentativeRows);
    }
}

// The stored items of the rows in the context, made as queryResultsFromCachedRows makes them, each
// with the keys read ahead from its row when the context took the object prepared with that row
// (else null: the context had an object of its own, or the row changed since, and the merge reads
// the item itself).
struct MadeItems {
    std::vector<KZMediaItemPtr> items;
    std::vector<const KZMediaItemMergeKeys*> keys;
};

MadeItems itemsWithKeys(const NSCachedRows& cached, const std::vector<KZMediaItemMergeKeys>& keys,
                        const std::vector<KZMediaItemCDPtr>& prepared, const NSManagedObjectContextPtr& context) {
    MadeItems made;
    if (!context) return made;
    std::vector<NSManagedObjectPtr> objects;
    try {
        objects = context->objectsWithIDs(cached);
    } catch (...) {
        made.items = KZMediaLibraryCDUtils::queryResultsFromManagedItemIds(cached.ids, context, false);
        made.keys.assign(made.items.size(), nullptr);
        return made;
    }
    // Taken before the objects are checked: checking loads a fault.
    std::vector<const KZMediaItemMergeKeys*> ahead(objects.size(), nullptr);
    for (std::size_t i = 0; i < objects.size() && i < keys.size() && i < cached.prepared.size(); ++i) {
        if (objects[i] && objects[i] == cached.prepared[i] && !objects[i]->isFault()) ahead[i] = &keys[i];
    }
    std::vector<NSManagedObjectPtr> kept;
    std::vector<KZMediaItemCDPtr> keptItems;
    kept.reserve(objects.size());
    keptItems.reserve(objects.size());
    made.keys.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i] || !KZMediaLibraryCDUtils_IsValidManagedObject(objects[i])) continue;
        const NSEntityDescriptionPtr entity = KZMediaLibraryCDUtils_ManagedObjectEntityDescription(objects[i]);
        if (!entity || entity->name() != "MediaItem") continue;
        kept.push_back(objects[i]);
        keptItems.push_back(i < prepared.size() ? prepared[i] : nullptr);
        made.keys.push_back(ahead[i]);
    }
    made.items = KZMediaItemCD::initWithManagedObjects(kept, keptItems);
    return made;
}

Bucket groupBucket(NSManagedObjectIDPtr groupId, std::size_t parent) {
    Bucket bucket;
    bucket.groupId = std::move(groupId);
    bucket.parent = parent;
    return bucket;
}

std::string storedGlobalPersistentId(const NSManagedObjectPtr& item) {
    const Value id = KZMediaItemCD::valueForPropertyInManagedObject(KZMediaItemPropertyGlobalPersistentID, item);
    return id.isString() ? *id.asString() : std::string();
}

void addGlobalId(Bucket& bucket, std::string id, const NSManagedObjectIDPtr& itemId) {
    if (id.empty()) return;
    bucket.globalIds.insert(std::move(id));
    bucket.globalIdItemIds.insert(itemId);
}

void addItem(Bucket& bucket, const NSManagedObjectPtr& item) {
    bucket.allIds.push_back(item->objectID());
    addGlobalId(bucket, storedGlobalPersistentId(item), item->objectID());
}

// The bucket of an item query's results, fetched as ids with their cached rows: the global ids are
// those of the rows the main queue's items will read.
Bucket itemBucket(NSCachedRows rows, const KZMediaQuery& query) {
    Bucket bucket;
    bucket.allKeys = KZMediaLibraryCDVirtualItems::mergeKeysFromCachedRows(rows, query);
    for (std::size_t i = 0; i < rows.ids.size(); ++i) addGlobalId(bucket, std::string(bucket.allKeys[i].globalPersistentId), rows.ids[i]);
    bucket.allRows = std::move(rows);
    return bucket;
}

// Buckets of a group query: the top-level groups, then (when asked) their children, each with its items.
std::vector<Bucket> groupBuckets(const std::vector<NSManagedObjectPtr>& results, const KZMediaQuery& query,
                                 bool withChildGroups, const NSManagedObjectContextPtr& context) {
    std::vector<KZMediaItemGroupCDPtr> groups;
    std::vector<Bucket> buckets;
    for (const KZMediaEntityPtr& entity : KZMediaLibraryCDUtils::queryResultsFromManagedObjectIds(
             KZMediaLibraryCDUtils::objectIDsFromManagedObjects(results), query, context, true)) {
        auto group = std::dynamic_pointer_cast<KZMediaItemGroupCD>(entity);
        if (!group || !group->mediaGroup()) continue;
        groups.push_back(group);
        buckets.push_back(groupBucket(group->mediaGroup()->objectID(), SIZE_MAX));
    }
    if (withChildGroups) {
        const std::size_t topLevelCount = groups.size();
        for (std::size_t parent = 0; parent < topLevelCount; ++parent) {
            groups[parent]->refetchChildGroups();
            for (const KZMediaItemGroupPtr& child : groups[parent]->childGroups()) {
                auto stored = std::dynamic_pointer_cast<KZMediaItemGroupCD>(child);
                if (!stored || !stored->mediaGroup()) continue;
                groups.push_back(stored);
                buckets.push_back(groupBucket(stored->mediaGroup()->objectID(), parent));
            }
        }
    }
    for (std::size_t index = 0; index < groups.size(); ++index) {
        KZMediaLibraryCDUtils_IsValidManagedObject(groups[index]->mediaGroup());
        groups[index]->refetchItems();
        for (const KZMediaItemPtr& member : groups[index]->items()) {
            auto item = std::dynamic_pointer_cast<KZMediaItemCD>(member);
            if (!item || !item->managedObject()) continue;
            KZMediaLibraryCDUtils::prefetchDataForManagedObjects({item->managedObject()});
            addItem(buckets[index], item->managedObject());
        }
    }
    return buckets;
}

// The stored copies of the bucket's global ids that are not among its own items.
void findAugmentativeCopies(Bucket& bucket, const NSManagedObjectContextPtr& context) {
    if (bucket.globalIds.empty()) return;
    const KZStringList ids(bucket.globalIds.begin(), bucket.globalIds.end());
    std::optional<NSCachedRows> copies = KZMediaLibraryCDUtils_ExecuteFetchRequestForCachedRows(
        context, KZMediaLibraryCDUtils::fetchRequestFromQuery(*KZMediaQuery::queryForItemsWithGlobalPersistentIds(ids)),
        nullptr);
    if (!copies) return;
    for (const NSManagedObjectIDPtr& copy : copies->ids) {
        if (!bucket.globalIdItemIds.count(copy)) bucket.augmentativeIds.push_back(copy);
    }
}

}  // namespace

void KZMediaLibrary::executeQuery(const std::shared_ptr<KZMediaQuery>& query, bool autoVirtualize,
                                  const std::optional<KZMediaPropertyPredicates>& postVirtualizationFilters,
                                  QueryCompletion completion) {
    if (query && autoVirtualize && (KZMediaQuery::isItemQuery(*query) || KZMediaQuery::isGroupQuery(*query))) {
        executeAutoVirtualizedQuery(query, true, postVirtualizationFilters, std::move(completion));
    } else {
        executeQuery(query, std::move(completion));
    }
}

void KZMediaLibrary::executeAutoVirtualizedQuery(const std::shared_ptr<KZMediaQuery>& query,
                                                 bool virtualizeFirstLevelChildGroups,
                                                 const std::optional<KZMediaPropertyPredicates>& postVirtualizationFilters,
                                                 QueryCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    fetchQueue_->async([library, query, virtualizeFirstLevelChildGroups, filters = postVirtualizationFilters,
                        completion = std::move(completion)]() mutable {
        const NSManagedObjectContextPtr& context = library->fetchQueueContext_;
        NSErrorPtr error;
        const NSFetchRequestPtr request = query ? KZMediaLibraryCDUtils::fetchRequestFromQuery(*query) : nullptr;
        const bool groupQuery = query && KZMediaQuery::isGroupQuery(*query);
        // A group query's groups as objects; an item query's items as ids with their rows only.
        std::optional<std::vector<NSManagedObjectPtr>> groups;
        std::optional<NSCachedRows> items;
        if (groupQuery) {
            groups = KZMediaLibraryCDUtils_ExecuteFetchRequest(context, request, &error);
        } else {
            items = KZMediaLibraryCDUtils_ExecuteFetchRequestForCachedRows(context, request, &error);
        }
        if (!groups && !items) {
            DispatchQueue::main()->async([completion = std::move(completion), error] { completion(std::nullopt, error); });
            return;
        }
        const KZStringList transferDevices = query->includeTransferItemsToDevices().value_or(KZStringList{});
        const bool includeTransfers = !groupQuery && !transferDevices.empty();

        std::vector<Bucket> buckets;
        if (groupQuery) {
            if (!groups->empty()) buckets = groupBuckets(*groups, *query, virtualizeFirstLevelChildGroups, context);
        } else {
            buckets.push_back(itemBucket(std::move(*items), *query));
        }
        std::size_t globalIdCount = 0;
        for (const Bucket& bucket : buckets) globalIdCount += bucket.globalIds.size();
        if (buckets.empty() || (globalIdCount == 0 && !includeTransfers)) {
            if (groupQuery) {
                library->finishFetchQueueQuery(query, groups, nullptr, std::move(completion));
            } else {
                library->deliverFetchQueueRows(query, std::move(buckets.front().allRows), std::move(completion));
            }
            return;
        }
        for (Bucket& bucket : buckets) findAugmentativeCopies(bucket, context);
        takeCachedRows(buckets, *query, context, library->mainQueueContext_);

        DispatchQueue::main()->async([library, query, groupQuery, includeTransfers, transferDevices,
                                      buckets = std::move(buckets), filters = std::move(filters),
                                      completion = std::move(completion)]() mutable {
            const NSManagedObjectContextPtr& mainContext = library->mainQueueContext_;
            std::vector<KZMediaEntityPtr> result;
            std::vector<KZMediaItemGroupPtr> bucketGroups(buckets.size());
            for (std::size_t index = 0; index < buckets.size(); ++index) {
                const Bucket& bucket = buckets[index];
                MadeItems list = itemsWithKeys(bucket.allRows, bucket.allKeys, bucket.allItems, mainContext);
                MadeItems augmentative =
                    itemsWithKeys(bucket.augmentativeRows, bucket.augmentativeKeys, bucket.augmentativeItems, mainContext);
                bool merge = !bucket.globalIds.empty();
                if (includeTransfers) {
                    std::vector<KZMediaItemPtr> transfers =
                        KZMediaLibraryTransferItems::transferItemsToDevices(transferDevices);
                    if (!transfers.empty()) merge = true;
                    list.items.insert(list.items.end(), transfers.begin(), transfers.end());
                    list.keys.resize(list.items.size(), nullptr);
                }
                list.items.insert(list.items.end(), augmentative.items.begin(), augmentative.items.end());
                list.keys.insert(list.keys.end(), augmentative.keys.begin(), augmentative.keys.end());
                std::vector<KZMediaItemPtr> merged = std::move(list.items);
                if (merge) {
                    merged = KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
                        merged, augmentative.items, *query, list.keys, augmentative.keys);
                }
                if (filters) merged = KZMediaLibraryCDUtils::mediaEntitiesFromArray(merged, *filters);
                if (!groupQuery) {
                    result.assign(merged.begin(), merged.end());
                    continue;
                }
                std::vector<KZMediaEntityPtr> made =
                    KZMediaLibraryCDUtils::queryResultsFromManagedObjectIds({bucket.groupId}, *query, mainContext, false);
                auto group = made.empty() ? nullptr : std::dynamic_pointer_cast<KZMediaItemGroup>(made.front());
                if (!group) continue;
                group->setCachedItems(std::move(merged));
                bucketGroups[index] = group;
                // Once each, also when a top-level group is the child of another.
                if (bucket.parent == SIZE_MAX) result.push_back(group);
            }
            // The returned groups hold their merged children.
            std::vector<std::vector<KZMediaItemGroupPtr>> children(buckets.size());
            for (std::size_t index = 0; index < buckets.size(); ++index) {
                if (buckets[index].parent != SIZE_MAX && bucketGroups[index]) {
                    children[buckets[index].parent].push_back(bucketGroups[index]);
                }
            }
            for (std::size_t index = 0; index < buckets.size(); ++index) {
                if (!children[index].empty() && bucketGroups[index]) {
                    bucketGroups[index]->childGroups() = children[index];
                }
            }
            // The rows, keys and prepared objects are let go on the fetch queue, off the main queue; so
            // are the results the completion did not keep.
            library->fetchQueue_->async([released = std::move(buckets)] {});
            completion(result, nullptr);
            library->fetchQueue_->async([released = std::move(result)] {});
        });
    });
}
