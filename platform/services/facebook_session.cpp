/*
 * Keeps one login state machine per session: creation may preload a cached token, opening then
 * goes straight to open or through a system account or a login page, and success ends in a saved
 * token and a call of the state handler. The page route is split in two: openLoginPage records a
 * one-time state value and handleOpenURL later matches it. A request for more permissions reuses
 * that route while the session stays open, told apart by its pending list. Network and account
 * callbacks hold the session weakly and return to the main queue before touching its fields.
 */
#include "platform/services/facebook_session.h"

#include <algorithm>
#include <mutex>

#include "platform/device/ac_account_store.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/foundation/protected_credential_store.h"
#include "platform/foundation/secure_random.h"
#include "platform/services/http_post.h"
#include "platform/services/service_settings.h"
#include "platform/uikit/ui_application.h"

namespace {

const char* const kTokenCacheService = "facebook";

// Guards just the slot for the active session, not the fields of the session in it.
std::mutex activeSessionMutex;

// The caller must hold activeSessionMutex for as long as it uses the returned reference. The local
// static is built on first use, so it does not depend on the initialisation order of other
// globals.
FBSessionPtr& activeSessionSlot() {
    static FBSessionPtr session;
    return session;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// Empty pieces are dropped: "a,,b" gives "a" and "b", and an empty text gives an empty list. With
// no separator left, find returns npos, min turns that into the text's size, and the next start
// lies past the end and stops the loop.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The "name=value&…" parameters of a fragment or query, decoded; malformed escapes drop the entry.
std::map<std::string, std::string> formParameters(const std::string& text) {
    std::map<std::string, std::string> parameters;
    for (const QueryPair& pair : queryPairs(text)) {
        auto decodedName = percentDecode(pair.name);
        auto decodedValue = formDecode(pair.value);
        // A name that occurs twice keeps its last value.
        if (decodedName && decodedValue) parameters[*decodedName] = *decodedValue;
    }
    return parameters;
}

// Order and duplicates do not matter, and an empty asked list counts as held.
bool holdsAll(const std::vector<std::string>& granted, const std::vector<std::string>& asked) {
    return std::all_of(asked.begin(), asked.end(), [&](const std::string& permission) {
        return std::find(granted.begin(), granted.end(), permission) != granted.end();
    });
}

}  // namespace

// The description replaces an entry that extra already has under the same key.
NSErrorPtr facebookClientError(long code, const std::string& description, ValueDictionary extra) {
    extra[NSLocalizedDescriptionKey] = Value(description);
    return NSError::errorWithDomain(FacebookClientErrorDomain, code, std::move(extra));
}

std::string facebookClientSetting(const char* key) { return serviceSetting(key); }

FBSession::FBSession(std::string appID, std::vector<std::string> permissions, std::string suffix)
    : appID_(std::move(appID)), permissions_(std::move(permissions)), urlSchemeSuffix_(std::move(suffix)) {}

// The setting is read just when no app id is passed; an empty string passed in stays empty, and
// the token cache is then not consulted. The session must be owned by a shared_ptr, as its
// callbacks rely on shared_from_this and weak_from_this.
FBSessionPtr FBSession::create(std::optional<std::string> appID, std::vector<std::string> permissions,
                               std::string urlSchemeSuffix) {
    auto session = std::make_shared<FBSession>(appID ? *appID : facebookClientSetting(FacebookAppIDKey),
                                               std::move(permissions), std::move(urlSchemeSuffix));
    session->loadCachedToken();
    return session;
}

// The returned pointer is copied while the lock is held, so the caller keeps its session even if
// another thread swaps the slot right after.
FBSessionPtr FBSession::activeSession() {
    std::lock_guard lock(activeSessionMutex);
    return activeSessionSlot();
}

// Replacing the active session only drops the slot's reference; the previous session is not closed
// and its cached token stays.
void FBSession::setActiveSession(FBSessionPtr session) {
    std::lock_guard lock(activeSessionMutex);
    activeSessionSlot() = std::move(session);
}

// A token loaded from the cache stays hidden here until openWithBehavior has moved the session to
// Open.
std::string FBSession::accessToken() const { return isOpen() ? token_ : std::string(); }

std::string FBSession::redirectURI() const { return "fb" + appID_ + urlSchemeSuffix_ + "://authorize"; }

// Restores a session from the cache. Each early return leaves the state at Created and the asked
// permissions untouched, so opening falls through to a real login.
void FBSession::loadCachedToken() {
    if (appID_.empty()) return;
    auto data = ProtectedCredentialStore::dataForServiceAndAccount(kTokenCacheService, appID_);
    if (!data) return;
    const Value cached = NSJSONSerialization::JSONObjectWithData(*data);
    const std::string* token = cached["access_token"].asString();
    if (!token || token->empty()) return;
    std::optional<NSDate> expiration;
    if (cached["expires"].isNumber()) {
        expiration = NSDate::dateWithTimeIntervalSince1970(cached["expires"].doubleValue());
        // An expired token is ignored but not removed from the store; the next saveToken for this
        // app id overwrites it.
        if (expiration->timeIntervalSinceNow() <= 0) return;
    }
    std::vector<std::string> granted;
    for (std::size_t i = 0; i < cached["permissions"].count(); ++i) granted.push_back(cached["permissions"][i].stringValue());
    // Fields are set once the whole entry has been read. The cached permissions replace those
    // passed to create, since they are what the token was granted.
    token_ = *token;
    expirationDate_ = expiration;
    permissions_ = std::move(granted);
    state_ = FBSessionState::CreatedTokenLoaded;
}

void FBSession::saveToken() const {
    ValueArray granted(permissions_.begin(), permissions_.end());
    ValueDictionary cached{{"access_token", Value(token_)}, {"permissions", Value(granted)}};
    // Without a known end the key is left out, and loadCachedToken then reads the token as one
    // with no expiration date.
    if (expirationDate_) cached["expires"] = Value(expirationDate_->timeIntervalSince1970());
    const std::string text = NSJSONSerialization::stringWithJSONObject(Value(cached));
    ProtectedCredentialStore::setDataForServiceAndAccount(NSData(text.begin(), text.end()), kTokenCacheService, appID_);
}

// The state is set before the handler runs, so the handler sees the new one. The local copy of the
// handler and the strong self keep both alive if the handler installs another handler or drops the
// last outside reference.
void FBSession::transition(FBSessionState state, const NSErrorPtr& error) {
    state_ = state;
    auto self = std::static_pointer_cast<FBSession>(shared_from_this());
    if (auto handler = handler_) handler(self, state, error);
}

void FBSession::openWithBehavior(FBSessionLoginBehavior behavior, StateHandler handler) {
    // Stored first, because the cached path below reports Open before this call returns.
    handler_ = std::move(handler);
    if (state_ == FBSessionState::CreatedTokenLoaded) {
        transition(FBSessionState::Open, nullptr);
        return;
    }
    // A login starts from Created alone. In the remaining states, such as CreatedOpening or
    // Closed, the call swaps the handler and does nothing else.
    if (state_ != FBSessionState::Created) return;
    state_ = FBSessionState::CreatedOpening;
    ACAccountStore store;
    auto type = store.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook);
    if (behavior == FBSessionLoginBehavior::UseSystemAccountIfPresent && !store.accountsWithAccountType(type).empty())
        openWithSystemAccount();
    else
        openLoginPage(permissions_, false);
}

