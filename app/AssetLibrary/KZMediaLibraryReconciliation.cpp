// Reconciliation of one query's scope: an importer or device that knows everything a query selects
// hands it over, and the import queue makes the store agree with it in one save.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDReconciliation.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"

namespace {

using Objects = std::vector<NSManagedObjectPtr>;

std::string storedAttributeText(const NSManagedObjectPtr& object, const char* attribute) {
    return KZMediaLibraryCDUtils_PropertyGet(object, attribute).stringValue();
}

NSManagedObjectPtr storedObject(const Value& value) { return value.asObjectOf<NSManagedObject>(); }

// Sorts in UTF-8 byte order of a key, each key read once; equal keys keep their order.
template <class Element, class KeyOf>
std::vector<Element> sortedByKey(const std::vector<Element>& elements, KeyOf keyOf) {
    std::vector<std::pair<std::string, Element>> keyed;
    keyed.reserve(elements.size());
    for (const Element& element : elements) keyed.emplace_back(keyOf(element), element);
    // Only the keys are compared: comparing whole pairs would order equal keys by their elements
    // and lose the given order. Bytes compare as unsigned, so "Banana" (0x42) comes before "apple"
    // (0x61), and both come before a name starting with an accented letter (0xC3).
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Element> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, element] : keyed) sorted.push_back(std::move(element));
    return sorted;
}

// Asks the device registry at the moment of the call. An item without a device id, or whose device
// is no longer registered, does not count as a phone's and so is kept by reconcileGroup.
bool isPhoneItem(const NSManagedObjectPtr& item) {
    const std::string deviceId = storedAttributeText(item, "deviceId");
    if (deviceId.empty()) return false;
    const KZDevicePtr device = KZDeviceManager::deviceManager()->deviceForIdentifier(deviceId);
    return device && device->type() == KZDeviceType_Mobile;
}

}  // namespace

void KZMediaLibrary::reconcileItems(const std::vector<KZMediaItemPtr>& items, const std::shared_ptr<KZMediaQuery>& query,
                                    const Value& operationTags) {
    if (!query || KZMediaQuery::isGroupQuery(*query)) return;
    // The sorting is changed below, so the work is done on a copy and the caller's query stays as
    // it was.
    KZMediaQueryPtr scope = KZMediaQuery::queryWithQuery(*query);
    // Has to be read before the next line sets the key, or it would be true for any query.
    const bool preSorted = scope->itemSortingKey() == KZMediaItemPropertyPersistentID;
    scope->setItemSortingKey(KZMediaItemPropertyPersistentID);
    scope->setItemSortingOrder(KZMediaSortOrderAscending);
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    // The list is copied into the block but the items in it are shared, so the caller should not
    // change them until the import has run.
    importQueue_->async([library, items, scope, preSorted, operationTags] {
        const auto fetched = KZMediaLibraryCDUtils_ExecuteFetchRequest(
            library->importQueueContext_, KZMediaLibraryCDUtils::fetchRequestFromQuery(*scope), nullptr);
        // A failed fetch must not pass for an empty scope: the reported items would then be
        // inserted beside the stored ones.
        if (fetched) library->reconcileItemArray(items, preSorted, *fetched, operationTags);
    });
}

// Runs on the import queue, which owns the context and the current tags used here. The counters
// decide whether a save is needed; a report that matches the store leaves the first three at zero
// and posts nothing.
void KZMediaLibrary::reconcileItemArray(const std::vector<KZMediaItemPtr>& items, bool preSortedByPID,
                                        const std::vector<NSManagedObjectPtr>& fetchedItems, const Value& operationTags) {
    std::uint32_t inserted = 0, deleted = 0, updated = 0, unchanged = 0;
    KZMediaLibraryCDReconciliation::reconcileItemArray(items, preSortedByPID, fetchedItems, importQueueContext_, true,
                                                       nullptr, &inserted, &deleted, &updated, &unchanged, operationTags);
    if (inserted || deleted || updated) {
        // The did-save handler hands the tags to the change notification of this save.
        currentImportOperationTags_ = operationTags;
        KZMediaLibraryCDUtils_Save(importQueueContext_, nullptr);
        // Cleared right after the save, or the next save without tags of its own, such as that of
        // a group reconciliation, would still find these.
        currentImportOperationTags_ = Value();
    }
    // Done even when nothing was saved, to let go of the fetched objects. They must not be used
    // after this.
    KZMediaLibraryCDUtils_Reset(importQueueContext_);
}

