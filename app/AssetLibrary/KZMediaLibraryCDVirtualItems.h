#pragma once

#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaQuery.h"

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
};
