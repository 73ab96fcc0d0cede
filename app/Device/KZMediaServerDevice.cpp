// The media-server device's creation and connection state machine: pings, the re-ping ladder of a
// connected peer, giving up after an hour unseen, reachability and application state.

#include "app/Device/KZMediaServerDevice.h"

#include <algorithm>
#include <cmath>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZNetServiceHelpers.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZRuzizoClient.h"
#include "app/Device/KZUserDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_application.h"

namespace {

// Serves as the ping time-out when no PC setting applies, as the longer second retry of a
// connected peer, and for the ping after a clock jump.
constexpr double kDefaultRequestTimeout = 15;
constexpr double kRepingDelay = 5;
// A peer that keeps failing while it is still announced (a stopped program, a port that refuses) is
// pinged every 5 s for a minute, then at waits that double up to a minute.
constexpr int kQuickRepingsWhileReachable = 12;
constexpr double kLongestRepingDelay = 60;
// While connected, a storage drive gets three more pings, each after this wait, before it counts
// as lost.
constexpr double kStorageDriveRepingDelay = 2;
// Measured from the first failed ping of a connected peer, not from the last one.
constexpr double kGiveUpAfterSeconds = 3600;
constexpr double kClockJumpSeconds = 300;

// Only the Active state counts: an application that is on screen but inactive starts no connection
// attempt.
bool applicationIsInForeground() {
    return UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active;
}

// Null when there is no cloud device or it is of another class, so callers test the result.
std::shared_ptr<KZCloudDevice> cloudDevice() {
    return std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
}

// An error in this range means that the peer did answer, if only with a refusal. URL loading
// errors such as a time-out have negative codes and fall outside it. The error's domain is not
// looked at.
bool isHTTPStatusError(const NSErrorPtr& error) {
    return error && error->code() >= 101 && error->code() < 600;
}

}  // namespace

// The base class's setter is called by name because this class's own override may queue a ping,
// which needs self(), and no shared pointer owns the object during construction.
KZMediaServerDevice::KZMediaServerDevice(std::string serverURL, std::string apiEntryPoint, std::string name,
                                         std::string identifier, std::string model, unsigned deviceType)
    : KZHubDevice(std::move(identifier), deviceType, std::move(model), std::move(name)),
      apiEntryPoint_(std::move(apiEntryPoint)) {
    KZDevice::setHostAndPort(std::move(serverURL));
}

// Observers were registered under this pointer, so the same pointer removes them. Their blocks
// hold only weak references and never keep the device alive.
KZMediaServerDevice::~KZMediaServerDevice() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    unregisterForLibraryChangedNotification();
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDevice::initWithServerURL(std::string serverURL, std::string apiEntryPoint,
                                                                           std::string name, std::string identifier,
                                                                           std::string model, unsigned deviceType) {
    return make<KZMediaServerDevice>(std::move(serverURL), std::move(apiEntryPoint), std::move(name),
                                     std::move(identifier), std::move(model), deviceType);
}

// Needs an owning shared pointer, which is why make() calls it after construction. The two
// properties are set before the client exists, so an override of onConfigurationPropertyChanged
// meets a null hubService_ here.
void KZMediaServerDevice::setUp() {
    setValue(Value(true), KZDeviceAllowAutoconnectProperty);
    setValue(Value(true), KZDeviceEnabledProperty);
    registerForLibraryChangedNotification();
    if (type() == KZDeviceType_PC || type() == KZDeviceType_Mobile) {
        if (auto cloud = cloudDevice()) setCurrentUser(cloud->currentUser());
    }
    // The client comes before the poller, which is built around it.
    hubService_ = makeHubService();
    makePoller();
    observe(kNetworkReachabilityChangedNotification, &KZMediaServerDevice::reachabilityChanged);
    observe(UIApplicationDidBecomeActiveNotification, &KZMediaServerDevice::applicationDidBecomeActive);
    observe(UIApplicationDidEnterBackgroundNotification, &KZMediaServerDevice::applicationDidEnterBackground);
    // Makes the first change to the connected state list the peer's library.
    isLibraryRefreshPending_ = true;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    DispatchQueue::main()->async([weakSelf] {
        auto device = weakSelf.lock();
        if (!device) return;
        device->updateState(KZDeviceState_Reachable);
        device->beginAutotransitionIfPossible();
    });
}

