#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/ns_managed_object_model.h"
#include "platform/coredata/ns_persistent_store_coordinator.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_image.h"

class KZMediaItemGroup;
class KZMediaQuery;

// Errors of the library itself (code -1).
inline const char* const KZMediaLibraryErrorDomain = "MirovoMediaLibraryErrors";
// The library's change notification, posted on the main queue with the library as object, and the
// keys of its user info (each present only when not empty).
inline const char* const KZMediaLibraryDidChangeNotification = "KZMediaLibraryDidChangeNotification";
inline const char* const KZMediaItemsInsertedInfoKey = "KZMediaItemsInsertedInfoKey";
inline const char* const KZMediaItemGroupsInsertedInfoKey = "KZMediaItemGroupsInsertedInfoKey";
inline const char* const KZMediaItemsUpdatedInfoKey = "KZMediaItemsUpdatedInfoKey";
inline const char* const KZMediaItemGroupsUpdatedInfoKey = "KZMediaItemGroupsUpdatedInfoKey";
inline const char* const KZMediaItemsDeletedInfoKey = "KZMediaItemsDeletedInfoKey";
inline const char* const KZMediaItemGroupsDeletedInfoKey = "KZMediaItemGroupsDeletedInfoKey";
inline const char* const KZMediaItemsRefreshedInfoKey = "KZMediaItemsRefreshedInfoKey";
inline const char* const KZMediaItemGroupsRefreshedInfoKey = "KZMediaItemGroupsRefreshedInfoKey";
inline const char* const KZMediaOperationTagsKey = "KZMediaOperationTagsKey";
// Item sub-dictionaries.
inline const char* const KZMediaItemMediaTypesKey = "KZMediaItemMediaTypesKey";
inline const char* const KZMediaItemLocalFileLocationsKey = "KZMediaItemLocalFileLocationsKey";
inline const char* const KZMediaItemLocalFileOriginsKey = "KZMediaItemLocalFileOriginsKey";
inline const char* const KZMediaItemCameraVideoCountKey = "KZMediaItemCameraVideoCountKey";
inline const char* const KZMediaItemDeviceIDsKey = "KZMediaItemDeviceIDsKey";
inline const char* const KZMediaItemGroupNamesKey = "KZMediaItemGroupNamesKey";
inline const char* const KZMediaItemsKey = "KZMediaItemsKey";
inline const char* const KZMediaItemPropertiesChangedKey = "KZMediaItemPropertiesChangedKey";
// Group sub-dictionaries (names under KZMediaItemGroupNamesKey).
inline const char* const KZMediaItemGroupsDeviceIDsKey = "KZMediaItemGroupsDeviceIDsKey";
inline const char* const KZMediaItemGroupsKey = "KZMediaItemGroupsKey";
inline const char* const KZMediaItemGroupPropertiesChangedKey = "KZMediaItemGroupPropertiesChangedKey";

// The user default holding when the library last changed.
inline const char* const KZMediaLibraryLastModifiedDateKey = "KZMediaLibraryLastModifiedDate";

// The one library of every device's media.
class KZMediaLibrary : public NSObject {
public:
    // ---- Placeholder images ----

    // The placeholder image of that name, loaded from the bundle once per process: "tile-empty-video",
    // shown for items without artwork. Null for any other name.
    static UIImagePtr placeholderImageNamed(const std::string& name);

    // ---- Sorting of entities in memory ----

    // Orders two entities by their values for a key; empty when the key cannot sort.
    using EntityOrdering = std::function<bool(const KZMediaEntity&, const KZMediaEntity&)>;
    // Numbers, dates and strings (UTF-8 byte order, as the store sorts) compare by their own
    // comparison; entities without a value come first ascending and last descending. Order 0 is the
    // key's natural order.
    static EntityOrdering entityOrdering(const std::string& sortKey, int sortOrder);
    // The same order on the values of the key.
    using ValueOrdering = std::function<bool(const Value& a, const Value& b)>;
    static ValueOrdering valueOrdering(const std::string& sortKey, int sortOrder);
    // -1, 0 or 1 for two values of a sorting type, ascending: none sorts first, and values of another
    // kind than the type compare equal.
    static int compareSortingValues(const Value& a, const Value& b, int sortingType);
    // The query's collection sort key and order for collection and participant queries, else its item
    // sort key and order.
    static EntityOrdering entityOrderingForQuery(const KZMediaQuery& query);