void FBSession::openWithSystemAccount() {
    ACAccountStore store;
    auto type = store.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook);
    ValueArray asked(permissions_.begin(), permissions_.end());
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    store.requestAccessToAccountsWithType(
        type, {{ACFacebookAppIdKey, Value(appID_)}, {ACFacebookPermissionsKey, Value(asked)}},
        [weakSelf](bool granted, const NSErrorPtr& error) {
            // The session is touched on the main queue only, whichever thread the account store
            // answers on. By then it may be gone or closed, hence the weak pointer and the check
            // that it is still opening.
            DispatchQueue::main()->async([weakSelf, granted, error] {
                auto self = std::static_pointer_cast<FBSession>(weakSelf.lock());
                if (!self || self->state_ != FBSessionState::CreatedOpening) return;
                if (!granted) {
                    auto failure = facebookClientError(FacebookClientErrorLoginFailed, "The system account refused the login");
                    if (error) failure = NSError::errorWithDomain(FacebookClientErrorDomain, FacebookClientErrorLoginFailed,
                                                                  {{NSLocalizedDescriptionKey, Value("The system account refused the login")},
                                                                   {NSUnderlyingErrorKey, Value(error)}});
                    self->transition(FBSessionState::ClosedLoginFailed, failure);
                    return;
                }
                ACAccountStore answered;
                auto accounts = answered.accountsWithAccountType(
                    answered.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook));
                std::optional<std::string> token;
                if (!accounts.empty()) token = accounts.front()->credentialToken();
                // No expiration date is known for a system account's token, so
                // handleDidBecomeActive will not exchange it. If access was granted but no token
                // is there, the login page takes over.
                if (token) self->openWithToken(*token, std::nullopt, self->permissions_);
                else self->openLoginPage(self->permissions_, false);
            });
        });
}

