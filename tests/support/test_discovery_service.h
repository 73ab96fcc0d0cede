#pragma once

// A discovery service for tests: holds the devices a test gives it, counts its switches, and reports
// its devices when switched on or when a test adds one.

#include <atomic>
#include <mutex>
#include <vector>

#include "app/Device/KZDeviceDiscoveryService.h"

class TestDiscoveryService : public KZDeviceDiscoveryService {
public:
    void startDeviceDiscovery() override {
        ++starts;
        for (const auto& device : devices()) reportDiscoveredDevice(device);
    }
    void stopDeviceDiscovery() override { ++stops; }
    std::vector<KZDevicePtr> devices() const override {
        std::lock_guard lock(mutex_);
        return devices_;
    }
    Value valueForProperty(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        auto found = properties_.find(key);
        return found == properties_.end() ? Value() : found->second;
    }
    void setValue(const Value& value, const std::string& key) override {
        std::lock_guard lock(mutex_);
        properties_[key] = value;
    }

    // Holds the device from now on and reports it.
    void add(const KZDevicePtr& device) {
        {
            std::lock_guard lock(mutex_);
            devices_.push_back(device);
        }
        reportDiscoveredDevice(device);
    }
    // Reports a device without holding it (a nil device, say).
    void report(const KZDevicePtr& device) { reportDiscoveredDevice(device); }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    mutable std::mutex mutex_;
    std::vector<KZDevicePtr> devices_;
    ValueDictionary properties_;
};
