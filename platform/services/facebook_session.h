#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// The Facebook client's hosts ("https://graph.facebook.com" and "https://www.facebook.com" for the real
// service), settings (user defaults, then the info dictionary); empty (the default) sends nothing: requests
// fail, logins through the page fail and the app activation is not reported.
inline const char* const FacebookGraphURLKey = "facebookGraphURL";
inline const char* const FacebookLoginURLKey = "facebookLoginURL";
inline const char* const FacebookAppIDKey = "FacebookAppID";
inline const char* const FacebookClientErrorDomain = "FacebookClientErrorDomain";

enum FacebookClientErrorCode : long {
    FacebookClientErrorLoginFailed = 1,     // cancelled, no page opened or an unusable redirect
    FacebookClientErrorSessionClosed = 2,   // the session is not open
    FacebookClientErrorNetwork = 3,         // no answer
    FacebookClientErrorHTTPStatus = 4,      // an answer with a failure status (user info: status, parsed body)
    FacebookClientErrorBadAnswer = 5,       // an answer that is not JSON
    FacebookClientErrorPermissionsDeclined = 6,
    FacebookClientErrorLoginRefused = 7,    // the person refused the login on Facebook's page
};
inline const char* const FacebookClientHTTPStatusKey = "FacebookClientHTTPStatus";
inline const char* const FacebookClientParsedBodyKey = "FacebookClientParsedBody";

enum class FBSessionState {
    Created,
    CreatedTokenLoaded,  // a cached token waits: opening needs no user interface
    CreatedOpening,
    Open,
    OpenTokenExtended,   // open, with a new token or new permissions
    ClosedLoginFailed,
    Closed,
};

enum class FBSessionLoginBehavior { UseSystemAccountIfPresent, WithFallbackToWebView };
enum class FBSessionDefaultAudience { None, OnlyMe, Friends, Everyone };

class FBSession;
using FBSessionPtr = std::shared_ptr<FBSession>;

// A session of one application with Facebook. Opening takes the cached token, else the system's Facebook
// account (when one is set up and grants access), else the login page on the login host, opened outside
// the app; the page's answer comes back through handleOpenURL as
//   fb<app id><suffix>://authorize#access_token=…&expires_in=…&granted_scopes=…&state=…
// and is taken only with the state the session sent. The token cache is the protected credential store
// (service "facebook", account the app id). Main thread only; handlers run on the main thread.
class FBSession : public NSObject {
public:
    using StateHandler = std::function<void(const FBSessionPtr&, FBSessionState, const NSErrorPtr&)>;
    using PermissionsHandler = std::function<void(const FBSessionPtr&, const NSErrorPtr&)>;

    // No app id: the "FacebookAppID" setting.
    static FBSessionPtr create(std::optional<std::string> appID, std::vector<std::string> permissions,
                               std::string urlSchemeSuffix);

    static FBSessionPtr activeSession();
    static void setActiveSession(FBSessionPtr session);

    FBSessionState state() const { return state_; }
    bool isOpen() const { return state_ == FBSessionState::Open || state_ == FBSessionState::OpenTokenExtended; }
    const std::string& appID() const { return appID_; }
    const std::string& urlSchemeSuffix() const { return urlSchemeSuffix_; }
    // Granted while open, else those asked for.
    const std::vector<std::string>& permissions() const { return permissions_; }
    // Empty while not open.
    std::string accessToken() const;
    std::optional<NSDate> expirationDate() const { return expirationDate_; }

    void openWithBehavior(FBSessionLoginBehavior behavior, StateHandler handler);
    bool handleOpenURL(const NSURL& url);
    // Tells the session that the app became active: an open session's token that ends within a day is
    // exchanged at the token endpoint ("oauth/access_token" on the Graph host) for a fresh one.
    void handleDidBecomeActive();
    void closeAndClearTokenInformation();
    void requestNewPublishPermissions(const std::vector<std::string>& permissions, FBSessionDefaultAudience audience,
                                      PermissionsHandler handler);
    // A new token for the open session (a refresh): cached, and reported as OpenTokenExtended.
    void extendAccessToken(const std::string& token, std::optional<NSDate> expirationDate);

    // The redirect address of this session's app ("fb<app id><suffix>://authorize").
    std::string redirectURI() const;

    FBSession(std::string appID, std::vector<std::string> permissions, std::string suffix);

private:
    struct Pending;
    void transition(FBSessionState state, const NSErrorPtr& error);
    void openWithToken(const std::string& token, std::optional<NSDate> expiration, std::vector<std::string> granted);
    void openLoginPage(const std::vector<std::string>& scope, bool rerequest);
    void openWithSystemAccount();
    void loadCachedToken();
    void saveToken() const;
    void finishPermissionRequest(const NSErrorPtr& error);

    std::string appID_;
    std::vector<std::string> permissions_;
    std::string urlSchemeSuffix_;
    FBSessionState state_ = FBSessionState::Created;
    std::string token_;
    std::optional<NSDate> expirationDate_;
    StateHandler handler_;
    bool refreshing_ = false;
    std::string loginState_;  // the state of the login page waiting for its answer
    std::vector<std::string> pendingPublishPermissions_;
    PermissionsHandler permissionsHandler_;
};

// Reports the app's activation for the app id (one POST to "<app id>/activities" on the Graph host).
void FBAppEventsActivateApp(const std::string& appID);

// An error of the client's domain with the description and the entries.
NSErrorPtr facebookClientError(long code, const std::string& description, ValueDictionary extra = {});

// A setting with its default.
std::string facebookClientSetting(const char* key);