std::shared_ptr<KZMediaAPIProtocol> KZMediaServerDevice::makeHubService() {
    if (type() == KZDeviceType_Ruzizo) return KZRuzizoClient::initWithDevice(self(), apiEntryPoint_, false);
    return KZMediaAPIClient::initWithDevice(self(), apiEntryPoint_, type() == KZDeviceType_Mobile);
}

// The old poller is stopped before it is replaced, so that two never poll for one device. The new
// one stays idle until the device becomes connected or the application becomes active while it is.
// Its delegate is weak because the device owns the poller.
void KZMediaServerDevice::makePoller() {
    if (mediaAPIPoller_) mediaAPIPoller_->stopPolling();
    mediaAPIPoller_ = KZMediaAPIPoller::pollerWithMediaAPIClient(hubService_, self());
    mediaAPIPoller_->setDelegate(std::weak_ptr<KZMediaAPIPollerDelegate>(self()));
}

void KZMediaServerDevice::setHubService(std::shared_ptr<KZMediaAPIProtocol> service) {
    hubService_ = std::move(service);
    makePoller();
}

// The handler is called through a member pointer, which still dispatches virtually: a subclass's
// override of applicationDidBecomeActive is the one that runs.
void KZMediaServerDevice::observe(const char* name, void (KZMediaServerDevice::*handler)(const NSNotification&)) {
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    NSNotificationCenter::defaultCenter().addObserver(this, name, Value(), [weakSelf, handler](const NSNotification& note) {
        if (auto device = weakSelf.lock()) ((*device).*handler)(note);
    });
}

// A set delayedDispatch_ takes every block, those with no delay included. Without it, a zero delay
// still goes through the main queue, so the block never runs inside the caller.
void KZMediaServerDevice::dispatchAfter(double seconds, std::function<void()> block) const {
    if (delayedDispatch_) return delayedDispatch_(seconds, std::move(block));
    if (seconds <= 0) return DispatchQueue::main()->async(std::move(block));
    DispatchQueue::main()->after(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)), std::move(block));
}

// ---- Properties ----

Value KZMediaServerDevice::valueForProperty(const std::string& key) const {
    auto found = deviceConfigs_.find(key);
    return found == deviceConfigs_.end() ? Value() : found->second;
}

// An empty value removes the entry. The change hook runs after the store and only for a real
// change: setting the same value twice calls it once.
void KZMediaServerDevice::setValue(const Value& value, const std::string& key) {
    const Value previous = valueForProperty(key);
    if (value) {
        deviceConfigs_[key] = value;
    } else {
        deviceConfigs_.erase(key);
    }
    if (!(previous == value)) onConfigurationPropertyChanged(key, value);
}

// ---- State ----

void KZMediaServerDevice::updateState(int newState) {
    // The state is set first, so the listing and the poller started below already find the device
    // connected.
    setState(newState);
    if (newState == KZDeviceState_Connected) {
        if (isLibraryRefreshPending_) {
            // Cleared before the listing begins, so a later reconnect does not list again unless
            // something sets the flag anew.
            isLibraryRefreshPending_ = false;
            assetIDPendingRefresh_.reset();
            reconcileHub(KZDeviceRefresh_Hint);
        } else if (assetIDPendingRefresh_) {
            assetIDPendingRefresh_.reset();
        }
    }
    if (!mediaAPIPoller_) return;
    if (newState == KZDeviceState_Connected) {
        mediaAPIPoller_->startPolling();
    } else {
        mediaAPIPoller_->stopPolling();
    }
}

// Only a PC has a setting of its own, and 0 there means the default: 30 gives 30 seconds, 0 gives
// 15. The poller takes its time-out from here too.
double KZMediaServerDevice::defaultDeviceHTTPRequestTimeout() const {
    if (type() != KZDeviceType_PC) return kDefaultRequestTimeout;
    const unsigned setting = KZApplicationSettings::sharedInstance()->pcPingTimeout();
    return setting == 0 ? kDefaultRequestTimeout : static_cast<double>(setting);
}

