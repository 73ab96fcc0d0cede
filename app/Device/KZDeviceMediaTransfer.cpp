/*
 * Drives a media transfer through its states while subclasses move the bytes in hooks such as
 * doStart() and doCancel(). The public calls check the current state, run a hook, and usually
 * check again before transitionToState(), because the hook may itself have changed the state. Each
 * real state change clears the rate samples, starts or stops the simulated progress timer and
 * posts a notification. Measured and simulated progress both feed one displayed value that only
 * grows. valuesMutex_ guards the published values and ratesMutex_ the rate samples; both are
 * released before a post, since observers on the main thread run inside the call. The object must
 * be owned by a shared_ptr before anything that uses self() is called.
 */
#include "app/Device/KZDeviceMediaTransfer.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UploadManager/KZUploadProtocol.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"

namespace {
// Twelve ticks a second of 1/1200 each move the simulated value by 0.01 a second.
constexpr double kSimulatedProgressInterval = 1.0 / 12.0;
constexpr double kSimulatedProgressStep = 1.0 / 1200.0;
// Equals the longest averaging window. A smaller value would keep the 15-entry rate from ever
// becoming available.
constexpr std::size_t kMaximumRateEntries = 15;
}  // namespace

// Members are initialised in the order the header declares them, so each initialiser reads the
// already stored member and not the moved-from parameter. Moving sourceMediaItem_ or sourceDevice_
// below the members derived from them would break this. A null item gives null values, and a null
// device gives type 0.
KZDeviceMediaTransfer::KZDeviceMediaTransfer(int type, std::shared_ptr<KZMediaItem> sourceMediaItem,
                                             KZDevicePtr sourceDevice, KZDevicePtr destinationDevice)
    : type_(type),
      sourceMediaItem_(std::move(sourceMediaItem)),
      sourceMediaItemValues_(sourceMediaItem_ ? KZMediaItem::mediaItemWithMediaItem(*sourceMediaItem_) : nullptr),
      sourceDevice_(std::move(sourceDevice)),
      sourceDeviceType_(sourceDevice_ ? static_cast<int>(sourceDevice_->type()) : 0),
      destinationDevice_(std::move(destinationDevice)),
      destinationDeviceType_(destinationDevice_ ? static_cast<int>(destinationDevice_->type()) : 0),
      resolvedSourceMediaItem_(sourceMediaItem_),
      resolvedSourceDevice_(sourceDevice_),
      resolvedSourceDeviceType_(sourceDeviceType_),
      dateCreated_(NSDate::date()) {}

// The timer's block holds only a weak pointer, so the transfer can die while the timer is still
// scheduled; invalidating it stops further firing.
KZDeviceMediaTransfer::~KZDeviceMediaTransfer() {
    if (simulatedProgressTimer_) simulatedProgressTimer_->invalidate();
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

// Writes the identifier and the date without taking valuesMutex_, so it belongs to the setup
// phase, before other threads can reach the transfer.
void KZDeviceMediaTransfer::initialiseFromManager() {
    if (auto manager = KZDeviceMediaTransferManager::sharedManager()) {
        originTransferManagerIdentifier_ = manager->instanceIdentifier();
    }
    auto internet = KZReachability::internetReachability();
    preferedNetwork_ = internet ? static_cast<int>(internet->currentReachabilityStatus()) : 0;
    dateCreated_ = NSDate::date();
}

// Unlike the post in transitionToState(), this one carries no old state, so observers must cope
// with that key being absent. It needs self(), which is why the constructor cannot do it.
void KZDeviceMediaTransfer::postInitialState() {
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceMediaTransferStateDidChangeNotification, Value(self()));
}

// Returns a copy of the pointer made under the lock, so the caller's item stays alive even if
// another thread replaces the resolved one. The source item itself is const and needs no lock.
std::shared_ptr<KZMediaItem> KZDeviceMediaTransfer::resolvedSourceMediaItem() const {
    std::lock_guard lock(valuesMutex_);
    return resolvedSourceMediaItem_;
}

