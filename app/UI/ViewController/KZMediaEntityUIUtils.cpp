/*
 * Answers display questions about a media entity that may be an item or a collection. The lookups
 * cast the entity to an item, then to a group, and let the one that fits supply the value; a null
 * entity fails both casts and gets the empty answer (nullopt, null, 0, false or an empty list).
 * The functions at the end take a collection directly, and the downloading check for entities
 * hands over to one of them.
 */
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"

KZMediaItemPtr KZMediaEntityUIUtils::mediaItem(const KZMediaEntityPtr& entity) {
    return std::dynamic_pointer_cast<KZMediaItem>(entity);
}

KZMediaItemGroupPtr KZMediaEntityUIUtils::mediaItemGroup(const KZMediaEntityPtr& entity) {
    return std::dynamic_pointer_cast<KZMediaItemGroup>(entity);
}

std::optional<std::string> KZMediaEntityUIUtils::nameForMediaEntity(const KZMediaEntityPtr& entity) {
    if (auto item = mediaItem(entity)) return item->title();
    if (auto group = mediaItemGroup(entity)) return group->name();
    return std::nullopt;
}

// A collection shows the artwork of its representative item, and none when it has no such item.
KZArtworkPtr KZMediaEntityUIUtils::artworkForMediaEntity(const KZMediaEntityPtr& entity) {
    if (auto item = mediaItem(entity)) return item->artwork();
    if (auto group = mediaItemGroup(entity)) {
        auto representative = group->representativeItem();
        return representative ? representative->artwork() : nullptr;
    }
    return nullptr;
}

std::optional<std::string> KZMediaEntityUIUtils::formattedLibraryInsertionDateForMediaEntity(const KZMediaEntityPtr& entity) {
    if (auto item = mediaItem(entity)) return KZMediaItemUIUtils::formattedDate(item->libraryInsertionDate());
    if (auto group = mediaItemGroup(entity)) return KZMediaItemUIUtils::formattedDate(group->libraryInsertionDate());
    return std::nullopt;
}

// An item can name several devices, and an unset list becomes an empty one; a collection gives its
// single device or nothing.
std::vector<KZDevicePtr> KZMediaEntityUIUtils::devicesForMediaEntity(const KZMediaEntityPtr& entity) {
    if (auto item = mediaItem(entity)) return item->devices().value_or(std::vector<KZDevicePtr>{});
    if (auto group = mediaItemGroup(entity)) {
        if (auto device = group->device()) return {device};
    }
    return {};
}

unsigned KZMediaEntityUIUtils::deviceTypeForMediaEntity(const KZMediaEntityPtr& entity) {
    if (auto item = mediaItem(entity)) return item->deviceTypeMask();
    if (auto group = mediaItemGroup(entity)) {
        auto device = group->device();
        return device ? device->type() : 0;
    }
    return 0;
}

std::optional<std::string> KZMediaEntityUIUtils::globalPersistentIdForMediaEntity(const KZMediaEntityPtr& entity) {
    if (auto item = mediaItem(entity)) return item->globalPersistentId();
    if (auto group = mediaItemGroup(entity)) {
        // A collection's id is a Value that need not hold a string; other kinds give nullopt and
        // are not converted.
        const Value id = group->persistentId();
        if (id.isString()) return *id.asString();
    }
    return std::nullopt;
}

bool KZMediaEntityUIUtils::isMediaEntityDownloadingFromCloud(const KZMediaEntityPtr& entity) {
    if (auto item = mediaItem(entity)) return KZMediaItemUIUtils::isMediaItemDownloadingFromCloud(item);
    if (auto group = mediaItemGroup(entity)) return KZMediaItemGroupUIUtils::isMediaGroupDownloadingFromCloud(group);
    return false;
}

std::uint64_t KZMediaEntityUIUtils::estimatedSizeForMediaEntity(const KZMediaEntityPtr& entity) {
    // Read once, so that the items of a collection are all estimated at the same quality.
    const int quality = KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos();
    if (auto item = mediaItem(entity)) return KZMediaItemUIUtils::estimatedSizeForMediaItem(item, quality);
    std::uint64_t total = 0;
    if (auto group = mediaItemGroup(entity)) {
        for (const auto& item : group->items()) total += KZMediaItemUIUtils::estimatedSizeForMediaItem(item, quality);
    }
    return total;
}

// The icon follows the type of the collection's device. A missing group or device counts as type
// 0, and a type not listed here gives no name.
std::optional<std::string> KZMediaItemGroupUIUtils::groupTypeImageNameForMediaItemGroup(const KZMediaItemGroupPtr& group) {
    auto device = group ? group->device() : nullptr;
    const unsigned type = device ? device->type() : 0;
    if (type == KZDeviceType_Cloud) return "icn-collection";
    if (type == KZDeviceType_PC || type == KZDeviceType_Ruzizo) return "icn-folder";
    return std::nullopt;
}

UIImagePtr KZMediaItemGroupUIUtils::groupTypeImageForMediaItemGroup(const KZMediaItemGroupPtr& group) {
    auto name = groupTypeImageNameForMediaItemGroup(group);
    return name ? KZArtworkManager::sharedManager()->RAMCachedLocalImageWithName(*name) : nullptr;
}

// Child groups and items count together: 2 groups and 3 items give 5. Exactly 1 takes the singular
// text, while 0, also used for a null group, takes the plural one with its number.
std::string KZMediaItemGroupUIUtils::itemCountStringForGroup(const KZMediaItemGroupPtr& group) {
    const std::size_t count = group ? group->childGroups().size() + group->items().size() : 0;
    if (count == 1) return NSLocalizedString("CVC_ITEM");
    return KZLocalizedFormat("CVC_ITEMS", {Value(static_cast<long long>(count))});
}

// True when at least one item is downloading and no other could still be downloaded. One
// downloading item beside one that cannot be downloaded gives true, beside a downloadable one
// false; an empty group gives false.
bool KZMediaItemGroupUIUtils::isMediaGroupDownloadingFromCloud(const KZMediaItemGroupPtr& group) {
    if (!group) return false;
    bool downloading = false;
    for (const auto& item : group->items()) {
        // Asked first, so that an item already downloading is not taken for one still to be
        // fetched, whatever the download rule says about it.
        if (KZMediaItemUIUtils::isMediaItemDownloadingFromCloud(item)) {
            downloading = true;
        } else if (KZMediaActionUtils::canDownloadMediaEntity(item)) {
            return false;
        }
    }
    return downloading;
}
