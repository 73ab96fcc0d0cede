// The video player screen's actions: upload and share buttons, the item's transfers and the switch to
// and from a cast receiver with its errors.
#include <algorithm>
#include <utility>

#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"
#include "app/TranscodingManager/KZAssetConverter.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"

namespace {

// Has to match the spelling in allowedActions() exactly, or the upload button stays disabled for
// every item.
constexpr const char* kPlayerUploadAction = "zozOzivaz";
constexpr const char* kPlayerShareAction = "share";

// The list holds std::string values, so the search compares characters and not addresses. It is
// case-sensitive.
bool isPlayerActionAllowed(const char* action) {
    const auto& actions = KZVideoPlayerViewController::allowedActions();
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

}  // namespace

// Returns an empty list without an item or a cloud device, so callers can go straight to testing
// its size. The same list decides whether the button shows an upload in progress and which
// transfer a cancel applies to.
std::vector<KZDeviceMediaTransferPtr> KZVideoPlayerViewController::cloudTransfersOfPlayerItem(const KZMediaItemPtr& item) {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    if (!item || !cloud) return {};
    return KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item, cloud, 2);
}

void KZVideoPlayerViewController::videoUIAddTools() {
    if (!userInterface_) return;
    // The top bar's transfer bar follows the item the menu is for.
    userInterface_->transferProgressView()->setMediaItem(currentItem());
    // An item without actions gets no tools button, so the person is not offered an empty menu.
    userInterface_->setShowsToolsButton(KZPlayerScreenServices::shared().toolsMenuHasActions(currentItem()));
}

// Without a current item nothing opens and playback is left untouched. Otherwise the order is
// anchor, pause on the phone, list of actions, and last the menu with its two callbacks.
void KZVideoPlayerViewController::videoUIShowTools(const UIButtonPtr& toolsButton) {
    auto item = currentItem();
    if (!item) return;
    // Prefers the button that was passed, then the overlay's own, and ends up null if there is
    // neither.
    const UIViewPtr anchor = toolsButton ? toolsButton : userInterface_ ? userInterface_->toolsButton() : nullptr;
    // On the phone the menu covers the picture: a playing item waits for it.
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad &&
        player_->playbackState() == KZMediaPlaybackStatePlaying) {
        // Pause and flag belong together inside this test. A video that was already paused does
        // not enter it, so the flag stays false and the end of the action leaves the video paused.
        pause();
        flags_.videoDidPauseOnToolsAction = true;
    }
    // A video downloaded while it played lies on the phone now: no download is offered for it again.
    std::vector<std::string> actions;
    // Keeps the order of allowedActions(). If that list were share, download, rename and the item
    // had been downloaded, the menu would get share, rename.
    for (const auto& action : allowedActions())
        if (!(mediaItemDownloaded_ && action == "download")) actions.push_back(action);
    // The menu service holds both callbacks and may call them after the screen is gone; each then
    // fails to lock the pointer and does nothing.
    auto self = weakSelf();
    KZPlayerScreenServices::shared().showToolsMenu(
        item, anchor, std::dynamic_pointer_cast<UIViewController>(shared_from_this()), actions,
        [self](const std::string& action) {
            if (auto screen = self.lock()) screen->onToolsMenuActionWillBegin(action);
        },
        [self](const std::string& action, bool success) {
            if (auto screen = self.lock()) screen->onToolsMenuActionEnd(action, success);
        });
}

// The answer for bookmarkAdd depends on the cloud sign-in at the moment of the call, so it must be
// asked when the action begins and not remembered from earlier.
bool KZVideoPlayerViewController::shouldPausePlaybackForToolsMenuAction(const std::string& action) {
    return action == "share" || action == "rename" || action == "reportPlaybackProblem" ||
           (action == "bookmarkAdd" && !KZDeviceUIUtils::isUserSignedInToCloud());
}

void KZVideoPlayerViewController::onToolsMenuActionWillBegin(const std::string& action) {
    // The phone paused when the menu showed; the tablet pauses only for actions that cover the picture.
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad) return;
    // Same pairing of pause and flag as in videoUIShowTools. The two tests of the device idiom are
    // opposites, so for one menu only one of the places can pause.
    if (shouldPausePlaybackForToolsMenuAction(action) && player_->playbackState() == KZMediaPlaybackStatePlaying) {
        pause();
        flags_.videoDidPauseOnToolsAction = true;
    }
}

