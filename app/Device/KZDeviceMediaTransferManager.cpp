/*
 * Runs the queue of media transfers between devices. A transfer is filed in the cache by its
 * source item and handed to the organizer, which holds the waiting and running lists;
 * tryToStartNewTransfers then moves it to running and starts it as the limits allow. State change
 * notifications drive the rest: a final state removes the transfer, saves the lists and lets the
 * next one start. Changes of device, network and library activate, deactivate or end transfers.
 * Objects must come from create(), because setUp() connects the organizer and the observers.
 */
#include "app/Device/KZDeviceMediaTransferManager.h"

#include <algorithm>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZApplicationSleepTimer.h"
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZUser.h"
#include "app/EventTracking/KZEventTracker.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/network/reachability.h"
#include "platform/services/install_attribution_tracker.h"
#include "platform/uikit/ui_application.h"

namespace {
// Guards the shared pointer and is not recursive. sharedManager() runs create() while holding it,
// so nothing called during setUp() may ask for sharedManager() on the same thread.
std::mutex sharedTransferManagerMutex;
std::shared_ptr<KZDeviceMediaTransferManager>& sharedTransferManager() {
    static std::shared_ptr<KZDeviceMediaTransferManager> manager;
    return manager;
}

bool isFinalTransferState(int state) {
    return state == KZDeviceMediaTransferStateCancelled || state == KZDeviceMediaTransferStateDone ||
           state == KZDeviceMediaTransferStateFailed;
}

// The other transfers a top-priority transfer pauses: the same remote destination type or the same
// remote source type.
bool competesWithTopPriority(const KZDeviceMediaTransfer& other, const KZDeviceMediaTransfer& top) {
    const int source = top.sourceDeviceType();
    const int destination = top.destinationDeviceType();
    // The phone is left out on both sides, since it is one end of every upload and download and
    // would make unrelated transfers compete. With an upload from the phone to the cloud on top,
    // other transfers to the cloud pause, while downloads from the cloud and uploads to another
    // device type go on.
    return (other.destinationDeviceType() == destination && destination != KZDeviceType_Local) ||
           (other.sourceDeviceType() == source && source != KZDeviceType_Local);
}
}  // namespace

KZDeviceMediaTransferManager::KZDeviceMediaTransferManager()
    : backgroundTaskID_(KZBackgroundTaskInvalid), instanceIdentifier_(KZUniqueIdentifier::generateUUID()) {}

KZDeviceMediaTransferManager::~KZDeviceMediaTransferManager() {
    if (transferRateTimer_) transferRateTimer_->invalidate();
    // observing_ is set in setUp(), so an object that never got that far has nothing to undo. The
    // raw this pointer is the key for both the observers and the sleep request, so both must be
    // withdrawn before the address can be reused.
    if (observing_) {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        KZApplicationSleepTimer::sleepTimer()->enableSleepWithRequester(this);
    }
}

std::shared_ptr<KZDeviceMediaTransferManager> KZDeviceMediaTransferManager::create() {
    // Two steps are needed because setUp() hands out pointers obtained from self(), which needs an
    // owning shared_ptr; the constructor runs too early for that.
    auto manager = std::make_shared<KZDeviceMediaTransferManager>();
    manager->setUp();
    return manager;
}

void KZDeviceMediaTransferManager::setUp() {
    // The organizer comes first, so it is in place when the first notification reaches a handler.
    setupTransferOrganizer();
    observing_ = true;
    std::weak_ptr<KZDeviceMediaTransferManager> weakSelf = self();
    auto& center = NSNotificationCenter::defaultCenter();
    // The blocks hold a weak pointer, so registration does not keep the manager alive, and a
    // notification that arrives after its end is ignored. The this pointer passed to addObserver
    // is the key for removal in the destructor.
    auto on = [&center, this, weakSelf](const char* name, void (KZDeviceMediaTransferManager::*handler)(const NSNotification&)) {
        center.addObserver(this, name, Value(), [weakSelf, handler](const NSNotification& notification) {
            if (auto manager = weakSelf.lock()) ((*manager).*handler)(notification);
        });
    };
    on(kNetworkReachabilityChangedNotification, &KZDeviceMediaTransferManager::reachabilityChanged);
    on(KZDeviceMediaTransferStateDidChangeNotification, &KZDeviceMediaTransferManager::transferStateChanged);
    on(KZDeviceStateDidChangeNotification, &KZDeviceMediaTransferManager::deviceStateChanged);
    on(KZMediaLibraryDidChangeNotification, &KZDeviceMediaTransferManager::libraryChanged);
    // Same registration for handlers that need nothing from the notification.
    auto plain = [&center, this, weakSelf](const char* name, void (KZDeviceMediaTransferManager::*handler)()) {
        center.addObserver(this, name, Value(), [weakSelf, handler](const NSNotification&) {
            if (auto manager = weakSelf.lock()) ((*manager).*handler)();
        });
    };
    plain(KZDeviceTransferResumeDataUpdatedNotification, &KZDeviceMediaTransferManager::serializeLists);
    plain(UIApplicationDidEnterBackgroundNotification, &KZDeviceMediaTransferManager::enteredBackground);
    plain(UIApplicationWillEnterForegroundNotification, &KZDeviceMediaTransferManager::willEnterForeground);
    plain(UIApplicationDidBecomeActiveNotification, &KZDeviceMediaTransferManager::applicationDidBecomeActive);
    plain(UIApplicationWillTerminateNotification, &KZDeviceMediaTransferManager::applicationWillTerminate);
}