// A connected peer is reported at once, before this method returns, unless the options ask for a
// ping. In that case the state stays connected while the ping decides, and the handler waits for
// its outcome.
void KZMediaServerDevice::connectWithOptions(const ValueDictionary& options, ConnectHandler handler) {
    const bool pingAsked = options.count(KZDeviceConnectActionPing) > 0;
    if (state() == KZDeviceState_Connected && !pingAsked && !isConnecting_) {
        if (handler) handler(self(), nullptr);
        return;
    }
    // A request during a running attempt joins it and is answered with it.
    if (handler) connectHandlers_.push_back(std::move(handler));
    if (isConnecting_) return;
    if (applicationIsInForeground() && KZReachability::wifiAvailable()) {
        enterConnectingState();
        return;
    }
    respondToConnectCompletionHandlerIfNeededWithError(NSError::errorWithDomain(KZMediaServerDeviceErrorDomain, 1));
}

void KZMediaServerDevice::respondToConnectCompletionHandlerIfNeededWithError(const NSErrorPtr& error) {
    if (connectHandlers_.empty()) return;
    // The list is moved out before any handler runs, since a handler may ask to connect again and
    // add to connectHandlers_ during the loop. The strong reference keeps the device alive until
    // the last handler returns.
    auto handlers = std::move(connectHandlers_);
    connectHandlers_.clear();
    auto device = self();
    for (auto& handler : handlers) handler(device, error);
}

// The flag admits one attempt at a time, and it must be set before the ping is queued, because a
// ping whose failure is handled is dropped while no attempt runs. Wi-Fi is not checked here;
// beginAutotransitionIfPossible and connectWithOptions do that.
void KZMediaServerDevice::enterConnectingState() {
    if (!applicationIsInForeground() || isConnecting_) return;
    isConnecting_ = true;
    // The client sends one request at a time: a status poll queued between the attempt's pings would hold
    // each of them back by its own time-out. Reaching state 3 starts the poller again.
    if (mediaAPIPoller_) mediaAPIPoller_->stopPolling();
    executeServicePingWithDelayInSeconds(0);
}

void KZMediaServerDevice::beginAutotransitionIfPossible() {
    if (state() == KZDeviceState_Connected) return;
    if (applicationIsInForeground() && KZReachability::wifiAvailable()) enterConnectingState();
}

// Clearing the flag makes a ping still waiting for its delay drop out when its time comes. The
// peer stays reachable, and the state change stops the poller.
void KZMediaServerDevice::disconnect() {
    if (state() != KZDeviceState_Connected) return;
    isConnecting_ = false;
    updateState(KZDeviceState_Reachable);
}

// ---- Pings ----

void KZMediaServerDevice::executeServicePingWithDelayInSeconds(double delay) {
    executeServicePingWithDelayInSeconds(delay, defaultDeviceHTTPRequestTimeout());
}

void KZMediaServerDevice::executeServicePingWithDelayInSeconds(double delay, double timeout) {
    executeServicePingWithDelayInSeconds(delay, timeout, true);
}

