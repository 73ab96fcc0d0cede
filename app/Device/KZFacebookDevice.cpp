/*
 * Presents the account behind the shared KZFacebookManager as a device with the states
 * unreachable, reachable, connected and disconnected. connectWithOptions only starts a login or a
 * reload of the user data; the result comes back as notifications, whose handlers move the state
 * and then call the waiting connect handlers on the main queue. Four flags carry an attempt from
 * one notification to the next: whether one is running, whether writing is wanted, and whether the
 * user data or the write permission is still awaited. When the account differs from the last one,
 * its predecessor's library items are deleted before the device counts as connected. Devices have
 * to be made through create(), which registers the observers.
 */
#include "app/Device/KZFacebookDevice.h"

#include <algorithm>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZUser.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {
std::shared_ptr<KZFacebookManager> facebookManager() { return KZFacebookManager::sharedManager(); }
}  // namespace

KZFacebookDevice::KZFacebookDevice(std::string identifier)
    : KZDevice(std::move(identifier), KZDeviceType_Facebook, "KZFacebookDevice", "Facebook") {}

// The observers are registered under this address, so they are taken out before the address can
// belong to another object.
KZFacebookDevice::~KZFacebookDevice() { stopObservingNotifications(); }

// Ranks the groups as liked, shared, uploaded, whatever their order in the item: one that is both
// shared and liked gets the liked origin. An item in none of them gets 0.
std::int64_t KZFacebookDevice::originForMediaItem(const KZMediaItem& item) {
    const Value names = item.valueForProperty(KZMediaItemPropertyGroupNames);
    auto inGroup = [&names](const char* group) {
        const auto* list = names.asArray();
        // The null check lets an item whose group names are not a list count as being in no group.
        return list && std::any_of(list->begin(), list->end(), [group](const Value& name) { return name.stringValue() == group; });
    };
    if (inGroup(KZFacebookMediaGroupLikedVideos)) return KZMediaLocalFileOriginFacebookLiked;
    if (inGroup(KZFacebookMediaGroupSharedVideos)) return KZMediaLocalFileOriginFacebookShared;
    if (inGroup(KZFacebookMediaGroupUploadedVideos)) return KZMediaLocalFileOriginFacebook;
    return 0;
}

// The flag makes a second call harmless and spares a device that was built without create() the
// removal.
void KZFacebookDevice::stopObservingNotifications() {
    if (observing_) NSNotificationCenter::defaultCenter().removeObserver(this);
    observing_ = false;
}

// Works in two steps because weak_from_this() gives nothing until a shared_ptr owns the object, so
// the constructor could not register these observers. A null monitor is replaced by the general
// internet one.
std::shared_ptr<KZFacebookDevice> KZFacebookDevice::create(ReachabilityPtr internet) {
    auto device = std::make_shared<KZFacebookDevice>(KZFacebookDeviceUniqueIdentifier);
    device->startObserving(internet ? std::move(internet) : KZReachability::internetReachability());
    return device;
}