std::shared_ptr<KZDeviceMediaTransferManager> KZDeviceMediaTransferManager::sharedManager() {
    std::lock_guard lock(sharedTransferManagerMutex);
    if (!sharedTransferManager()) sharedTransferManager() = create();
    return sharedTransferManager();
}

void KZDeviceMediaTransferManager::setSharedManager(std::shared_ptr<KZDeviceMediaTransferManager> manager) {
    std::lock_guard lock(sharedTransferManagerMutex);
    sharedTransferManager() = std::move(manager);
}

// Picks the user whose transfer lists and caches folder are used. With no cloud device, no current
// user or an empty GUID, the generic GUID stands in, so there is a valid key even when nobody is
// signed in.
std::string KZDeviceMediaTransferManager::curentCloudUserGUID() {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    auto user = cloud ? cloud->currentUser() : nullptr;
    if (!user || user->guid().empty()) return KZCloudUserGenericGUID;
    return user->guid();
}

bool KZDeviceMediaTransferManager::isNetworkPreferedForTransfer(const KZDeviceMediaTransferPtr& transfer) {
    auto internet = KZReachability::internetReachability();
    // Without a reachability monitor the status is taken as 0 and still compared with the
    // transfer's preference.
    const int status = internet ? static_cast<int>(internet->currentReachabilityStatus()) : 0;
    return KZReachability::isNetworkStatus(status, transfer->preferedNetwork());
}

bool KZDeviceMediaTransferManager::areTransferDevicesConnected(const KZDeviceMediaTransferPtr& transfer) {
    // Tests the resolved source, not the original one: a remote item read from its phone copy does
    // not need the remote device to be connected.
    return KZDeviceMediaTransfer::isDeviceConnected(transfer->resolvedSourceDevice()) &&
           KZDeviceMediaTransfer::isDeviceConnected(transfer->destinationDevice());
}

bool KZDeviceMediaTransferManager::isCloudItem(const std::shared_ptr<KZMediaItem>& item) {
    return item && (item->deviceTypeMask() & KZDeviceType_Cloud);
}

void KZDeviceMediaTransferManager::setupTransferOrganizer() {
    // The organizer belongs to the user who is current at this moment.
    transferOrganizer_ = KZDeviceMediaTransferOrganizer::organizerForUserGUID(curentCloudUserGUID());
    transferOrganizer_->setDelegate(std::static_pointer_cast<KZDeviceMediaTransferOrganizerDelegate>(self()));
}

void KZDeviceMediaTransferManager::serializeLists() {
    if (auto organizer = transferOrganizer_) organizer->serializeTransfers();
}

// Queueing and starting.

void KZDeviceMediaTransferManager::enqueueTransfer(const KZDeviceMediaTransferPtr& transfer) {
    if (!transfer) return;
    auto organizer = transferOrganizer_;
    if (organizer) {
        // The lock spans the check and the insertion, so two threads enqueueing the same transfer
        // cannot both find it absent and add it twice.
        std::lock_guard lock(organizer->lock());
        if (!organizer->containsActiveTransfer(transfer)) {
            transferCache_->addTransfer(transfer, transfer->sourceMediaItem());
            organizer->addWaitingTransfer(transfer);
        }
    } else {
        // Without an organizer the transfer is only filed, so queries find it, but nothing can
        // start it.
        transferCache_->addTransfer(transfer, transfer->sourceMediaItem());
    }
    // Reached for a transfer that was already active too, so enqueueing it again refreshes its
    // simulation flag and gives the queue another chance to start something.
    transfer->setSimulateProgress(state_ != StatePaused);
    tryToStartNewTransfers();
    serializeLists();
}

