#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_object.h"

// A cast receiver on the local network.
class KZChromeDevice : public NSObject {
public:
    KZChromeDevice(std::string ipAddress, std::optional<std::string> friendlyName)
        : ipAddress_(std::move(ipAddress)), friendlyName_(std::move(friendlyName)) {}

    const std::string& ipAddress() const { return ipAddress_; }
    const std::optional<std::string>& friendlyName() const { return friendlyName_; }

private:
    std::string ipAddress_;
    std::optional<std::string> friendlyName_;
};
