// When the hub server runs: the start and delayed-stop rules and the events that drive them.

#include <atomic>
#include <chrono>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZApplicationSleepTimer.h"
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZUser.h"
#include "app/HubServer/KZHubServer.h"
#include "app/TranscodingManager/KZAssetConverter.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/network/http_server.h"
#include "platform/network/net_service_publisher.h"
#include "platform/uikit/ui_application.h"

namespace {
// tests compare against this exact value to tell a delayed stop from the other timers, so changing
// it means changing them too.
constexpr double hubLifecycleDelayedStopSeconds = 6.0;
constexpr double hubLifecycleRetrySeconds = 1.0;
constexpr double hubLifecycleLongRetrySeconds = 5.0;
constexpr double hubLifecycleIdleSeconds = 30.0;

// An empty result stands for no cloud device as well as no user on it, and cloudUserSignedIn()
// reads it as signed out.
std::string hubLifecycleCloudUsername() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    auto user = cloud ? cloud->currentUser() : nullptr;
    return user ? user->username() : std::string();
}
}  // namespace

// The members are replaced together. In the queries below, a foreground, Wi-Fi, sharing or user
// function left empty falls back to the app's real state.
void KZHubServer::setConditions(Conditions conditions) { conditions_ = std::move(conditions); }

// The scheduler must return a callable canceller: stopIfNeeded() stores it, and an empty one would
// read as no stop pending, so the fired timer would return without stopping.
void KZHubServer::setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

// Only Background counts as away, so an app that is inactive, for instance under a system alert,
// may still start the server.
bool KZHubServer::isAppInForeground() const {
    if (conditions_.isAppInForeground) return conditions_.isAppInForeground();
    return UIApplication::sharedApplication()->applicationState() != UIApplicationState::Background;
}

bool KZHubServer::hasWifiConnectivity() const {
    return conditions_.hasWifiConnectivity ? conditions_.hasWifiConnectivity() : KZReachability::wifiAvailable();
}

bool KZHubServer::networkSharingEnabled() const {
    return conditions_.networkSharingEnabled ? conditions_.networkSharingEnabled()
                                             : KZApplicationSettings::sharedInstance()->networkSharingEnabled();
}
bool KZHubServer::shouldStartHubServer() const { return isAppInForeground() && hasWifiConnectivity(); }

std::string KZHubServer::cloudUsername() const {
    return conditions_.cloudUsername ? conditions_.cloudUsername() : hubLifecycleCloudUsername();
}

// Without a scripted answer, a non-empty username is the sign-in test, so scripting only
// cloudUsername also signs the user in.
bool KZHubServer::cloudUserSignedIn() const {
    return conditions_.isUserSignedIn ? conditions_.isUserSignedIn() : !cloudUsername().empty();
}

// Foreground and Wi-Fi are required in both cases; after that either reason is enough. With
// sharing on, no user and a receiver present, the first reason fails and the second lets the
// server start. Running servers are not stopped from here: callers pair a false result with
// stopIfNeeded().
bool KZHubServer::isAbleToStart() const {
    return shouldStartHubServer() &&
           ((networkSharingEnabled() && cloudUserSignedIn()) || condition(conditions_.hasChromecastReceiver));
}

bool KZHubServer::isServingChromecastItem() const { return condition(conditions_.isServingChromecastItem); }
int KZHubServer::failedStartAttempts() const { return failedStartAttempts_; }
bool KZHubServer::holdsChromecastTask() const { return chromecastBackgroundTaskID_ != KZBackgroundTaskInvalid; }

// Returns a function that cancels the block. With the main queue, cancelling only sets a flag that
// the block checks when due, so the block and what it captured stay in the queue until then. The
// flag is shared because the block and the canceller can each outlive the other.
std::function<void()> KZHubServer::scheduleOnMain(double seconds, std::function<void()> block) {
    if (scheduler_) return scheduler_(seconds, std::move(block));
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    DispatchQueue::main()->after(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)),
                                 [cancelled, block = std::move(block)] {
                                     if (!*cancelled) block();
                                 });
    return [cancelled] { *cancelled = true; };
}

