// The transfer manager and the app's life and its user: background time, the suspended and resumed
// notices, and one failure alert at a time with a retry.

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_local_notification.h"

namespace {
// Looks up text in the main bundle by key. The MI_ and SH_ keys used below all go through here or
// through KZLocalizedFormat.
std::string localized(const std::string& key) {
    return NSBundle::mainBundle().localizedStringForKey(key);
}

// Result is empty when neither the item nor the copied values hold a title; callers put it into
// the message as it is.
std::string itemTitle(const KZDeviceMediaTransferPtr& transfer) {
    auto item = transfer->sourceMediaItem();
    std::string title = item ? item->title().value_or("") : std::string();
    // An item deleted from the library no longer tells its title: the copy made with the transfer does.
    if (title.empty()) {
        if (auto values = transfer->sourceMediaItemValues()) title = values->title().value_or("");
    }
    return title;
}

// Goes out at once rather than at a scheduled time, so callers decide beforehand whether a notice
// is wanted at all.
void presentNotice(const std::string& body, const std::string& action = "", ValueDictionary userInfo = {}) {
    auto notice = std::make_shared<UILocalNotification>();
    notice->setAlertBody(body);
    notice->setAlertAction(action);
    notice->setUserInfo(std::move(userInfo));
    UIApplication::sharedApplication()->presentLocalNotificationNow(notice);
}

// Builds the object behind an alert button. alertViewDidSelectItem gets it back when the button is
// chosen, so the keys here must match the ones read there. Devices are stored as identifiers and
// looked up again at that moment, since a device may have gone while the alert was open; the media
// item itself is kept as an object.
Value alertItem(const KZDeviceMediaTransferPtr& transfer, const std::string& title, const std::string& action) {
    auto destination = transfer->destinationDevice();
    auto source = transfer->sourceDevice();
    ValueDictionary item{{"title", Value(title)},
                         {"action", Value(action)},
                         {"srcItem", Value(transfer->sourceMediaItem())},
                         {"dstDeviceId", Value(destination ? destination->identifier() : std::string())},
                         {"srcDeviceId", Value(source ? source->identifier() : std::string())}};
    // Only a retry queues a new transfer, so only it carries the purpose and the properties. The
    // properties key is left out when there are none, and the reader then uses an empty
    // dictionary.
    if (action == "retry") {
        item["purpose"] = Value(static_cast<unsigned>(transfer->purpose()));
        if (auto properties = transfer->retryProperties(); !properties.empty()) item["properties"] = Value(std::move(properties));
    }
    return Value(item);
}
}  // namespace

// Compares the whole mask, not single bits: a mix of purposes matches no case and becomes
// "Transfer" or "Transfers". Only a count of 1 gives the singular, so 0 reads "Uploads"; the
// sharing and collection nouns ignore the count.
std::string KZDeviceMediaTransferManager::purposeNoun(int purposeMask, std::size_t count) {
    const bool one = count == 1;
    switch (purposeMask) {
    case KZDeviceMediaTransferPurposeUpload: return one ? "Upload" : "Uploads";
    case KZDeviceMediaTransferPurposeSharing: return "Sharing";
    case KZDeviceMediaTransferPurposeAddToCollection: return "Add To Collection";
    case KZDeviceMediaTransferPurposeDownload: return one ? "Download" : "Downloads";
    default: return one ? "Transfer" : "Transfers";
    }
}

// A manager made with its constructor alone has no organizer and so never asks for background
// time.
bool KZDeviceMediaTransferManager::shouldBeginBackgroundTask() const {
    return transferOrganizer_ && transferOrganizer_->hasRunningTransfers();
}