// With shouldHandleFailure the ping belongs to the running attempt, and its failure drives the
// next step. Without it, a failure is ignored while a success still connects.
void KZMediaServerDevice::executeServicePingWithDelayInSeconds(double delay, double timeout, bool shouldHandleFailure) {
    if (shouldHandleFailure && !isConnecting_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    // Delays are cut to whole seconds, so 0.9 becomes 0. The flag is read again when the block
    // runs, because the attempt may have ended during the wait.
    dispatchAfter(std::floor(delay), [weakSelf, timeout, shouldHandleFailure] {
        auto device = weakSelf.lock();
        if (device && device->isConnecting_) device->sendPing(timeout, shouldHandleFailure);
    });
}

void KZMediaServerDevice::sendPing(double timeout, bool shouldHandleFailure) {
    if (!hubService_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    hubService_->executeAuthorizedServicePing(
        [weakSelf, shouldHandleFailure](bool success, const NSErrorPtr& error) {
            // The client may answer on another queue, and the state machine is touched only on the
            // main one.
            DispatchQueue::main()->async([weakSelf, success, error, shouldHandleFailure] {
                auto device = weakSelf.lock();
                if (!device) return;
                if (success) {
                    device->onServicePingSucceeded();
                } else if (shouldHandleFailure) {
                    device->onServicePingFailed(error);
                }
            });
        },
        timeout);
}

void KZMediaServerDevice::onServicePingSucceeded() {
    // The attempt is closed and the state set before the handlers run, so a handler that asks to
    // connect again is answered at once instead of joining a finished attempt.
    isConnecting_ = false;
    updateState(KZDeviceState_Connected);
    respondToConnectCompletionHandlerIfNeededWithError(nullptr);
    timestampOfFirstPingFailure_.reset();
    failedRepingsWhileReachable_ = 0;
    unansweredPingError_.reset();
}

// A kept error is shown only in the reachable state; connected and unreachable peers report none.
NSErrorPtr KZMediaServerDevice::lastConnectionError() const {
    return state() == KZDeviceState_Reachable ? unansweredPingError_ : nullptr;
}

void KZMediaServerDevice::onServicePingFailed(const NSErrorPtr& error) {
    // The attempt was called off while this ping was out, for instance by disconnect or by going
    // to the background. Whoever still waits is answered, and no further ping follows.
    if (!isConnecting_) {
        respondToConnectCompletionHandlerIfNeededWithError(error);
        return;
    }
    switch (state()) {
    // An unreachable peer gets one ping per trigger, such as the application becoming active or
    // Wi-Fi returning, and no re-ping.
    case KZDeviceState_Unreachable:
        isConnecting_ = false;
        return;
    case KZDeviceState_Reachable: {
        // The time is set by the first failure while connected and cleared by a success. A peer
        // without one counts as long unseen, so one that never connected and is announced nowhere
        // is given up at its first failure.
        const bool longUnseen = !timestampOfFirstPingFailure_ ||
                                phoneNow().timeIntervalSinceDate(*timestampOfFirstPingFailure_) >= kGiveUpAfterSeconds;
        // Giving up needs all four: no HTTP answer, no entry in the cloud's list, no network
        // service, and the hour passed. Otherwise the pings go on and connect handlers keep
        // waiting.
        if (!isHTTPStatusError(error) && !isThisDevicePresentInCloud() && !isThisDevicePresentOnBonjour() && longUnseen) {
            setState(KZDeviceState_Unreachable);
            isConnecting_ = false;
            respondToConnectCompletionHandlerIfNeededWithError(error);
            return;
        }
        // Screens showing the peer tell whether it answers at all; its state stays the same.
        const NSErrorPtr unanswered = isHTTPStatusError(error) ? nullptr : error;
        // Observers are told only when the peer changes between answering and not answering: ten
        // time-outs in a row post once, and a 500 after them posts again. The new error is stored
        // before posting, so observers read the current one.
        const bool told = unansweredPingError_ != nullptr;
        unansweredPingError_ = unanswered;
        if (told != (unanswered != nullptr))
            NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceStateDidChangeNotification, Value(self()));
        ++failedRepingsWhileReachable_;
        // Failures 1 to 12 wait 5 seconds each. The 13th has beyond = 1 and waits 10, then 20 and
        // 40; the 16th would give 80 and is cut to 60. The cap of 8 on the exponent keeps the
        // power small however long the peer fails.
        const int beyond = failedRepingsWhileReachable_ - kQuickRepingsWhileReachable;
        executeServicePingWithDelayInSeconds(
            beyond <= 0 ? kRepingDelay : std::min(kRepingDelay * std::pow(2.0, std::min(beyond, 8)), kLongestRepingDelay));
        return;
    }
    case KZDeviceState_Connected: {
        // Set once and not moved by later failures, so the hour runs from the first.
        if (!timestampOfFirstPingFailure_) timestampOfFirstPingFailure_ = phoneNow();
        // The attempt goes on after the drop: isConnecting_ stays true, and the next failure is
        // handled by the reachable case. The counter returns to 0 for the next connection.
        auto dropToReachable = [this] {
            setState(KZDeviceState_Reachable);
            executedPingAttemptsInConnectedState_ = 0;
            executeServicePingWithDelayInSeconds(kRepingDelay);
        };
        // A 401 is an answer that refuses the credentials, so the quick retries for a silent peer
        // are skipped.
        if (error && error->code() == 401) return dropToReachable();
        if (type() == KZDeviceType_Ruzizo) {
            // Counts 0, 1 and 2 each lead to another ping; the failure that finds 3 drops the
            // peer.
            if (executedPingAttemptsInConnectedState_ < 3) {
                ++executedPingAttemptsInConnectedState_;
                executeServicePingWithDelayInSeconds(kStorageDriveRepingDelay, defaultDeviceHTTPRequestTimeout());
                return;
            }
            return dropToReachable();
        }
        // Starting from 0, a failed ping is followed at once by one with a 1 second time-out, then
        // by one with 15. With the default time-out, a silent peer is dropped after about 15 + 1 +
        // 15 = 31 seconds.
        if (executedPingAttemptsInConnectedState_ == 0) {
            executedPingAttemptsInConnectedState_ = 1;
            executeServicePingWithDelayInSeconds(0, 1);
        } else if (executedPingAttemptsInConnectedState_ == 1) {
            executedPingAttemptsInConnectedState_ = 2;
            executeServicePingWithDelayInSeconds(0, kDefaultRequestTimeout);
        } else {
            dropToReachable();
        }
        return;
    }
    default:
        return;
    }
}

// May be called on any thread; off the main one it queues itself there. If an attempt already
// runs, it simply continues from the reachable state.
void KZMediaServerDevice::onAuthenticationFailed() {
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<KZMediaServerDevice> weakSelf = self();
        DispatchQueue::main()->async([weakSelf] {
            if (auto device = weakSelf.lock()) device->onAuthenticationFailed();
        });
        return;
    }
    setState(KZDeviceState_Reachable);
    enterConnectingState();
}