void KZDeviceMediaTransfer::setResolvedSourceMediaItem(std::shared_ptr<KZMediaItem> item) {
    std::lock_guard lock(valuesMutex_);
    resolvedSourceMediaItem_ = std::move(item);
}

KZDevicePtr KZDeviceMediaTransfer::resolvedSourceDevice() const {
    std::lock_guard lock(valuesMutex_);
    return resolvedSourceDevice_;
}

void KZDeviceMediaTransfer::setResolvedSourceDevice(KZDevicePtr device) {
    std::lock_guard lock(valuesMutex_);
    resolvedSourceDevice_ = std::move(device);
}

NSDate KZDeviceMediaTransfer::dateCreated() const {
    std::lock_guard lock(valuesMutex_);
    return dateCreated_;
}

void KZDeviceMediaTransfer::setDateCreated(NSDate date) {
    std::lock_guard lock(valuesMutex_);
    dateCreated_ = date;
}

std::string KZDeviceMediaTransfer::originTransferManagerIdentifier() const {
    std::lock_guard lock(valuesMutex_);
    return originTransferManagerIdentifier_;
}

void KZDeviceMediaTransfer::setOriginTransferManagerIdentifier(std::string identifier) {
    std::lock_guard lock(valuesMutex_);
    originTransferManagerIdentifier_ = std::move(identifier);
}

// Null until a failure has been recorded with an error.
NSErrorPtr KZDeviceMediaTransfer::error() const {
    std::lock_guard lock(valuesMutex_);
    return error_;
}

// Progress.

double KZDeviceMediaTransfer::progressValue() const {
    std::lock_guard lock(valuesMutex_);
    return progressValue_;
}

void KZDeviceMediaTransfer::setProgressValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    {
        std::lock_guard lock(valuesMutex_);
        // Equal values stop here too, so repeated reports of the same progress post nothing.
        if (value <= progressValue_) return;
        progressValue_ = value;
    }
    // Posted after the lock is released: on the main thread observers run at once, and one that
    // reads progressValue() would lock the same non-recursive mutex again.
    broadcastNotification(KZDeviceMediaTransferDidProgressNotification);
}

double KZDeviceMediaTransfer::actualProgressValue() const {
    std::lock_guard lock(valuesMutex_);
    return actualProgressValue_;
}

void KZDeviceMediaTransfer::setActualProgressValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    {
        std::lock_guard lock(valuesMutex_);
        if (value <= actualProgressValue_) return;
        actualProgressValue_ = value;
    }
    // Has no visible effect while simulation is ahead: with 0.05 displayed, a measured 0.03 is
    // stored as actual progress but the display stays at 0.05.
    setProgressValue(value);
}

double KZDeviceMediaTransfer::simulatedProgressValue() const {
    std::lock_guard lock(valuesMutex_);
    return simulatedProgressValue_;
}

// Unlike the other two setters, this one may lower the value, and it neither raises the displayed
// progress nor posts.
void KZDeviceMediaTransfer::setSimulatedProgressValue(double value) {
    std::lock_guard lock(valuesMutex_);
    simulatedProgressValue_ = std::clamp(value, 0.0, 1.0);
}

// Touches the timer pointer, which no mutex guards. transitionToState() hops to the main thread
// for the same work, so call this there as well.
void KZDeviceMediaTransfer::setSimulateProgress(bool simulate) {
    simulateProgress_ = simulate;
    updateSimulatedProgressTimer();
}

// Brings the timer in line with the current state and flag, so repeated calls are harmless: it
// creates one only if none exists and drops one only if it does.
void KZDeviceMediaTransfer::updateSimulatedProgressTimer() {
    const bool shouldRun = state_ == KZDeviceMediaTransferStateRunning && simulateProgress_;
    if (shouldRun && !simulatedProgressTimer_) {
        // A strong pointer here would form a cycle, as the transfer owns the timer and the timer
        // owns the block.
        std::weak_ptr<KZDeviceMediaTransfer> weakSelf = self();
        simulatedProgressTimer_ = NSTimer::timerWithTimeInterval(kSimulatedProgressInterval, true, [weakSelf](NSTimer&) {
            if (auto transfer = weakSelf.lock()) transfer->simulatedProgressTick();
        });
        NSRunLoop::mainRunLoop().addTimer(simulatedProgressTimer_);
    } else if (!shouldRun && simulatedProgressTimer_) {
        simulatedProgressTimer_->invalidate();
        simulatedProgressTimer_.reset();
    }
}