void KZDeviceMediaTransferManager::enteredBackground() {
    if (!shouldBeginBackgroundTask()) return;
    auto settings = KZApplicationSettings::sharedInstance();
    const bool infinite = settings->infiniteBackgroundTaskEnabled();
    // The handlers may outlive the manager, so they hold it weakly and do nothing once it is gone.
    std::weak_ptr<KZDeviceMediaTransferManager> weakSelf = self();
    auto expiration = [weakSelf, infinite] {
        auto manager = weakSelf.lock();
        if (!manager) return;
        // Purposes and count are read before the pause, so that the notice describes the transfers
        // as they stood when time ran out.
        const int purposes = manager->allTransfersPurpose();
        const std::size_t count = manager->allTransfers().size();
        manager->pauseAllTransfers();
        if (KZApplicationSettings::sharedInstance()->notifyWhenTransferInterrupted()) {
            manager->showSuspendedTransfersLocalNotification(purposes, count);
        }
        // An ordinary task is over once it has expired; clearing the identifier keeps
        // willEnterForeground from ending it again. An infinite task keeps its identifier, so
        // willEnterForeground still ends it.
        if (!infinite) manager->backgroundTaskID_ = KZBackgroundTaskInvalid;
    };
    auto tasks = KZBackgroundTaskManager::sharedManager();
    if (infinite) {
        backgroundTaskID_ = tasks->beginInfiniteBackgroundTaskWithStartHandler(
            [weakSelf] {
                // Counterpart of the pause in the expiration handler: when the infinite task
                // starts, the transfers go on.
                if (auto manager = weakSelf.lock()) manager->resumeAllTransfers();
            },
            expiration);
    } else {
        backgroundTaskID_ = tasks->beginBackgroundTaskWithExpirationHandler(expiration);
    }
    // No background time was granted, so the transfers are paused right away, without the
    // suspended notice.
    if (backgroundTaskID_ == KZBackgroundTaskInvalid) pauseAllTransfers();
}

// Ends the task begun in enteredBackground, if one is still held. It resumes nothing itself;
// restoring is started from applicationDidBecomeActive.
void KZDeviceMediaTransferManager::willEnterForeground() {
    if (backgroundTaskID_ == KZBackgroundTaskInvalid) return;
    KZBackgroundTaskManager::sharedManager()->endBackgroundTask(backgroundTaskID_);
    backgroundTaskID_ = KZBackgroundTaskInvalid;
}

void KZDeviceMediaTransferManager::applicationDidBecomeActive() {
    UIApplication::sharedApplication()->cancelAllLocalNotifications();
    handleTransferDeserializeWithGUINotification();
    handleApplicationIdleTimer();
}

void KZDeviceMediaTransferManager::applicationWillTerminate() {
    pauseAndSerializeAllTransfers();
}

void KZDeviceMediaTransferManager::showSuspendedTransfersLocalNotification(int purposeMask, std::size_t count) {
    presentNotice(KZStringWithFormat("%@ suspended due to app inactivity.", {Value(purposeNoun(purposeMask, count))}), "Resume",
                  {{"KZTransferSuspendedLocalNotificationID", Value("")}});
}

void KZDeviceMediaTransferManager::showResumedTransfersLocalNotification(int purposeMask, std::size_t count,
                                                                         bool allDevicesConnected) {
    KZNotificationManager::showNotificationWithMessage(KZStringWithFormat(
        "%@ resumed. %@",
        {Value(purposeNoun(purposeMask, count)), Value(allDevicesConnected ? "" : "Waiting for connection.")}));
}

// Shows the failure now or stores it until the open alert is closed. If A, B and C fail in turn, A
// is shown while B and C wait; closing A shows B and leaves C.
void KZDeviceMediaTransferManager::handleFailedTransfer(const KZDeviceMediaTransferPtr& transfer) {
    if (tryShowAlertForTransferFail(transfer)) return;
    std::lock_guard lock(failedTransfersMutex_);
    failedTransfers_.push_back(transfer);
}

// Counts the waiting failures only; the one on screen is not in the list.
std::size_t KZDeviceMediaTransferManager::failedTransfersCount() const {
    std::lock_guard lock(failedTransfersMutex_);
    return failedTransfers_.size();
}