void KZFacebookDevice::startObserving(ReachabilityPtr internet) {
    // Comes first so that shouldAutoConnect_ is true, by way of propertyDidChange, before any
    // login notice or the silent connect below depends on it.
    setValue(Value(true), KZDeviceAllowAutoconnectProperty);
    internet_ = std::move(internet);
    observing_ = true;
    // The observers hold the device weakly: the notification center does not keep it alive, and a
    // notice that comes after its end is dropped when the lock fails.
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    auto& center = NSNotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (KZFacebookDevice::*handler)()) {
        center.addObserver(this, name, Value(), [weakSelf, handler](const NSNotification&) {
            if (auto self = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock())) ((*self).*handler)();
        });
    };
    observe(KZFacebookDidLoginNotification, &KZFacebookDevice::facebookDidLogIn);
    observe(KZFacebookDidLogoutNotification, &KZFacebookDevice::facebookDidLogout);
    // Registered apart from the others because it needs the notice's userInfo. Without an error in
    // it the handler gets null and reports the failure with no underlying cause.
    center.addObserver(this, KZFacebookLoginFailedNotification, Value(), [weakSelf](const NSNotification& note) {
        auto cause = note.userInfo.find(KZFacebookManagerNotificationErrorKey);
        if (auto self = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock()))
            self->facebookLoginFailed(cause == note.userInfo.end() ? nullptr : cause->second.asObjectOf<NSError>());
    });
    observe(KZFacebookDidAuthorizeWritingNotification, &KZFacebookDevice::facebookAcquiredWritePermissions);
    observe(KZFacebookAuthorizeWritingFailedNotification, &KZFacebookDevice::facebookFailedToAcquireWritePermissions);
    observe(KZFacebookDidReloadOtherDataNotification, &KZFacebookDevice::facebookDidReloadUserInfo);
    observe(KZFacebookReloadOtherDataFailedNotification, &KZFacebookDevice::facebookDidFailToReloadUserInfo);
    // A reloaded set rebuilds its group on the worker queue while connected; a failed reload ends the
    // group's refresh, so it does not stay refreshing.
    auto rebuildOn = [&](const char* name, void (KZFacebookDevice::*rebuild)()) {
        center.addObserver(this, name, Value(), [weakSelf, rebuild](const NSNotification&) {
            auto self = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock());
            // The state is checked when the notice arrives, not again on the worker queue. The
            // pointer is locked once more there, as the device may be gone by the time the work
            // runs.
            if (!self || self->state() != KZDeviceState_Connected) return;
            DispatchQueue::global()->async([weakSelf, rebuild] {
                if (auto device = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock())) ((*device).*rebuild)();
            });
        });
    };
    rebuildOn(KZFacebookDidReloadSharedVideoLinksNotification, &KZFacebookDevice::updateSharedVideosGroup);
    rebuildOn(KZFacebookDidReloadUploadedVideosNotification, &KZFacebookDevice::updateUploadedVideosGroup);
    rebuildOn(KZFacebookDidReloadLikedVideosNotification, &KZFacebookDevice::updateLikedVideosGroup);
    auto failedOn = [&](const char* name, const char* group) {
        // The closure keeps only the pointer to the group name, so a name passed here must outlive
        // the observer, as the constants below do.
        center.addObserver(this, name, Value(), [weakSelf, group](const NSNotification&) {
            if (auto self = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock())) self->groupRefreshEnded(group);
        });
    };
    failedOn(KZFacebookReloadSharedVideoLinksFailedNotification, KZFacebookMediaGroupSharedVideos);
    failedOn(KZFacebookReloadUploadedVideosFailedNotification, KZFacebookMediaGroupUploadedVideos);
    failedOn(KZFacebookReloadLikedVideosFailedNotification, KZFacebookMediaGroupLikedVideos);
    center.addObserver(this, KZDeviceMediaTransferStateDidChangeNotification, Value(), [weakSelf](const NSNotification& notification) {
        if (auto self = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock())) self->mediaTransferStateDidChange(notification);
    });
    // Only the internet monitor's changes count; the status is read at once, acted on on the main queue.
    center.addObserver(this, kNetworkReachabilityChangedNotification, Value(internet_), [weakSelf](const NSNotification&) {
        auto self = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock());
        if (!self) return;
        const bool reachable = self->internet_->currentReachabilityStatus() != NotReachable;
        DispatchQueue::main()->async([weakSelf, reachable] {
            auto device = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock());
            if (!device) return;
            if (reachable) device->networkBecameReachable();
            else device->networkBecameUnreachable();
        });
    });
    if (internet_->currentReachabilityStatus() != NotReachable) {
        // The state must be set before the connect, which refuses a device that is unreachable.
        // The attempt is silent, so starting the app with no usable login leaves the device merely
        // reachable.
        setInitialState(KZDeviceState_Reachable);
        connectWithOptions({{KZFacebookDeviceConnectSilent, Value(true)}}, [](const KZDevicePtr&, const NSErrorPtr&) {});
    } else {
        setInitialState(KZDeviceState_Unreachable);
    }
}


Value KZFacebookDevice::valueForProperty(const std::string& key) const {
    std::lock_guard lock(propertiesMutex_);
    auto found = properties_.find(key);
    // Returns a copy made under the lock, and an empty value for a key that was never set.
    return found == properties_.end() ? Value() : found->second;
}

