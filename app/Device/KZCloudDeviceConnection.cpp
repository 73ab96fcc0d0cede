// The cloud device's connection: service pings with retries, reachability and activity, automatic
// connection, the three ways of signing in, clearing the library of a previous user, and signing out.

#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_base64.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/reachability.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"

using namespace cloud_device_support;

namespace {

constexpr int kConnectPingRetries = 15;
constexpr double kPingRetryDelay = 5;

NSErrorPtr connectionError(long code, const char* description = nullptr) {
    ValueDictionary info;
    if (description) info[NSLocalizedDescriptionKey] = description;
    return NSError::errorWithDomain(KZCloudDeviceErrorDomain, code, info);
}

std::string optionText(const ValueDictionary& options, const char* key) {
    auto found = options.find(key);
    if (found == options.end()) return "";
    const auto* text = found->second.asString();
    return text ? *text : "";
}

bool optionBool(const ValueDictionary& options, const char* key) {
    auto found = options.find(key);
    return found != options.end() && found->second.boolValue();
}

bool applicationIsActive() {
    return UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active;
}

}  // namespace

// ---- Connect requests ----

void KZCloudDevice::storeConnectHandler(ConnectHandler handler) {
    // A caller whose request is replaced hears that it was not carried out.
    if (connectCompletionBlock_) answerSupersededHandler(std::move(connectCompletionBlock_));
    connectCompletionBlock_ = std::move(handler);
}

void KZCloudDevice::answerSupersededHandler(ConnectHandler handler) {
    if (handler) handler(self(), connectionError(1));
}

void KZCloudDevice::connectWithOptions(const ValueDictionary& options, ConnectHandler handler) {
    const int status = validateConnectionOptions(options);
    auto has = [&options](const char* key) { return options.count(key) > 0; };
    if (has(KZDeviceConnectActionLoginViaFacebook)) {
        auto facebook = KZDeviceManager::deviceManager()->firstDeviceWithType(KZDeviceType_Facebook);
        if (!facebook) {
            if (handler) handler(self(), connectionError(1));
            return;
        }
        facebook->disconnect();
        cloudLoginViaFBCompletionBlock_ = handler;
        if (!observingFacebookDevice_) {
            observingFacebookDevice_ = true;
            observe(KZDeviceStateDidChangeNotification, &KZCloudDevice::fbDeviceStateDidChangeNotification);
        }
        userHasAgreedToTos_ = optionBool(options, KZDeviceConnectOptionsAgreeToTos);
        facebook->connectWithOptions({}, [handler](const std::shared_ptr<KZDevice>& device, const NSErrorPtr& error) {
            if (error && handler) handler(device, error);
        });
        return;
    }
    if (has(KZDeviceConnectActionLoginViaFacebook_ActualCloudLogin)) {
        storeConnectHandler(std::move(handler));
        auto manager = KZFacebookManager::sharedManager();
        const std::string userID = manager ? manager->me()[KZFacebookManagerKeyUserID].stringValue() : "";
        const std::string token = manager ? manager->accessToken().value_or("") : "";
        authenticate("EXTAUTH " + base64EncodedString("FB:" + userID + ":" + token),
                     optionBool(options, KZDeviceConnectOptionsAgreeToTos), true);
        return;
    }
    if (has(KZDeviceConnectActionLogin)) {
        storeConnectHandler(std::move(handler));
        if (status != KZCloudAccountValidationValid) return handleValidationStatus(status);
        authenticate("Basic " + base64EncodedString(optionText(options, KZDeviceConnectOptionUsername) + ":" +
                                                    optionText(options, KZDeviceConnectOptionPassword)),
                     optionBool(options, KZDeviceConnectOptionsAgreeToTos), false);
        return;
    }
    if (has(KZDeviceConnectActionRegister)) {
        storeConnectHandler(std::move(handler));
        if (status != KZCloudAccountValidationValid) return handleValidationStatus(status);
        auto client = mediaAPIClient();
        if (!client) return respondToConnectCompletionHandlerIfNeeded();
        std::weak_ptr<KZCloudDevice> weakSelf = self();
        client->createUserWithUsername(optionText(options, KZDeviceConnectOptionUsername),
                                       optionText(options, KZDeviceConnectOptionPassword),
                                       optionText(options, KZDeviceConnectOptionFirstName),
                                       optionText(options, KZDeviceConnectOptionLastName),
                                       optionBool(options, KZDeviceConnectOptionsAgreeToTos),
                                       [weakSelf](const std::shared_ptr<KZHubUser>& user, const NSErrorPtr& error) {
                                           if (user) user->setUserLoggedInToCloudViaFacebook(false);
                                           DispatchQueue::main()->async([weakSelf, user, error] {
                                               if (auto device = weakSelf.lock()) device->onUserAuthenticationCompleted(user, error);
                                           });
                                       });
        return;
    }
    // A plain connect.
    if (connectCompletionBlock_ && isConnecting_) {
        // Answered together with the waiting handler when the attempt ends.
        if (handler) joinedConnectHandlers_.push_back(std::move(handler));
        return;
    }
    storeConnectHandler(std::move(handler));
    if (state() == KZDeviceState_Connected && !isConnecting_) return respondToConnectCompletionHandlerIfNeededWithError(nullptr);
    if (isConnecting_) return;
    if (!hasInternetConnectivity()) {
        return respondToConnectCompletionHandlerIfNeededWithError(connectionError(1, "No internet connection."));
    }
    if (!applicationIsActive()) return respondToConnectCompletionHandlerIfNeededWithError(connectionError(-1));
    enterConnectingState(kConnectPingRetries);
}