void KZMediaLibrary::reconcileGroups(const std::vector<KZMediaItemGroupPtr>& groups,
                                     const std::shared_ptr<KZMediaQuery>& query) {
    if (!query || !KZMediaQuery::isGroupQuery(*query)) return;
    // A copy: the caller may still hold and use its query while the import queue works.
    KZMediaQueryPtr scope = KZMediaQuery::queryWithQuery(*query);
    const bool allGroupsInDevice = KZMediaQuery::isAllGroupsQuery(*scope);
    scope->setCollectionSortingKey(KZMediaItemGroupPropertyName);
    scope->setCollectionSortingOrder(KZMediaSortOrderAscending);
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    importQueue_->async([library, groups, scope, allGroupsInDevice] {
        const auto fetched = KZMediaLibraryCDUtils_ExecuteFetchRequest(
            library->importQueueContext_, KZMediaLibraryCDUtils::fetchRequestFromQuery(*scope), nullptr);
        // As with items, a failed fetch changes nothing, since an empty list would mean inserting
        // all the groups again.
        if (!fetched) return;
        // The store sorts names folded (case and accents ignored); the walk compares them as stored.
        const Objects byName = sortedByKey(*fetched, [](const NSManagedObjectPtr& group) { return storedAttributeText(group, "name"); });
        library->reconcileGroups(groups, byName, allGroupsInDevice);
    });
}

void KZMediaLibrary::reconcileGroups(const std::vector<KZMediaItemGroupPtr>& groups,
                                     const std::vector<NSManagedObjectPtr>& fetchedGroups, bool allGroupsInDevice) {
    // The first device id found stands for the whole report, so the groups are expected to come
    // from one device. An empty report leaves it empty.
    std::string deviceId;
    for (const auto& group : groups) {
        deviceId = group ? group->deviceId().value_or("") : "";
        if (!deviceId.empty()) break;
    }
    // Collected before the walk, which deletes groups and rewrites the entries that lead to these
    // items.
    const auto orphans = KZMediaLibraryCDUtils::mediaItemsInFetchedGroups(fetchedGroups, groups);
    // Stored items by persistent id, shared by all the groups of this run. reconcileGroup adds the
    // items it creates, so an item named by two new groups is stored once.
    auto pidMap = KZMediaLibraryCDUtils::mediaItemsForDeviceId(deviceId, importQueueContext_);
    std::vector<KZMediaItemGroupPtr> given;
    for (const auto& group : groups) {
        if (group) given.push_back(group);
    }
    // Must be the same byte order that the fetched groups were sorted in, or the walk would take a
    // present group for a missing one.
    if (given.size() >= 2) {
        given = sortedByKey(given, [](const KZMediaItemGroupPtr& group) { return group->name().value_or(""); });
    }

    std::uint32_t inserted = 0, deleted = 0, updated = 0;
    // The result of reconcileGroup is not needed here, as a new group calls for a save anyway. If
    // no object can be made, the group is skipped and not counted.
    auto insertGroup = [&](const KZMediaItemGroupPtr& group) {
        NSManagedObjectPtr object = importQueueContext_->insertNewObjectForEntityForName("MediaGroup");
        if (!object) return;
        reconcileGroup(group, object, false, pidMap);
        ++inserted;
    };
    auto deleteGroup = [&](const NSManagedObjectPtr& object) {
        KZMediaLibraryCDUtils_DeleteObject(importQueueContext_, object);
        ++deleted;
    };
    std::size_t g = 0, s = 0;
    // Merges two lists sorted by name. Given Banana and apple against stored Banana and cherry:
    // Banana matches and is updated, apple sorts before cherry and is inserted, and the leftover
    // cherry is deleted after the loop. Equal names pair off one to one, so a second given Banana
    // would be inserted as another group.
    while (g < given.size() && s < fetchedGroups.size()) {
        const int order = given[g]->name().value_or("").compare(storedAttributeText(fetchedGroups[s], "name"));
        if (order > 0) {
            deleteGroup(fetchedGroups[s++]);
        } else if (order < 0) {
            insertGroup(given[g++]);
        } else {
            // A match counts as an update only when something in it really differed, which keeps a
            // repeated report from saving.
            if (reconcileGroup(given[g++], fetchedGroups[s++], true, pidMap)) ++updated;
        }
    }
    while (s < fetchedGroups.size()) deleteGroup(fetchedGroups[s++]);
    while (g < given.size()) insertGroup(given[g++]);

    bool orphansDeleted = false;
    // When items sit in one group only, leaving that group is enough to make an item ungrouped.
    // When they may sit in several, only a query for all the device's groups can show that no
    // other group holds it.
    if (itemsMustBeGrouped_ && (allGroupsInDevice || !itemsCanBeInMultipleGroups_)) {
        for (const auto& [persistentId, item] : orphans) {
            KZMediaLibraryCDUtils_DeleteObject(importQueueContext_, item);
            orphansDeleted = true;
        }
    }
    if (inserted || deleted || updated || orphansDeleted) KZMediaLibraryCDUtils_Save(importQueueContext_, nullptr);
    KZMediaLibraryCDUtils_Reset(importQueueContext_);
}