void KZFacebookDevice::setValue(const Value& value, const std::string& key) {
    {
        std::lock_guard lock(propertiesMutex_);
        auto found = properties_.find(key);
        // An equal value, or an empty one for an unknown key, is no change and causes no call of
        // propertyDidChange. An empty value for a known key is stored and does count as a change.
        if (found != properties_.end() && found->second == value) return;
        if (found == properties_.end() && value.isNone()) return;
        properties_[key] = value;
    }
    // Called after the lock is released, so the reaction may read or set properties itself without
    // meeting the held mutex.
    propertyDidChange(key, value);
}

void KZFacebookDevice::propertyDidChange(const std::string& key, const Value& newValue) {
    if (key == KZDeviceAllowAutoconnectProperty) shouldAutoConnect_ = newValue.boolValue();
}

NSErrorPtr KZFacebookDevice::error(long code, const char* description) {
    return NSError::errorWithDomain(KZFacebookDeviceErrorDomain, code, {{NSLocalizedDescriptionKey, description}});
}

bool KZFacebookDevice::hasWritePermissions() const { return facebookManager()->hasDefaultWritePermissions(); }

// Refusals call the handler before this returns, while an accepted attempt stores it and calls it
// later on the main queue; callers have to cope with both.
void KZFacebookDevice::connectWithOptions(const ValueDictionary& options, ConnectHandler handler) {
    auto option = [&](const char* key) {
        auto found = options.find(key);
        return found != options.end() && found->second.boolValue();
    };
    const bool silent = option(KZFacebookDeviceConnectSilent);
    const bool write = option(KZFacebookDeviceConnectRequestWritePermissions);
    auto manager = facebookManager();
    auto self = std::static_pointer_cast<KZDevice>(shared_from_this());
    // Joins an attempt already under way. needsWritePermissions_ keeps a second wish for writing
    // from sending a second request.
    if (isConnecting_) {
        if (manager->isLoggedIn()) {
            addConnectCompletionHandler(std::move(handler));
            if (write && !needsWritePermissions_) {
                facebookRequestWritePermissions();
                needsWritePermissions_ = true;
            }
            return;
        }
        // The login has not come through yet, so the wish is only noted; facebookDidLogIn sends
        // the request when it sees the flag.
        if (write && !needsWritePermissions_) {
            addConnectCompletionHandler(std::move(handler));
            needsWritePermissions_ = true;
            return;
        }
    }
    if (state() == KZDeviceState_Unreachable) {
        if (handler) handler(self, error(0, "Can't connect to unreachable device"));
        return;
    }
    // A connected device goes on only if writing is asked for and not yet granted, which runs the
    // attempt again to add the permission.
    if (state() == KZDeviceState_Connected && (!write || hasWritePermissions())) {
        if (handler) handler(self, error(0, "Can't connect to already connected device"));
        return;
    }
    // With a login in place only the user data is fetched, and facebookDidReloadUserInfo completes
    // the connect. If writing was requested too, the device connects after both answers are in.
    if (manager->isLoggedIn()) {
        manager->reload(KZFacebookReloadOtherData);
        waitingForUserInfoToConnect_ = true;
        if (write) facebookRequestWritePermissions();
        addConnectCompletionHandler(std::move(handler));
        isConnecting_ = true;
        return;
    }
    const auto& readPermissions = KZFacebookManager::defaultReadPermissions();
    // A silent attempt the manager cannot carry out ends before a flag is set, so the state stays
    // as it was and a later connect starts afresh.
    if (silent && !manager->canLogInSilentlyWithReadPermissions(readPermissions)) return;
    // Only read permissions go into the login; the wish for writing waits in this flag. The flags
    // and the handler are set before the login starts, so its notices find them in place.
    needsWritePermissions_ = write;
    isConnecting_ = true;
    addConnectCompletionHandler(std::move(handler));
    manager->loginWithReadPermissions(readPermissions, silent);
}

void KZFacebookDevice::disconnect() {
    if (state() != KZDeviceState_Connected) return;
    // Set before the logout, because the logout notice moves the device on to reachable. In the
    // other order a notice handled at once would be overwritten and the device would stay
    // disconnected.
    setState(KZDeviceState_Disconnected);
    facebookManager()->logout();
}

