#pragma once

// Another phone running the app, reached through that phone's hub server. Cast URLs of its items are
// signed with a time stamp in that phone's clock.

#include <memory>
#include <string>

#include "app/Device/KZMediaServerDevice.h"

class KZMobileDevice : public KZMediaServerDevice {
public:
    KZMobileDevice(std::string serverURL, std::string name, std::string identifier, std::string model);
    static std::shared_ptr<KZMobileDevice> initWithServerURL(std::string serverURL, std::string name, std::string identifier,
                                                             std::string model);

    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& chromeCastDevice,
                            unsigned options, ResolvePlaybackHandler handler) override;
};
