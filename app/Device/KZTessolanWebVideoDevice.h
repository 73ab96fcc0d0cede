#pragma once

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_url.h"

// The web-video service as a device.
class KZTessolanWebVideoDevice : public KZDevice {
public:
    explicit KZTessolanWebVideoDevice(std::string identifier) : KZDevice(std::move(identifier), KZDeviceTypeWebVideo) {}

    // Whether the URL's host is one of the web-video service's domains. The devices subsystem's web-video
    // device answers it; this base accepts none.
    virtual bool isWebVideoURL(const NSURL& url) const;
};