void KZMediaServerDevice::onDeviceDateChangedWithOffset(double offset) {
    // Jumps in either direction count, and exactly 300 seconds does not.
    if (std::fabs(offset) > kClockJumpSeconds) executeServicePingWithDelayInSeconds(0, kDefaultRequestTimeout, false);
}

void KZMediaServerDevice::onHubRequestUnanswered() {
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    DispatchQueue::main()->async([weakSelf] {
        auto device = weakSelf.lock();
        if (!device || device->state() != KZDeviceState_Connected) return;
        // The cancel precedes the attempt so that its first ping does not queue behind a stuck
        // request. A client of another class is not cancelled.
        if (auto client = std::dynamic_pointer_cast<KZMediaAPIClient>(device->hubService_)) {
            client->cancelCurrentHubRequest(NSError::errorWithDomain(
                NSURLErrorDomain, NSURLErrorTimedOut,
                {{NSLocalizedDescriptionKey, "The device did not answer an earlier request in time."}}));
        }
        device->enterConnectingState();
    });
}

void KZMediaServerDevice::setHostAndPort(std::optional<std::string> hostAndPort) {
    // Read before the base class stores the new address; afterwards the two could not be told
    // apart.
    const auto previous = this->hostAndPort();
    KZDevice::setHostAndPort(hostAndPort);
    if (type() == KZDeviceType_Ruzizo || previous == hostAndPort) return;
    // An open request still goes to the old address, so it is ended first.
    if (auto client = std::dynamic_pointer_cast<KZMediaAPIClient>(hubService_)) client->cancelCurrentHubRequest();
    executeServicePingWithDelayInSeconds(0, defaultDeviceHTTPRequestTimeout(), false);
}

// Being listed is not enough: one of the peer's interfaces must also lie in the phone's current
// subnet. An absent or empty list counts as not present.
bool KZMediaServerDevice::isThisDevicePresentInCloud() const {
    auto cloud = cloudDevice();
    if (!cloud) return false;
    const auto devices = cloud->latestDevicesList();
    if (!devices || devices->empty()) return false;
    const std::string listedAs = cloudListedIdentifier();
    for (const auto& device : *devices) {
        if (!device || device->identifier() != listedAs) continue;
        for (const auto& interface : device->interfaces()) {
            // Cuts "host:port" to "host"; without a colon the whole text is kept.
            const std::string address = interface.substr(0, interface.find(':'));
            if (!address.empty() && KZNetUtils::isIPAddressInCurrentSubnet(address)) return true;
        }
    }
    return false;
}