// Serves both the first login and a request for more permissions. With rerequest set, a failure
// goes to the permission handler and the session stays open; otherwise it closes the session as a
// failed login.
void FBSession::openLoginPage(const std::vector<std::string>& scope, bool rerequest) {
    const std::string loginHost = facebookClientSetting(FacebookLoginURLKey);
    if (loginHost.empty()) {
        auto error = facebookClientError(FacebookClientErrorLoginFailed, "No Facebook login host is set");
        if (rerequest) finishPermissionRequest(error);
        else transition(FBSessionState::ClosedLoginFailed, error);
        return;
    }
    // A fresh value for each page. Opening another page overwrites it, so an answer to the earlier
    // page no longer matches.
    loginState_ = NSUUID().UUIDString();
    const std::string keep = "";
    std::string url = loginHost + "/dialog/oauth?client_id=" + percentEncode(appID_, keep) +
                      "&redirect_uri=" + percentEncode(redirectURI(), keep) + "&response_type=token&scope=" +
                      percentEncode(joined(scope, ","), keep) + "&state=" + percentEncode(loginState_, keep);
    if (rerequest) url += "&auth_type=rerequest&default_audience=everyone";
    // True means only that the page was handed over; the outcome arrives later through
    // handleOpenURL.
    if (UIApplication::sharedApplication()->openExternalURL(NSURL::URLWithString(url))) return;
    // Without a program to show the page no answer can come back: the login fails at once.
    loginState_.clear();
    auto error = facebookClientError(FacebookClientErrorLoginFailed, "No program opened the login page");
    if (rerequest) finishPermissionRequest(error);
    else transition(FBSessionState::ClosedLoginFailed, error);
}

void FBSession::openWithToken(const std::string& token, std::optional<NSDate> expiration, std::vector<std::string> granted) {
    token_ = token;
    expirationDate_ = expiration;
    permissions_ = std::move(granted);
    // Saved before the transition, so a handler that closes the session also removes the entry
    // just written.
    saveToken();
    transition(FBSessionState::Open, nullptr);
}

bool FBSession::handleOpenURL(const NSURL& url) {
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    if (!url || lower(url.scheme()) != lower("fb" + appID_ + urlSchemeSuffix_) || url.host() != "authorize") return false;
    // Must come before the comparison below: a missing "state" parameter reads as an empty string,
    // which would equal an empty loginState_.
    if (loginState_.empty()) return false;
    // The query is consulted only when the address has no fragment at all.
    auto parameters = formParameters(url.fragment().value_or(url.query().value_or("")));
    // Only the answer to the page this session opened counts.
    if (!constantTimeEquals(parameters["state"], loginState_)) return false;
    // Each state value is good for one answer; the same address delivered again is turned away
    // above.
    loginState_.clear();
    const std::string token = parameters["access_token"];
    // A non-empty pending list marks a permission request, since requestNewPublishPermissions
    // answers an empty list at once without opening a page.
    const bool publishing = !pendingPublishPermissions_.empty();
    if (token.empty()) {
        auto error = parameters.count("error") ? facebookClientError(FacebookClientErrorLoginRefused, "The login was refused")
                                               : facebookClientError(FacebookClientErrorLoginFailed, "The login answer held no token");
        if (publishing) finishPermissionRequest(error);
        else transition(FBSessionState::ClosedLoginFailed, error);
        return true;
    }
    std::optional<NSDate> expiration;
    if (auto seconds = parameters.find("expires_in"); seconds != parameters.end() && Value(seconds->second).integerValue() > 0)
        expiration = NSDate::dateWithTimeIntervalSinceNow(static_cast<double>(Value(seconds->second).integerValue()));
    // Without "granted_scopes" the current permissions are assumed. During a permission request
    // nothing is then added, so the request ends as declined.
    std::vector<std::string> granted =
        parameters.count("granted_scopes") ? split(parameters["granted_scopes"], ',') : permissions_;
    if (!publishing) {
        openWithToken(token, expiration, std::move(granted));
        return true;
    }
    // Merges without duplicates: holding {a, b} and granted {b, c} gives {a, b, c}.
    for (const auto& permission : granted) {
        if (std::find(permissions_.begin(), permissions_.end(), permission) == permissions_.end())
            permissions_.push_back(permission);
    }
    token_ = token;
    expirationDate_ = expiration;
    saveToken();
    // Worked out before the transition, because the state handler may close the session, which
    // empties the pending list and would make the check pass.
    const bool all = holdsAll(permissions_, pendingPublishPermissions_);
    transition(FBSessionState::OpenTokenExtended, nullptr);
    finishPermissionRequest(all ? nullptr : facebookClientError(FacebookClientErrorPermissionsDeclined, "Permissions were declined"));
    return true;
}