    // A new array sorted by the key; equal entities keep their order, and a key that cannot sort leaves
    // the given order.
    template <class Entity>
    static std::vector<std::shared_ptr<Entity>> sortedEntityArrayFromEntities(
        const std::vector<std::shared_ptr<Entity>>& entities, const std::string& sortKey, int sortOrder) {
        const ValueOrdering less = valueOrdering(sortKey, sortOrder);
        if (!less) return entities;
        // Each entity's value is read once, not at every comparison.
        std::vector<std::pair<Value, std::shared_ptr<Entity>>> keyed;
        keyed.reserve(entities.size());
        for (const auto& entity : entities) keyed.emplace_back(entity->valueForProperty(sortKey), entity);
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
        std::vector<std::shared_ptr<Entity>> sorted;
        sorted.reserve(keyed.size());
        for (auto& [value, entity] : keyed) sorted.push_back(std::move(entity));
        return sorted;
    }
    template <class Entity>
    static std::vector<std::shared_ptr<Entity>> sortedEntityArrayFromEntitiesUsingSortingFromQuery(
        const std::vector<std::shared_ptr<Entity>>& entities, const KZMediaQuery& query) {
        return sortedWith(entities, entityOrderingForQuery(query));
    }

    // ---- Opening the library ----

    // The shared library, created on the first call of either operation (main thread only). Null when
    // that creation failed; its error goes to the out-parameter of the call that attempted it. A
    // failed creation is never retried: later calls return null and leave the out-parameter alone.
    static std::shared_ptr<KZMediaLibrary> initSharedMediaLibraryWithError(NSErrorPtr* error);
    static std::shared_ptr<KZMediaLibrary> sharedMediaLibrary();

    // A library on the store file under the app home. Throws std::logic_error off the main thread;
    // null (and the error, domain KZMediaLibraryErrorDomain, code -1) when the stack cannot be built.
    static std::shared_ptr<KZMediaLibrary> initWithError(NSErrorPtr* error);
    static std::shared_ptr<KZMediaLibrary> init() { return initWithError(nullptr); }
    ~KZMediaLibrary() override;

    // home/Library/Application Support/<bundle identifier>/; a null URL without an Application Support folder.
    static NSURL storeDirectoryURL();
    // "KZMediaLibrary.sqlite" in that folder, or "MediaLibrary_<yyyyMMdd_HH_mm_ss>.sqlite" (local time) when dated.
    static NSURL persistentStoreURL(bool dated);
    // Creates the file's parent folder with any missing ones; true when it exists afterwards.
    static bool ensureWriteableDirectoryExistsForFileURL(const NSURL& fileURL);

    // Builds what is still missing of model, coordinator and store; true when all three exist.
    bool setupCoreDataStack();
    // Removes the store from the coordinator and drops store, coordinator, store URL and model.
    void tearDownCoreDataStack();

    // Now, also stored under KZMediaLibraryLastModifiedDateKey and flushed to disk at once.
    void updateLastModifiedDate();
    NSDate lastModifiedDate() const;
    void setLastModifiedDate(const NSDate& date);
    bool itemsMustBeGrouped() const { return itemsMustBeGrouped_; }
    void setItemsMustBeGrouped(bool value) { itemsMustBeGrouped_ = value; }
    bool itemsCanBeInMultipleGroups() const { return itemsCanBeInMultipleGroups_; }
    void setItemsCanBeInMultipleGroups(bool value) { itemsCanBeInMultipleGroups_ = value; }

    const NSURL& persistentStoreURL() const { return persistentStoreURL_; }
    const NSPersistentStorePtr& persistentStore() const { return persistentStore_; }
    const NSPersistentStoreCoordinatorPtr& persistentStoreCoordinator() const { return persistentStoreCoordinator_; }
    const NSManagedObjectModelPtr& managedObjectModel() const { return managedObjectModel_; }
    // Each context is used only on its own queue: the main queue, the fetch queue, the import queue.
    const NSManagedObjectContextPtr& mainQueueContext() const { return mainQueueContext_; }
    const DispatchQueuePtr& fetchQueue() const { return fetchQueue_; }
    const NSManagedObjectContextPtr& fetchQueueContext() const { return fetchQueueContext_; }
    const DispatchQueuePtr& importQueue() const { return importQueue_; }
    const NSManagedObjectContextPtr& importQueueContext() const { return importQueueContext_; }

    // ---- Queries ----

