#pragma once

// One user's library on a desktop media server: what screens browse and items point to. Its host and
// port are its server's, its entry point the user's base path; its clock, presence in the cloud's list
// and state announcements go through its server.

#include <memory>
#include <string>

#include "app/Device/KZMediaServerDevice.h"

class KZPCMasterDevice;

class KZPCDevice : public KZMediaServerDevice {
public:
    // The identifier defaults to the host and port when none is given.
    KZPCDevice(std::string serverURL, std::string name, std::string identifier, std::string apiEntryPoint = "webapi");
    static std::shared_ptr<KZPCDevice> initWithServerURL(std::string serverURL, std::string name, std::string identifier,
                                                         std::string apiEntryPoint = "webapi");

    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    // Only the first user library of a server announces state changes.
    bool shouldPostStateChangeNotification() const override;
    std::shared_ptr<KZHubDevice> parentHubDevice() const override;
    std::shared_ptr<KZPCMasterDevice> parentDevice() const { return parentDevice_.lock(); }
    void setParentDevice(const std::shared_ptr<KZPCMasterDevice>& parent) { parentDevice_ = parent; }

protected:
    std::string cloudListedIdentifier() const override;

private:
    std::weak_ptr<KZPCMasterDevice> parentDevice_;
};
