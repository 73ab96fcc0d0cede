#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "app/Device/KZUser.h"
#include "platform/device/ac_account_store.h"
#include "platform/device/sl_request.h"
#include "platform/network/reachability.h"

inline constexpr const char* KZTwitterDeviceIdentifier = "com.tessolan.kzios.twitter.deviceid";
inline constexpr const char* KZTwitterDeviceErrorDomain = "com.tessolan.kzios.error.twitterdevice";
// The setting naming the Twitter REST API's base URL.
inline constexpr const char* KZTwitterDeviceAPIBaseURLKey = "kz.twitter.apibaseurl";

// A Twitter account of the platform's account store as a user: user name and identifier.
class KZTwitterUser : public KZUser {
public:
    explicit KZTwitterUser(ACAccountPtr account);
    const ACAccountPtr& twitterAccount() const { return account_; }

private:
    ACAccountPtr account_;
};

// Twitter as a share target: posts status texts with one of the user's Twitter accounts. Its state
// follows the internet and the login.
class KZTwitterDevice : public KZDevice {
public:
    using AccessHandler = std::function<void(bool granted, const std::vector<std::shared_ptr<KZTwitterUser>>& users, const NSErrorPtr& error)>;
    using StatusHandler = std::function<void(const Value& answer, const NSErrorPtr& error)>;
    using RequestHandler = std::function<void(const NSData& body, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error)>;

    // The app's device, following the internet monitor (the shared one when none is given).
    static std::shared_ptr<KZTwitterDevice> create(ReachabilityPtr internet = nullptr);
    // A device with the identity only, observing nothing (subclasses in tests).
    KZTwitterDevice();
    ~KZTwitterDevice() override;

    static bool isTwitterAvailable();
    void requestAccessWithCompletionHandler(AccessHandler handler);
    void loginWithUser(std::shared_ptr<KZTwitterUser> user);
    std::shared_ptr<KZTwitterUser> currentTwitterUser() const { return currentUser_; }

    // Posts "<message> <link>", or the link alone without a message; the handler runs later on the
    // caller's queue.
    virtual void shareURL(const NSURL& url, const std::string& message, ErrorHandler handler);
    void postStatus(const std::string& status, ErrorHandler handler);
    void postStatusUpdateWithStatus(const std::string& status, StatusHandler handler);
    void performTwitterRequestWithURL(const NSURL& url, const std::map<std::string, std::string>& params, SLRequestMethod method,
                                      RequestHandler handler);
    static NSURL apiURLWithPath(const std::string& path);

    bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>&) const override { return false; }

    void reachabilityChangedNotification(const NSNotification& notification);
    void networkBecameReachable();
    void networkBecameUnreachable();
    void stopObservingNotifications();

private:
    std::shared_ptr<ACAccountStore> accountStore_;
    ACAccountTypePtr twitterAccountType_;
    std::shared_ptr<KZTwitterUser> currentUser_;
    ReachabilityPtr internet_;
    bool observing_ = false;
};