    // The results of a query (none on failure) and the error.
    using QueryCompletion =
        std::function<void(const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error)>;
    // Runs the query on the fetch queue and calls the completion once on the main queue with the
    // results made in the main-queue context (none and the error when the fetch failed).
    virtual void executeQuery(const std::shared_ptr<KZMediaQuery>& query, QueryCompletion completion);
    // The fetch queue's last step: only object ids, with the rows the fetch cached for them, cross to
    // the main queue. Off the fetch queue it
    // answers with the error "Called on unexpected dispatch queue".
    void finishFetchQueueQuery(const std::shared_ptr<KZMediaQuery>& query,
                               const std::optional<std::vector<NSManagedObjectPtr>>& results,
                               const NSErrorPtr& fetchError, QueryCompletion completion);
    // The same for results fetched as ids with their cached rows, on the fetch queue.
    void deliverFetchQueueRows(const std::shared_ptr<KZMediaQuery>& query, NSCachedRows cached,
                               QueryCompletion completion);
    // Runs the query at once in the main-queue context (main thread only); none (and the error) when
    // the fetch failed.
    std::optional<std::vector<KZMediaEntityPtr>> executeQuery(const KZMediaQuery& query, NSErrorPtr* error);

    // ---- Virtual items and change tests ----

    // Item and group queries with autoVirtualize run as executeAutoVirtualizedQuery with the first-level
    // child groups; any other query, or autoVirtualize false, runs as executeQuery(query, completion) and
    // the filters are not applied.
    void executeQuery(const std::shared_ptr<KZMediaQuery>& query, bool autoVirtualize,
                      const std::optional<KZMediaPropertyPredicates>& postVirtualizationFilters,
                      QueryCompletion completion);
    // Merges the copies of one item (same global persistent id) into virtual items: the copies the
    // query matched, the copies of those ids on other devices (augmentative), and for item queries with
    // transfer devices the items being transferred there; then applies the filters. Item queries give
    // the merged items; group queries give the top-level groups, each (and, when asked, each first-level
    // child) holding its merged items as cached items. Without any global id (and no transfer devices)
    // the plain results are given, filters unapplied. The completion runs once, on the main queue.
    void executeAutoVirtualizedQuery(const std::shared_ptr<KZMediaQuery>& query, bool virtualizeFirstLevelChildGroups,
                                     const std::optional<KZMediaPropertyPredicates>& postVirtualizationFilters,
                                     QueryCompletion completion);

    // Change tests: pure functions of a KZMediaLibraryDidChangeNotification's user info, for observers
    // deciding on the main queue, while the notification is delivered, whether to query again or redraw.
    // An info is one sub-dictionary of the user info (none when absent).