// Settles what the menu changed. The exchange below reads and clears the pause flag in one step,
// so a second call cannot resume again; the flag is cleared even when autoPausedAtEnd keeps the
// video still.
void KZVideoPlayerViewController::onToolsMenuActionEnd(const std::string& action, bool success) {
    // The screen was already finishing while the action ran. Closing is carried on and the rest is
    // skipped, since it would start playback again.
    if (flags_.done) {
        done(nullptr);
        return;
    }
    // Only a video paused for the menu plays on: one the person paused stays paused.
    if (std::exchange(flags_.videoDidPauseOnToolsAction, false) && !flags_.autoPausedAtEnd) play();
    // The title is read back from the item, whether or not the rename succeeded, so the overlay
    // shows what the item really holds. A missing title becomes empty text.
    if (action == "rename" && currentItem()) userInterface_->setTitle(currentItem()->title().value_or(""));
    if (action == "download" && success && flags_.didPauseAllTransfers)
        KZNotificationManager::showNotificationWithMessage(NSLocalizedString("MP_DOWNLOAD_PAUSED"));
    if (orientationChangedWhileInBackground_) userInterface_->noteScreenOrientationDidChange();
    userInterface_->notifyToolsDidDisappear();
}

void KZVideoPlayerViewController::videoUIDismissTools() {
    // The menu is dismissed even when there is no overlay; only the notice to the overlay depends
    // on one.
    KZPlayerScreenServices::shared().dismissToolsMenu();
    if (userInterface_) userInterface_->notifyToolsDidDisappear();
}

void KZVideoPlayerViewController::didShowDeviceSelectorForChromeCastView(KZChromeCastView&) {
    // Has to be undone by the matching hide callback below, otherwise the controls would no longer
    // hide by themselves after the chooser closes.
    if (userInterface_) userInterface_->setAutoHidingEnabled(false);
}

void KZVideoPlayerViewController::didHideDeviceSelectorForChromeCastView(KZChromeCastView&) {
    if (userInterface_) userInterface_->setAutoHidingEnabled(true);
}

void KZVideoPlayerViewController::updateActionListOverlay() {
    if (!userInterface_) return;
    auto item = currentItem();
    if (isPlayerActionAllowed(kPlayerUploadAction) && item) {
        // Both flags start from false, so each case below only raises what applies.
        // mediaItemUploaded_ is deliberately absent here, because a finished upload must survive
        // the refresh.
        mediaItemUploadEnabled_ = false;
        mediaItemUploading_ = false;
        // The order of the cases matters. An item that can be uploaded gets enabled only; one that
        // cannot, but has a cloud transfer, gets enabled and uploading; one with neither that lies
        // in the cloud counts as uploaded. Enabled stays true during an upload because
        // videoUIUpload then offers to cancel it.
        if (KZMediaActionUtils::canUploadMediaEntity(item) && !mediaItemUploaded_) {
            mediaItemUploadEnabled_ = true;
        } else if (!cloudTransfersOfPlayerItem(item).empty()) {
            mediaItemUploadEnabled_ = true;
            mediaItemUploading_ = true;
        } else if (item->deviceTypeMask() & KZDeviceType_Cloud) {
            // The mask is a set of bits, so an item that lies in the cloud and on other devices
            // passes too. This marks it as uploaded although the screen saw no upload finish.
            mediaItemUploaded_ = true;
        }
        // All four values are sent after the cases are settled, so the overlay does not keep a
        // leftover from an earlier state.
        userInterface_->setUploadEnabled(mediaItemUploadEnabled_);
        userInterface_->setUploadUploading(mediaItemUploading_);
        userInterface_->setUploadUploaded(mediaItemUploaded_);
        userInterface_->setUploadProgress(mediaItemUploadProgress_);
    } else {
        userInterface_->setUploadEnabled(false);
    }
    // The conditions are evaluated from left to right, so canShareMediaEntity is reached only with
    // an item.
    userInterface_->setShareEnabled(isPlayerActionAllowed(kPlayerShareAction) && item && KZMediaActionUtils::canShareMediaEntity(item));
}

