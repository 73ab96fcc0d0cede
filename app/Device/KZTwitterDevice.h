#pragma once

#include "app/Device/KZDevice.h"

inline constexpr const char* KZTwitterDeviceIdentifier = "com.tessolan.kzios.twitter.deviceid";

// Twitter as a share target: identity only until its accounts and status posts exist.
class KZTwitterDevice : public KZDevice {
public:
    KZTwitterDevice() : KZDevice(KZTwitterDeviceIdentifier, KZDeviceTypeTwitter, "KZTwitterDevice") {}

    // Posts the link with the message from the current user's account; the handler runs later on the
    // caller's queue. Refused (code 1000 of KZBaseDeviceErrorDomain) until the accounts exist.
    virtual void shareURL(const NSURL&, const std::string&, ErrorHandler handler) {
        if (!handler) return;
        answerOnCallersQueue([handler = std::move(handler)] {
            handler(NSError::errorWithDomain(KZBaseDeviceErrorDomain, KZBaseDeviceOperationNotSupportedCode));
        });
    }
};
