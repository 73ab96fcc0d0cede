#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"

// The registry of every known device. Devices join when they are created or discovered and leave
// when they go away; lookups are safe from any queue.
class KZDeviceManager : public NSObject {
public:
    static std::shared_ptr<KZDeviceManager> deviceManager();

    void registerDevice(const KZDevicePtr& device);
    void unregisterDevice(const std::string& identifier);
    // The device with that identifier, or null.
    KZDevicePtr deviceForIdentifier(const std::string& identifier) const;
    std::vector<KZDevicePtr> allDevices() const;

    KZDevicePtr localDevice() const { return firstOfType(KZDeviceTypeLocal); }
    KZDevicePtr cloudDevice() const { return firstOfType(KZDeviceTypeCloud); }
    KZDevicePtr facebookDevice() const { return firstOfType(KZDeviceTypeFacebook); }
    KZDevicePtr tessolanWebVideoDevice() const { return firstOfType(KZDeviceTypeWebVideo); }

    // Starts or stops discovery on every discovery service; the same value again does nothing.
    void setDeviceDiscoveryEnabled(bool enabled);
    bool deviceDiscoveryEnabled() const;

private:
    KZDevicePtr firstOfType(unsigned type) const;

    mutable std::mutex mutex_;
    std::vector<KZDevicePtr> devices_;
    bool discoveryEnabled_ = false;
};
