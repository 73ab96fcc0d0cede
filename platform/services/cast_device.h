#pragma once

// What discovery knows of one cast receiver: from its DNS-SD announcement (address, port and the TXT
// record's "id", "fn" and "md") and its device description (manufacturer and icons).

#include <memory>
#include <string>
#include <vector>

struct CastDeviceIcon {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::string url;
};

struct CastDevice {
    std::string deviceID;
    std::string ipAddress;
    int servicePort = 0;
    std::string friendlyName;
    std::string manufacturer;
    std::string modelName;
    std::vector<CastDeviceIcon> icons;
};

using CastDevicePtr = std::shared_ptr<const CastDevice>;

// An error of the sender library: a code and its text.
struct CastError {
    int code = 0;
    std::string description;
};

enum CastErrorCode {
    kCastErrorNetwork = 1,
    kCastErrorApplicationNotRunning = 2,
    kCastErrorLaunchFailed = 3,
    kCastErrorChannelClosed = 4,
    kCastErrorTimeout = 5,
};

// The library's text for a code.
std::string castErrorDescription(int code);

// What the sender says of itself, and where receivers answer HTTP (their description and /apps).
class CastContext {
public:
    explicit CastContext(std::string userAgent, int httpPort = 8008)
        : userAgent_(std::move(userAgent)), httpPort_(httpPort) {}
    const std::string& userAgent() const { return userAgent_; }
    int httpPort() const { return httpPort_; }

private:
    std::string userAgent_;
    int httpPort_;
};

using CastContextPtr = std::shared_ptr<CastContext>;
