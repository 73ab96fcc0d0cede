#pragma once

#include <string>
#include <vector>

#include "app/Device/KZDeviceDiscoveryService.h"
#include "app/Device/KZUserDevice.h"

// Finds desktop servers with their user libraries, other phones and the storage drive on the local
// network. Until the network discovery lands it holds no device and ignores the requests.
class KZMediaServerDeviceDiscoveryService : public KZDeviceDiscoveryService {
public:
    void startDeviceDiscovery() override {}
    void stopDeviceDiscovery() override {}
    std::vector<KZDevicePtr> devices() const override { return {}; }
    Value valueForProperty(const std::string&) const override { return Value(); }
    void setValue(const Value&, const std::string&) override {}

    // A peer that called the phone's hub server asks to be connected back.
    virtual void reverseConnectToDeviceWithAddress(const std::optional<std::string>&, const std::optional<std::string>&) {}
    // The devices the cloud reports for the account.
    virtual void analyzeCloudReportedDevices(const std::vector<std::shared_ptr<KZUserDevice>>&) {}
    // Starts the storage drive's broadcast discovery.
    virtual void checkForRuzizoDevice() {}
};