// The canceller is dropped, so a retry cannot be called off. startIfNeeded() checks the conditions
// again when it fires, and a server already running is not started twice.
void KZHubServer::scheduleStartRetry(double seconds) {
    std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
    scheduleOnMain(seconds, [weakSelf] {
        if (auto self = weakSelf.lock()) self->startIfNeeded();
    });
}

// start() and stop() post the interface change when the listening state changes.
void KZHubServer::startIfNeeded() {
    // A pending stop is called off before the conditions are looked at. A server still running
    // inside the delay then skips the start below and keeps its listening port.
    if (cancelDelayedShutdown_) finishDelayedShutdownTimerAndTask();
    setIsAboutToStop(false);
    if (isAbleToStart() && !isRunning()) {
        NSErrorPtr error;
        // A start counts as good only if it returns true and leaves no error; either sign of
        // failure leads to a retry.
        if (start(&error) && !error) {
            // A server started only for a receiver is not announced here; userSignedInToCloud()
            // does that later if a user appears.
            if (cloudUserSignedIn()) publishBonjour();
            failedStartAttempts_ = 0;
        } else if (++failedStartAttempts_ > 2) {
            // The first and second failures in a row each wait 1 second. The third makes the count
            // 3, which resets it to 0 and waits 5 seconds, after which the pattern begins again.
            failedStartAttempts_ = 0;
            scheduleStartRetry(hubLifecycleLongRetrySeconds);
        } else {
            scheduleStartRetry(hubLifecycleRetrySeconds);
        }
    }
}

void KZHubServer::stopIfNeeded() {
    // Allows one delayed stop at a time. A second event during the delay, such as losing Wi-Fi
    // after entering the background, neither extends the wait nor takes another background task.
    if (isAboutToStop() || delayedShutdownBackgroundTaskID_ != KZBackgroundTaskInvalid || cancelDelayedShutdown_) return;
    std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
    // Taken before the timer is set, to ask for running time in the background while the delay
    // passes.
    delayedShutdownBackgroundTaskID_ = KZBackgroundTaskManager::sharedManager()->beginBackgroundTaskWithExpirationHandler([weakSelf] {
        // Expiry only forgets the identifier, so the later endBackgroundTask() skips it; the timer
        // stays armed.
        if (auto self = weakSelf.lock()) self->delayedShutdownBackgroundTaskID_ = KZBackgroundTaskInvalid;
    });
    cancelDelayedShutdown_ = scheduleOnMain(hubLifecycleDelayedStopSeconds, [weakSelf] {
        if (auto self = weakSelf.lock()) self->onDelayedShutdownTimerFired();
    });
    // stopDelayedIfNeeded() stops nothing unless this flag is still set when the timer fires.
    setIsAboutToStop(true);
}

// A held cast task spares the server here, but the delay still ends and the flag is cleared. From
// then on chromecastActiveItemDidChange() or the expiry of that task stops the server.
void KZHubServer::onDelayedShutdownTimerFired() {
    if (!cancelDelayedShutdown_) return;
    if (!holdsChromecastTask()) stopDelayedIfNeeded();
    finishDelayedShutdownTimerAndTask();
}

void KZHubServer::stopDelayedIfNeeded() {
    if (isRunning() && isAboutToStop()) {
        stop();
        setIsAboutToStop(false);
    }
}

// Shared by the fired timer and by startIfNeeded(). Emptying the canceller and the identifier is
// what lets stopIfNeeded() arm a new delay.
void KZHubServer::finishDelayedShutdownTimerAndTask() {
    if (cancelDelayedShutdown_) cancelDelayedShutdown_();
    cancelDelayedShutdown_ = nullptr;
    endBackgroundTask(delayedShutdownBackgroundTaskID_);
    setIsAboutToStop(false);
}

// Takes the identifier by reference and resets it, so a second call for the same task does
// nothing.
void KZHubServer::endBackgroundTask(std::string& identifier) {
    if (identifier == KZBackgroundTaskInvalid) return;
    KZBackgroundTaskManager::sharedManager()->endBackgroundTask(identifier);
    identifier = KZBackgroundTaskInvalid;
}

