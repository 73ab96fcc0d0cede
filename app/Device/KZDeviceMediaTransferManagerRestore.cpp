// The transfer manager's restore flow: loading the saved lists at activation and cloud sign-in, the
// first-resume prompt, the resumed notice, and what sign-out and sign-in do to the lists.

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"

namespace {
// Only the presence of this key counts: the prompt is shown while nothing is stored under it, and
// the stored text is not read here.
const char* const kFirstTimeTransferResumalKey = "firstTimeTransferResumal";

// Turns unlimited background time on when the user accepts the first-resume prompt.
class FirstResumePromptDelegate : public UIAlertViewDelegate {
public:
    void alertViewDidDismissWithButtonIndex(UIAlertView& alert, long buttonIndex) override {
        // SH_OK is the one button besides cancel, so another index means the user accepted.
        // Cancelling leaves the setting as it was.
        if (buttonIndex != alert.cancelButtonIndex()) KZApplicationSettings::sharedInstance()->setInfiniteBackgroundTaskEnabled(true);
    }
};

bool deviceIsConnected(const std::string& identifier) {
    auto device = KZDeviceManager::deviceManager()->deviceForIdentifier(identifier);
    return device && device->state() == KZDeviceState_Connected;
}
}  // namespace

// Loading is allowed only into empty lists, or saved entries would join transfers that are already
// there. Entries still pending for an unknown device do not block it, as deserializeTransfers
// replaces them.
bool KZDeviceMediaTransferManager::shouldDeserializeTransfers() const {
    auto organizer = transferOrganizer_;
    return organizer && !organizer->hasRunningTransfers() && !organizer->hasWaitingTransfers() &&
           !organizer->hasInactiveTransfers() && organizer->hasSerializedTransfersInPersistentStorage();
}

void KZDeviceMediaTransferManager::addInactiveTransfersToCache() {
    auto organizer = transferOrganizer_;
    if (!organizer) return;
    std::lock_guard lock(organizer->lock());
    for (const auto& transfer : organizer->inactiveTransfers()) transferCache_->addTransfer(transfer, transfer->sourceMediaItem());
}

// Refreshes the lists already in memory or loads the saved ones. After a load the user sees at
// most one thing: the prompt the first time, the resumed notice later. With notify false neither
// appears and the key stays unset, so the prompt can still come at a later load.
void KZDeviceMediaTransferManager::handleTransferDeserializeWithGUINotification() {
    if (!transferOrganizer_) setupTransferOrganizer();
    auto organizer = transferOrganizer_;
    if (!shouldDeserializeTransfers()) {
        organizer->refreshTransfers();
        return;
    }
    const auto infos = organizer->serializedTransfersInfo();
    organizer->deserializeTransfers();
    organizer->activateInactiveTransfers();
    addInactiveTransfersToCache();

    auto settings = KZApplicationSettings::sharedInstance();
    auto defaults = NSUserDefaults::standardUserDefaults();
    const bool notify = settings->notifyWhenTransferInterrupted() && !settings->infiniteBackgroundTaskEnabled();
    if (!defaults->objectForKey(kFirstTimeTransferResumalKey) && notify) {
        // Stored before the alert is shown, so the prompt does not return even if it is never
        // answered.
        defaults->setObject(Value("not_first_time"), kFirstTimeTransferResumalKey);
        defaults->synchronize();
        auto& bundle = NSBundle::mainBundle();
        static auto prompt = std::make_shared<FirstResumePromptDelegate>();
        auto alert = std::make_shared<UIAlertView>(bundle.localizedStringForKey("BT_FIRST_RESUME_ALERT_TITLE"),
                                                   bundle.localizedStringForKey("BT_FIRST_RESUME_ALERT_MESSAGE"), prompt,
                                                   bundle.localizedStringForKey("SH_CANCEL"),
                                                   std::vector<std::string>{bundle.localizedStringForKey("SH_OK")});
        alert->show();
        return;
    }
    if (notify) evaluateResumingTransfers(4, infos);
}

// Waits for the devices of all saved transfers before showing the notice. Called with 4, it checks
// at once and up to four times more, 0.5 seconds apart. After about 2 seconds the notice is shown
// anyway, with allConnected false if a device is still away.
void KZDeviceMediaTransferManager::evaluateResumingTransfers(int retries, const std::vector<KZSerializedTransferInfo>& infos) {
    bool allConnected = true;
    for (const auto& info : infos) {
        if (!deviceIsConnected(info.destinationDeviceIdentifier()) || !deviceIsConnected(info.resolvedSourceDeviceIdentifier())) {
            allConnected = false;
            break;
        }
    }
    if (allConnected || retries == 0) {
        int purposes = 0;
        for (const auto& info : infos) purposes |= info.purpose();
        showResumedTransfersLocalNotification(purposes, infos.size(), allConnected);
        return;
    }
    // The timer holds no strong reference, so the retries end if the manager is destroyed
    // meanwhile. The infos are copied, as the caller's vector is gone when the timer fires.
    std::weak_ptr<KZDeviceMediaTransferManager> weakSelf = self();
    // A run-loop timer, so the retries follow the run-loop clock.
    NSRunLoop::mainRunLoop().addTimer(NSTimer::timerWithTimeInterval(0.5, false, [weakSelf, retries, infos](NSTimer&) {
        if (auto manager = weakSelf.lock()) manager->evaluateResumingTransfers(retries - 1, infos);
    }));
}

// Saving comes before the reset, which lets go of the organizer and its lists. Afterwards
// transferOrganizer_ is null until setupTransferOrganizer runs again.
void KZDeviceMediaTransferManager::serializeAndCleanUpTransferOrganizerAndTransferCache() {
    transferCache_->removeAllTransfers();
    pauseAndSerializeAllTransfers();
    transferOrganizer_.reset();
    topPriorityTransfer_.reset();
}

// Each organizer saves under its own user GUID. The old one is therefore saved and dropped first,
// and the restore then sets up a new one and loads what is stored for that.
void KZDeviceMediaTransferManager::cloudDeviceUserSignedIn() {
    if (transferOrganizer_) serializeAndCleanUpTransferOrganizerAndTransferCache();
    handleTransferDeserializeWithGUINotification();
}

void KZDeviceMediaTransferManager::cloudDeviceUserSignedOut() {
    serializeAndCleanUpTransferOrganizerAndTransferCache();
    // Transfers queued before the next restore need lists to run in: those of no cloud user. What those
    // lists hold already is loaded first, or the next save would drop it.
    setupTransferOrganizer();
    // Unlike sign-in, this restore shows neither the prompt nor the resumed notice.
    if (!shouldDeserializeTransfers()) return;
    transferOrganizer_->deserializeTransfers();
    transferOrganizer_->activateInactiveTransfers();
    addInactiveTransfersToCache();
}
