#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/Device/KZDevice.h"
#include "app/Device/KZUser.h"
#include "platform/foundation/ns_url.h"

// The user's cloud library as a device.
class KZCloudDevice : public KZDevice {
public:
    explicit KZCloudDevice(std::string identifier) : KZDevice(std::move(identifier), KZDeviceTypeCloud) {}

    std::shared_ptr<KZUser> currentUser() const;
    void setCurrentUser(std::shared_ptr<KZUser> user);

    // Whether the URL's host lies in one of the cloud's asset domains. The cloud client answers it; this
    // base accepts none.
    virtual bool isCloudAssetURL(const NSURL& url) const;

    // The signed-in user's GUID, e-mail address and first name; null when nobody is signed in.
    static std::optional<std::string> cloudGUID();
    static std::optional<std::string> cloudEmail();
    static std::optional<std::string> cloudFriendlyName();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<KZUser> currentUser_;
};
