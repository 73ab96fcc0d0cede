#include "app/FacebookManager/KZFacebookManager.h"

#include <mutex>

namespace {

std::mutex sharedManagerMutex;

std::shared_ptr<KZFacebookManager>& installedManager() {
    static std::shared_ptr<KZFacebookManager> manager;
    return manager;
}

}  // namespace

std::shared_ptr<KZFacebookManager> KZFacebookManager::sharedManager() {
    std::lock_guard lock(sharedManagerMutex);
    auto& manager = installedManager();
    if (!manager) manager = std::make_shared<KZFacebookManager>();
    return manager;
}

void KZFacebookManager::setSharedManager(std::shared_ptr<KZFacebookManager> manager) {
    std::lock_guard lock(sharedManagerMutex);
    installedManager() = std::move(manager);
}