void KZCloudDevice::authenticate(const std::string& authorization, bool tosAgree, bool viaFacebook) {
    auto client = mediaAPIClient();
    if (!client) return respondToConnectCompletionHandlerIfNeeded();
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->authenticateUserWithAuthorizationHeaderValue(
        authorization, tosAgree, [weakSelf, viaFacebook](const std::shared_ptr<KZHubUser>& user, const NSErrorPtr& error) {
            if (user) user->setUserLoggedInToCloudViaFacebook(viaFacebook);
            DispatchQueue::main()->async([weakSelf, user, error] {
                if (auto device = weakSelf.lock()) device->onUserAuthenticationCompleted(user, error);
            });
        });
}

void KZCloudDevice::respondToConnectCompletionHandlerIfNeededWithError(const NSErrorPtr& error) {
    ConnectHandler handler = std::move(connectCompletionBlock_);
    connectCompletionBlock_ = nullptr;
    std::vector<ConnectHandler> joined;
    joined.swap(joinedConnectHandlers_);
    auto device = self();
    if (handler) handler(device, error);
    for (auto& other : joined) other(device, error);
}

void KZCloudDevice::respondToConnectCompletionHandlerIfNeeded() {
    respondToConnectCompletionHandlerIfNeededWithError(connectionError(1));
}

// ---- Input checks ----

int KZCloudDevice::validateConnectionOptions(const ValueDictionary& options) {
    const auto action = actionFromOptions(options);
    if (!action || (*action != KZDeviceConnectActionLogin && *action != KZDeviceConnectActionRegister)) {
        return KZCloudAccountValidationValid;
    }
    const std::string email = optionText(options, KZDeviceConnectOptionUsername);
    if (email.empty()) return KZCloudAccountValidationEmailEmpty;
    if (!isValidEmail(email)) return KZCloudAccountValidationEmailInvalid;
    if (optionText(options, KZDeviceConnectOptionPassword).empty()) return KZCloudAccountValidationPasswordEmpty;
    if (*action == KZDeviceConnectActionLogin) return KZCloudAccountValidationValid;
    if (optionText(options, KZDeviceConnectOptionFirstName).empty()) return KZCloudAccountValidationFirstNameEmpty;
    if (optionText(options, KZDeviceConnectOptionLastName).empty()) return KZCloudAccountValidationLastNameEmpty;
    return KZCloudAccountValidationValid;
}