void KZDeviceMediaTransfer::simulatedProgressTick() {
    double simulated;
    double actual;
    bool grew = false;
    {
        std::lock_guard lock(valuesMutex_);
        actual = actualProgressValue_;
        simulated = simulatedProgressValue_;
        // Simulation advances only while it is level with or ahead of the measured value and below
        // a ceiling of half that value plus 0.05. With nothing measured it stops near 0.05, after
        // about five seconds; at 0.04 measured the ceiling is 0.07. From 0.1 measured upwards the
        // two conditions cannot both hold, so simulation no longer grows.
        if (simulated >= actual && simulated < actual * 0.5 + 0.05) {
            simulated = std::min(1.0, simulated + kSimulatedProgressStep);
            simulatedProgressValue_ = simulated;
            grew = true;
        }
    }
    // Called outside the lock because setProgressValue() takes the same mutex.
    if (grew) setProgressValue(simulated);
    // Once measured progress has overtaken the simulation, the timer has nothing left to add. A
    // later pause and resume creates a new one, which ends on its first tick if the simulation is
    // still behind.
    if (actual > simulated && simulatedProgressTimer_) {
        simulatedProgressTimer_->invalidate();
        simulatedProgressTimer_.reset();
    }
}

// Rates.

void KZDeviceMediaTransfer::resetRates() {
    // A zero baseline makes the next tick with traffic only record a new starting point, so bytes
    // from before a state change are not counted as one tick's rate. The published rates keep
    // their last values until a later tick replaces them.
    std::lock_guard lock(ratesMutex_);
    recentTransferRates_.clear();
    lastTrafficLengthStreamed_ = 0;
}

void KZDeviceMediaTransfer::updateTransferRate() {
    double rate5;
    double rate15;
    {
        // Held while the virtual byte counters run, so an override must not call back into methods
        // that take ratesMutex_, such as transferRateIn5SecondsAvailable().
        std::lock_guard lock(ratesMutex_);
        if (recentTransferRates_.size() >= kMaximumRateEntries) recentTransferRates_.erase(recentTransferRates_.begin());
        const std::uint64_t streamed = networkTrafficLengthStreamed();
        const std::uint64_t expected = networkTrafficLengthExpectedToStream();
        // Without an expected length or a baseline there is no difference to measure, so the tick
        // stores the count and posts nothing. Counts of 0, 1000 and 1500 on successive ticks give
        // a single sample, 500.
        if (expected == 0 || lastTrafficLengthStreamed_ == 0) {
            lastTrafficLengthStreamed_ = streamed;
            return;
        }
        // A smaller count means the counter started over. Subtracting would wrap the unsigned
        // value into a huge rate, so the old samples are dropped instead.
        if (streamed < lastTrafficLengthStreamed_) {
            recentTransferRates_.clear();
        } else {
            recentTransferRates_.push_back(streamed - lastTrafficLengthStreamed_);
        }
        // With all expected bytes streamed, the empty list makes both rates and the time remaining
        // come out as 0.
        if (streamed >= expected) recentTransferRates_.clear();
        lastTrafficLengthStreamed_ = streamed;
        rate5 = calculatedTransferRateForSeconds(5);
        rate15 = calculatedTransferRateForSeconds(15);
    }
    // Must stay outside the block above, because this call locks ratesMutex_ itself.
    const double remaining = calculatedEstimatedTimeRemaining();
    {
        std::lock_guard lock(valuesMutex_);
        transferRateIn5Seconds_ = rate5;
        transferRateIn15Seconds_ = rate15;
        estimatedTimeRemaining_ = remaining;
    }
    broadcastNotification(KZDeviceMediaTransferRateDidChangeNotification,
                          {{KZDeviceMediaTransferRateDidChangeNotificationTimeRemainingKey, Value(remaining)},
                           {KZDeviceMediaTransferRateDidChangeNotification5SecondTransferRateKey,
                            Value(static_cast<unsigned long long>(rate5))},
                           {KZDeviceMediaTransferRateDidChangeNotification15SecondTransferRateKey,
                            Value(static_cast<unsigned long long>(rate15))}});
}

