/*
 * Gathers a listing's pages into two arrays and hands them to the library as typed objects, while
 * a page of changes is applied directly, without gathering.
 */
#include "app/Device/KZDeviceListingPages.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Device/KZHubContentResult.h"

void listingGatherPage(ValueArray& items, ValueArray& groups, const KZHubContentResult& page) {
    // Items are appended unchecked, but groups are matched by persistent id: pages with groups 1,
    // 2 and then 2, 3 leave 1, 2, 3.
    items.insert(items.end(), page.mediaItems.begin(), page.mediaItems.end());
    listingAppendGroups(groups, page.mediaItemGroups);
}

void listingReconcileGathered(KZMediaLibrary& library, const std::string& deviceIdentifier, const ValueArray& items,
                              const ValueArray& groups) {
    library.reconcileDeviceWithIdentifier(deviceIdentifier, listingObjectsOf<KZMediaItem>(items),
                                          listingObjectsOf<KZMediaItemGroup>(groups));
}

bool listingReconcileChanges(KZMediaLibrary& library, const KZHubContentResult& page) {
    // One filled list is enough to go on: a page with a single deleted item passes three empty
    // lists along and returns true.
    if (page.deletedItems.empty() && page.activeItems.empty() && page.deletedGroups.empty() && page.activeGroups.empty())
        return false;
    library.reconcileChangeWithDeletedItems(listingObjectsOf<KZMediaItem>(page.deletedItems),
                                            listingObjectsOf<KZMediaItem>(page.activeItems),
                                            listingObjectsOf<KZMediaItemGroup>(page.deletedGroups),
                                            listingObjectsOf<KZMediaItemGroup>(page.activeGroups));
    return true;
}
