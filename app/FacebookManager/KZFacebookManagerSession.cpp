#include <algorithm>
#include <memory>

#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/device/ac_account_store.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"

namespace {

const int kAccountTypeFacebook = 2;
const int kAccountStatusSuccess = 1;
const int kAccountStatusFailure = 4;

FBSessionPtr newSession(const std::vector<std::string>& permissions) {
    const Value suffix = NSBundle::mainBundle().objectForInfoDictionaryKey("kz.facebook.suffix");
    return FBSession::create(std::nullopt, permissions, suffix.isString() ? *suffix.asString() : std::string());
}

bool systemVersionBelowSix() {
    const std::string version = UIDevice::currentDevice()->systemVersion();
    return Value(version).integerValue() < 6;
}

}  // namespace

bool KZFacebookManager::canLogInSilentlyWithReadPermissions(const std::vector<std::string>& permissions) const {
    return newSession(permissions)->state() == FBSessionState::CreatedTokenLoaded;
}

void KZFacebookManager::loginWithReadPermissions(const std::vector<std::string>& permissions, bool silent) {
    auto weak = weakSelf();
    resetSystemAccountCacheIfNeededWithCompletionHandler([weak, permissions, silent] {
        if (auto manager = weak.lock()) manager->doLoginWithReadPermissions(permissions, silent);
    });
}

void KZFacebookManager::doLoginWithReadPermissions(const std::vector<std::string>& permissions, bool silent) {
    auto session = newSession(permissions);
    if (silent && session->state() != FBSessionState::CreatedTokenLoaded) return;
    FBSession::setActiveSession(session);
    auto weak = weakSelf();
    session->openWithBehavior(FBSessionLoginBehavior::UseSystemAccountIfPresent,
                              [weak](const FBSessionPtr& opened, FBSessionState state, const NSErrorPtr& error) {
                                  if (auto manager = weak.lock()) manager->sessionStateChanged(opened, state, error);
                              });
}

void KZFacebookManager::sessionStateChanged(const FBSessionPtr&, FBSessionState state, const NSErrorPtr& error) {
    auto active = FBSession::activeSession();
    if (active && active->isOpen()) {
        // A refreshed token or new permissions keep the session open: only the change into open counts.
        if (loginReported_) return;
        loginReported_ = true;
        broadcastNotification(KZFacebookDidLoginNotification);
        KZEventTracker::sharedTracker()->endAccountAction(KZEventAccountActionSignIn, kAccountTypeFacebook,
                                                          kAccountStatusSuccess, true);
        reload(KZFacebookReloadKeyOtherData);
        return;
    }
    if (state == FBSessionState::Closed) {
        loginReported_ = false;
        if (error) logout();
        broadcastNotification(KZFacebookDidLogoutNotification);
        return;
    }
    if (state == FBSessionState::ClosedLoginFailed) {
        loginReported_ = false;
        KZEventTracker::sharedTracker()->endAccountAction(KZEventAccountActionSignIn, kAccountTypeFacebook,
                                                          kAccountStatusFailure, true);
        if (error) broadcastNotificationWithError(KZFacebookLoginFailedNotification, error);
        else broadcastNotification(KZFacebookLoginFailedNotification);
    }
}

void KZFacebookManager::resetSystemAccountCacheIfNeededWithCompletionHandler(Handler handler) {
    auto finish = [handler] {
        if (handler) handler();
    };
    if (systemVersionBelowSix()) return finish();
    auto store = std::make_shared<ACAccountStore>();
    auto type = store->accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook);
    if (!type || !store->canRenewCredentials()) return finish();
    const auto accounts = store->accountsWithAccountType(type);
    if (accounts.empty()) return finish();
    auto remaining = std::make_shared<std::size_t>(accounts.size());
    DispatchQueuePtr caller = DispatchQueue::current();
    if (!caller) caller = DispatchQueue::main();
    for (const auto& account : accounts) {
        store->renewCredentialsForAccount(account, [caller, remaining, finish, store](ACAccountCredentialRenewResult, const NSErrorPtr&) {
            caller->async([remaining, finish] {
                if (--*remaining == 0) finish();
            });
        });
    }
}

void KZFacebookManager::reauthorizeWithWritePermissions(const std::vector<std::string>& permissions) {
    if (!isLoggedIn()) return;
    if (hasPermissions(permissions)) {
        DispatchQueuePtr caller = DispatchQueue::current();
        if (!caller) caller = DispatchQueue::main();
        std::weak_ptr<NSObject> weak = weak_from_this();
        caller->async([weak] {
            if (auto manager = std::static_pointer_cast<KZFacebookManager>(weak.lock()))
                manager->broadcastNotification(KZFacebookDidAuthorizeWritingNotification);
        });
        return;
    }
    auto weak = weakSelf();
    FBSession::activeSession()->requestNewPublishPermissions(
        permissions, FBSessionDefaultAudience::Everyone, [weak](const FBSessionPtr&, const NSErrorPtr& error) {
            auto manager = weak.lock();
            if (!manager || !manager->isLoggedIn()) return;
            if (error) manager->broadcastNotificationWithError(KZFacebookAuthorizeWritingFailedNotification, error);
            else manager->broadcastNotification(KZFacebookDidAuthorizeWritingNotification);
        });
}

void KZFacebookManager::logout() {
    std::vector<FBRequestConnectionPtr> connections;
    {
        std::lock_guard lock(dataMutex_);
        for (auto& [key, active] : activeDataConnections_) connections.push_back(active.connection);
        activeDataConnections_.clear();
        // Answers still on their way belong to the old session: they are dropped.
        ++generation_;
    }
    for (const auto& connection : connections) connection->cancel();
    for (auto& reload : reloads_) {
        reload.running = false;
        reload.completion = nullptr;
        reload.errorHandler = nullptr;
    }
    // Half-loaded records of the old session go; the keys waiting for the other data stay and are
    // reloaded after the next successful other-data reload.
    clearAllTempData();
    if (auto session = FBSession::activeSession()) {
        session->closeAndClearTokenInformation();
        FBSession::setActiveSession(nullptr);
    }
    clearData();
}

bool KZFacebookManager::isLoggedIn() const {
    auto session = FBSession::activeSession();
    return session && session->isOpen();
}

bool KZFacebookManager::hasPermissions(const std::vector<std::string>& permissions) const {
    if (permissions.empty()) return true;
    auto session = FBSession::activeSession();
    if (!session || !session->isOpen()) return false;
    const auto& granted = session->permissions();
    return std::all_of(permissions.begin(), permissions.end(), [&](const std::string& permission) {
        return std::find(granted.begin(), granted.end(), permission) != granted.end();
    });
}

bool KZFacebookManager::hasDefaultWritePermissions() const { return hasPermissions(defaultWritePermissions()); }

std::optional<std::string> KZFacebookManager::accessToken() const {
    auto session = FBSession::activeSession();
    if (!session || !session->isOpen()) return std::nullopt;
    return session->accessToken();
}

bool KZFacebookManager::handleOpenURL(const NSURL& url) {
    auto session = FBSession::activeSession();
    return session && session->handleOpenURL(url);
}

void KZFacebookManager::handleAppDidBecomeActive() {
    auto session = FBSession::activeSession();
    if (session) session->handleDidBecomeActive();
    FBAppEventsActivateApp(session ? session->appID() : facebookClientSetting(FacebookAppIDKey));
}