void KZDeviceMediaTransferManager::dequeueTransfer(const KZDeviceMediaTransferPtr& transfer) {
    // The cache finds the entry by the transfer's source item, so that item must still yield the
    // key under which the transfer was added.
    transferCache_->removeTransfer(transfer, transfer->sourceMediaItem());
    if (auto organizer = transferOrganizer_) organizer->removeTransfer(transfer);
}

void KZDeviceMediaTransferManager::tryToStartNewTransfers() {
    auto organizer = transferOrganizer_;
    if (state_ == StatePaused || !organizer) return;
    // A maximum of 0 means no limit. With a maximum of 3 and 2 running, one pass fills the last
    // slot and the loop ends.
    while ((maximumTransfers_ == 0 || organizer->runningTransfers().size() < maximumTransfers_) && organizer->hasWaitingTransfers()) {
        KZDeviceMediaTransferPtr next;
        {
            // Choosing and moving happen under one lock, so two threads cannot pick the same
            // waiting transfer. start() is called after the release, when the transfer is already
            // in the running list and counts against the limits.
            std::lock_guard lock(organizer->lock());
            next = nextValidWaitingTransfer();
            if (next) organizer->moveTransferFromWaitingToRunning(next);
        }
        // Transfers may be waiting while the restrictions hold all of them back; without this exit
        // the loop would spin for ever.
        if (!next) break;
        next->start();
        serializeLists();
    }
    // Also reached when nothing was started, so the screen may sleep again once the last transfer
    // has ended.
    handleApplicationIdleTimer();
}

// Searches the waiting list from its back and returns the first transfer that the restrictions
// admit, so a blocked one does not hold up those before it. The caller must hold the organizer's
// lock and have checked that there is an organizer.
KZDeviceMediaTransferPtr KZDeviceMediaTransferManager::nextValidWaitingTransfer() const {
    const auto waiting = transferOrganizer_->waitingTransfers();
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
        if (transferSatisfiesUploadDownloadRestrictions(*it)) return *it;
    }
    return nullptr;
}

// The limits count by device type, not by single device: running downloads from the same resolved
// source type and running uploads to the same destination type. With a download maximum of 2 and
// two downloads running from the cloud, a third gets 2 < 2, which is false, and waits. A transfer
// must pass both tests, so a maximum of 0 on either side blocks everything, unlike the overall
// maximum, where 0 lifts the limit.
bool KZDeviceMediaTransferManager::transferSatisfiesUploadDownloadRestrictions(const KZDeviceMediaTransferPtr& transfer) const {
    auto source = transfer->resolvedSourceDevice();
    // A missing source device counts as type 0, so such transfers are counted together.
    const unsigned sourceType = source ? source->type() : 0;
    const unsigned destinationType = static_cast<unsigned>(transfer->destinationDeviceType());
    unsigned downloads = 0;
    unsigned uploads = 0;
    for (const auto& running : transferOrganizer_->runningTransfers()) {
        auto runningSource = running->resolvedSourceDevice();
        if ((runningSource ? runningSource->type() : 0) == sourceType && (running->type() & KZDeviceMediaTransferTypeDownload)) {
            ++downloads;
        }
        if (static_cast<unsigned>(running->destinationDeviceType()) == destinationType &&
            (running->type() & KZDeviceMediaTransferTypeUpload)) {
            ++uploads;
        }
    }
    return uploads < maximumUploadsPerDevice_ && downloads < maximumDownloadsPerDevice_;
}

// Control.

void KZDeviceMediaTransferManager::pause() {
    if (state_ != StateRunning) return;
    // The state changes before the transfers are paused, so a state notification raised by pausing
    // cannot make tryToStartNewTransfers fill the slots again.
    state_ = StatePaused;
    pauseAllTransfers();
    // Covers waiting transfers as well, whose simulated progress would otherwise creep on during
    // the pause.
    for (const auto& transfer : allTransfers()) transfer->setSimulateProgress(false);
}

void KZDeviceMediaTransferManager::resume() {
    if (state_ != StatePaused) return;
    // Must come before resumeAllTransfers(), whose last step starts nothing while the state is
    // still paused.
    state_ = StateRunning;
    for (const auto& transfer : allTransfers()) transfer->setSimulateProgress(true);
    resumeAllTransfers();
}

// Pauses the running transfers but leaves state_ alone, so the manager itself does not count as
// paused; pause() is the call that also stops new starts.
void KZDeviceMediaTransferManager::pauseAllTransfers() {
    if (!transferOrganizer_) return;
    for (const auto& transfer : transferOrganizer_->runningTransfers()) transfer->pause();
}

