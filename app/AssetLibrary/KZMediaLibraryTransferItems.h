#pragma once

#include <functional>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaQuery.h"

// The items still being transferred to given devices, which join merged item queries. The library asks
// on the main queue. The transfer manager, which lies above the library, is the source; the app's launch
// installs it (no source: no items).
class KZMediaLibraryTransferItems {
public:
    // For the destination device ids: one new item per matching transfer, running transfers first.
    using Source = std::function<std::vector<KZMediaItemPtr>(const KZStringList& destinationDeviceIds)>;

    // The source's items; empty without a source or for no device ids.
    static std::vector<KZMediaItemPtr> transferItemsToDevices(const KZStringList& deviceIds);
    // Installs the source (an empty function removes it).
    static void setSource(Source source);
};