void KZFacebookDevice::addConnectCompletionHandler(ConnectHandler handler) {
    std::lock_guard lock(handlersMutex_);
    connectCompletionHandlers_.push_back(std::move(handler));
}

void KZFacebookDevice::callConnectCompletionHandlersWithError(const NSErrorPtr& error) {
    std::vector<ConnectHandler> handlers;
    {
        std::lock_guard lock(handlersMutex_);
        // The swap empties the list under the lock, so a handler is called once per connect, and
        // one that connects again adds itself to a fresh list.
        handlers.swap(connectCompletionHandlers_);
    }
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    DispatchQueue::main()->async([weakSelf, handlers = std::move(handlers), error] {
        // If the device is gone by then, the handlers still run, with a null device, so that no
        // caller waits in vain.
        auto device = std::static_pointer_cast<KZDevice>(weakSelf.lock());
        for (const auto& handler : handlers) {
            if (handler) handler(device, error);
        }
    });
}

void KZFacebookDevice::facebookRequestWritePermissions() {
    // Set before the request, since facebookFailedToAcquireWritePermissions ignores an answer
    // nobody waits for.
    waitingForWritePermissions_ = true;
    facebookManager()->reauthorizeWithWritePermissions(KZFacebookManager::defaultWritePermissions());
}

// Ends an attempt as a whole, for failures after which nothing more is expected. The handlers that
// end just one part of an attempt reset their own flags instead.
void KZFacebookDevice::clearConnectFlags() {
    isConnecting_ = false;
    needsWritePermissions_ = false;
    waitingForUserInfoToConnect_ = false;
    waitingForWritePermissions_ = false;
}

void KZFacebookDevice::facebookDidLogIn() {
    // With automatic connecting the login is only the first step and the user data must follow.
    // Without it the attempt is over here, unless a write request is still to be sent.
    if (shouldAutoConnect_) {
        waitingForUserInfoToConnect_ = true;
    } else {
        waitingForUserInfoToConnect_ = false;
        if (!needsWritePermissions_) isConnecting_ = false;
    }
    if (needsWritePermissions_) facebookRequestWritePermissions();
    // Logged in is not yet connected: the device stays reachable until the user data or the write
    // permission completes the attempt.
    setState(KZDeviceState_Reachable);
}

void KZFacebookDevice::facebookDidLogout() {
    setState(KZDeviceState_Reachable);
    isConnecting_ = false;
}

void KZFacebookDevice::facebookLoginFailed(const NSErrorPtr& cause) {
    clearConnectFlags();
    setState(KZDeviceState_Reachable);
    // The client's error goes with it, so the screen can tell a refused login from one that never started.
    ValueDictionary info{{NSLocalizedDescriptionKey, Value("Can't log in to facebook")}};
    if (cause) info[NSUnderlyingErrorKey] = Value(cause);
    // The flags and the state are settled before the handlers are queued, so a handler that
    // connects again is not taken for part of the failed attempt.
    callConnectCompletionHandlersWithError(NSError::errorWithDomain(KZFacebookDeviceErrorDomain, 1, info));
}

void KZFacebookDevice::facebookAcquiredWritePermissions() {
    waitingForWritePermissions_ = false;
    // The user data and the write permission can arrive in either order, and the later one
    // completes the connect. If the user data is still out, this leaves the rest to
    // facebookDidReloadUserInfo.
    if (waitingForUserInfoToConnect_) return;
    setState(KZDeviceState_Connected);
    isConnecting_ = false;
    refreshPendingGroups();
    callConnectCompletionHandlersWithError(nullptr);
}

void KZFacebookDevice::facebookFailedToAcquireWritePermissions() {
    if (!waitingForWritePermissions_) return;
    waitingForWritePermissions_ = false;
    needsWritePermissions_ = false;
    // A refused write permission does not stop the connect: the callers hear of the error, and the
    // device still becomes connected for reading. Their handlers leave the list here, so the
    // success that follows does not call them a second time.
    callConnectCompletionHandlersWithError(error(KZFacebookDeviceConnectWriteAuthFailedErrorCode,
                                                 "Can't acquire write permissions on facebook"));
    // If the user data is still awaited, its notice finishes the connect, now that no write
    // permission is waited for.
    if (!waitingForUserInfoToConnect_) {
        refreshPendingGroups();
        setState(KZDeviceState_Connected);
        isConnecting_ = false;
    }
}