NSErrorPtr KZCloudDevice::createErrorForAccountValidationStatus(int status) {
    if (status == KZCloudAccountValidationValid) return nullptr;
    return NSError::errorWithDomain(KZCloudAccountValidationErrorDomain, status);
}

void KZCloudDevice::handleValidationStatus(int status) {
    respondToConnectCompletionHandlerIfNeededWithError(createErrorForAccountValidationStatus(status));
}

// ---- Connection attempts ----

void KZCloudDevice::enterConnectingState(int pingCount) {
    if (isConnecting_) return;
    remainingPingCount_ = pingCount;
    scheduleServicePing();
}

void KZCloudDevice::scheduleServicePing() {
    const bool retry = isConnecting_.exchange(true);
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    auto ping = [weakSelf] {
        auto device = weakSelf.lock();
        if (!device || !device->isConnecting_) return;
        auto client = device->mediaAPIClient();
        // Without a configured host there is nobody to ask.
        if (!client || device->baseHostAndPort().empty()) return device->onServicePingFailed(connectionError(1));
        client->pingService([weakSelf](bool success, const NSErrorPtr& error) {
            DispatchQueue::main()->async([weakSelf, success, error] {
                auto cloud = weakSelf.lock();
                if (!cloud) return;
                if (success) {
                    cloud->onServicePingSucceeded();
                } else {
                    cloud->onServicePingFailed(error);
                }
            });
        });
    };
    if (retry) {
        pingTimer_ = NSTimer::scheduledTimerWithTimeInterval(kPingRetryDelay, false, [ping](NSTimer&) { ping(); });
    } else {
        DispatchQueue::main()->async(ping);
    }
}

void KZCloudDevice::onServicePingSucceeded() {
    if (!isConnecting_) return respondToConnectCompletionHandlerIfNeeded();
    isConnecting_ = false;
    auto user = currentUser();
    updateState(user && user->status() == KZUserStatusActive ? KZDeviceState_Connected : KZDeviceState_Reachable);
    respondToConnectCompletionHandlerIfNeededWithError(nullptr);
}

void KZCloudDevice::onServicePingFailed(const NSErrorPtr& error) {
    const long code = error ? error->code() : 0;
    if (isServiceRejectionCode(code) && state() == KZDeviceState_Connected) {
        disconnect();
        isConnecting_ = false;
        remainingPingCount_ = 0;
        respondToConnectCompletionHandlerIfNeeded();
        reportServerSignOutAndEnsureMainQueue();
        return;
    }
    if (isConnecting_ && remainingPingCount_ >= 1) {
        --remainingPingCount_;
        scheduleServicePing();
        return;
    }
    if (isConnecting_) {
        isConnecting_ = false;
        if (state() == KZDeviceState_Connected) updateState(KZDeviceState_Unreachable);
    }
    respondToConnectCompletionHandlerIfNeeded();
}

// ---- State ----

void KZCloudDevice::updateState(int newState) {
    setState(newState);
    beginAutotransitionIfPossible();
    if (!mediaAPIPoller_) return;
    if (state() != KZDeviceState_Connected) {
        mediaAPIPoller_->stopPolling();
        return;
    }
    mediaAPIPoller_->startPolling();
    auto server = KZHubServer::sharedServer();
    if (server && server->isRunningAndIsNotAboutToStop()) updateDeviceHubInterfaceToCloud();
}

bool KZCloudDevice::hasInternetConnectivity() const {
    auto internet = KZReachability::internetReachability();
    return internet && internet->currentReachabilityStatus() != NotReachable;
}

void KZCloudDevice::beginAutotransitionIfPossible() {
    if (state() != KZDeviceState_Unreachable || isConnecting_) return;
    if (!valueForProperty(KZDeviceEnabledProperty).boolValue() ||
        !valueForProperty(KZDeviceAllowAutoconnectProperty).boolValue()) {
        return;
    }
    auto tasks = KZBackgroundTaskManager::sharedManager();
    if (!applicationIsActive() && !(tasks && tasks->isInfiniteBackgroundTaskActive())) return;
    if (!hasInternetConnectivity()) return;
    enterConnectingState(kConnectPingRetries);
}

