#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_url.h"
#include "platform/network/reachability.h"

inline constexpr const char* KZFacebookDeviceConnectSilent = "KZFacebookDeviceConnectSilent";
inline constexpr const char* KZFacebookDeviceConnectRequestWritePermissions = "KZFacebookDeviceConnectRequestWritePermissions";
inline constexpr long KZFacebookDeviceConnectWriteAuthFailedErrorCode = 2;
inline constexpr const char* KZFacebookDeviceErrorDomain = "KZFacebookDevice";
inline constexpr const char* KZFacebookDeviceLastLoggedInUserIDKey = "KZFacebookDevice.lastLoggedInUserIDKey";
inline constexpr const char* KZFacebookDeviceUniqueIdentifier = "KZFacebookDeviceUniqueIdentifier";
// The device's groups of videos, by the names their library items carry.
inline constexpr const char* KZFacebookMediaGroupLikedVideos = "KZFacebookMediaGroupLikedVideos";
inline constexpr const char* KZFacebookMediaGroupSharedVideos = "KZFacebookMediaGroupSharedVideos";
inline constexpr const char* KZFacebookMediaGroupUploadedVideos = "KZFacebookMediaGroupUploadedVideos";

// The user's Facebook account as a device. Everything that talks to Facebook goes through the shared
// Facebook manager; the device keeps the connect state, the queued connect answers and the account.
// Its handlers run on the main thread, where the manager posts.
class KZFacebookDevice : public KZDevice {
public:
    // The device, observing the manager and the internet monitor (the shared one when none is given),
    // in state 2 (trying a silent connect) or 1, as the internet is reachable or not.
    static std::shared_ptr<KZFacebookDevice> create(ReachabilityPtr internet = nullptr);
    // A device with the identity only, observing nothing (subclasses in tests).
    explicit KZFacebookDevice(std::string identifier);
    ~KZFacebookDevice() override;

    // Where a Facebook item comes from by its groups (a KZMediaLocalFileOrigin): liked 32, else shared 64,
    // else uploaded 2, else 0.
    static std::int64_t originForMediaItem(const KZMediaItem& item);

    // Whether the URL is a Facebook video or photo page of the form this device resolves; none yet.
    virtual bool isFacebookAssetURL(const NSURL& url) const;
    // Whether the item may be downloaded to the phone; none yet.
    virtual bool isFacebookMediaItemDownloadable(const std::shared_ptr<KZMediaItem>& item) const;

    // Posts the link with the message on the user's timeline; the handler runs later on the caller's
    // queue. Posting comes with the Facebook client's publishing; until then it is refused (code 1000 of
    // KZBaseDeviceErrorDomain).
    virtual void publishURL(const NSURL& url, const std::string& message, const Value& sharePolicy, ErrorHandler handler);

    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;
    void connectWithOptions(const ValueDictionary& options, ConnectHandler handler) override;
    void disconnect() override;
    bool hasWritePermissions() const;
    // Stops observing the manager and the internet (destruction does it too).
    void stopObservingNotifications();
    bool shouldAutoConnect() const { return shouldAutoConnect_; }
    bool isConnecting() const { return isConnecting_; }

    void facebookDidLogIn();
    void facebookDidLogout();
    void facebookLoginFailed();
    void facebookAcquiredWritePermissions();
    void facebookFailedToAcquireWritePermissions();
    void facebookDidReloadUserInfo();
    void facebookDidFailToReloadUserInfo();
    void networkBecameReachable();
    void networkBecameUnreachable();

private:
    void startObserving(ReachabilityPtr internet);
    void propertyDidChange(const std::string& key, const Value& newValue);
    void addConnectCompletionHandler(ConnectHandler handler);
    void callConnectCompletionHandlersWithError(const NSErrorPtr& error);
    void facebookRequestWritePermissions();
    void finishConnectWithAccountSwitch(const std::string& guid);
    void refreshPendingGroups() {}
    void clearConnectFlags();
    static NSErrorPtr error(long code, const char* description);

    mutable std::mutex propertiesMutex_;
    ValueDictionary properties_;
    bool shouldAutoConnect_ = false;
    bool isConnecting_ = false;
    bool needsWritePermissions_ = false;
    bool waitingForUserInfoToConnect_ = false;
    bool waitingForWritePermissions_ = false;
    std::mutex handlersMutex_;
    std::vector<ConnectHandler> connectCompletionHandlers_;
    ReachabilityPtr internet_;
    bool observing_ = false;
};
