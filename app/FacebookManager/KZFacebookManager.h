#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// Notifications of the manager, posted asynchronously on the main queue with the manager as object.
inline constexpr const char* KZFacebookDidLoginNotification = "KZFacebookDidLoginNotification";
inline constexpr const char* KZFacebookDidLogoutNotification = "KZFacebookDidLogoutNotification";
inline constexpr const char* KZFacebookLoginFailedNotification = "KZFacebookLoginFailedNotification";
inline constexpr const char* KZFacebookDidAuthorizeWritingNotification = "KZFacebookDidAuthorizeWritingNotification";
inline constexpr const char* KZFacebookAuthorizeWritingFailedNotification = "KZFacebookAuthorizeWritingFailedNotification";
inline constexpr const char* KZFacebookDidReloadOtherDataNotification = "KZFacebookDidReloadOtherDataNotification";
inline constexpr const char* KZFacebookReloadOtherDataFailedNotification = "KZFacebookReloadOtherDataFailedNotification";
inline constexpr const char* KZFacebookManagerNotificationErrorKey = "KZFacebookManagerNotificationErrorKey";

// Keys of the manager's user record.
inline constexpr const char* KZFacebookManagerKeyUserID = "uid";
inline constexpr const char* KZFacebookManagerKeyUserEmail = "email";
inline constexpr const char* KZFacebookManagerKeyUserFirstName = "first_name";
inline constexpr const char* KZFacebookManagerKeyUserLastName = "last_name";
inline constexpr const char* KZFacebookManagerKeyUserName = "username";
inline constexpr const char* KZFacebookManagerKeyUserDisplayName = "name";

// The data sets of a reload.
enum KZFacebookReloadSet : unsigned {
    KZFacebookReloadSharedVideoLinks = 1,
    KZFacebookReloadUploadedVideos = 2,
    KZFacebookReloadLikedVideos = 4,
    KZFacebookReloadOtherData = 8,
};

// The app's link to the social network. Until its sessions exist it is never logged in: a silent login
// does nothing and any other login fails with KZFacebookLoginFailedNotification.
class KZFacebookManager : public NSObject {
public:
    static std::shared_ptr<KZFacebookManager> sharedManager();
    // Replaces the shared manager (tests); null brings back the app's own.
    static void setSharedManager(std::shared_ptr<KZFacebookManager> manager);
    // Tells the active session that the app became active.
    virtual void handleAppDidBecomeActive() {}
    // Whether the active session handled the URL.
    virtual bool handleOpenURL(const NSURL&) { return false; }

    static const std::vector<std::string>& defaultReadPermissions();
    static const std::vector<std::string>& defaultWritePermissions();

    virtual bool isLoggedIn() const { return false; }
    virtual bool hasDefaultWritePermissions() const { return false; }
    // Whether a cached session for the permissions opens without user interaction.
    virtual bool canLogInSilentlyWithReadPermissions(const std::vector<std::string>&) const { return false; }
    virtual void loginWithReadPermissions(const std::vector<std::string>& permissions, bool silent);
    // Only while logged in; answers with KZFacebookDidAuthorizeWritingNotification or its failure.
    virtual void reauthorizeWithWritePermissions(const std::vector<std::string>&) {}
    // Reloads the data sets of the mask (KZFacebookReloadSet bits).
    virtual void reload(unsigned) {}
    virtual void logout() {}
    // The signed-in user's record (a dictionary under the user-record keys); none when logged out.
    virtual Value me() const { return Value(); }
    // The access token of the signed-in session; none when logged out.
    virtual std::optional<std::string> accessToken() const { return std::nullopt; }
    // The cached details of a Facebook user (a dictionary under the user-record keys); none when unknown.
    virtual Value detailsForUserID(const std::string&) const { return Value(); }
};