// Writes the group's properties, then merges its entries with the given items by persistent id.
// Gives true when anything changed, a new group included. The caller saves; nothing is saved here.
bool KZMediaLibrary::reconcileGroup(const KZMediaItemGroupPtr& group, const NSManagedObjectPtr& managedObjectGroup,
                                    bool update, std::unordered_map<std::string, NSManagedObjectPtr>& pidMap) {
    bool changed = true;
    if (update) {
        changed = KZMediaItemGroupCD::updatePropertiesInManagedObject(group->properties(), managedObjectGroup);
    } else {
        KZMediaItemGroupCD::setPropertiesInManagedObject(group->properties(), managedObjectGroup);
    }

    std::vector<KZMediaItemPtr> items;
    for (const auto& item : group->items()) {
        if (item) items.push_back(item);
    }
    // Ids are compared as text on both sides, so "10" comes before "2". That is harmless as long
    // as the entries are sorted the same way.
    items = sortedByKey(items, [](const KZMediaItemPtr& item) { return item->persistentId().stringValue(); });
    Objects entries;
    const Value storedEntries = KZMediaLibraryCDUtils_PropertyGet(managedObjectGroup, "entries");
    // A value that is not an array reads as no entries. The conditional yields a copy, which the
    // loop keeps alive while it runs.
    for (const Value& entry : storedEntries.isArray() ? *storedEntries.asArray() : ValueArray{}) {
        if (auto object = storedObject(entry)) entries.push_back(object);
    }
    auto entryItemId = [](const NSManagedObjectPtr& entry) {
        return storedAttributeText(storedObject(KZMediaLibraryCDUtils_PropertyGet(entry, "item")), "persistentId");
    };
    entries = sortedByKey(entries, entryItemId);

    Objects kept, dropped;
    std::uint32_t inserted = 0, itemsUpdated = 0;
    // Links the item to the group through a new entry. An item already in the map is linked as it
    // is, without writing its properties; a missing one is created first. If either object can't
    // be made, no entry is counted.
    auto addEntry = [&](const KZMediaItemPtr& item) {
        const std::string persistentId = item->persistentId().stringValue();
        NSManagedObjectPtr stored;
        if (auto found = pidMap.find(persistentId); found != pidMap.end()) stored = found->second;
        if (!stored) {
            stored = importQueueContext_->insertNewObjectForEntityForName("MediaItem");
            if (!stored) return;
            KZMediaLibraryCDUtils::setPropertiesOfItemOnMediaItem(*item, stored, false, Value());
            // An item without an id stays out of the map, or the next such item would be taken for
            // the same one.
            if (!persistentId.empty()) pidMap[persistentId] = stored;
        }
        NSManagedObjectPtr entry = importQueueContext_->insertNewObjectForEntityForName("MediaGroupEntry");
        if (!entry) return;
        KZMediaLibraryCDUtils_PropertySet(entry, "item", Value(stored));
        KZMediaLibraryCDUtils_PropertySet(entry, "group", Value(managedObjectGroup));
        kept.push_back(entry);
        ++inserted;
    };
    std::size_t i = 0, e = 0;
    // Given items 1 and 3 against entries for 1 and 2: 1 matches and its entry is kept, 3 sorts
    // after 2 so that entry is dropped, and with the entries used up 3 is added. The kept list
    // ends as 1, 3.
    while (i < items.size()) {
        if (e == entries.size()) {
            addEntry(items[i++]);
            continue;
        }
        const int order = items[i]->persistentId().stringValue().compare(entryItemId(entries[e]));
        if (order > 0) {
            dropped.push_back(entries[e++]);
        } else if (order < 0) {
            addEntry(items[i++]);
        } else {
            NSManagedObjectPtr storedItem = storedObject(KZMediaLibraryCDUtils_PropertyGet(entries[e], "item"));
            // The entry is kept whether or not the item's properties changed; the count only feeds
            // the return value.
            if (KZMediaLibraryCDUtils::setPropertiesOfItemOnMediaItem(*items[i], storedItem, true, Value())) {
                ++itemsUpdated;
            }
            kept.push_back(entries[e++]);
            ++i;
        }
    }
    while (e < entries.size()) dropped.push_back(entries[e++]);

    // The entry list is written only when membership changed. A changed title alone leaves it
    // untouched.
    if (inserted || !dropped.empty()) {
        ValueArray keptEntries;
        for (const auto& entry : kept) keptEntries.emplace_back(entry);
        // The group lets go of the dropped entries before they are deleted below.
        KZMediaLibraryCDUtils_PropertySet(managedObjectGroup, "entries", Value(std::move(keptEntries)));
        for (const auto& entry : dropped) {
            // A phone's items exist only in its groups; other devices keep theirs.
            NSManagedObjectPtr item = storedObject(KZMediaLibraryCDUtils_PropertyGet(entry, "item"));
            // The item is reached through its entry, so it is read and dealt with before the entry
            // is deleted.
            if (item && isPhoneItem(item)) KZMediaLibraryCDUtils_DeleteObject(importQueueContext_, item);
            KZMediaLibraryCDUtils_DeleteObject(importQueueContext_, entry);
        }
    }
    return inserted || !dropped.empty() || changed || itemsUpdated;
}