void KZVideoPlayerViewController::videoUIUpload() {
    auto item = currentItem();
    if (!item) return;
    // Relies on the flags left by the last updateActionListOverlay, so that method has to run
    // after each change of the item's transfers for the tap to match what the button shows.
    if (mediaItemUploading_) {
        showAlert(NSLocalizedString("VAV_UPLOADING_TITLE"), NSLocalizedString("VAV_UPLOADING_MESSAGE"), NSLocalizedString("SH_OK"),
                  {NSLocalizedString("SH_CANCEL_UPLOAD")}, [item](long index) {
                      // Index 0 is the OK button and index 1 the first of the other titles, here
                      // the one that cancels the upload. Anything but 1 leaves the upload running.
                      if (index != 1) return;
                      // Only the item's one upload to the cloud: its other transfers (a download) go on.
                      const auto transfers = cloudTransfersOfPlayerItem(item);
                      // The list is fetched when the alert is answered, not when it is shown,
                      // because transfers can change in between. With none left there is nothing
                      // to cancel, and with two or more nothing is cancelled, as it would be
                      // unclear which one is meant.
                      if (transfers.size() == 1) transfers.front()->cancel();
                  });
    } else if (mediaItemUploaded_) {
        showAlert(NSLocalizedString("VAV_UPLOADED_TITLE"), NSLocalizedString("VAV_UPLOADED_MESSAGE"), NSLocalizedString("SH_OK"), {},
                  nullptr);
    } else {
        auto screen = std::dynamic_pointer_cast<UIViewController>(shared_from_this());
        // Tracked before the upload action runs, so the begin event comes ahead of anything the
        // upload itself reports.
        KZEventTracker::sharedTracker()->beginUploadWithTrigger(4, firstAvailableUIContextInfo(screen), item,
                                                               KZDeviceManager::deviceManager()->cloudDevice());
        KZMediaActionUtils::performUploadAction(KZMediaEntityActionSet::actionSetWithEntities({item}), screen, nullptr);
    }
}

void KZVideoPlayerViewController::videoUIShare() {
    auto item = currentItem();
    if (!item) return;
    auto self = weakSelf();
    // The callback may come later, so it holds the screen weakly but the item strongly: the item
    // is needed as the fallback when there is an error or no merged item. If the screen has gone
    // by then, nothing is shared.
    KZMediaItemUIUtils::revirtualizeMediaItem(item, [self, item](const KZMediaItemPtr& merged, const NSErrorPtr& error) {
        auto screen = self.lock();
        if (!screen) return;
        KZPlayerScreenServices::shared().shareMediaItem(!error && merged ? merged : item, screen);
    });
}

bool KZVideoPlayerViewController::isTransferOfCurrentItem(const KZDeviceMediaTransferPtr& transfer) const {
    auto item = currentItem();
    // Leaves the comparison to the manager instead of comparing pointers here; without a current
    // item the manager is not asked.
    return item && KZDeviceMediaTransferManager::sharedManager()->isTransferOfMediaItem(transfer, item);
}

// Every change of a transfer of the item refreshes the buttons: a waiting upload shows as uploading, a
// cancelled or failed one frees the upload button again.
void KZVideoPlayerViewController::transferStateDidChange(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    if (!isTransferOfCurrentItem(transfer)) return;
    // Only a finished transfer changes the lasting flags. Every other state still goes on to the
    // refresh below.
    if (transfer->state() == KZDeviceMediaTransferStateDone) {
        // The destination is tested first, so a finished transfer to the cloud counts as an upload
        // whatever its type. A download is noted only if it did not go to the cloud.
        if (transfer->destinationDeviceType() & KZDeviceType_Cloud) mediaItemUploaded_ = true;
        else if (transfer->type() == KZDeviceMediaTransferTypeDownload) mediaItemDownloaded_ = true;
    }
    updateActionListOverlay();
}

