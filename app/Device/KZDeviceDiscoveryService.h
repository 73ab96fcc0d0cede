#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"

class KZDeviceManager;

// A source of devices. It reports what it finds to the manager that adopted it; the manager asks it
// for its current devices at every rebuild of its cache.
class KZDeviceDiscoveryService : public NSObject {
public:
    virtual void startDeviceDiscovery() = 0;
    virtual void stopDeviceDiscovery() = 0;
    // The devices the service holds now.
    virtual std::vector<KZDevicePtr> devices() const = 0;
    virtual Value valueForProperty(const std::string& key) const = 0;
    virtual void setValue(const Value& value, const std::string& key) = 0;

    // The manager this service reports to; set when the manager adopts it.
    void setDeviceManager(const std::weak_ptr<KZDeviceManager>& manager);

protected:
    void reportDiscoveredDevice(const KZDevicePtr& device);
    void reportRevokedDevice(const KZDevicePtr& device);

private:
    std::shared_ptr<KZDeviceManager> deviceManager() const;

    mutable std::mutex managerMutex_;
    std::weak_ptr<KZDeviceManager> manager_;
};

using KZDeviceDiscoveryServicePtr = std::shared_ptr<KZDeviceDiscoveryService>;

// A service that holds exactly one device, made with it and kept for the life of the process; every
// switch-on reports it again. Its properties go to the device, or stay in the service's own dictionary.
class KZSingleDeviceDiscoveryService : public KZDeviceDiscoveryService {
public:
    enum class Properties { ForwardedToDevice, KeptByService };

    KZSingleDeviceDiscoveryService(KZDevicePtr device, Properties properties)
        : device_(std::move(device)), properties_(properties) {}

    const KZDevicePtr& device() const { return device_; }
    void startDeviceDiscovery() override { reportDiscoveredDevice(device_); }
    void stopDeviceDiscovery() override {}
    std::vector<KZDevicePtr> devices() const override { return {device_}; }
    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;

private:
    const KZDevicePtr device_;
    const Properties properties_;
    mutable std::mutex propertiesMutex_;
    ValueDictionary ownProperties_;
};

// The single-device services of the phone, the cloud, the web-video service, Facebook and Twitter.
class KZLocalDeviceDiscoveryService : public KZSingleDeviceDiscoveryService {
public:
    KZLocalDeviceDiscoveryService();
};

class KZCloudDeviceDiscoveryService : public KZSingleDeviceDiscoveryService {
public:
    KZCloudDeviceDiscoveryService();
};

class KZTessolanWebVideoDeviceDiscoveryService : public KZSingleDeviceDiscoveryService {
public:
    KZTessolanWebVideoDeviceDiscoveryService();
};

class KZFacebookDeviceDiscoveryService : public KZSingleDeviceDiscoveryService {
public:
    KZFacebookDeviceDiscoveryService();
};

class KZTwitterDeviceDiscoveryService : public KZSingleDeviceDiscoveryService {
public:
    KZTwitterDeviceDiscoveryService();
};