// Picks title, message and buttons by the kind of failure, testing the most specific first. False
// means that another alert is already up, and the caller must then keep the transfer for later.
bool KZDeviceMediaTransferManager::tryShowAlertForTransferFail(const KZDeviceMediaTransferPtr& transfer) {
    if (alertView_) return false;
    const auto error = transfer->error();
    const std::string title = itemTitle(transfer);
    // Tested ahead of the fail reason, so for a cloud source this error decides the alert whatever
    // reason is set. It offers a close button and no retry.
    if ((transfer->sourceDeviceType() & KZDeviceType_Cloud) && error && error->code() == 404) {
        return tryShowAlertWithTitle(localized("MI_TRANSFER_CLOUD_FAIL_TITLE"), localized("MI_TRANSFER_CLOUD_FAIL_MSG"), {},
                                     Value(localized("SH_OK")));
    }
    if (transfer->failReason() == KZDeviceMediaTransferFailReasonSourceItemNotValid &&
        (transfer->type() & KZDeviceMediaTransferTypeDownload)) {
        // Nothing to retry: the item is gone from the device it came from.
        auto source = transfer->sourceDevice();
        // The type is a set of bits: the condition above accepts any transfer with a download
        // part, while this comparison holds for a pure download only. One that also uploads gets
        // the general transfer title.
        const char* heading = transfer->type() == KZDeviceMediaTransferTypeDownload ? "MI_DOWNLOAD_FAILED_TITLE" : "MI_TRANSFER_FAILED_TITLE";
        return tryShowAlertWithTitle(localized(heading),
                                     KZLocalizedFormat("MI_TRANSFER_FAILED_MSG_SOURCE_GONE", {Value(title), Value(source ? source->name() : std::string())}),
                                     {}, Value(localized("SH_OK")));
    }
    if (transfer->failReason() == KZDeviceMediaTransferFailReasonNoSpace) {
        std::string notice;
        bool shown;
        // Tells which side is full. Only a failure in the upload part blames the destination; a
        // transfer that both downloads and uploads but failed while downloading reports a lack of
        // space on this device.
        if ((transfer->type() & KZDeviceMediaTransferTypeUpload) &&
            transfer->failingComponent() == KZDeviceMediaTransferComponentUpload) {
            const char* format = (transfer->destinationDeviceType() & KZDeviceType_Cloud) ? "MI_UL_FAILED_NO_SPACE_CLOUD"
                                                                                         : "MI_UL_FAILED_NO_SPACE";
            notice = localized("MI_UL_FAILED_NO_SPACE_NOTIFICATION");
            shown = tryShowAlertWithTitle(localized("MI_UPLOAD_FAILED_TITLE"), KZLocalizedFormat(format, {Value(title)}), {},
                                          Value(localized("SH_CANCEL")));
        } else {
            const std::string model = KZDeviceUIUtils::deviceModelName(false);
            notice = KZLocalizedFormat("MI_DL_FAILED_NO_SPACE_NOTIFICATION", {Value(model)});
            shown = tryShowAlertWithTitle(localized("MI_DOWNLOAD_FAILED_TITLE"),
                                          KZLocalizedFormat("MI_DL_FAILED_NO_SPACE", {Value(title), Value(model), Value(model)}),
                                          {}, Value(localized("SH_OK")));
        }
        // The alert can't be seen while the app is not in front, so a local notice goes out in
        // addition to it, if the user's setting allows.
        const auto appState = UIApplication::sharedApplication()->applicationState();
        if (appState != UIApplicationState::Active && KZApplicationSettings::sharedInstance()->notifyWhenTransferInterrupted()) {
            presentNotice(notice);
        }
        return shown;
    }
    std::string kind = "MI_TRANSFER";
    // A transfer with both parts counts as an upload here, as only a pure download matches the
    // first test.
    if (transfer->type() == KZDeviceMediaTransferTypeDownload) {
        kind = "MI_DOWNLOAD";
    } else if (transfer->type() & KZDeviceMediaTransferTypeUpload) {
        kind = "MI_UPLOAD";
    }
    const char* format = "MI_TRANSFER_FAILED_MSG_DL";
    // The message follows the part that failed, not the type. An upload that fails in its upload
    // part without Wi-Fi gets the NO_WIFI text; one that fails while downloading keeps the DL
    // text.
    if (transfer->failingComponent() == KZDeviceMediaTransferComponentUpload) {
        format = KZReachability::wifiAvailable() ? "MI_TRANSFER_FAILED_MSG_UL" : "MI_TRANSFER_FAILED_MSG_UL_NO_WIFI";
    }
    // The only alert with a retry, and the only one whose close button carries an action, so
    // closing it is reported to the event tracker.
    return tryShowAlertWithTitle(localized("MI_TRANSFER_FAILED_TITLE"),
                                 KZLocalizedFormat(format, {Value(localized(kind)), Value(title)}),
                                 {alertItem(transfer, localized("MI_TRANSFER_FAILED_RETRY"), "retry")},
                                 alertItem(transfer, localized("SH_CANCEL"), "cancel"));
}