void FBSession::handleDidBecomeActive() {
    // A token that ends within a day is exchanged for a fresh one at the token endpoint.
    const std::string graphHost = facebookClientSetting(FacebookGraphURLKey);
    // With 3600 seconds left the exchange starts, with 172800 it does not; a token already past
    // its end is still tried. refreshing_ keeps a second activation from starting a parallel
    // exchange.
    if (!isOpen() || refreshing_ || !expirationDate_ || expirationDate_->timeIntervalSinceNow() > 86400 || graphHost.empty()) return;
    refreshing_ = true;
    const std::string form = "grant_type=fb_exchange_token&client_id=" + percentEncode(appID_, "") +
                             "&fb_exchange_token=" + percentEncode(token_, "");
    const std::string url = graphHost + "/oauth/access_token";
    const std::string oldToken = token_;
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    // The blocking post runs on a worker with copies of what it needs, so it reads no session
    // field. A failed post gives a null value, and the old token stays in use.
    DispatchQueue::global()->async([weakSelf, url, form, oldToken] {
        const HTTPPostResponse answer = HTTPPost(url, {{"Content-Type", "application/x-www-form-urlencoded"}}, form, 30);
        const Value parsed = answer.succeeded() ? NSJSONSerialization::JSONObjectWithString(answer.body) : Value();
        DispatchQueue::main()->async([weakSelf, parsed, oldToken] {
            auto self = std::static_pointer_cast<FBSession>(weakSelf.lock());
            if (!self) return;
            self->refreshing_ = false;
            const std::string* token = parsed["access_token"].asString();
            // A token that changed meanwhile (a new login, a close) is not replaced.
            if (!token || token->empty() || self->token_ != oldToken) return;
            std::optional<NSDate> expiration;
            if (parsed["expires_in"].integerValue() > 0)
                expiration = NSDate::dateWithTimeIntervalSinceNow(static_cast<double>(parsed["expires_in"].integerValue()));
            self->extendAccessToken(*token, expiration);
        });
    });
}

// Clearing loginState_ makes a late page answer unacceptable, and clearing token_ makes a running
// exchange discard its result. The cleanup is repeated on a closed session, but Closed is reported
// once.
void FBSession::closeAndClearTokenInformation() {
    ProtectedCredentialStore::removeDataForServiceAndAccount(kTokenCacheService, appID_);
    token_.clear();
    expirationDate_.reset();
    loginState_.clear();
    if (permissionsHandler_) finishPermissionRequest(facebookClientError(FacebookClientErrorSessionClosed, "The session closed"));
    if (state_ == FBSessionState::Closed) return;
    transition(FBSessionState::Closed, nullptr);
}

void FBSession::requestNewPublishPermissions(const std::vector<std::string>& permissions, FBSessionDefaultAudience,
                                             PermissionsHandler handler) {
    auto self = std::static_pointer_cast<FBSession>(shared_from_this());
    // One permission request at a time: a second one is refused without disturbing the first. Both
    // early answers are queued, so the handler does not run inside this call, and the captured
    // self keeps the session alive until then.
    if (!isOpen() || permissionsHandler_) {
        auto error = facebookClientError(FacebookClientErrorSessionClosed, isOpen() ? "A permission request is under way"
                                                                            : "The session is not open");
        DispatchQueue::main()->async([self, handler, error] { if (handler) handler(self, error); });
        return;
    }
    if (holdsAll(permissions_, permissions)) {
        DispatchQueue::main()->async([self, handler] { if (handler) handler(self, nullptr); });
        return;
    }
    // Both fields must be set before the page opens, as openLoginPage can fail immediately and
    // report through them.
    pendingPublishPermissions_ = permissions;
    permissionsHandler_ = std::move(handler);
    openLoginPage(permissions, true);
}

void FBSession::finishPermissionRequest(const NSErrorPtr& error) {
    // The handler is taken out and the pending list cleared before the call, so the handler can
    // start another request from within. With no handler waiting, this just clears the list.
    auto handler = std::move(permissionsHandler_);
    permissionsHandler_ = nullptr;
    pendingPublishPermissions_.clear();
    auto self = std::static_pointer_cast<FBSession>(shared_from_this());
    if (handler) handler(self, error);
}

// The permissions stay as they are. Passing no date removes the old one, which also ends further
// exchanges on activation.
void FBSession::extendAccessToken(const std::string& token, std::optional<NSDate> expirationDate) {
    if (!isOpen() || token.empty()) return;
    token_ = token;
    expirationDate_ = expirationDate;
    saveToken();
    transition(FBSessionState::OpenTokenExtended, nullptr);
}

void FBAppEventsActivateApp(const std::string& appID) {
    const std::string graphHost = facebookClientSetting(FacebookGraphURLKey);
    if (appID.empty() || graphHost.empty()) return;
    const std::string url = graphHost + "/" + percentEncode(appID, "") + "/activities";
    // Fire and forget: the answer is dropped and a failure is neither reported nor retried.
    DispatchQueue::global()->async([url] {
        HTTPPost(url, {{"Content-Type", "application/x-www-form-urlencoded"}}, "event=app_activated", 30);
    });
}
