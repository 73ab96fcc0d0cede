#include "app/UI/ViewController/KZSharedBadgeController.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "platform/foundation/ns_notification_center.h"

namespace {
constexpr int kBadgeSharedWithUser = 4;
constexpr int kBadgeBitsSet = 2;
}  // namespace

std::shared_ptr<KZSharedBadgeController> KZSharedBadgeController::create() {
    auto controller = std::make_shared<KZSharedBadgeController>();
    controller->libraryController_.setDelegate(std::weak_ptr<KZMediaLibraryNotificationControllerDelegate>(controller));
    controller->deviceController_.setDelegate(std::weak_ptr<KZDeviceNotificationControllerDelegate>(controller));
    controller->updateNewSharedCount();
    return controller;
}

std::string KZSharedBadgeController::cloudDeviceIdentifier() const {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud ? cloud->identifier() : std::string();
}

bool KZSharedBadgeController::isCloudDeviceConnected() const {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud && cloud->state() == KZDeviceState_Connected;
}

KZMediaQueryPtr KZSharedBadgeController::queryForNewSharedCount() const {
    auto query = KZMediaQuery::queryForAllItemsFromDevice(cloudDeviceIdentifier(), "");
    query->addFilterPredicate(KZSharedUIUtils::sharedFilterPredicateForMediaShareState(kBadgeSharedWithUser));
    query->addFilterPredicate(std::make_shared<KZMediaPropertyPredicate>(KZMediaItemPropertyFlags,
                                                                         Value(static_cast<long long>(KZMediaItemFlagNew)), kBadgeBitsSet));
    return query;
}

void KZSharedBadgeController::updateNewSharedCount() {
    if (!isCloudDeviceConnected()) {
        if (count_ != 0) changeNewSharedCount(0);
        return;
    }
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    std::weak_ptr<KZSharedBadgeController> weak = std::static_pointer_cast<KZSharedBadgeController>(shared_from_this());
    library->executeQuery(queryForNewSharedCount(), true, std::nullopt,
                          [weak](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
                              if (auto controller = weak.lock())
                                  controller->changeNewSharedCount(results ? static_cast<unsigned>(results->size()) : 0);
                          });
}

void KZSharedBadgeController::changeNewSharedCount(unsigned count) {
    count_ = count;
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->didChangeCountForBadgeController(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(KZDidChangeCountForBadgeController, Value(keep));
}

void KZSharedBadgeController::mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController&,
                                                                          const NSNotification& notification) {
    if (KZMediaLibrary::mediaLibraryChangedNotification(notification, cloudDeviceIdentifier())) updateNewSharedCount();
}

void KZSharedBadgeController::deviceControllerDeviceStateDidChange(KZDeviceNotificationController&, const KZDevicePtr& device) {
    if (device && device->type() == KZDeviceType_Cloud) updateNewSharedCount();
}
