#pragma once

#include <memory>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// The app's link to the social network. Until its sessions exist it handles no URL.
class KZFacebookManager : public NSObject {
public:
    static std::shared_ptr<KZFacebookManager> sharedManager();
    // Tells the active session that the app became active.
    void handleAppDidBecomeActive() {}
    // Whether the active session handled the URL.
    bool handleOpenURL(const NSURL&) { return false; }
};