void KZDeviceMediaTransferManager::resumeAllTransfers() {
    if (transferOrganizer_) {
        for (const auto& transfer : transferOrganizer_->runningTransfers()) transfer->start();
    }
    tryToStartNewTransfers();
}

void KZDeviceMediaTransferManager::cancel() {
    if (transferOrganizer_) {
        // Only running transfers get a cancel() call. Waiting ones are simply dropped when
        // clearAllCache() empties the lists.
        for (const auto& transfer : transferOrganizer_->runningTransfers()) transfer->cancel();
    }
    clearAllCache();
}

void KZDeviceMediaTransferManager::cancelAllTransfersWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    // The list is a copy, so it stays intact when a cancelled transfer is taken out of the cache
    // during the loop.
    for (const auto& transfer : transfersForSourceMediaItem(item)) transfer->cancel();
}

void KZDeviceMediaTransferManager::clearAllCache() {
    auto organizer = transferOrganizer_;
    if (!organizer) {
        transferCache_->removeAllTransfers();
        return;
    }
    // The organizer's lock is taken first and the cache's own mutex inside it, the same order as
    // in enqueueTransfer and transferStateChanged. Taking them the other way round elsewhere could
    // deadlock. Holding it across both calls also keeps others who take this lock from seeing one
    // list emptied and the other not.
    std::lock_guard lock(organizer->lock());
    transferCache_->removeAllTransfers();
    organizer->removeAllTransfers();
}

void KZDeviceMediaTransferManager::forceResumeTransfer(const KZDeviceMediaTransferPtr& transfer) {
    if (transferOrganizer_) transferOrganizer_->activateInactiveTransfer(transfer);
}

