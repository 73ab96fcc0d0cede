#pragma once

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_url.h"

// The user's Facebook videos and photos as a device.
class KZFacebookDevice : public KZDevice {
public:
    explicit KZFacebookDevice(std::string identifier) : KZDevice(std::move(identifier), KZDeviceTypeFacebook) {}

    // Whether the URL is a Facebook video or photo page of the form this device resolves. The devices
    // subsystem's Facebook device answers it; this base accepts none.
    virtual bool isFacebookAssetURL(const NSURL& url) const;
};