void KZHubServer::reachabilityChanged(bool wifiReachable) {
    if (wifiReachable)
        startIfNeeded();
    else
        stopIfNeeded();
}

void KZHubServer::applicationSettingsDidChange() {
    if (networkSharingEnabled()) {
        // A running server with a stop pending also goes through startIfNeeded(), which there only
        // cancels the stop.
        if (!isRunning() || isAboutToStop()) startIfNeeded();
    } else if (isRunning()) {
        stopIfNeeded();
    }
}

void KZHubServer::userSignedInToCloud() {
    if (publisher_) publisher_->setTXTRecord(generatePublishedBonjourServiceTXTDictionary());
    // A server already running for a receiver started without an announcement, so it is published
    // now instead of being restarted.
    if (isRunning())
        publishBonjour();
    else
        startIfNeeded();
}

void KZHubServer::userSignedOutFromCloud() {
    // With the user gone, a receiver is what can still make this true. The server then stays up
    // for it and only its announcement is withdrawn.
    if (isAbleToStart())
        withdrawPublication();
    else
        stopIfNeeded();
    if (publisher_) publisher_->setTXTRecord({});
}

// The cast task is released first, since a foreground app needs no background time; the start then
// cancels any delayed stop.
void KZHubServer::applicationWillEnterForeground() {
    endBackgroundTask(chromecastBackgroundTaskID_);
    startIfNeeded();
}

void KZHubServer::applicationDidBecomeActive() { startIfNeeded(); }

void KZHubServer::applicationDidEnterBackground() {
    // The task must be held before the delay ends, because onDelayedShutdownTimerFired() looks for
    // it to decide whether the server survives.
    if (isServingChromecastItem()) {
        std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
        chromecastBackgroundTaskID_ = KZBackgroundTaskManager::sharedManager()->beginBackgroundTaskWithExpirationHandler([weakSelf] {
            if (auto self = weakSelf.lock()) self->chromecastBackgroundTaskExpired();
        });
    }
    stopIfNeeded();
}

void KZHubServer::chromeDeviceDidComeOnline() { startIfNeeded(); }

void KZHubServer::chromeDeviceDidGoOffline() {
    // Another receiver, or a signed-in user with sharing on, keeps the server. In the background
    // isAbleToStart() is false, so the delayed stop is armed.
    if (!isAbleToStart()) stopIfNeeded();
}

// A cast that ended may have been all that kept the server.
void KZHubServer::chromecastSelectedDeviceDidChange() {
    if (isRunning() && !isAbleToStart()) stopIfNeeded();
}

// Acts only while a cast task is what holds the server in the background. The flag is raised just
// to pass the check in stopDelayedIfNeeded(), so the stop is immediate, without the 6 seconds. The
// task is released last, to cover the stop itself.
void KZHubServer::chromecastActiveItemDidChange() {
    if (!holdsChromecastTask() || isServingChromecastItem()) return;
    setIsAboutToStop(true);
    stopDelayedIfNeeded();
    setIsAboutToStop(false);
    endBackgroundTask(chromecastBackgroundTaskID_);
}

// The background time is running out, so the server stops at once even if the item is still
// playing.
void KZHubServer::chromecastBackgroundTaskExpired() {
    setIsAboutToStop(true);
    stopDelayedIfNeeded();
    setIsAboutToStop(false);
    chromecastBackgroundTaskID_ = KZBackgroundTaskInvalid;
}

void KZHubServer::exportStatusDidChange(KZAssetConverterStatus status) {
    // A queued conversion counts as exporting too; every other status clears the flag.
    isExporting_ = status == KZAssetConverterStatusWaiting || status == KZAssetConverterStatusConverting;
}

