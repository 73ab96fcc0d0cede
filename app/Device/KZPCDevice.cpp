#include "app/Device/KZPCDevice.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZPCMasterDevice.h"

namespace {

std::string identifierOrAddress(std::string identifier, const std::string& serverURL) {
    return identifier.empty() ? serverURL : identifier;
}

}  // namespace

KZPCDevice::KZPCDevice(std::string serverURL, std::string name, std::string identifier, std::string apiEntryPoint)
    : KZMediaServerDevice(serverURL, std::move(apiEntryPoint), std::move(name), identifierOrAddress(std::move(identifier), serverURL),
                          "kz-media", KZDeviceType_PC) {}

std::shared_ptr<KZPCDevice> KZPCDevice::initWithServerURL(std::string serverURL, std::string name, std::string identifier,
                                                          std::string apiEntryPoint) {
    return make<KZPCDevice>(std::move(serverURL), std::move(name), std::move(identifier), std::move(apiEntryPoint));
}

bool KZPCDevice::canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    return item && (item->deviceTypeMask() & KZDeviceType_PC) != 0;
}

bool KZPCDevice::shouldPostStateChangeNotification() const {
    auto parent = parentDevice();
    if (!parent) return true;
    const auto& users = parent->userDevices();
    return !users.empty() && users.front().get() == this;
}

std::shared_ptr<KZHubDevice> KZPCDevice::parentHubDevice() const {
    return parentDevice();
}

std::string KZPCDevice::cloudListedIdentifier() const {
    auto parent = parentDevice();
    return parent ? parent->identifier() : identifier();
}
