#include "app/Device/KZDeviceManager.h"

#include <algorithm>

std::shared_ptr<KZDeviceManager> KZDeviceManager::deviceManager() {
    static auto manager = std::make_shared<KZDeviceManager>();
    return manager;
}

void KZDeviceManager::registerDevice(const KZDevicePtr& device) {
    if (!device) return;
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [&](const KZDevicePtr& d) { return d->identifier() == device->identifier(); });
    devices_.push_back(device);
}

void KZDeviceManager::unregisterDevice(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [&](const KZDevicePtr& d) { return d->identifier() == identifier; });
}

KZDevicePtr KZDeviceManager::deviceForIdentifier(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (d->identifier() == identifier) return d;
    }
    return nullptr;
}

std::vector<KZDevicePtr> KZDeviceManager::allDevices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

KZDevicePtr KZDeviceManager::firstOfType(unsigned type) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (d->type() & type) return d;
    }
    return nullptr;
}

void KZDeviceManager::setDeviceDiscoveryEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    discoveryEnabled_ = enabled;
}

bool KZDeviceManager::deviceDiscoveryEnabled() const {
    std::lock_guard lock(mutex_);
    return discoveryEnabled_;
}