// Takes the single alert slot, or returns false if it is in use. The manager must be owned by a
// shared_ptr, because it hands itself over as the delegate.
bool KZDeviceMediaTransferManager::tryShowAlertWithTitle(const std::string& title, const std::string& message,
                                                         const std::vector<Value>& options, const Value& cancel) {
    if (alertView_) return false;
    auto alert = std::make_shared<KZAlertView>();
    alert->setDelegate(std::static_pointer_cast<KZAlertViewDelegate>(self()));
    alert->setTitle(title);
    alert->setMessage(message);
    alert->setObjects(options);
    // A plain text stands for a close button: the wrapper shows an item's "title".
    alert->setCancelObject(cancel.isString() ? Value(ValueDictionary{{"title", cancel}}) : cancel);
    // The slot is taken before the alert is shown, since showing waits for the main queue. A
    // failure arriving in between finds it occupied and is stored.
    alertView_ = alert;
    DispatchQueue::main()->async([alert] { alert->show(); });
    return true;
}

void KZDeviceMediaTransferManager::showNextAlert() {
    KZDeviceMediaTransferPtr next;
    {
        // The lock covers only the removal. It must be released before the block further down,
        // which locks the same non-recursive mutex to put the transfer back.
        std::lock_guard lock(failedTransfersMutex_);
        if (failedTransfers_.empty()) return;
        next = failedTransfers_.front();
        failedTransfers_.erase(failedTransfers_.begin());
    }
    if (!tryShowAlertForTransferFail(next)) {
        std::lock_guard lock(failedTransfersMutex_);
        // Goes to the end of the list, so a refused transfer loses its turn: A, B becomes B, A.
        failedTransfers_.push_back(next);
    }
}

void KZDeviceMediaTransferManager::alertViewDidSelectItem(KZAlertView& alert, const Value& item) {
    // Ignores an alert that no longer holds the slot, which would otherwise free it while another
    // is showing.
    if (alertView_.get() != &alert) return;
    const std::string action = item["action"].stringValue();
    auto devices = KZDeviceManager::deviceManager();
    auto sourceItem = item["srcItem"].asObjectOf<KZMediaItem>();
    auto destination = devices->deviceForIdentifier(item["dstDeviceId"].stringValue());
    if (action == "cancel") {
        if (auto tracker = KZEventTracker::sharedTracker()) {
            // The destination tells the direction: the local device ends a download, anything else
            // an upload.
            if (destination && destination->type() == KZDeviceType_Local) {
                tracker->endDownloadWithSourceMediaItem(sourceItem, devices->deviceForIdentifier(item["srcDeviceId"].stringValue()));
            } else {
                tracker->endUploadWithSourceMediaItem(sourceItem, destination);
            }
        }
    } else if (action == "retry" && destination && sourceItem) {
        const Value& properties = item["properties"];
        destination->queueTransferForMediaItem(sourceItem, properties.isDictionary() ? *properties.asDictionary() : ValueDictionary{},
                                               static_cast<int>(item["purpose"].integerValue()));
    }
    // The slot must be free before the next alert is tried; otherwise the waiting transfer would
    // be refused and put back, with nothing shown.
    alertView_.reset();
    showNextAlert();
}