void KZFacebookDevice::facebookDidFailToReloadUserInfo() {
    // The same data can be reloaded outside a connect; such a failure must not drop a connected
    // device back to reachable.
    if (!waitingForUserInfoToConnect_) return;
    clearConnectFlags();
    setState(KZDeviceState_Reachable);
    callConnectCompletionHandlersWithError(error(1, "Can't log in to facebook"));
}

void KZFacebookDevice::facebookDidReloadUserInfo() {
    // A reload outside a connect ends here too, so it cannot set off an account switch.
    if (!waitingForUserInfoToConnect_) return;
    waitingForUserInfoToConnect_ = false;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string storedGuid =
        defaults->hasStringForKey(KZFacebookDeviceLastLoggedInUserIDKey) ? defaults->stringForKey(KZFacebookDeviceLastLoggedInUserIDKey) : "";
    auto user = KZFacebookUser::initWithDictionary(facebookManager()->me());
    setCurrentUser(user);
    // The same account keeps its library items and connects directly. A different id, or none
    // stored from an earlier login, takes the way through finishConnectWithAccountSwitch.
    if (!storedGuid.empty() && storedGuid == user->guid()) {
        // The write permission is still out. The user data flag is already cleared, so
        // facebookAcquiredWritePermissions will see that it is the last step and connect.
        if (waitingForWritePermissions_) return;
        isConnecting_ = false;
        setState(KZDeviceState_Connected);
        refreshPendingGroups();
        callConnectCompletionHandlersWithError(nullptr);
        return;
    }
    finishConnectWithAccountSwitch(user->guid());
}

void KZFacebookDevice::finishConnectWithAccountSwitch(const std::string& guid) {
    {
        // Another account: its groups start without refresh times.
        std::lock_guard lock(refreshTimesMutex_);
        groupRefreshTimes_.clear();
    }
    NSUserDefaults::standardUserDefaults()->setObject(Value(guid), KZFacebookDeviceLastLoggedInUserIDKey);
    auto library = KZMediaLibrary::sharedMediaLibrary();
    std::weak_ptr<NSObject> weakSelf = weak_from_this();
    // Common end of every path below. The library answers later, so the device is held weakly and
    // may be gone. While a write permission is awaited it neither connects nor calls handlers, and
    // leaves both to that notice.
    auto finish = [weakSelf](const NSErrorPtr& error, bool connected) {
        auto self = std::static_pointer_cast<KZFacebookDevice>(weakSelf.lock());
        if (!self) return;
        if (connected && !self->waitingForWritePermissions_) {
            self->setState(KZDeviceState_Connected);
            self->refreshPendingGroups();
        }
        if (self->waitingForWritePermissions_) return;
        self->isConnecting_ = false;
        self->callConnectCompletionHandlersWithError(error);
    };
    if (!library) {
        finish(NSError::errorWithDomain(KZFacebookDeviceErrorDomain, 1, {{NSLocalizedDescriptionKey, "Can't log in to facebook"}}),
               false);
        return;
    }
    // create() gives the device the same identifier for every account, so items of two accounts
    // could not be told apart in the library. They are deleted and the deletion saved before the
    // groups are refreshed, or the new account would show the old one's videos.
    library->deleteAllItemsAndGroupsWithDeviceId(identifier(), [library, finish](const NSErrorPtr& deleteError) {
        if (deleteError) {
            finish(deleteError, false);
            return;
        }
        // A failed save counts like a failed deletion: the handlers get its error and the device
        // does not become connected.
        library->saveWithCompletion([finish](const NSErrorPtr& saveError) { finish(saveError, !saveError); });
    });
}

void KZFacebookDevice::networkBecameReachable() {
    // A login that outlasted the network gap brings the device straight back to connected, with no
    // new reload. If automatic connecting is off or nobody is logged in, it waits as reachable for
    // a connect.
    setState(shouldAutoConnect_ && facebookManager()->isLoggedIn() ? KZDeviceState_Connected : KZDeviceState_Reachable);
}

void KZFacebookDevice::networkBecameUnreachable() { setState(KZDeviceState_Unreachable); }