void KZVideoPlayerViewController::transferProgressDidChange(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    // Progress of transfers with other destinations is dropped, because the stored value feeds the
    // upload button alone.
    if (!isTransferOfCurrentItem(transfer) || !(transfer->destinationDeviceType() & KZDeviceType_Cloud)) return;
    mediaItemUploadProgress_ = static_cast<float>(transfer->progressValue());
    updateActionListOverlay();
}

// ---- Cast receivers ----

std::string KZVideoPlayerViewController::chromeCastPlaybackSessionID() {
    // Only a found id ends the search. While the asset is missing or its URL has no cc_sid, each
    // call looks again and so picks up the id once a suitable asset is loaded.
    if (chromeCastPlaybackSessionID_.empty())
        if (auto asset = player_->asset()) {
            const ValueDictionary parameters = urlParametersAsDictionaryReplacingEscapes(asset->URL(), true);
            auto it = parameters.find("cc_sid");
            // For a URL with the query cc_sid=ab12 the cached id becomes ab12. A missing or
            // non-string parameter leaves the cache empty.
            if (it != parameters.end() && it->second.isString()) chromeCastPlaybackSessionID_ = it->second.stringValue();
        }
    return chromeCastPlaybackSessionID_;
}

void KZVideoPlayerViewController::selectedChromeCastDeviceWillChange(const NSNotification& notification) {
    // A position already set is kept, whether it came from outside or from an earlier change whose
    // reload has not used it up.
    if (initialPlaybackPositionOverride_ >= 0) return;
    double position = 0;
    auto old = notification.userInfo.find(KZChromeCastOldStreamPositionKey);
    if (old != notification.userInfo.end() && old->second.isNumber()) position = static_cast<float>(old->second.doubleValue());
    // A receiver position of 0 is treated like a missing one. If the receiver reported 93.5, then
    // 93.5 is kept; if it reported 0 while the player here stands at 12, the result is 12.
    if (position == 0) position = player_->currentPlaybackTime();
    // Playback here resumes where the receiver was, whatever the item's device: every engine seeks to the
    // start position exactly, so no key frame before it is needed.
    initialPlaybackPositionOverride_ = position;
}

void KZVideoPlayerViewController::selectedChromeCastDeviceDidChange(const NSNotification& notification) {
    // Stays null when the notification names no device, which below means that playback returns to
    // this device.
    NSObjectPtr device;
    auto it = notification.userInfo.find(KZChromeCastSelectedDeviceKey);
    if (it != notification.userInfo.end()) device = it->second.asObject();
    // The receiver was dropped while the error alert was up, normally by the alert's own cancel
    // button. The cast state is cleared without a reload, since the alert's handler itself decides
    // whether to play on or close.
    if (showingChromecastAlert_ && !device) {
        showingChromecastAlert_ = false;
        chromeCastPlaybackDevice_.reset();
        chromeCastPlaybackSessionID_.clear();
        return;
    }
    auto item = currentItem();
    auto itemDevice = item ? item->device() : nullptr;
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    // Compared by identifier, so two objects that describe the same cloud device still match.
    const bool cloudItem = itemDevice && cloud && itemDevice->identifier() == cloud->identifier();
    const unsigned homeTypes = KZDeviceType_Local | KZDeviceType_PC | KZDeviceType_Mobile | KZDeviceType_Ruzizo;
    // Only an item on one of the home device types, and not on the cloud device, has to be checked
    // for the receiver first. Other items, and a null device, go straight to the switch below.
    if (device && item && itemDevice && !cloudItem && (itemDevice->type() & homeTypes)) {
        auto self = weakSelf();
        // The answer comes through the callback, hence the return after this call: falling through
        // would switch before the check is done. On an error the switch is not made and the screen
        // stays open, as exitPlayer is false.
        KZPlayerScreenServices::shared().isCastableMediaItem(item, [self, device](const NSErrorPtr& error) {
            auto screen = self.lock();
            if (!screen) return;
            if (error) screen->noteChromecastError(error, false);
            else screen->switchCastTarget(device);
        });
        return;
    }
    switchCastTarget(device);
}

