#include <algorithm>

#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMailerAPIClient.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"

namespace {

// Copies that can be removed from Recent: phone, desktop-server user, other phone, storage drive,
// Facebook and web-video copies (not the cloud, desktop servers or Twitter).
constexpr unsigned kRecentRemovableDeviceTypes = 0x61B;

bool isConnectedDevice(const KZDevicePtr& device) { return device && device->state() == KZDeviceState_Connected; }

std::shared_ptr<KZCloudDevice> rulesCloudDevice() {
    return std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
}

bool isCloudConnected() { return isConnectedDevice(KZDeviceManager::deviceManager()->cloudDevice()); }

KZMediaItemPtr asMediaItem(const KZMediaEntityPtr& entity) { return std::dynamic_pointer_cast<KZMediaItem>(entity); }
KZMediaItemGroupPtr asMediaGroup(const KZMediaEntityPtr& entity) {
    return std::dynamic_pointer_cast<KZMediaItemGroup>(entity);
}

template <class List, class Test>
bool allPass(const List& list, Test test) {
    return !list.empty() && std::all_of(list.begin(), list.end(), test);
}

template <class List, class Test>
bool somePass(const List& list, Test test) {
    return std::any_of(list.begin(), list.end(), test);
}

}  // namespace

KZMediaActionUtils::Items KZMediaActionUtils::memberItemsOfMediaItem(const KZMediaItemPtr& item) {
    if (!item) return {};
    if (auto virtualItem = std::dynamic_pointer_cast<KZMediaItemVirtual>(item)) return virtualItem->items();
    return {item};
}

bool KZMediaActionUtils::canShareMediaEntity(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    return item && canShareMediaItem(item);
}

bool KZMediaActionUtils::canUnshareMediaEntity(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    return item && canUnshareMediaItem(item);
}

bool KZMediaActionUtils::canDeleteMediaEntity(const KZMediaEntityPtr& entity, const Devices& devices) {
    auto item = asMediaItem(entity);
    return item && canDeleteMediaItem(item, devices);
}

bool KZMediaActionUtils::canTransferMediaEntity(const KZMediaEntityPtr& entity, const KZDevicePtr& device) {
    auto item = asMediaItem(entity);
    return item && canTransferMediaItem(item, device);
}

bool KZMediaActionUtils::canUploadMediaEntity(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    if (!item) return false;
    if (isCloudConnected()) return canUploadMediaItem(item);
    return isMediaItemUploadableToCloud(item) &&
           !KZMediaItemUIUtils::doesMediaItemHaveActiveTransfersToDevice(item, KZDeviceManager::deviceManager()->cloudDevice());
}

bool KZMediaActionUtils::canReUploadMediaEntity(const KZMediaEntityPtr& entity, int videoQuality) {
    auto item = asMediaItem(entity);
    return item && isCloudConnected() && canReUploadMediaItem(item, videoQuality);
}

bool KZMediaActionUtils::canDownloadMediaEntity(const KZMediaEntityPtr& entity) {
    if (auto item = asMediaItem(entity)) return canDownloadMediaItem(item);
    if (auto group = asMediaGroup(entity)) return canDownloadMediaGroup(group);
    return false;
}

bool KZMediaActionUtils::canMarkMediaEntityAsWatched(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    return item && canMarkMediaItemAsWatched(item);
}

bool KZMediaActionUtils::canAddMediaEntityToCollection(const KZMediaEntityPtr& entity) {
    if (auto item = asMediaItem(entity)) return canAddMediaItemToCollection(item);
    if (auto group = asMediaGroup(entity)) {
        auto device = group->device();
        return device && device->type() == KZDeviceType_Cloud && isCloudConnected();
    }
    return false;
}

bool KZMediaActionUtils::canBlockSenderForMediaEntity(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    return item && canBlockSenderForMediaItem(item);
}

bool KZMediaActionUtils::isMediaEntityUploadableToCloud(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    return item && isMediaItemUploadableToCloud(item);
}

bool KZMediaActionUtils::canBookmarkMediaEntity(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    return item && isConnectedDevice(KZDeviceManager::deviceManager()->tessolanWebVideoDevice()) &&
           KZTessolanWebVideoDevice::canBookmarkMediaItem(item);
}

bool KZMediaActionUtils::canCopyMediaEntityToMyCloud(const KZMediaEntityPtr& entity) {
    auto item = asMediaItem(entity);
    if (!item) return false;
    auto cloud = rulesCloudDevice();
    return isConnectedDevice(cloud) && cloud->canCopyEntityToMyCloudAccount(item);
}

bool KZMediaActionUtils::canShareMediaItem(const KZMediaItemPtr& item) {
    if (!item) return false;
    auto manager = KZDeviceManager::deviceManager();
    for (const auto& device : {manager->cloudDevice(), manager->twitterDevice(), manager->facebookDevice()})
        if (device && device->canShareMediaItem(item)) return true;
    return KZMailerAPIClient::canShareMediaItem(item);
}

