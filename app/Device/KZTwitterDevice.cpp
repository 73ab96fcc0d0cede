/*
 * Posts status texts to Twitter's REST API with an account from the platform's account store, and
 * derives the device state from network reachability and the login. Sharing narrows step by step:
 * link and message become one status text, the text becomes a POST, and one request routine
 * attaches the account and turns bad answers into errors. Access and network requests are started
 * on the main queue, while their answers go back to the queue the caller was on. Being unreachable
 * outranks the login; otherwise a current user means connected and none means disconnected.
 */
#include "app/Device/KZTwitterDevice.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSData+KZ.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"

// The base class is initialised before account_, so the identifier is read while the pointer still
// holds the account. A null account gives an empty identifier and leaves the username unset.
KZTwitterUser::KZTwitterUser(ACAccountPtr account) : KZUser(account ? account->identifier() : std::string()), account_(std::move(account)) {
    if (account_) setUsername(account_->username());
}

KZTwitterDevice::KZTwitterDevice()
    : KZDevice(KZTwitterDeviceIdentifier, KZDeviceType_Twitter, "KZTwitterDevice"),
      accountStore_(std::make_shared<ACAccountStore>()),
      twitterAccountType_(accountStore_->accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierTwitter)) {}

std::shared_ptr<KZTwitterDevice> KZTwitterDevice::create(ReachabilityPtr internet) {
    auto device = std::make_shared<KZTwitterDevice>();
    device->internet_ = internet ? std::move(internet) : KZReachability::internetReachability();
    device->setInitialState(device->internet_->currentReachabilityStatus() != NotReachable ? KZDeviceState_Disconnected
                                                                                             : KZDeviceState_Unreachable);
    // The observer holds the device weakly, so the registration does not keep it alive. The raw
    // pointer passed below is the key by which stopObservingNotifications() removes it.
    std::weak_ptr<KZTwitterDevice> weak = device;
    device->observing_ = true;
    NSNotificationCenter::defaultCenter().addObserver(device.get(), kNetworkReachabilityChangedNotification, Value(),
                                                      [weak](const NSNotification& notification) {
                                                          if (auto self = weak.lock()) self->reachabilityChangedNotification(notification);
                                                      });
    return device;
}

KZTwitterDevice::~KZTwitterDevice() {
    stopObservingNotifications();
}

void KZTwitterDevice::stopObservingNotifications() {
    // Makes the call repeatable: an explicit stop followed by the destructor removes the observer
    // once, and a device built by the constructor alone has nothing to remove.
    if (!observing_) return;
    observing_ = false;
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

bool KZTwitterDevice::isTwitterAvailable() {
    ACAccountStore store;
    return !store.accountsWithAccountType(store.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierTwitter)).empty();
}

void KZTwitterDevice::requestAccessWithCompletionHandler(AccessHandler handler) {
    // Must be read before the hop below; inside the main-queue block the current queue would be
    // the main one, and the caller's would be lost.
    auto caller = DispatchQueue::currentOrMain();
    // The blocks own the store and the type through these copies, so the answer does not depend on
    // the device still being alive.
    auto store = accountStore_;
    auto type = twitterAccountType_;
    DispatchQueue::main()->async([caller, store, type, handler = std::move(handler)] {
        store->requestAccessToAccountsWithType(type, {}, [caller, store, type, handler](bool granted, const NSErrorPtr& error) {
            std::vector<std::shared_ptr<KZTwitterUser>> users;
            // Accounts are read after a grant only, so a refusal answers with an empty list.
            if (granted)
                for (const auto& account : store->accountsWithAccountType(type)) users.push_back(std::make_shared<KZTwitterUser>(account));
            caller->async([handler, granted, users, error] {
                if (handler) handler(granted, users, error);
            });
        });
    });
}

void KZTwitterDevice::loginWithUser(std::shared_ptr<KZTwitterUser> user) {
    currentUser_ = std::move(user);
    setCurrentUser(currentUser_);
    // Offline, the user is stored but the state stays Unreachable; networkBecameReachable() later
    // picks Connected because of the stored user.
    if (state() == KZDeviceState_Unreachable) return;
    setState(currentUser_ ? KZDeviceState_Connected : KZDeviceState_Disconnected);
}

void KZTwitterDevice::shareURL(const NSURL& url, const std::string& message, ErrorHandler handler) {
    postStatus(message.empty() ? url.absoluteString() : message + " " + url.absoluteString(), std::move(handler));
}