void KZVideoPlayerViewController::switchCastTarget(const NSObjectPtr& device) {
    // The castability check can answer after the person has closed the player; starting the entry
    // again would then revive a finished screen.
    if (flags_.done) return;
    // Comes before the asset is cleared, so the handlers do not take the removal of the old asset
    // for an end or a failure of playback.
    unsubscribePlayerNotifications();
    player_->setAsset(nullptr);
    resumePlaying_ = true;
    // Copied before the entry is played again. With resumePlaying_ set just above, a video paused
    // before the switch would otherwise lose its pause.
    flags_.pauseOnPlayback = flags_.paused;
    // The id belongs to the old asset. Left in place, it would be returned unchanged, and
    // conversions for the new session would not match.
    chromeCastPlaybackSessionID_.clear();
    chromeCastPlaybackDevice_ = device;
    if (device) attachAsLoadOverride_ = true;
    playItemAtIndex(currentItemIndex_);
}

void KZVideoPlayerViewController::noteChromecastError(const NSErrorPtr& error, bool exitPlayer) {
    if (!error) return;
    auto item = currentItem();
    std::string title = NSLocalizedString("MP_NONCASTABLE_TITLE");
    std::string message = NSLocalizedString("MP_NONCASTABLE_MESSAGE");
    std::string cancel = NSLocalizedString("SH_OK");
    std::vector<std::string> others;
    bool offersUpload = false;
    // Codes count only within the cast error domain. A -3 from any other domain becomes 0 and
    // keeps the general non-castable text set above.
    const long code = error->domain() == KZChromeCastErrorDomain ? error->code() : 0;
    // Prefers the text carried by the error. The fallback is a localization key and not finished
    // text, so it is looked up here.
    auto description = [&](const std::string& fallback) {
        auto it = error->userInfo().find(NSLocalizedDescriptionKey);
        return it != error->userInfo().end() && it->second.isString() ? it->second.stringValue() : NSLocalizedString(fallback);
    };
    if (code == -3) {
        message = NSLocalizedString("MP_NONCASTABLE_MESSAGE_LOCAL");
    } else if (code == -2 || code == -4) {
        auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
        // For these two codes the alert depends on the item: if it can be uploaded, the alert
        // offers that; if a transfer to the cloud is already active, it only says so; otherwise
        // the general text stays.
        if (item && KZMediaActionUtils::canUploadMediaEntity(item)) {
            title = NSLocalizedString("MP_UPLOAD_REQUIRED_TITLE");
            message = NSLocalizedString(code == -4 ? "MP_UPLOAD_REQUIRED_CHROMECAST_ROTATED_ERROR" : "MP_UPLOAD_REQUIRED_CHROMECAST_FORMAT_ERROR");
            cancel = NSLocalizedString("SH_CANCEL");
            others = {NSLocalizedString("SH_UPLOAD")};
            offersUpload = true;
        } else if (item && cloud && KZMediaItemUIUtils::doesMediaItemHaveActiveTransfersToDevice(item, cloud)) {
            title = NSLocalizedString("MP_UPLOAD_REQUIRED_TITLE");
            message = NSLocalizedString("MP_UPLOADING_CHROMECAST_MESSAGE");
        }
    } else if (code == -1) {
        title = NSLocalizedString("MI_EXPORT_FAILED_TITLE");
        // A missing or non-string device name becomes empty text, so the message can still be
        // formatted.
        auto it = error->userInfo().find("deviceName");
        message = KZLocalizedFormat("CHROMECAST_LOAD_ERROR_MESSAGE",
                                    {Value(it != error->userInfo().end() && it->second.isString() ? it->second.stringValue() : "")});
    } else if (code == -5) {
        title = NSLocalizedString("MI_EXPORT_FAILED_TITLE");
        message = description("MI_EXPORT_FAILED_MESSAGE");
    } else if (code == -6) {
        title = NSLocalizedString("MI_EXPORT_NO_STORAGE_TITLE");
        message = description("MI_EXPORT_FAILED_MESSAGE");
    }
    // Has to be read before the pause below, which would hide whether the person had paused the
    // video already.
    const bool wasPaused = flags_.paused;
    // Must be raised before the alert can be answered, because cancelling drops the receiver, and
    // selectedChromeCastDeviceDidChange checks this flag to avoid a reload.
    showingChromecastAlert_ = true;
    pause();
    auto self = weakSelf();
    showAlert(title, message, cancel, others, [self, exitPlayer, wasPaused, offersUpload, item](long index) {
        auto screen = self.lock();
        if (!screen) return;
        // Index 0 is the cancel button, whatever its title. With exitPlayer false and a video that
        // was running, the receiver is dropped and playback resumes; a video that was paused stays
        // paused.
        if (index == 0) {
            KZPlayerScreenServices::shared().selectCastDevice(nullptr);
            if (exitPlayer) screen->done(nullptr);
            else if (!wasPaused) screen->play();
        } else if (offersUpload && item) {
            // Taken before done, since the screen may no longer have a presenter after its
            // dismissal. The upload needs a controller that remains; without one it is started on
            // the item directly.
            auto presenter = screen->presentingViewController();
            screen->done(nullptr);
            KZEventTracker::sharedTracker()->beginUploadWithTrigger(16, firstAvailableUIContextInfo(screen), item,
                                                                   KZDeviceManager::deviceManager()->cloudDevice());
            if (presenter) KZMediaActionUtils::performUploadAction(KZMediaEntityActionSet::actionSetWithEntities({item}), presenter, nullptr);
            else KZMediaActionUtils::uploadMediaItem(item);
        }
        // Lowered last, so that it is still raised when the receiver is dropped above. The change
        // handler may have lowered it already, which does no harm.
        screen->showingChromecastAlert_ = false;
    });
}