bool KZMediaActionUtils::canUnshareMediaItem(const KZMediaItemPtr& item) {
    return item && (item->deviceTypeMask() & KZDeviceType_Cloud) && (item->shareState() & KZMediaShareStateSharedByMe);
}

bool KZMediaActionUtils::canDeleteMediaItem(const KZMediaItemPtr& item, const Devices& devices) {
    if (!item) return false;
    const auto ids = KZDeviceManager::deviceIdentifiersForDevices(devices);
    for (const auto& copy : memberItemsOfMediaItem(item)) {
        auto deviceId = copy->deviceId();
        if (!deviceId || std::find(ids.begin(), ids.end(), *deviceId) == ids.end()) continue;
        auto device = copy->device();
        if (device && device->canDeleteMediaItem(copy)) return true;
    }
    return false;
}

bool KZMediaActionUtils::canTransferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device, bool isOverwriting,
                                              int overwriteVideoQuality) {
    return item && isConnectedDevice(device) && device->canTransferMediaItem(item, isOverwriting, overwriteVideoQuality) &&
           !KZMediaItemUIUtils::doesMediaItemHaveActiveTransfersToDevice(item, device);
}

bool KZMediaActionUtils::canTransferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device) {
    return canTransferMediaItem(item, device, false, -1);
}

bool KZMediaActionUtils::canUploadMediaItem(const KZMediaItemPtr& item) {
    return canTransferMediaItem(item, KZDeviceManager::deviceManager()->cloudDevice());
}

bool KZMediaActionUtils::canReUploadMediaItem(const KZMediaItemPtr& item, int videoQuality) {
    return canTransferMediaItem(item, KZDeviceManager::deviceManager()->cloudDevice(), true, videoQuality);
}

bool KZMediaActionUtils::canDownloadMediaItem(const KZMediaItemPtr& item) {
    return canTransferMediaItem(item, KZDeviceManager::deviceManager()->localDevice());
}

bool KZMediaActionUtils::canDownloadMediaGroup(const KZMediaItemGroupPtr& group) {
    return group && somePass(group->items(), [](const KZMediaItemPtr& item) { return canDownloadMediaItem(item); });
}

bool KZMediaActionUtils::canMarkMediaItemAsWatched(const KZMediaItemPtr& item) {
    auto cloud = rulesCloudDevice();
    return item && cloud && cloud->canMarkMediaItemAsWatched(item);
}

bool KZMediaActionUtils::canAddMediaItemToCollection(const KZMediaItemPtr& item) {
    auto cloud = rulesCloudDevice();
    return item && isConnectedDevice(cloud) && cloud->canAddMediaItemToCollection(item);
}

bool KZMediaActionUtils::canBlockSenderForMediaItem(const KZMediaItemPtr& item) {
    auto cloud = rulesCloudDevice();
    return item && isConnectedDevice(cloud) && cloud->canBlockSendersForMediaItem(item);
}

bool KZMediaActionUtils::isMediaItemTransferrableToDevice(const KZMediaItemPtr& item, const KZDevicePtr& device) {
    return item && device && device->canTransferMediaItem(item);
}

bool KZMediaActionUtils::isMediaItemUploadableToCloud(const KZMediaItemPtr& item) {
    return isMediaItemTransferrableToDevice(item, KZDeviceManager::deviceManager()->cloudDevice());
}

bool KZMediaActionUtils::canPerformCollectionActionWithItems(const Entities& entities) {
    return allPass(entities, [](const KZMediaEntityPtr& entity) { return canAddMediaEntityToCollection(entity); });
}

bool KZMediaActionUtils::canPerformDeleteActionWithItems(const Entities& entities, const Devices& devices) {
    return allPass(entities, [&](const KZMediaEntityPtr& entity) { return canDeleteMediaEntity(entity, devices); });
}

bool KZMediaActionUtils::canPerformShareActionWithItems(const Entities& entities) {
    return somePass(entities, [](const KZMediaEntityPtr& entity) {
        auto item = asMediaItem(entity);
        return item && canShareMediaItem(item);
    });
}

bool KZMediaActionUtils::canPerformUnshareActionWithItems(const Entities& entities) {
    return allPass(entities, [](const KZMediaEntityPtr& entity) {
        auto item = asMediaItem(entity);
        return item && canUnshareMediaItem(item);
    });
}

bool KZMediaActionUtils::canPerformUploadActionWithItems(const Entities& entities) {
    return allPass(entities, [](const KZMediaEntityPtr& entity) { return canUploadMediaEntity(entity); });
}

bool KZMediaActionUtils::canPerformDownloadActionWithItems(const Entities& entities) {
    return allPass(entities, [](const KZMediaEntityPtr& entity) { return canDownloadMediaEntity(entity); });
}