    // Whether the items (groups) the info summarises can lie in the query's scope; false for no info,
    // and a missing summary key never excludes.
    static bool isOverlapBetweenMediaItemSetInfo(const Value& info, const KZMediaQuery& query);
    static bool isOverlapBetweenMediaItemGroupSetInfo(const Value& info, const KZMediaQuery& query);
    // The inserted or refreshed items, the inserted or updated groups, overlap the query.
    static bool wasApplicableMediaItemInsertedByNotification(const NSNotification& notification, const KZMediaQuery& query);
    static bool wasApplicableMediaItemRefreshedByNotification(const NSNotification& notification, const KZMediaQuery& query);
    static bool wasApplicableMediaItemGroupInsertedByNotification(const NSNotification& notification,
                                                                  const KZMediaQuery& query);
    static bool wasApplicableMediaItemGroupUpdatedByNotification(const NSNotification& notification,
                                                                 const KZMediaQuery& query);
    // A shown item (virtual items count by their copies) or group is among the deleted or refreshed
    // live entities.
    static bool wasMediaItemDeletedByNotification(const NSNotification& notification, const std::vector<KZMediaItemPtr>& items);
    static bool wasMediaItemRefreshedByNotification(const NSNotification& notification,
                                                    const std::vector<KZMediaItemPtr>& items);
    static bool wasMediaItemGroupDeletedByNotification(const NSNotification& notification,
                                                       const std::vector<std::shared_ptr<class KZMediaItemGroup>>& groups);
    static bool wasMediaItemGroupRefreshedByNotification(const NSNotification& notification,
                                                         const std::vector<std::shared_ptr<class KZMediaItemGroup>>& groups);
    // Some updated item changed the property and now holds the value.
    static bool hasMediaItemUpdatedByNotification(const NSNotification& notification, const std::string& property,
                                                  const Value& value);
    // The updated items (groups) changed the query's item (collection) sort property.
    static bool doesMediaItemUpdatedByNotification(const NSNotification& notification, const KZMediaQuery& query);
    static bool doesMediaItemGroupUpdatedByNotification(const NSNotification& notification, const KZMediaQuery& query);
    // An item observer must run its query again: an applicable insertion, a shown item deleted; with
    // considerSort also a changed sort property or a refresh; with considerPlayCountReset a play count
    // reset to 0.
    static bool shouldRequeryBecauseOfLibraryDidChangeNotification(const NSNotification& notification,
                                                                   const KZMediaQuery& query,
                                                                   const std::vector<KZMediaItemPtr>& mediaItems,
                                                                   bool considerSort, bool considerPlayCountReset);
    // A group observer must run its query again.
    static bool shouldRequeryBecauseOfLibraryDidChangeNotification(
        const NSNotification& notification, const KZMediaQuery& query,
        const std::vector<std::shared_ptr<class KZMediaItemGroup>>& mediaItemGroups);
    // The items to redraw: every refreshed item when the refresh overlaps the query, then the shown
    // items (virtual ones once, for any copy) that were updated in a displayed property.
    static std::vector<KZMediaItemPtr> mediaItemsWhosePropertiesChangedInNotification(
        const NSNotification& notification, const std::vector<KZMediaItemPtr>& mediaItems, const KZMediaQuery& query,
        std::uint64_t displayingProperties);
    // The shown groups updated in a displayed property.
    static std::vector<std::shared_ptr<class KZMediaItemGroup>> mediaItemGroupsWhosePropertiesChangedInNotification(
        const NSNotification& notification, const std::vector<std::shared_ptr<class KZMediaItemGroup>>& mediaItemGroups,
        const KZMediaQuery& query, std::uint64_t displayingProperties);
    // The change touches the device (a deleted item without device id touches every device); false for
    // an empty id.
    static bool mediaLibraryChangedNotification(const NSNotification& notification, const std::string& deviceId);
    // The tags (the notification's tags) mark an initial import.
    static bool initialImportOperationTagValueFromOperationTags(const Value& operationTags);
    static bool initialImportOperationTagValueFromMediaLibraryChangedNotification(const NSNotification& notification);
    // Each virtual item replaced by its copies, in order.
    static std::vector<KZMediaItemPtr> nonVirtualMediaItemsFromVirtualizedMediaItems(const std::vector<KZMediaItemPtr>& items);

    // ---- Change notification ----
    // Every save of the main-queue context and every import save merged into it posts one
    // KZMediaLibraryDidChangeNotification on the main queue.

    // Context handlers: will-save records the changed-property masks of updated items and groups;
    // did-save unbinds the entities of deleted objects, posts, drops their pool entries, dates the
    // change and merges the save into the fetch context; objects-did-change does the first three for
    // merges; an import save is merged into the main context (which posts, with the import's tags)
    // and into the fetch context.
    void mainContextWillSave(const NSNotification& notification);
    void mainContextDidSave(const NSNotification& notification);
    void mainContextObjectsDidChange(const NSNotification& notification);
    void importContextDidSave(const NSNotification& notification);

    // The change notification for a context notification; none when there is nothing to report.
    std::optional<NSNotification> libraryDidChangeNotificationFromManagedObjectContextNotification(
        const NSNotification& notification, const Value& operationTags);
    // One sub-dictionary; the info key names the kind (inserted, updated, deleted, refreshed).
    ValueDictionary userInfoDictionaryForItemKey(const std::string& infoKey, const std::vector<NSManagedObjectIDPtr>& ids,
                                                 const std::string& notificationName,
                                                 const NSManagedObjectContextPtr& context);
    ValueDictionary userInfoDictionaryForGroupKey(const std::string& infoKey, const std::vector<NSManagedObjectIDPtr>& ids,
                                                  const std::string& notificationName,
                                                  const NSManagedObjectContextPtr& context);
    // Resets the cached artworks whose URLs changed, posts (observers run now), then clears the
    // changed-property masks of the updated entities. On the main queue, at once when called there.
    void postLibraryDidChangeNotificationEnsureMainQueue(const NSNotification& notification);

    // ---- Counts ----

