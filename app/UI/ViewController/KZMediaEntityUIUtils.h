#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ArtworkSupport/KZArtwork.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"

// The presentation questions of any library entity, answered for items and for groups; anything else
// gives null, 0 or NO.
class KZMediaEntityUIUtils {
public:
    static KZMediaItemPtr mediaItem(const KZMediaEntityPtr& entity);
    static KZMediaItemGroupPtr mediaItemGroup(const KZMediaEntityPtr& entity);
    static std::optional<std::string> nameForMediaEntity(const KZMediaEntityPtr& entity);
    static KZArtworkPtr artworkForMediaEntity(const KZMediaEntityPtr& entity);
    static std::optional<std::string> formattedLibraryInsertionDateForMediaEntity(const KZMediaEntityPtr& entity);
    static std::vector<KZDevicePtr> devicesForMediaEntity(const KZMediaEntityPtr& entity);
    static unsigned deviceTypeForMediaEntity(const KZMediaEntityPtr& entity);
    static std::optional<std::string> globalPersistentIdForMediaEntity(const KZMediaEntityPtr& entity);
    static bool isMediaEntityDownloadingFromCloud(const KZMediaEntityPtr& entity);
    // The sizes of the item or the group's items at the camera-video upload quality.
    static std::uint64_t estimatedSizeForMediaEntity(const KZMediaEntityPtr& entity);
};

// What screens show of collections.
class KZMediaItemGroupUIUtils {
public:
    static std::optional<std::string> groupTypeImageNameForMediaItemGroup(const KZMediaItemGroupPtr& group);
    static UIImagePtr groupTypeImageForMediaItemGroup(const KZMediaItemGroupPtr& group);
    static std::string itemCountStringForGroup(const KZMediaItemGroupPtr& group);
    // Some item downloads from the cloud and none is left that could still be downloaded.
    static bool isMediaGroupDownloadingFromCloud(const KZMediaItemGroupPtr& group);
};
