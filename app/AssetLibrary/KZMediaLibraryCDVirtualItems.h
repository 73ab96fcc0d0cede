#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "platform/coredata/ns_persistent_store_coordinator.h"

// What the grouping reads of a stored item, read ahead from the cached row the item's object is
// given: its global persistent id (empty when none) and its value for the query's item sort key as
// the re-sort takes it (titles folded); no sort value when the key is not read from the row alone.
// Texts stay in the row: the keys hold only while the row they were read from is held.
struct KZMediaItemMergeKeys {
    std::string_view globalPersistentId;
    // A folded title kept in the row, else a value of its own.
    std::optional<std::string_view> sortText;
    std::optional<Value> sortValue;
};

// The grouping of query results that share a global persistent id into virtual items. Touches no
// store: it runs on the queue of the query that calls it.
struct KZMediaLibraryCDVirtualItems {
    // In the items' order: an item without global persistent id stays as it is; the items of one id
    // take the place of the first of them, as that item when it is alone, else as one virtual item over
    // them with the augmentative items of that id. When a virtual item was made and the query's item
    // sort key can sort, the result is sorted by it (titles folded, items without value first in
    // ascending order); otherwise it keeps that order.
    static std::vector<KZMediaItemPtr> virtualItemsWithCommonGlobalPersistentIdFromItems(
        const std::vector<KZMediaItemPtr>& items, const std::vector<KZMediaItemPtr>& augmentativeItems,
        const KZMediaQuery& query);
    // The same, taking an item's keys from the entry at its index where one is given (not null)
    // instead of reading them from the item.
    static std::vector<KZMediaItemPtr> virtualItemsWithCommonGlobalPersistentIdFromItems(
        const std::vector<KZMediaItemPtr>& items, const std::vector<KZMediaItemPtr>& augmentativeItems,
        const KZMediaQuery& query, const std::vector<const KZMediaItemMergeKeys*>& itemKeys,
        const std::vector<const KZMediaItemMergeKeys*>& augmentativeKeys);
    // The keys of each cached row (of the MediaItem entity) for the query's item sort key, read on any
    // queue; an entry without row reads as no global id and no sort value.
    static std::vector<KZMediaItemMergeKeys> mergeKeysFromCachedRows(const NSCachedRows& cached, const KZMediaQuery& query);
};