    // The number of objects the query selects, counted in the given context on the caller's queue;
    // 0 (and the error) on failure.
    static std::size_t countFromQuery(const KZMediaQuery& query, const NSManagedObjectContextPtr& context,
                                      NSErrorPtr* error);
    using CountsCompletion = std::function<void(std::size_t first, std::size_t second, const NSErrorPtr& error)>;
    // The device's items of the user's own library (share state bit 1) and all its groups, counted on
    // the import queue; the completion runs on the caller's queue (0, 0 and the error when the item
    // count fails).
    void numberOfMediaItemsAndGroupsInDevice(const std::string& deviceId, CountsCompletion completion);
    // The device's items shared with the user (share state 4) and by the user (share state 2).
    void numberOfMediaItemsSharedInDevice(const std::string& deviceId, CountsCompletion completion);
    // Main queue only: the asset URLs of the stored items whose URL text holds the fragment, read in
    // the main-queue context; none when the fetch fails.
    std::optional<std::vector<NSURL>> storedAssetURLsContaining(const std::string& fragment);

    // ---- Inserts, deletes and saves ----
    // All work in the main-queue context. Completions run on the caller's queue (one turn later when
    // that is the main queue). Inserts and deletes are kept until saveWithCompletion.

    using ErrorCompletion = std::function<void(const NSErrorPtr& error)>;
    using ItemCompletion = std::function<void(const KZMediaItemPtr& item, const NSErrorPtr& error)>;
    using ItemsCompletion = std::function<void(const std::vector<KZMediaItemPtr>& items, const NSErrorPtr& error)>;

    // A new stored item with every given property set.
    void insertItemWithProperties(const ValueDictionary& properties, ItemCompletion completion);
    // The new items in argument order.
    void insertItemsWithProperties(const std::vector<ValueDictionary>& propertiesList, ItemsCompletion completion);
    // Stored items are unbound and deleted, their local files queued for removal at the next save;
    // other entities are skipped.
    void deleteItem(const KZMediaEntityPtr& item, ErrorCompletion completion);
    void deleteItems(const std::vector<KZMediaEntityPtr>& items, ErrorCompletion completion);
    // Stored groups are unbound and deleted; other entities are skipped.
    void deleteGroup(const KZMediaEntityPtr& group, ErrorCompletion completion);
    void deleteGroups(const std::vector<KZMediaEntityPtr>& groups, ErrorCompletion completion);
    // Every group and item of the device, found on the fetch queue; the completion runs directly when
    // called from the main queue. A failed fetch deletes nothing and reports its error.
    void deleteAllItemsAndGroupsWithDeviceId(const std::string& deviceId, ErrorCompletion completion);
    // Saves the main-queue context. The local files of deleted items go once a save has succeeded; after
    // a failed save they stay queued, since their items are still stored.
    void saveWithCompletion(ErrorCompletion completion);

    // ---- Reconciliation ----
    // Each operation queues one task on the import queue that makes the store agree with a report, saves
    // once when something changed (the save reaches observers as one change notification) and leaves
    // the import context reset. Reports and stored objects are matched in UTF-8 byte order of their keys.

    // The stored items in the query's scope become the given items, matched by persistent id: new ones
    // inserted, changed ones updated, missing ones deleted. The tags (a dictionary or none) reach the
    // change notification of the save. Works on a copy of the query; ignored for a group query.
    void reconcileItems(const std::vector<KZMediaItemPtr>& items, const std::shared_ptr<KZMediaQuery>& query,
                        const Value& operationTags = Value());
    // The stored groups in the group query's scope, with their entries, become the given groups, matched
    // by name. Works on a copy of the query; ignored unless it is a group query.
    void reconcileGroups(const std::vector<std::shared_ptr<KZMediaItemGroup>>& groups,
                         const std::shared_ptr<KZMediaQuery>& query);
    // Import-queue steps of the two above. The fetched items are in ascending persistent-id order; the
    // given items too when preSortedByPID.
    void reconcileItemArray(const std::vector<KZMediaItemPtr>& items, bool preSortedByPID,
                            const std::vector<NSManagedObjectPtr>& fetchedItems, const Value& operationTags);
    void reconcileGroups(const std::vector<std::shared_ptr<KZMediaItemGroup>>& groups,
                         const std::vector<NSManagedObjectPtr>& fetchedGroups, bool allGroupsInDevice);
    // Fills (update false) or updates a stored group and its entries from a given group; the pid map
    // gives the device's stored items by persistent id and takes the items inserted here, so a new item
    // in several groups is stored once. True when anything changed.
    bool reconcileGroup(const std::shared_ptr<KZMediaItemGroup>& group, const NSManagedObjectPtr& managedObjectGroup,
                        bool update, std::unordered_map<std::string, NSManagedObjectPtr>& pidMap);