// ---- Conversion of the item for the receiver ----

void KZVideoPlayerViewController::exportStatusDidChange(const NSNotification& notification) {
    auto converter = notification.object.asObjectOf<KZAssetConverter>();
    // Asks for the session id through the method, not the field, so a notification that arrives
    // before anyone else needed the id still finds it.
    if (!converter || converter->purpose() != 1 || converter->conversionIdentifier() != chromeCastPlaybackSessionID() ||
        !userInterface_)
        return;
    switch (converter->status()) {
    case KZAssetConverterStatusConverting:
        // The value and the message are set before the progress view is made visible, so it does
        // not appear with those of an earlier operation.
        userInterface_->setProgress(0, false);
        userInterface_->setProgressMessage(NSLocalizedString("MP_OPTIMIZING_TO_CAST"));
        userInterface_->setProgressVisible(true, true);
        break;
    case KZAssetConverterStatusCompleted:
        // Passes -1 in place of a fraction and empties the message, but leaves the visibility as
        // it is; nothing in this case hides the progress view.
        userInterface_->setProgress(-1, false);
        userInterface_->setProgressMessage("");
        break;
    case KZAssetConverterStatusFailed: {
        auto error = converter->error();
        // A conversion that ran out of space is stored under code -6, and every other failure,
        // including one without an error object, under -5. noteChromecastError tells the two codes
        // apart by title and shows the description stored with them.
        if (error && error->code() == -8) {
            const std::string model = KZDeviceUIUtils::deviceModelName(false);
            const std::string message = KZLocalizedFormat(
                "MI_EXPORT_NO_STORAGE_MESSAGE",
                {Value(model), Value(model), Value(KZStorageUIUtils::storageFormattedFromBytes(converter->estimatedMissingDiskSpace()))});
            // The finished text travels in the error, because the missing space is known to the
            // converter here and not where the alert is built. No alert is shown at this point.
            lastError_ = NSError::errorWithDomain(KZChromeCastErrorDomain, -6, {{NSLocalizedDescriptionKey, Value(message)}});
        } else {
            lastError_ = NSError::errorWithDomain(KZChromeCastErrorDomain, -5,
                                                  {{NSLocalizedDescriptionKey, Value(NSLocalizedString("MI_EXPORT_FAILED_MESSAGE"))}});
        }
        break;
    }
    default: break;
    }
}

void KZVideoPlayerViewController::exportProgressDidChange(const NSNotification& notification) {
    auto converter = notification.object.asObjectOf<KZAssetConverter>();
    if (!converter || converter->purpose() != 1 || converter->conversionIdentifier() != chromeCastPlaybackSessionID() ||
        !userInterface_)
        return;
    // Only the figure moves here. The message and the visibility come from the converting status,
    // and the same checks as there keep other conversions out.
    userInterface_->setProgress(converter->progress(), false);
}
