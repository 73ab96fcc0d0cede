// Devices that tests and benchmarks place in a device manager without a discovery service of their
// own: a registration service appended to the manager holds them and reports them like discovered
// ones. It is walked after the app's services, so its devices win identifier and built-in lookups.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZDeviceManager.h"

namespace registered_test_devices {

// No service of the app has this key.
inline constexpr int kRegisteredDevicesServiceKey = 0;

class RegisteredDevicesDiscoveryService final : public KZDeviceDiscoveryService {
public:
    void startDeviceDiscovery() override {}
    void stopDeviceDiscovery() override {}
    std::vector<KZDevicePtr> devices() const override {
        std::lock_guard lock(mutex_);
        return devices_;
    }
    Value valueForProperty(const std::string&) const override { return Value(); }
    void setValue(const Value&, const std::string&) override {}

    // Replaces a device of the same identifier.
    void add(const KZDevicePtr& device) {
        {
            std::lock_guard lock(mutex_);
            const std::string identifier = device->identifier();
            std::erase_if(devices_, [&](const KZDevicePtr& held) { return held->identifier() == identifier; });
            devices_.push_back(device);
        }
        reportDiscoveredDevice(device);
    }
    void remove(const std::string& identifier) {
        std::vector<KZDevicePtr> removed;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(devices_, [&](const KZDevicePtr& held) {
                if (held->identifier() != identifier) return false;
                removed.push_back(held);
                return true;
            });
        }
        for (const auto& device : removed) reportRevokedDevice(device);
    }

private:
    mutable std::mutex mutex_;
    std::vector<KZDevicePtr> devices_;
};

// The manager's registration service, appended on first use.
inline std::shared_ptr<RegisteredDevicesDiscoveryService> registrations(KZDeviceManager& manager) {
    return std::dynamic_pointer_cast<RegisteredDevicesDiscoveryService>(
        manager.addDiscoveryService(kRegisteredDevicesServiceKey, std::make_shared<RegisteredDevicesDiscoveryService>()));
}

}  // namespace registered_test_devices

// Places the device in the manager (a nil device is ignored), or takes every device of the identifier out.
inline void registerTestDevice(const std::shared_ptr<KZDeviceManager>& manager, const KZDevicePtr& device) {
    if (!device) return;
    if (auto service = registered_test_devices::registrations(*manager)) service->add(device);
}
inline void unregisterTestDevice(const std::shared_ptr<KZDeviceManager>& manager, const std::string& identifier) {
    if (auto service = registered_test_devices::registrations(*manager)) service->remove(identifier);
}