// Takes no lock, so the caller must hold ratesMutex_. Averages the newest samples, one per tick:
// 100, 200, 300, 400 and 500 give 300 for five. Too few samples give 0, which also keeps the
// iterator within the list.
double KZDeviceMediaTransfer::calculatedTransferRateForSeconds(std::size_t seconds) const {
    if (recentTransferRates_.size() < seconds) return 0;
    const double sum = std::accumulate(recentTransferRates_.end() - static_cast<std::ptrdiff_t>(seconds),
                                       recentTransferRates_.end(), 0.0);
    return sum / static_cast<double>(seconds);
}

// Looks at the live samples, while transferRateIn5Seconds() returns the value stored by the last
// full tick. Right after a state change this is false although the stored rate may still be
// non-zero.
bool KZDeviceMediaTransfer::transferRateIn5SecondsAvailable() const {
    std::lock_guard lock(ratesMutex_);
    return recentTransferRates_.size() >= 5;
}

bool KZDeviceMediaTransfer::transferRateIn15SecondsAvailable() const {
    std::lock_guard lock(ratesMutex_);
    return recentTransferRates_.size() >= 15;
}

double KZDeviceMediaTransfer::transferRateIn5Seconds() const {
    std::lock_guard lock(valuesMutex_);
    return transferRateIn5Seconds_;
}

double KZDeviceMediaTransfer::transferRateIn15Seconds() const {
    std::lock_guard lock(valuesMutex_);
    return transferRateIn15Seconds_;
}

double KZDeviceMediaTransfer::estimatedTimeRemaining() const {
    std::lock_guard lock(valuesMutex_);
    return estimatedTimeRemaining_;
}

// Prefers the steadier 15-sample average and falls back to 5 samples. With 10000 bytes expected,
// 4000 streamed and a rate of 500, the result is 12.
double KZDeviceMediaTransfer::calculatedEstimatedTimeRemaining() const {
    double rate;
    {
        std::lock_guard lock(ratesMutex_);
        if (recentTransferRates_.size() >= 15) {
            rate = calculatedTransferRateForSeconds(15);
        } else if (recentTransferRates_.size() >= 5) {
            rate = calculatedTransferRateForSeconds(5);
        } else {
            return 0;
        }
    }
    if (rate <= 0) return std::numeric_limits<double>::infinity();
    const std::uint64_t expected = networkTrafficLengthExpectedToStream();
    const std::uint64_t streamed = networkTrafficLengthStreamed();
    // The comparison guards the unsigned subtraction, which would wrap if more was streamed than
    // expected.
    return expected > streamed ? static_cast<double>(expected - streamed) / rate : 0;
}

// States.

void KZDeviceMediaTransfer::transitionToState(int state) {
    // The atomic exchange hands each caller the state it actually replaced, so two threads setting
    // the same state cause only one post.
    const int old = state_.exchange(state);
    if (old == state) return;
    resetRates();
    if (DispatchQueue::isMainThread()) {
        updateSimulatedProgressTimer();
    } else {
        // The update reads the state when it runs, not when it was scheduled, so a late hop still
        // acts on the latest state. The weak pointer lets a transfer released meanwhile be
        // skipped.
        std::weak_ptr<KZDeviceMediaTransfer> weakSelf = self();
        DispatchQueue::main()->async([weakSelf] {
            if (auto transfer = weakSelf.lock()) transfer->updateSimulatedProgressTimer();
        });
    }
    broadcastNotification(KZDeviceMediaTransferStateDidChangeNotification,
                          {{KZDeviceMediaTransferOldStateKey, Value(static_cast<unsigned>(old))}});
}