// ---- Network service ----

void KZMediaServerDevice::bindToNetService(const NetServicePtr& service) {
    if (!service) return;
    netService_ = service;
    // Announced again: the next failed pings come at the short wait again.
    failedRepingsWhileReachable_ = 0;
    bonjourServiceName_ = service->name();
    bonjourServiceType_ = service->type();
    const std::string address = IPAddressWithPortString(*service);
    // The base class's setter only takes the address, without the cancel and ping of this class's
    // own. An empty address leaves the former one in place.
    if (!address.empty()) KZDevice::setHostAndPort(address);
    // A connected peer keeps its connection when it is announced again.
    if (state() != KZDeviceState_Connected) {
        updateState(KZDeviceState_Reachable);
        beginAutotransitionIfPossible();
    }
}

void KZMediaServerDevice::unbindFromNetService() {
    if (!netService_) return;
    // Released before the pings start, so that their failures no longer find the peer announced.
    // The state itself is left for the pings to decide.
    netService_.reset();
    enterConnectingState();
}

// ---- Notifications ----

void KZMediaServerDevice::reachabilityChanged(const NSNotification& notification) {
    auto wifi = KZReachability::wifiReachability();
    // Other reachability objects may post the same notification; only the Wi-Fi one matters here.
    if (!wifi || notification.object.asObject() != wifi) return;
    if (wifi->currentReachabilityStatus() != NotReachable) {
        onWiFiConnectivityEstablished();
    } else {
        onWiFiConnectivityLost();
    }
}

void KZMediaServerDevice::applicationDidBecomeActive(const NSNotification&) {
    // The state was kept while in the background, so only polling resumes; if the peer has gone,
    // the failing poll starts the pings.
    if (state() == KZDeviceState_Connected) {
        if (mediaAPIPoller_) mediaAPIPoller_->startPolling();
        return;
    }
    beginAutotransitionIfPossible();
}

void KZMediaServerDevice::applicationDidEnterBackground(const NSNotification&) {
    // Pings still waiting drop out when their delay ends, since they check this flag.
    isConnecting_ = false;
    if (mediaAPIPoller_) mediaAPIPoller_->stopPolling();
}

// One failed poll does not disconnect the peer; it starts the pings that decide.
void KZMediaServerDevice::mediaAPIPollerStatusRetrievalFailureWithError(KZMediaAPIPoller&, const NSErrorPtr&) {
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    DispatchQueue::main()->async([weakSelf] {
        if (auto device = weakSelf.lock()) device->enterConnectingState();
    });
}

void KZMediaServerDevice::mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller& poller, const Value& status) {
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    // Read now rather than in the block, where the poller may already have stopped or been
    // replaced.
    const bool polling = poller.isPollingMediaInfoStatus();
    DispatchQueue::main()->async([weakSelf, status, polling] {
        auto device = weakSelf.lock();
        if (!device || !device->hubService_) return;
        if (device->type() == KZDeviceType_Ruzizo) return device->beginRefreshWithOptions(KZDeviceRefresh_Force);
        auto& service = *device->hubService_;
        // A stamp left by an earlier poll is cleared first, so that it cannot carry over into a
        // refresh that sets none.
        service.setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value());
        if (!polling) return;
        const Value stamp = status["mod_date"];
        if (!KZApplicationSettings::sharedInstance()->readBoolForKey("consultCloudTimestampBeforeReconcile")) {
            return device->beginRefreshWithOptions(KZDeviceRefresh_Force);
        }
        const Value last = service.contentModDateOnLastRetrieval();
        // With 100 as the last stamp, 100 does nothing and 101 refreshes. Without a last stamp the
        // refresh goes ahead.
        if (last && static_cast<std::uint64_t>(stamp.integerValue()) <= static_cast<std::uint64_t>(last.integerValue())) return;
        service.setTimestampJustAcquiredByPollToBeUsedForContentRefresh(stamp);
        device->beginRefreshWithOptions(KZDeviceRefresh_Hint);
    });
}
