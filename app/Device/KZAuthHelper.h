#pragma once

#include <functional>
#include <string>

#include "platform/foundation/ns_url.h"

// Request authentication towards hubs, as far as the devices use it.
class KZAuthHelper {
public:
    using CastTokenGenerator = std::function<std::string(const NSURL& url, const std::string& ipAddress,
                                                         const std::string& serverTimestamp,
                                                         const std::string& serverDeviceID)>;

    // "ikz".
    static std::string clientId() { return "ikz"; }
    // The "tk" value that lets a cast receiver at the address fetch the hub URL. The media-API client
    // installs the signing; until it does, the token is empty.
    static std::string generateAuthTokenParamForURL(const NSURL& url, const std::string& ipAddress,
                                                    const std::string& serverTimestamp, const std::string& serverDeviceID);
    // An empty generator brings back the default.
    static void setCastTokenGenerator(CastTokenGenerator generator);
};