// On the main thread observers finish before this returns and may already have changed the
// transfer's state. Elsewhere the block keeps a strong pointer, so the transfer lives until its
// notification is delivered.
void KZDeviceMediaTransfer::broadcastNotification(const char* name, ValueDictionary userInfo) {
    auto transfer = self();
    if (DispatchQueue::isMainThread()) {
        NSNotificationCenter::defaultCenter().postNotificationName(name, Value(transfer), std::move(userInfo));
        return;
    }
    std::string notification = name;
    DispatchQueue::main()->async([transfer, notification, userInfo = std::move(userInfo)] {
        NSNotificationCenter::defaultCenter().postNotificationName(notification, Value(transfer), userInfo);
    });
}

void KZDeviceMediaTransfer::queue() {
    auto manager = KZDeviceMediaTransferManager::sharedManager();
    if (state_ == KZDeviceMediaTransferStateCreated) {
        transitionToState(KZDeviceMediaTransferStateBeingQueued);
        manager->enqueueTransfer(self());
        // The manager may start the transfer inside enqueueTransfer(); moving to waiting without
        // this check would overwrite the newer state.
        if (state_ == KZDeviceMediaTransferStateBeingQueued) transitionToState(KZDeviceMediaTransferStateWaiting);
        return;
    }
    manager->enqueueTransfer(self());
}

// Being queued counts as well, so a start made from within enqueueTransfer() is accepted.
bool KZDeviceMediaTransfer::shouldStartTransfer() const {
    return state_ == KZDeviceMediaTransferStateBeingQueued || state_ == KZDeviceMediaTransferStateWaiting;
}

bool KZDeviceMediaTransfer::hasEnded() const {
    // Read once, so all three comparisons see the same value even if another thread changes the
    // state.
    const int state = state_;
    return state == KZDeviceMediaTransferStateCancelled || state == KZDeviceMediaTransferStateDone ||
           state == KZDeviceMediaTransferStateFailed;
}

// During doStart() the state is still being queued or waiting; running is set only after the hook
// returns. Calls in other states, such as running or ended, do nothing.
void KZDeviceMediaTransfer::start() {
    if (shouldStartTransfer()) {
        doStart();
        // A kind may already have ended inside doStart.
        if (shouldStartTransfer()) transitionToState(KZDeviceMediaTransferStateRunning);
    } else if (state_ == KZDeviceMediaTransferStatePaused) {
        resumeFromPausedState();
    }
}

void KZDeviceMediaTransfer::pause() {
    if (state_ == KZDeviceMediaTransferStateWaiting) {
        // Nothing has started yet, so no hook runs. Back in the created state, a later queue()
        // goes through the full queueing path again.
        transitionToState(KZDeviceMediaTransferStateCreated);
    } else if (state_ == KZDeviceMediaTransferStateRunning) {
        doPause();
        if (state_ == KZDeviceMediaTransferStateRunning) transitionToState(KZDeviceMediaTransferStatePaused);
    }
}

void KZDeviceMediaTransfer::resumeFromPausedState() {
    if (state_ != KZDeviceMediaTransferStatePaused) return;
    doResumeFromPausedState();
    if (state_ == KZDeviceMediaTransferStatePaused) transitionToState(KZDeviceMediaTransferStateRunning);
}

void KZDeviceMediaTransfer::forceResume() {
    auto internet = KZReachability::internetReachability();
    // Makes the network in use now the preferred one before the manager is asked to resume.
    preferedNetwork_ = internet ? static_cast<int>(internet->currentReachabilityStatus()) : 0;
    KZDeviceMediaTransferManager::sharedManager()->forceResumeTransfer(self());
}

void KZDeviceMediaTransfer::cancel() {
    // Unregistered before doCancel(), so notifications posted during the teardown no longer reach
    // this transfer.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    doCancel();
    transitionToState(KZDeviceMediaTransferStateCancelled);
}

// Progress is filled first so that observers of the done state find it at 1. Resources are
// released last; on the main thread those observers have by then already run.
void KZDeviceMediaTransfer::done() {
    setProgressValue(1.0);
    transitionToState(KZDeviceMediaTransferStateDone);
    releaseResources();
}

void KZDeviceMediaTransfer::transferFailedWithError(const NSErrorPtr& error, int component) {
    transferFailedWithErrorComponentReason(error, component,
                                           component != KZDeviceMediaTransferComponentNone
                                               ? KZDeviceMediaTransferFailReasonComponentFailure
                                               : KZDeviceMediaTransferFailReasonNone);
}