void KZTwitterDevice::postStatus(const std::string& status, ErrorHandler handler) {
    auto caller = DispatchQueue::currentOrMain();
    // A refused post makes no request. Its error still arrives asynchronously, so a caller sees
    // the same order of events as with a real post.
    if (state() != KZDeviceState_Connected) {
        NSErrorPtr error = errorWithDomain(KZTwitterDeviceErrorDomain, 1, std::nullopt, "Sharing requires logged in account (\"%s\")",
                                           status.c_str());
        if (handler) caller->async([handler, error] { handler(error); });
        return;
    }
    postStatusUpdateWithStatus(status, [caller, handler](const Value&, const NSErrorPtr& error) {
        if (handler) caller->async([handler, error] { handler(error); });
    });
}

void KZTwitterDevice::postStatusUpdateWithStatus(const std::string& status, StatusHandler handler) {
    performTwitterRequestWithURL(apiURLWithPath("statuses/update.json"), {{"status", status}}, SLRequestMethodPOST,
                                 [handler](const NSData& body, const NSHTTPURLResponsePtr&, const NSErrorPtr& error) {
                                     if (!handler) return;
                                     // An empty body without an error is passed on as a null value
                                     // and counts as success. A body that does not parse yields
                                     // the parse error, although the request itself went through.
                                     if (error || body.empty()) return handler(Value(), error);
                                     NSErrorPtr parseError;
                                     Value parsed = NSJSONSerialization::JSONObjectWithData(body, &parseError);
                                     handler(parsed, parseError);
                                 });
}

void KZTwitterDevice::performTwitterRequestWithURL(const NSURL& url, const std::map<std::string, std::string>& params,
                                                   SLRequestMethod method, RequestHandler handler) {
    auto caller = DispatchQueue::currentOrMain();
    auto request = SLRequest::requestForServiceType(SLServiceTypeTwitter, method, url, params);
    if (currentUser_) request->setAccount(currentUser_->twitterAccount());
    DispatchQueue::main()->async([request, url, caller, handler = std::move(handler)] {
        request->performRequestWithHandler([url, caller, handler](const NSData& body, const NSHTTPURLResponsePtr& response,
                                                                  const NSErrorPtr& transportError) {
            NSErrorPtr error = transportError;
            // A transport error is kept as it is. Otherwise anything but 200 becomes error code 2,
            // even 201 or 204, and a missing response is reported as status 0.
            if (!error && (!response || response->statusCode() != 200)) {
                const int status = response ? response->statusCode() : 0;
                error = errorWithDomain(KZTwitterDeviceErrorDomain, 2, std::string("Twitter API request failed."), "%s failed with status %d: %s",
                                        url.absoluteString().c_str(), status, body.empty() ? "" : utf8TextFromLatin1Data(body).c_str());
            }
            caller->async([handler, body, response, error] {
                if (handler) handler(body, response, error);
            });
        });
    });
}

NSURL KZTwitterDevice::apiURLWithPath(const std::string& path) {
    auto base = KZApplicationSettings::sharedInstance()->readStringForKey(KZTwitterDeviceAPIBaseURLKey);
    return NSURL::URLWithString(base.value_or("https://api.twitter.com") + "/1.1/" + path);
}

bool KZTwitterDevice::canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    // One of the two bits is enough. An item with neither is shareable only through a connected
    // cloud device that accepts it.
    if (item->deviceTypeMask() & (KZDeviceType_Facebook | KZDeviceType_Web)) return true;
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud && cloud->state() == KZDeviceState_Connected && cloud->canShareMediaItem(item);
}

void KZTwitterDevice::reachabilityChangedNotification(const NSNotification& notification) {
    // Changes of other monitors are ignored by object identity; a device without a monitor ignores
    // all of them.
    if (!internet_ || notification.object.asObject() != internet_) return;
    // Read on the notifying thread and carried along by value, so the block applies the status
    // seen here; the state itself changes on the main queue.
    const bool reachable = internet_->currentReachabilityStatus() != NotReachable;
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak, reachable] {
        auto self = std::static_pointer_cast<KZTwitterDevice>(weak.lock());
        if (!self) return;
        if (reachable) self->networkBecameReachable();
        else self->networkBecameUnreachable();
    });
}

void KZTwitterDevice::networkBecameReachable() {
    setState(currentUser_ ? KZDeviceState_Connected : KZDeviceState_Disconnected);
}

void KZTwitterDevice::networkBecameUnreachable() {
    setState(KZDeviceState_Unreachable);
}