void KZHubServer::subscribeToNotifications() {
    std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
    // Each observer is registered under this server, so one removeObserver(this) drops them
    // together. The handlers hold it weakly, so a registration does not keep the server alive.
    auto on = [this, weakSelf](const char* name, std::function<void(KZHubServer&, const NSNotification&)> handler) {
        NSNotificationCenter::defaultCenter().addObserver(this, name, Value(), [weakSelf, handler](const NSNotification& note) {
            if (auto self = weakSelf.lock()) handler(*self, note);
        });
    };
    on(kNetworkReachabilityChangedNotification, [](KZHubServer& self, const NSNotification& note) {
        auto wifi = KZReachability::wifiReachability();
        // Other reachability monitors post under the same name; their changes must not start or
        // stop the server.
        if (note.object.asObjectOf<Reachability>() != wifi) return;
        self.reachabilityChanged(wifi->currentReachabilityStatus() == ReachableViaWiFi);
    });
    on("KZCloudDeviceUserSignedInToCloud", [](KZHubServer& self, const NSNotification&) { self.userSignedInToCloud(); });
    on("KZCloudDeviceUserSignedOutFromCloud", [](KZHubServer& self, const NSNotification&) { self.userSignedOutFromCloud(); });
    on(UIApplicationWillEnterForegroundNotification,
       [](KZHubServer& self, const NSNotification&) { self.applicationWillEnterForeground(); });
    on(UIApplicationDidBecomeActiveNotification, [](KZHubServer& self, const NSNotification&) { self.applicationDidBecomeActive(); });
    on(UIApplicationDidEnterBackgroundNotification,
       [](KZHubServer& self, const NSNotification&) { self.applicationDidEnterBackground(); });
    on(KZApplicationSettingsDidChange, [](KZHubServer& self, const NSNotification&) { self.applicationSettingsDidChange(); });
    on("KZChromeDeviceDidComeOnlineNotification", [](KZHubServer& self, const NSNotification&) { self.chromeDeviceDidComeOnline(); });
    on("KZChromeDeviceDidGoOfflineNotification", [](KZHubServer& self, const NSNotification&) { self.chromeDeviceDidGoOffline(); });
    on("KZChromeCastSelectedDeviceDidChangeNotification",
       [](KZHubServer& self, const NSNotification&) { self.chromecastSelectedDeviceDidChange(); });
    on("KZChromeCastActiveItemDidChangeNotification",
       [](KZHubServer& self, const NSNotification&) { self.chromecastActiveItemDidChange(); });
    on(KZAssetConverterStatusDidChangeNotification, [](KZHubServer& self, const NSNotification& note) {
        if (auto converter = note.object.asObjectOf<KZAssetConverter>()) self.exportStatusDidChange(converter->status());
    });
}

void KZHubServer::unsubscribeToNotifications() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// Hops to the main queue, where the idle timer and the keep-awake flag are changed, so a request
// may be reported from another thread.
void KZHubServer::onNewRequest() {
    std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
    DispatchQueue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->clearAndScheduleServerIdleTimer();
    });
}

// Each request starts the full wait again: with requests at 0 and 20 seconds, the timer fires at
// 50.
void KZHubServer::clearAndScheduleServerIdleTimer() {
    clearServerIdleTimer();
    std::weak_ptr<KZHubServer> weakSelf = std::static_pointer_cast<KZHubServer>(shared_from_this());
    cancelIdleTimer_ = scheduleOnMain(hubLifecycleIdleSeconds, [weakSelf] {
        if (auto self = weakSelf.lock()) self->serverIdleTimerFired();
    });
    KZApplicationSleepTimer::sleepTimer()->disableSleepWithRequester(this);
    keepsDeviceAwake_ = true;
}

// Withdraws the keep-awake wish only when the server holds one: a server that never served asks
// nothing of the sleep timer, also not when it goes at the end of the process.
void KZHubServer::allowSleep() {
    if (!keepsDeviceAwake_) return;
    keepsDeviceAwake_ = false;
    KZApplicationSleepTimer::sleepTimer()->enableSleepWithRequester(this);
}

// Leaves the keep-awake wish in place, so restarting the timer opens no gap in which the device
// could sleep. Ending the wish takes allowSleep() as well.
void KZHubServer::clearServerIdleTimer() {
    if (cancelIdleTimer_) cancelIdleTimer_();
    cancelIdleTimer_ = nullptr;
}

// Only sleep is allowed again; an idle server goes on running.
void KZHubServer::serverIdleTimerFired() {
    cancelIdleTimer_ = nullptr;
    allowSleep();
}