void KZCloudDevice::onConfigurationPropertyChanged(const std::string& key, const Value& value) {
    if (key != KZDeviceEnabledProperty) return;
    if (value.boolValue()) {
        beginAutotransitionIfPossible();
        return;
    }
    isConnecting_ = false;
    updateState(KZDeviceState_Unreachable);
}

void KZCloudDevice::reachabilityChanged(const NSNotification& notification) {
    auto internet = KZReachability::internetReachability();
    if (!internet || notification.object.asObject() != internet) return;
    const bool reachable = internet->currentReachabilityStatus() != NotReachable;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    DispatchQueue::main()->async([weakSelf, reachable] {
        auto device = weakSelf.lock();
        if (!device) return;
        if (reachable) {
            device->onInternetConnectivityEstablished();
        } else {
            device->onInternetConnectivityLost();
        }
    });
}

void KZCloudDevice::onInternetConnectivityLost() {
    isConnecting_ = false;
    if (state() != KZDeviceState_Unreachable) updateState(KZDeviceState_Unreachable);
}

void KZCloudDevice::applicationDidBecomeActive(const NSNotification&) {
    beginAutotransitionIfPossible();
    if (state() == KZDeviceState_Connected && mediaAPIPoller_) mediaAPIPoller_->startPolling();
}

void KZCloudDevice::applicationWillResignActive(const NSNotification&) {
    if (mediaAPIPoller_) mediaAPIPoller_->stopPolling();
    isConnecting_ = false;
}

// ---- Sign-in results ----

void KZCloudDevice::onUserAuthenticationCompleted(const std::shared_ptr<KZUser>& user, const NSErrorPtr& error) {
    if (currentUser() && !user) disconnect();
    setCurrentUser(user);
    if (!user) return updateUserStateWithForceRefresh(false, error);
    KZDeviceMediaTransferManager::sharedManager()->cloudDeviceUserSignedIn();
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->stringForKey(KZCloudDeviceLibraryGUIDKey) == user->guid()) {
        updateUserStateWithForceRefresh(false, error);
    } else {
        // Another user's library (or none yet): cleared before a full listing.
        defaults->setObject(Value(user->guid()), KZCloudDeviceLibraryGUIDKey);
        defaults->synchronize();
        std::weak_ptr<KZCloudDevice> weakSelf = self();
        libraryClearedCompletionBlock_ = [weakSelf, error] {
            if (auto device = weakSelf.lock()) device->updateUserStateWithForceRefresh(true, error);
        };
        beginClearLibraryContents();
    }
    updateStorageOfferingPlans();
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedInToCloudNotification, Value(self()));
}

void KZCloudDevice::updateUserStateWithForceRefresh(bool force, const NSErrorPtr& error) {
    auto user = currentUser();
    if (user && user->status() == KZUserStatusActive) {
        updateState(KZDeviceState_Connected);
        respondToConnectCompletionHandlerIfNeededWithError(error);
        beginRefreshWithOptions(force ? KZDeviceRefresh_Force : KZDeviceRefresh_Hint);
        return;
    }
    if (!hasInternetConnectivity()) updateState(KZDeviceState_Unreachable);
    updateState(KZDeviceState_Reachable);
    respondToConnectCompletionHandlerIfNeededWithError(error);
}

// ---- Clearing the library of a previous user ----