void KZDeviceMediaTransferManager::pauseAndSerializeAllTransfers() {
    pauseAllTransfers();
    serializeLists();
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveTransfers(unsigned maximum) {
    const unsigned old = maximumTransfers_;
    maximumTransfers_ = maximum;
    // Only a wider limit can let something start. 3 to 5 qualifies, and so does 3 to 0, because 0
    // means unlimited; 5 to 3 does nothing, and transfers already running above the new limit
    // carry on.
    if (maximum > old || (maximum == 0 && old != 0)) tryToStartNewTransfers();
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveTransfersToDefault() {
    setMaximumNumberOfActiveTransfers(kDefaultMaximumNumberOfActiveTransfers);
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveDownloadTransfersPerDevice(unsigned maximum) {
    const unsigned old = maximumDownloadsPerDevice_;
    maximumDownloadsPerDevice_ = maximum;
    // There is no special case for 0 as in the overall maximum, since 0 here means none.
    if (maximum > old) tryToStartNewTransfers();
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveDownloadTransfersPerDeviceToDefault() {
    setMaximumNumberOfActiveDownloadTransfersPerDevice(kDefaultMaximumNumberOfActiveTransfersPerDevice);
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveUploadTransfersPerDevice(unsigned maximum) {
    const unsigned old = maximumUploadsPerDevice_;
    maximumUploadsPerDevice_ = maximum;
    if (maximum > old) tryToStartNewTransfers();
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveUploadTransfersPerDeviceToDefault() {
    setMaximumNumberOfActiveUploadTransfersPerDevice(kDefaultMaximumNumberOfActiveTransfersPerDevice);
}

NSURL KZDeviceMediaTransferManager::userCachesDirectoryURL() const {
    // Without an organizer the folder is worked out from the current user, so callers get a
    // location either way.
    return transferOrganizer_ ? transferOrganizer_->userCachesDirectoryURL()
                              : KZDeviceMediaTransferOrganizer::userCachesDirectoryURLWithSubfolder(curentCloudUserGUID());
}

void KZDeviceMediaTransferManager::purgeOldTransferCache() {
    if (transferOrganizer_) transferOrganizer_->purgeOldTransferCache();
}

// Top priority.

void KZDeviceMediaTransferManager::makeTransferTopPriority(const KZDeviceMediaTransferPtr& transfer) {
    // The first top-priority transfer keeps its rank until it reaches a final state; a request for
    // another one, or for null, is ignored meanwhile. Passing the same transfer again just repeats
    // the refresh.
    if (topPriorityTransfer_ && topPriorityTransfer_ != transfer) return;
    topPriorityTransfer_ = transfer;
    refreshTopPriorityTransfer();
}

// Pauses the competitors of the top transfer and starts it if it is not running. It is called
// again when a device connects or the network changes, because a request made while an end was
// disconnected returns early and has to be taken up later.
void KZDeviceMediaTransferManager::refreshTopPriorityTransfer() {
    auto top = topPriorityTransfer_;
    auto organizer = transferOrganizer_;
    if (!top || !organizer || !KZDeviceMediaTransfer::isDeviceConnected(top->sourceDevice()) ||
        !KZDeviceMediaTransfer::isDeviceConnected(top->destinationDevice())) {
        return;
    }
    for (const auto& other : allTransfers()) {
        if (other != top && competesWithTopPriority(*other, *top)) other->pause();
    }
    if (top->state() != KZDeviceMediaTransferStateRunning) {
        {
            std::lock_guard lock(organizer->lock());
            // This goes straight to running without asking tryToStartNewTransfers, so the limits
            // on parallel transfers do not hold the top transfer back.
            organizer->moveTransferFromWaitingToRunning(top);
        }
        top->start();
    }
}

// No list of paused transfers was kept, so the test that chose them is applied again. The top
// transfer must still be topPriorityTransfer_'s equal in the cache or gone from it; either way it
// is skipped by pointer.
void KZDeviceMediaTransferManager::restoreTransfersPausedForTopPriority(const KZDeviceMediaTransferPtr& top) {
    for (const auto& other : allTransfers()) {
        if (other == top || !competesWithTopPriority(*other, *top)) continue;
        // A transfer that never got beyond its created state goes back to the queue to wait its
        // turn; others are started directly.
        if (other->state() == KZDeviceMediaTransferStateCreated) {
            other->queue();
        } else {
            other->start();
        }
    }
}

// Notifications.

void KZDeviceMediaTransferManager::transferStateChanged(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    if (!transfer) return;
    const int state = transfer->state();
    auto old = notification.userInfo.find(KZDeviceMediaTransferOldStateKey);
    // -1 stands for "no old state given". Such a notification is not tracked and not treated as an
    // ending; it only updates the rate timer below.
    const int oldState = old == notification.userInfo.end() ? -1 : static_cast<int>(old->second.integerValue());
    if (old != notification.userInfo.end()) trackTransferState(transfer, state, oldState);
    if (isFinalTransferState(state) && old != notification.userInfo.end()) {
        if (auto resolved = transfer->resolvedSourceMediaItem()) {
            resolved->setLastModificationDate(NSDate::date());
            if (auto library = KZMediaLibrary::sharedMediaLibrary()) library->saveWithCompletion([](const NSErrorPtr&) {});
        }
        if (transfer == topPriorityTransfer_) {
            // The pointer is cleared after the restore, which frees the rank for the next
            // makeTransferTopPriority call.
            restoreTransfersPausedForTopPriority(transfer);
            topPriorityTransfer_.reset();
        }
        if (auto organizer = transferOrganizer_) {
            // The lock covers removal from both the cache and the organizer, so enqueueTransfer
            // cannot check or add between the two.
            std::lock_guard lock(organizer->lock());
            dequeueTransfer(transfer);
        } else {
            dequeueTransfer(transfer);
        }
        // Saved before anything new starts: tryToStartNewTransfers saves only when it starts
        // something, and the finished transfer must leave the stored lists in any case.
        serializeLists();
        tryToStartNewTransfers();
        // Transfers made for sharing are left out of this failure handling.
        if (state == KZDeviceMediaTransferStateFailed && transfer->purpose() != KZDeviceMediaTransferPurposeSharing) {
            handleFailedTransfer(transfer);
        }
        // Tested after tryToStartNewTransfers, so a transfer that has just taken the free slot
        // keeps the background task alive. Resetting the id prevents the same task from being
        // ended twice.
        if ((!transferOrganizer_ || !transferOrganizer_->hasRunningTransfers()) && backgroundTaskID_ != KZBackgroundTaskInvalid) {
            KZBackgroundTaskManager::sharedManager()->endBackgroundTask(backgroundTaskID_);
            backgroundTaskID_ = KZBackgroundTaskInvalid;
        }
    }
    // Runs for every state change, so the timer exists only while something is running.
    if (transferOrganizer_ && transferOrganizer_->hasRunningTransfers()) {
        startTransferRateTimer();
    } else {
        stopTransferRateTimer();
    }
}

void KZDeviceMediaTransferManager::trackTransferState(const KZDeviceMediaTransferPtr& transfer, int state, int oldState) {
    auto tracker = KZEventTracker::sharedTracker();
    // Uploads are recognised by a bit and downloads by the exact type, so a type that carries the
    // upload bit along with others is reported as an upload.
    if (transfer->type() & KZDeviceMediaTransferTypeUpload) {
        int status = 0;
        switch (state) {
        case KZDeviceMediaTransferStateDone: status = 1; break;
        case KZDeviceMediaTransferStateCancelled: status = 2; break;
        case KZDeviceMediaTransferStateFailed: status = 3; break;
        case KZDeviceMediaTransferStatePaused: status = 4; break;
        // Running is reported only as a return from a pause: paused to running gives 5, while any
        // other way into running gives 0 and is dropped just below.
        case KZDeviceMediaTransferStateRunning: status = oldState == KZDeviceMediaTransferStatePaused ? 5 : 0; break;
        default: break;
        }
        if (status == 0) return;
        if (status == 1) {
            auto settings = KZApplicationSettings::sharedInstance();
            // The stored flag limits this report to the first upload that completes.
            if (!settings->firstUploadMATReported()) {
                InstallAttributionTracker::sharedTracker()->measureAction("first_upload");
                settings->setFirstUploadMATReported(true);
            }
        }
        if (tracker) {
            tracker->trackUploadWithSourceMediaItem(
                transfer->sourceMediaItem(), transfer->destinationDevice(), transfer->networkTrafficLengthExpectedToStream(),
                transfer->networkTrafficLengthStreamed(), transfer->activeNetworkTrafficDuration(),
                transfer->activeNetworkTrafficDuration() + transfer->passiveNetworkTrafficDuration(),
                KZEventTracker::bearerForCurrentReachability(), eventTrackerNetworkStatusCodeFromTransfer(*transfer), status);
        }
    } else if (transfer->type() == KZDeviceMediaTransferTypeDownload) {
        int status = 0;
        switch (state) {
        case KZDeviceMediaTransferStateDone: status = 1; break;
        case KZDeviceMediaTransferStateCancelled: status = 2; break;
        case KZDeviceMediaTransferStateFailed: status = 3; break;
        // Downloads report endings only; pausing and resuming return here.
        default: return;
        }
        if (tracker) {
            tracker->trackDownloadWithSourceMediaItem(transfer->sourceMediaItem(), transfer->sourceDevice(),
                                                      transfer->networkTrafficLengthExpectedToStream(),
                                                      transfer->activeNetworkTrafficDuration(),
                                                      transfer->activeNetworkTrafficDuration() +
                                                          transfer->passiveNetworkTrafficDuration(),
                                                      status);
        }
    }
}

void KZDeviceMediaTransferManager::deviceStateChanged(const NSNotification& notification) {
    auto device = notification.object.asObjectOf<KZDevice>();
    auto organizer = transferOrganizer_;
    if (!device || !organizer) return;
    if (device->state() == KZDeviceState_Connected) {
        // Inactive transfers are activated first, so the pauses made for the top-priority transfer
        // come after that and are not undone by it.
        organizer->activateInactiveTransfers();
        refreshTopPriorityTransfer();
    } else {
        // Every state other than connected ends up here, including those in between.
        organizer->deactivateActiveTransfers();
    }
}

// Ends transfers whose resolved source item has become invalid. It reacts only to notifications
// that list deleted items, which spares a walk through all transfers on every other library
// change.
void KZDeviceMediaTransferManager::libraryChanged(const NSNotification& notification) {
    auto deleted = notification.userInfo.find(KZMediaItemsDeletedInfoKey);
    if (deleted == notification.userInfo.end() || deleted->second[KZMediaItemsKey].count() == 0) return;
    for (const auto& transfer : allTransfers()) {
        auto resolved = transfer->resolvedSourceMediaItem();
        if (!resolved || resolved->isValid()) continue;
        // An item gone from the device it was read from (deleted or renamed there) ends its transfer with
        // a failure the person is told of; one of this phone's own items was removed here, by the person.
        if (transfer->type() & KZDeviceMediaTransferTypeDownload) {
            transfer->transferFailedWithErrorComponentReason(
                NSError::errorWithDomain("KZDeviceMediaTransferManager", 0,
                                         {{NSLocalizedDescriptionKey, Value("The source item is no longer on its device.")}}),
                KZDeviceMediaTransferComponentDownload, KZDeviceMediaTransferFailReasonSourceItemNotValid);
        } else {
            transfer->cancel();
        }
    }
}

void KZDeviceMediaTransferManager::reachabilityChanged(const NSNotification& notification) {
    auto monitor = notification.object.asObjectOf<Reachability>();
    // Other monitors post the same notification; only the one for internet access affects
    // transfers.
    if (!monitor || monitor != KZReachability::internetReachability()) return;
    if (transferOrganizer_) transferOrganizer_->refreshTransfers();
    refreshTopPriorityTransfer();
}

// Tells the organizer whether a transfer must rest, and why. A missing device is reported ahead of
// an unsuitable network. The network counts only while the setting to prompt for non-Wi-Fi
// transfers is on; with it off, a connected transfer may use any network.
int KZDeviceMediaTransferManager::transferOrganizerShouldInactivateTransfer(KZDeviceMediaTransferOrganizer&,
                                                                           const KZDeviceMediaTransferPtr& transfer) {
    if (!areTransferDevicesConnected(transfer)) return KZDeviceMediaTransferInactiveReasonDeviceNotConnected;
    if (!isNetworkPreferedForTransfer(transfer) && KZApplicationSettings::sharedInstance()->promptForNonWifiTransfers()) {
        return KZDeviceMediaTransferInactiveReasonNotPreferredNetwork;
    }
    return KZDeviceMediaTransferInactiveReasonNone;
}

// Timers and keep-awake.

void KZDeviceMediaTransferManager::startTransferRateTimer() {
    if (transferRateTimer_) return;
    // The run loop holds the timer and the timer holds its block, so a strong pointer here would
    // keep the manager alive and its destructor, which stops the timer, would never run.
    std::weak_ptr<KZDeviceMediaTransferManager> weakSelf = self();
    transferRateTimer_ = NSTimer::timerWithTimeInterval(1.0, true, [weakSelf](NSTimer&) {
        if (auto manager = weakSelf.lock()) manager->transferRateTimerFired();
    });
    NSRunLoop::mainRunLoop().addTimer(transferRateTimer_);
}

void KZDeviceMediaTransferManager::stopTransferRateTimer() {
    if (!transferRateTimer_) return;
    transferRateTimer_->invalidate();
    transferRateTimer_.reset();
}

void KZDeviceMediaTransferManager::transferRateTimerFired() {
    if (!transferOrganizer_) return;
    for (const auto& transfer : transferOrganizer_->runningTransfers()) transfer->updateTransferRate();
}

void KZDeviceMediaTransferManager::handleApplicationIdleTimer() {
    // Before setUp() no sleep request is made, which matches the destructor: it withdraws the
    // request only if observing_ is set.
    if (!observing_) return;
    auto timer = KZApplicationSleepTimer::sleepTimer();
    if (transferOrganizer_ && transferOrganizer_->hasRunningTransfers()) {
        timer->disableSleepWithRequester(this);
    } else {
        timer->enableSleepWithRequester(this);
    }
}

// Queries.

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferManager::allTransfers() const {
    auto all = transferCache_->allTransfers();
    // Oldest first. The sort is stable, so transfers with equal dates keep the order in which the
    // cache lists them.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a->dateCreated().timeIntervalSince1970() < b->dateCreated().timeIntervalSince1970();
    });
    return all;
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferManager::transfersForSourceMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    return transferCache_->transfersForMediaItem(item);
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferManager::transfersForSourceMediaItemOfType(
    const std::shared_ptr<KZMediaItem>& item, int type) const {
    auto found = transfersForSourceMediaItem(item);
    // Compares the whole type, not single bits, so a combined type matches only itself.
    std::erase_if(found, [type](const auto& transfer) { return transfer->type() != type; });
    return found;
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferManager::transfersForSourceMediaItem(
    const std::shared_ptr<KZMediaItem>& item, const KZDevicePtr& device, unsigned roleMask) const {
    std::vector<KZDeviceMediaTransferPtr> found;
    if (!device) return found;
    for (auto& transfer : transfersForSourceMediaItem(item)) {
        // Bit 1 of the mask asks for the device as source and bit 2 as destination; 3 accepts
        // either role and 0 finds nothing. Moving the pointers out is fine because the list is
        // this call's own copy.
        if (((roleMask & 1) && transfer->sourceDevice() == device) || ((roleMask & 2) && transfer->destinationDevice() == device)) {
            found.push_back(std::move(transfer));
        }
    }
    return found;
}

bool KZDeviceMediaTransferManager::transferExistsForSourceMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                   const KZDevicePtr& device, unsigned roleMask) const {
    return !transfersForSourceMediaItem(item, device, roleMask).empty();
}

bool KZDeviceMediaTransferManager::isTransferOfMediaItem(const KZDeviceMediaTransferPtr& transfer,
                                                        const std::shared_ptr<KZMediaItem>& item) const {
    if (!transfer) return false;
    const auto listed = transfersForSourceMediaItem(item);
    if (std::find(listed.begin(), listed.end(), transfer) != listed.end()) return true;
    // The transfer may not be filed at the moment, for example after it was dequeued. A temporary
    // cache holding just this transfer then applies the same key comparison as the real one, so
    // two objects for one item still match.
    KZDeviceMediaTransferCache probe;
    probe.addTransfer(transfer, transfer->sourceMediaItem());
    return !probe.transfersForMediaItem(item).empty();
}

// Plain average over the filed transfers, with 0 for none to avoid dividing by zero. Finished
// transfers leave the cache, so the value can fall: 0.9 and 0.3 average 0.6, and once the first is
// done only 0.3 remains.
double KZDeviceMediaTransferManager::overallProgress() const {
    const auto all = allTransfers();
    if (all.empty()) return 0;
    double sum = 0;
    for (const auto& transfer : all) sum += transfer->progressValue();
    return sum / static_cast<double>(all.size());
}

std::size_t KZDeviceMediaTransferManager::transfersCount() const {
    return transferCache_->transfersCount();
}

int KZDeviceMediaTransferManager::allTransfersPurpose() const {
    int purpose = 0;
    // Purposes are combined as bits, so the result shows which kinds are present but not how many;
    // 0 means there are no transfers.
    for (const auto& transfer : allTransfers()) purpose |= transfer->purpose();
    return purpose;
}

std::vector<std::shared_ptr<KZMediaItem>> KZDeviceMediaTransferManager::transferItemsToDevices(
    const std::vector<std::string>& deviceIdentifiers) const {
    auto ordered = allTransfers();
    // Running transfers move to the front, and both groups keep their order by creation date.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const auto& transfer) { return transfer->state() == KZDeviceMediaTransferStateRunning; });
    // Each placeholder gets a date one millisecond older than the one before, starting ahead of
    // the present: now + 99.999 s, then now + 99.998 s. Sorted newest first, they keep this order
    // and come before items dated up to now.
    double date = NSDate::date().timeIntervalSince1970() + 100;
    std::vector<std::shared_ptr<KZMediaItem>> placeholders;
    for (const auto& transfer : ordered) {
        auto destination = transfer->destinationDevice();
        if (!destination || !transfer->sourceMediaItem() ||
            std::find(deviceIdentifiers.begin(), deviceIdentifiers.end(), destination->identifier()) == deviceIdentifiers.end()) {
            continue;
        }
        date -= 0.001;
        // Works on a copy of the properties, so the source item keeps its own dates and location.
        ValueDictionary properties = transfer->sourceMediaItem()->properties();
        properties[KZMediaItemPropertyLibraryInsertionDate] = Value(NSDate::dateWithTimeIntervalSince1970(date));
        properties[KZMediaItemPropertyLastModificationDate] = Value(NSDate::dateWithTimeIntervalSince1970(date));
        properties[KZMediaItemPropertyLocalFileLocation] = Value(16);
        placeholders.push_back(KZMediaItem::mediaItemWithProperties(properties));
    }
    return placeholders;
}

// A failure reports the code the transfer recorded, success the HTTP code 200, and any other state
// 0 because there is no result yet.
int KZDeviceMediaTransferManager::eventTrackerNetworkStatusCodeFromTransfer(const KZDeviceMediaTransfer& transfer) {
    switch (transfer.state()) {
    case KZDeviceMediaTransferStateFailed: return transfer.networkStatusCode();
    case KZDeviceMediaTransferStateDone: return 200;
    default: return 0;
    }
}

void KZDeviceMediaTransferManager::downloadArtworkForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                               const std::string& property, const NSURL& fallbackArtworkURL) {
    if (!item) return;
    const Value value = item->valueForProperty(property);
    // The property may hold a URL or its text, and both forms are accepted.
    const NSURL artwork = value.asURL() ? *value.asURL() : NSURL::URLWithString(value.stringValue());
    std::string scheme = artwork.scheme();
    // Schemes are case-insensitive, so "HTTPS" must pass as well. The lambda takes unsigned char
    // because std::tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // Only web addresses are fetched; a property with any other scheme, or with none, stays as it
    // is.
    if (scheme != "http" && scheme != "https") return;
    KZArtworkManager::sharedManager()->addImageToPersistentCacheForURL(
        artwork, CGSize{0, 0}, [item, property, fallbackArtworkURL](const NSURL& cached, const NSErrorPtr& error) {
            // The item is changed and the library saved on the main queue, whichever thread the
            // artwork manager calls back on. The captured shared_ptr keeps the item alive until
            // then.
            DispatchQueue::main()->async([item, property, fallbackArtworkURL, cached, error] {
                // An error or an empty address means there is no cached image, and the property
                // then gets the fallback URL instead of keeping the remote one.
                const bool usable = !error && !cached.absoluteString().empty();
                item->setValue(Value(usable ? cached : fallbackArtworkURL), property);
                if (auto library = KZMediaLibrary::sharedMediaLibrary()) library->saveWithCompletion([](const NSErrorPtr&) {});
            });
        });
}
