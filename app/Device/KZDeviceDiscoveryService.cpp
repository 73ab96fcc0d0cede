/*
 * Ties device sources to the manager that adopted them and builds the sources that hold one fixed
 * device. A report travels from a service through a weak reference to the manager's callback.
 * Property access on a single-device service goes to its device or to a dictionary of its own, by
 * the mode fixed at construction.
 */
#include "app/Device/KZDeviceDiscoveryService.h"

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZLocalDevice.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZTwitterDevice.h"

void KZDeviceDiscoveryService::setDeviceManager(const std::weak_ptr<KZDeviceManager>& manager) {
    std::lock_guard lock(managerMutex_);
    manager_ = manager;
}

// Promotes the weak reference under the lock and returns a strong one, so the manager outlives its
// callback, which runs after managerMutex_ is released.
std::shared_ptr<KZDeviceManager> KZDeviceDiscoveryService::deviceManager() const {
    std::lock_guard lock(managerMutex_);
    return manager_.lock();
}

// With no manager set, or once it is gone, the report is dropped, not queued.
void KZDeviceDiscoveryService::reportDiscoveredDevice(const KZDevicePtr& device) {
    if (auto manager = deviceManager()) manager->deviceDiscoveryServiceDidDiscoverDevice(this, device);
}

void KZDeviceDiscoveryService::reportRevokedDevice(const KZDevicePtr& device) {
    if (auto manager = deviceManager()) manager->deviceDiscoveryServiceDidRevokeDevice(this, device);
}

Value KZSingleDeviceDiscoveryService::valueForProperty(const std::string& key) const {
    // properties_ is const, so it needs no lock, and the device is called without propertiesMutex_
    // held.
    if (properties_ == Properties::ForwardedToDevice) return device_->valueForProperty(key);
    std::lock_guard lock(propertiesMutex_);
    auto found = ownProperties_.find(key);
    return found == ownProperties_.end() ? Value() : found->second;
}

void KZSingleDeviceDiscoveryService::setValue(const Value& value, const std::string& key) {
    if (properties_ == Properties::ForwardedToDevice) {
        device_->setValue(value, key);
        return;
    }
    std::lock_guard lock(propertiesMutex_);
    ownProperties_[key] = value;
}

KZLocalDeviceDiscoveryService::KZLocalDeviceDiscoveryService()
    : KZSingleDeviceDiscoveryService(std::make_shared<KZLocalDevice>(), Properties::ForwardedToDevice) {}

KZCloudDeviceDiscoveryService::KZCloudDeviceDiscoveryService()
    : KZSingleDeviceDiscoveryService(KZCloudDevice::init(), Properties::ForwardedToDevice) {}

KZTessolanWebVideoDeviceDiscoveryService::KZTessolanWebVideoDeviceDiscoveryService()
    : KZSingleDeviceDiscoveryService(KZTessolanWebVideoDevice::create(), Properties::ForwardedToDevice) {}

// Properties set here stay in ownProperties_ and are not passed to the device; a key never set
// reads as a default Value.
KZFacebookDeviceDiscoveryService::KZFacebookDeviceDiscoveryService()
    : KZSingleDeviceDiscoveryService(KZFacebookDevice::create(), Properties::KeptByService) {}

KZTwitterDeviceDiscoveryService::KZTwitterDeviceDiscoveryService()
    : KZSingleDeviceDiscoveryService(KZTwitterDevice::create(), Properties::KeptByService) {}
