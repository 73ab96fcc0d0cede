#pragma once

#include <memory>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// The app's link to the social network. Until its sessions exist it handles no URL.
class KZFacebookManager : public NSObject {
public:
    static std::shared_ptr<KZFacebookManager> sharedManager();
    // Replaces the shared manager (tests); null brings back the app's own.
    static void setSharedManager(std::shared_ptr<KZFacebookManager> manager);
    // Tells the active session that the app became active.
    virtual void handleAppDidBecomeActive() {}
    // Whether the active session handled the URL.
    virtual bool handleOpenURL(const NSURL&) { return false; }
};