void KZDeviceMediaTransfer::transferFailedWithErrorComponentReason(const NSErrorPtr& error, int component, int reason) {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // The cancel hook doubles as the teardown for failures, so a kind's doCancel() runs without
    // the transfer necessarily ending as cancelled.
    doCancel();
    {
        std::lock_guard lock(valuesMutex_);
        error_ = error;
    }
    // Error, component and reason are all stored before the transition, so an observer of the
    // failed state can read them.
    failingComponent_ = component;
    failReason_ = reason;
    transitionToState(KZDeviceMediaTransferStateFailed);
    releaseResources();
}

void KZDeviceMediaTransfer::resumeDataUpdated() {
    broadcastNotification(KZDeviceTransferResumeDataUpdatedNotification);
}

// A missing property counts as persisting allowed.
bool KZDeviceMediaTransfer::persistingDisabled() const {
    auto found = additionalProperties_.find(KZDeviceMediaTransferAdditionalPropertyDisablePersisting);
    return found != additionalProperties_.end() && found->second.boolValue();
}

// A transfer with persisting disabled is resumed only by the manager instance it came from: with
// origin A it resumes under manager A, but not under manager B or with no manager.
bool KZDeviceMediaTransfer::shouldBeResumedOnDeserialize() const {
    if (!persistingDisabled()) return true;
    auto manager = KZDeviceMediaTransferManager::sharedManager();
    return manager && originTransferManagerIdentifier() == manager->instanceIdentifier();
}

NSURL KZDeviceMediaTransfer::userCachesDirectoryURL() const {
    return KZDeviceMediaTransferManager::sharedManager()->userCachesDirectoryURL();
}

void KZDeviceMediaTransfer::stopSessionForURL(const std::string& url) const {
    auto device = resolvedSourceDevice();
    // Device types are bits, hence the mask test. The resolved source is used, which may differ
    // from the original one.
    if (device && (device->type() & KZDeviceType_PC)) device->stopSession(url);
}

// The no-space reason needs both the upload component and a matching reason in the error's user
// info. A null error or another component, even none, gives the component-failure reason, whereas
// transferFailedWithError() reports no reason for none.
void KZDeviceMediaTransfer::uploadingTransferFailedWithError(const NSErrorPtr& error, int component) {
    bool noSpace = false;
    if (error && component == KZDeviceMediaTransferComponentUpload) {
        auto found = error->userInfo().find(KZUploadErrorInfoReasonKey);
        noSpace = found != error->userInfo().end() && found->second.stringValue() == KZUploadErrorInfoReasonNoStorage;
    }
    transferFailedWithErrorComponentReason(error, component,
                                           noSpace ? KZDeviceMediaTransferFailReasonNoSpace : KZDeviceMediaTransferFailReasonComponentFailure);
}

// Checks the resolved source, since that is the device the bytes come from. A missing device
// counts as not connected.
bool KZDeviceMediaTransfer::bothEndsConnected() const {
    return isDeviceConnected(resolvedSourceDevice()) && isDeviceConnected(destinationDevice());
}

NSURL KZDeviceMediaTransfer::destinationUploadURL() const {
    auto destination = destinationDevice();
    return destination ? destination->resolvedUploadURL() : NSURL();
}

bool KZDeviceMediaTransfer::isDeviceConnected(const KZDevicePtr& device) {
    return device && device->state() == KZDeviceState_Connected;
}

std::string KZDeviceMediaTransfer::generateLocalPersistendIdForDownloadingMediaItem(const KZMediaItem& item) {
    auto device = item.device();
    const unsigned type = device ? device->type() : 0;
    constexpr unsigned kGlobalIdTypes = KZDeviceType_PC | KZDeviceType_Cloud | 8u | 16u | KZDeviceType_Facebook;
    // Items from these device types are named by their global id, or by an empty string if they
    // have none. Other types, and items without a device (type 0), use the persistent id.
    if (type & kGlobalIdTypes) return item.globalPersistentId().value_or("");
    return item.persistentId().stringValue();
}