bool KZMediaActionUtils::canPerformTransferActionWithItems(const Entities& entities) {
    if (entities.empty()) return false;
    const auto devices = KZDeviceManager::deviceManager()->connectedDevicesWithType(KZDeviceUIUtils::deviceTypeForHomeNetwork());
    return allPass(devices, [&](const KZDevicePtr& device) {
        return canPerformTransferActionWithItems(entities, device->identifier());
    });
}

bool KZMediaActionUtils::canPerformTransferActionWithItems(const Entities& entities, const std::string& deviceIdentifier) {
    auto device = KZDeviceManager::deviceManager()->deviceForIdentifier(deviceIdentifier);
    return allPass(entities, [&](const KZMediaEntityPtr& entity) { return canTransferMediaEntity(entity, device); });
}

bool KZMediaActionUtils::canPerformDeleteCollectionWithGroups(const Groups& groups) {
    return canPerformDeleteFromCollectionWithEntities(Entities(groups.begin(), groups.end()), nullptr);
}

bool KZMediaActionUtils::canPerformDeleteFromCollectionWithEntities(const Entities& entities, const KZMediaItemGroupPtr&) {
    if (!isCloudConnected()) return false;
    return somePass(entities, [](const KZMediaEntityPtr& entity) {
        return (KZMediaEntityUIUtils::deviceTypeForMediaEntity(entity) & KZDeviceType_Cloud) != 0;
    });
}

bool KZMediaActionUtils::canPerformRenameCollectionWithGroup(const KZMediaItemGroupPtr& group) {
    auto device = group ? group->device() : nullptr;
    return device && device->type() == KZDeviceType_Cloud && isCloudConnected();
}

bool KZMediaActionUtils::canPerformResumePlaybackActionWithMediaItem(const KZMediaItemPtr& item) {
    return item && item->lastPlayedPosition() > 0;
}

bool KZMediaActionUtils::canPerformRenameActionWithItem(const KZMediaEntityPtr& entity) {
    return somePass(memberItemsOfMediaItem(asMediaItem(entity)), [](const KZMediaItemPtr& copy) {
        auto device = copy->device();
        return device && device->canRenameMediaItem(copy);
    });
}

bool KZMediaActionUtils::canPerformMarkWatchedActionWithItems(const Entities& entities) {
    return somePass(entities, [](const KZMediaEntityPtr& entity) {
        auto item = asMediaItem(entity);
        return item && canMarkMediaItemAsWatched(item);
    });
}

bool KZMediaActionUtils::canPerformDownloadCollectionWithGroups(const Groups& groups) {
    return somePass(groups, [](const KZMediaItemGroupPtr& group) { return canDownloadMediaGroup(group); });
}

KZMediaActionUtils::DeviceIDs KZMediaActionUtils::deletableDeviceIDsForMediaItem(const KZMediaItemPtr& item) {
    DeviceIDs ids;
    if (!item) return ids;
    if (!item->isVirtual()) {
        if (auto deviceId = item->deviceId()) ids.insert(*deviceId);
        return ids;
    }
    for (const auto& copy : memberItemsOfMediaItem(item)) {
        auto device = copy->device();
        auto deviceId = copy->deviceId();
        if (deviceId && device && device->canDeleteMediaItem(copy)) ids.insert(*deviceId);
    }
    return ids;
}

KZMediaActionUtils::DeviceIDs KZMediaActionUtils::removableDeviceIDsForMediaItem(const KZMediaItemPtr& item) {
    DeviceIDs ids;
    for (const auto& copy : memberItemsOfMediaItem(item)) {
        auto deviceId = copy->deviceId();
        if (deviceId && (copy->deviceTypeMask() & kRecentRemovableDeviceTypes) && copy->playCount() >= 1 &&
            !KZMediaItemUIUtils::isCameraRollItem(copy)) {
            ids.insert(*deviceId);
        }
    }
    return ids;
}

KZMediaActionUtils::DeviceIDs KZMediaActionUtils::allDeviceIDsForMediaItem(const KZMediaItemPtr& item) {
    DeviceIDs ids;
    for (const auto& copy : memberItemsOfMediaItem(item))
        if (auto deviceId = copy->deviceId()) ids.insert(*deviceId);
    return ids;
}

KZMediaItemPtr KZMediaActionUtils::virtualizedMediaItem(const KZMediaItemPtr& virtualItem, unsigned deviceType) {
    for (const auto& copy : memberItemsOfMediaItem(virtualItem)) {
        auto device = copy->device();
        if (device && device->type() == deviceType) return copy;
    }
    return nullptr;
}

KZMediaActionUtils::Entities KZMediaActionUtils::itemSubsetOfEntitySet(const Entities& entities) {
    Entities items;
    for (const auto& entity : entities)
        if (asMediaItem(entity)) items.push_back(entity);
    return items;
}