void KZCloudDevice::beginClearLibraryContents() {
    auto library = mediaLibrary();
    if (!library) return finishClearingLibraryContents();
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    library->executeQuery(KZMediaQuery::queryForAllGroupsFromDevice(identifier()),
                          [weakSelf, library](const std::optional<std::vector<KZMediaEntityPtr>>& groups, const NSErrorPtr& error) {
                              auto device = weakSelf.lock();
                              if (!device) return;
                              if (error || !groups) return device->finishClearingLibraryContents();
                              library->deleteGroups(*groups, [weakSelf](const NSErrorPtr& deleteError) {
                                  auto cloud = weakSelf.lock();
                                  if (!cloud) return;
                                  if (deleteError) return cloud->finishClearingLibraryContents();
                                  cloud->continueClearLibraryContentsByDeletingAllItems();
                              });
                          });
}

void KZCloudDevice::continueClearLibraryContentsByDeletingAllItems() {
    auto library = mediaLibrary();
    if (!library) return finishClearingLibraryContents();
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    library->executeQuery(KZMediaQuery::queryForAllItemsFromDevice(identifier(), ""),
                          [weakSelf, library](const std::optional<std::vector<KZMediaEntityPtr>>& items, const NSErrorPtr& error) {
                              auto device = weakSelf.lock();
                              if (!device) return;
                              if (error || !items) return device->finishClearingLibraryContents();
                              library->deleteItems(*items, [weakSelf](const NSErrorPtr&) {
                                  if (auto cloud = weakSelf.lock()) cloud->finishClearingLibraryContents();
                              });
                          });
}

void KZCloudDevice::finishClearingLibraryContents() {
    auto run = [weakSelf = std::weak_ptr<KZCloudDevice>(self())](const NSErrorPtr&) {
        auto device = weakSelf.lock();
        if (!device || !device->libraryClearedCompletionBlock_) return;
        auto block = std::move(device->libraryClearedCompletionBlock_);
        device->libraryClearedCompletionBlock_ = nullptr;
        block();
    };
    auto library = mediaLibrary();
    if (!library) return run(nullptr);
    library->saveWithCompletion(run);
}

// ---- Signing out ----

void KZCloudDevice::disconnect() {
    handleUserSignOutWithNotification(true);
}

void KZCloudDevice::handleUserSignOutWithNotification(bool notify) {
    auto user = currentUser();
    if (!user) return;
    const std::string username = user->username();
    if (user->userLoggedInToCloudViaFacebook()) {
        if (auto manager = KZFacebookManager::sharedManager()) manager->logout();
    }
    setCurrentUser(nullptr);
    if (state() == KZDeviceState_Connected) updateState(KZDeviceState_Reachable);
    endBackgroundTaskToUpdateDeviceHubInterface();
    KZDeviceMediaTransferManager::sharedManager()->cloudDeviceUserSignedOut();
    if (notify) {
        NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification,
                                                                   Value(self()), {{KZCloudDeviceUserNameKey, username}});
    }
}

// ---- Facebook sign-in, second step ----

void KZCloudDevice::fbDeviceStateDidChangeNotification(const NSNotification& notification) {
    auto facebook = notification.object.asObjectOf<KZDevice>();
    if (!facebook || facebook->type() != KZDeviceType_Facebook || facebook->state() != KZDeviceState_Connected) return;
    NSNotificationCenter::defaultCenter().removeObserver(this, KZDeviceStateDidChangeNotification);
    observingFacebookDevice_ = false;
    connectWithOptions({{KZDeviceConnectActionLoginViaFacebook_ActualCloudLogin, Value(true)},
                        {KZDeviceConnectOptionsAgreeToTos, Value(userHasAgreedToTos_)}},
                       cloudLoginViaFBCompletionBlock_);
    userHasAgreedToTos_ = false;
}

// ---- Forced sign-out ----

void KZCloudDevice::reportServerSignOutAndEnsureMainQueue() {
    DispatchQueue::main()->async([] {
        if (auto tracker = KZEventTracker::sharedTracker()) {
            tracker->beginAccountActionWithTrigger(6, std::nullopt);
            tracker->endAccountAction(KZEventAccountActionSignOut, 1, 1, true);
        }
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_DISCONNECTED_TITLE"),
                                                   NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_DISCONNECTED_MESSAGE"),
                                                   std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                                   std::vector<std::string>());
        alert->show();
    });
}
