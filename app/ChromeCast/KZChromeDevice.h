#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"
#include "platform/services/cast_device.h"

// The app's record of one cast receiver, made for each report of discovery. Two records stand for the
// same receiver when their deviceID strings are equal.
class KZChromeDevice : public NSObject {
public:
    explicit KZChromeDevice(CastDevicePtr backingDevice);
    // A record of a receiver known only by its address and name.
    KZChromeDevice(std::string ipAddress, std::optional<std::string> friendlyName);

    const CastDevicePtr& backingDevice() const { return backingDevice_; }
    const std::string& deviceID() const { return backingDevice_->deviceID; }
    const std::string& ipAddress() const { return backingDevice_->ipAddress; }
    const std::string& friendlyName() const { return backingDevice_->friendlyName; }
    const std::string& manufacturer() const { return backingDevice_->manufacturer; }
    const std::string& modelName() const { return backingDevice_->modelName; }
    // The first icon: "width", "height", "depth" and "url"; empty without icons.
    ValueDictionary icon() const;
    bool isSameDevice(const KZChromeDevice& other) const { return deviceID() == other.deviceID(); }

    // Reads http://<ipAddress>:<port>/apps (1 s) now and answers what the receiver said it runs
    // ("name", "description", "image", "rawResponse"); keys of earlier reads stay until overwritten.
    ValueDictionary runningSessionInfo();
    // The same on the default global queue; the handler runs on the calling queue.
    void runningSessionInfo(std::function<void(const ValueDictionary&)> handler);

    // The receivers' HTTP port, user default "chromecastDevicePort" (8008 when unset).
    static int devicePort();

private:
    CastDevicePtr backingDevice_;
    // Each read parses with its own state and merges its keys under the lock.
    std::mutex mutex_;
    ValueDictionary runningSessionInfo_;
};

using KZChromeDevicePtr = std::shared_ptr<KZChromeDevice>;
