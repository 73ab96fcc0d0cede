#pragma once

// A desktop media server as a machine: it is never browsed itself, polls its server's user list while
// connected (every 20 s) and keeps one user library (KZPCDevice) per listed user.

#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZMediaServerDevice.h"

class KZPCDevice;

class KZPCMasterDevice : public KZMediaServerDevice {
public:
    KZPCMasterDevice(std::string serverURL, std::string name, std::string identifier);
    static std::shared_ptr<KZPCMasterDevice> initWithServerURL(std::string serverURL, std::string name, std::string identifier);

    bool shouldPostStateChangeNotification() const override { return false; }
    void setHostAndPort(std::optional<std::string> hostAndPort) override;
    void disconnect() override;
    void disconnectUserDevices();
    // The user-list poll in place of a service ping.
    void executeServicePingWithDelayInSeconds(double delay) override;
    using KZMediaServerDevice::executeServicePingWithDelayInSeconds;
    // Reconciles the user libraries with the server's list (strings of older servers, or dictionaries
    // with "base_url", "instance_id" and "instance_name"); new libraries are reported to the device
    // manager, those no longer listed are disconnected and dropped.
    void checkPCUsers(const Value& users);
    void updateState(int state) override;
    void startPollingStatus();
    void stopPollingStatus() { isPollingStatus_ = false; }
    void scheduleStatusPoll();
    bool isPollingStatus() const { return isPollingStatus_; }
    void applicationDidBecomeActive(const NSNotification& notification) override;

    const std::vector<std::shared_ptr<KZPCDevice>>& userDevices() const { return userDevices_; }
    void setUserDevices(std::vector<std::shared_ptr<KZPCDevice>> devices) { userDevices_ = std::move(devices); }

private:
    void pollUsers();

    std::vector<std::shared_ptr<KZPCDevice>> userDevices_;
    bool isPollingStatus_ = false;
    bool statusPollScheduled_ = false;
};
