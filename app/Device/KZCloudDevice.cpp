#include "app/Device/KZCloudDevice.h"

#include "app/Device/KZDeviceManager.h"

namespace {
std::shared_ptr<KZUser> signedInUser() {
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    return cloud ? cloud->currentUser() : nullptr;
}
}  // namespace

std::shared_ptr<KZUser> KZCloudDevice::currentUser() const {
    std::lock_guard lock(mutex_);
    return currentUser_;
}

void KZCloudDevice::setCurrentUser(std::shared_ptr<KZUser> user) {
    std::lock_guard lock(mutex_);
    currentUser_ = std::move(user);
}

bool KZCloudDevice::isCloudAssetURL(const NSURL&) const {
    return false;
}

std::optional<std::string> KZCloudDevice::cloudGUID() {
    auto user = signedInUser();
    if (!user) return std::nullopt;
    return user->GUID();
}

std::optional<std::string> KZCloudDevice::cloudEmail() {
    auto user = signedInUser();
    if (!user) return std::nullopt;
    return user->email();
}

std::optional<std::string> KZCloudDevice::cloudFriendlyName() {
    auto user = signedInUser();
    if (!user) return std::nullopt;
    return user->firstName();
}