    using ReconciliationCompletion = std::function<void()>;
    // A full report of one device: its items, groups, entries and group hierarchy, and for a cloud
    // device the share participants and events of its items. The completion runs on the caller's
    // queue, always (also for inconsistent data, which change nothing).
    void reconcileDeviceWithIdentifier(const std::string& deviceId, const std::vector<KZMediaItemPtr>& items,
                                       const std::vector<std::shared_ptr<KZMediaItemGroup>>& groups,
                                       ReconciliationCompletion completion = {});
    // A change report: items and groups that became active or were deleted. The completion runs on the
    // caller's queue with the save's error (null when the change was stored or changed nothing), so a
    // caller can try a change the store could not keep again; a report whose data are inconsistent
    // changes nothing and gets no answer.
    void reconcileChangeWithDeletedItems(const std::vector<KZMediaItemPtr>& deletedItems,
                                         const std::vector<KZMediaItemPtr>& activeItems,
                                         const std::vector<std::shared_ptr<KZMediaItemGroup>>& deletedGroups,
                                         const std::vector<std::shared_ptr<KZMediaItemGroup>>& activeGroups,
                                         ErrorCompletion completion = {});
    // Inserts and updates the participants (matched by share id; stored ones are never deleted), each
    // with the given last-shared-to date when there is one. The completion runs on the main queue with
    // the save error; at once on the calling queue for an empty list.
    void reconcileShareParticipants(const std::vector<KZMediaShareParticipantPtr>& participants,
                                    const std::optional<NSDate>& lastSharedToDate, ErrorCompletion completion);

protected:
    // A library without a store, for stand-ins.
    KZMediaLibrary() = default;
    // Makes a library the shared one (the opening of the store does it).
    static void setSharedMediaLibrary(std::shared_ptr<KZMediaLibrary> library);

private:
    struct StoreTag {};
    explicit KZMediaLibrary(StoreTag);
    static NSManagedObjectContextPtr makeQueueContext(const DispatchQueuePtr& queue,
                                                      const NSPersistentStoreCoordinatorPtr& coordinator);

    NSURL persistentStoreURL_;
    NSPersistentStorePtr persistentStore_;
    NSPersistentStoreCoordinatorPtr persistentStoreCoordinator_;
    NSManagedObjectModelPtr managedObjectModel_;
    NSManagedObjectContextPtr mainQueueContext_;
    DispatchQueuePtr fetchQueue_;
    NSManagedObjectContextPtr fetchQueueContext_;
    DispatchQueuePtr importQueue_;
    NSManagedObjectContextPtr importQueueContext_;
    // Runs the work on the main queue (at once when called there), then the completion on the caller's
    // queue (one turn later when that is the main queue).
    static void onMainQueueThenCaller(std::function<void()> work, std::function<void()> completion);

    void observeContexts();
    void postLibraryDidChangeNotification(const NSNotification& notification);
    void disconnectManagedObjectsForDeletedObjectsInNotification(const NSNotification& notification);
    void removeEntitiesFromNotificationPoolForDeletedObjectsInNotification(const NSNotification& notification);

    using MaskByObjectID = std::unordered_map<NSManagedObjectIDPtr, std::uint64_t, NSManagedObjectIDHash, NSManagedObjectIDEqual>;
    // Import queue only: the tags of the import save in progress.
    Value currentImportOperationTags_;
    // Main queue only: set while the main context merges an import save.
    Value importOperationTagsForMainContextDidChange_;
    bool mainContextDidChangeTriggeredByImportSave_ = false;
    // Main queue only: masks recorded just before a main-context save.
    MaskByObjectID mediaItemPropertiesChanged_;
    MaskByObjectID mediaItemGroupPropertiesChanged_;
    // Local files of deleted items, removed after the next successful save; main queue only.
    std::vector<NSURL> pendingDeletionURLs_;
    mutable std::mutex lastModifiedDateMutex_;
    NSDate lastModifiedDate_;
    bool itemsMustBeGrouped_ = false;
    bool itemsCanBeInMultipleGroups_ = false;

    template <class Entity>
    static std::vector<std::shared_ptr<Entity>> sortedWith(const std::vector<std::shared_ptr<Entity>>& entities,
                                                           const EntityOrdering& less) {
        std::vector<std::shared_ptr<Entity>> sorted = entities;
        if (less) {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](const std::shared_ptr<Entity>& a, const std::shared_ptr<Entity>& b) { return less(*a, *b); });
        }
        return sorted;
    }
};
