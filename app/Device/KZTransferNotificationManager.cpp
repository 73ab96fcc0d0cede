#include "app/Device/KZTransferNotificationManager.h"

#include <mutex>

namespace {
std::mutex sharedMutex;
std::shared_ptr<KZTransferNotificationManager>& shared() {
    static std::shared_ptr<KZTransferNotificationManager> manager;
    return manager;
}
}  // namespace

std::shared_ptr<KZTransferNotificationManager> KZTransferNotificationManager::sharedInstance() {
    std::lock_guard lock(sharedMutex);
    if (!shared()) shared() = std::make_shared<KZTransferNotificationManager>();
    return shared();
}

void KZTransferNotificationManager::setSharedInstance(std::shared_ptr<KZTransferNotificationManager> manager) {
    std::lock_guard lock(sharedMutex);
    shared() = std::move(manager);
}

void KZTransferNotificationManager::createBatchWithItems(const std::vector<std::shared_ptr<KZMediaItem>>&, const std::string&) {}

void KZTransferNotificationManager::createBatchWithGroup(const std::shared_ptr<KZMediaItemGroup>&, const std::string&) {}
