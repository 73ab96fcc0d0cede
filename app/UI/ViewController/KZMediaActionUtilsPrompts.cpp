/*
 * Gates in front of transfers: each prompt tests one condition, the network, the room on the
 * device or the room in the cloud, and then either runs the action handler or puts up an alert.
 * Short overloads fill in the stored video quality or a default message and forward to the one
 * that does the work. The network prompt answers on the caller's queue, the local storage prompts
 * from the storage manager's callback, and the cloud storage prompt inside the call itself. The
 * sign-in screen at the end reports its result through an optional completion.
 */
#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_navigation_controller.h"

namespace {

// A notice with one button that only closes it.
void showStorageNotice(const std::string& titleKey, const std::string& message, const std::string& dismissKey) {
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString(titleKey), message, std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString(dismissKey), std::vector<std::string>{});
    alert->show();
}

// Adds up the estimated size of each counted item at the given quality. With cameraRollOnly set,
// items outside the camera roll add nothing, so a list without camera items needs 0 bytes.
std::uint64_t neededBytes(const KZMediaActionUtils::Items& items, int videoQuality, bool cameraRollOnly) {
    std::uint64_t needed = 0;
    for (const auto& item : items) {
        if (cameraRollOnly && !KZMediaItemUIUtils::isCameraRollItem(item)) continue;
        needed += KZMediaItemUIUtils::estimatedSizeForMediaItem(item, videoQuality);
    }
    return needed;
}

// Asks the storage manager for room; without it, the cancel handler runs and then the notice that
// tells how much is missing (from the reading that refused, never below zero).
void promptForLocalRoom(std::uint64_t needed, KZMediaActionUtils::Handler actionHandler,
                        KZMediaActionUtils::Handler cancelHandler,
                        std::function<void(const std::string& shortfall)> showNotice) {
    // The callback owns the handlers and the notice, so it does not depend on the caller's frame
    // when the answer comes later.
    KZDeviceStorageManager::tryToFreeSpaceWithAvailability(
        needed, KZStorageCacheAll,
        [needed, actionHandler = std::move(actionHandler), cancelHandler = std::move(cancelHandler),
         showNotice = std::move(showNotice)](bool enough, std::uint64_t available) {
            if (enough) {
                // The action handler is called without a check, so callers must pass one; only the
                // cancel handler may be empty.
                actionHandler();
                return;
            }
            // The values are unsigned, so the subtraction is guarded. With 50 MiB needed and 30
            // MiB available the shortfall is 20 MiB; a refusal with at least the needed amount
            // available gives 0 instead of a wrapped figure.
            const std::uint64_t shortfall = needed > available ? needed - available : 0;
            if (cancelHandler) cancelHandler();
            showNotice(KZStorageUIUtils::storageFormattedFromBytes(shortfall));
        });
}

}  // namespace

// Runs the action without asking when the setting is off or Wi-Fi is available; otherwise the
// pressed button decides. The texts are shown as passed, so callers localize them first.
void KZMediaActionUtils::promptForReachabilityIfNeeded(const std::string& title, const std::string& message,
                                                       const std::string& cancelButton, const std::string& actionButton,
                                                       Handler actionHandler, Handler cancelHandler) {
    // Taken before the hop to the main queue, because inside that block the current queue would be
    // the main one. Both handlers are sent back to this queue.
    const auto queue = DispatchQueue::currentOrMain();
    if (!KZApplicationSettings::sharedInstance()->promptForNonWifiTransfers() || KZReachability::wifiAvailable()) {
        // Dispatched even when there is nothing to ask, so the caller gets its answer
        // asynchronously in both branches.
        queue->async(std::move(actionHandler));
        return;
    }
    // Everything is captured by copy, since the text parameters are references that may be gone
    // once the block runs. The alert is built and shown on the main queue, as UIKit requires.
    DispatchQueue::main()->async([=] {
        auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), cancelButton,
                                                   std::vector<std::string>{actionButton});
        setButtonHandler(*alert, alert->firstOtherButtonIndex(), [queue, actionHandler](long) { queue->async(actionHandler); });
        // An empty cancel handler is allowed: the button then just closes the alert.
        setButtonHandler(*alert, alert->cancelButtonIndex(), [queue, cancelHandler](long) {
            if (cancelHandler) queue->async(cancelHandler);
        });
        alert->show();
    });
}

void KZMediaActionUtils::promptForLowLocalStorageIfNeededForDownloadingMediaEntities(const Items& items,
                                                                                    Handler actionHandler,
                                                                                    Handler cancelHandler) {
    promptForLowLocalStorageIfNeededForDownloadingMediaItems(
        items, KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos(), std::move(actionHandler),
        std::move(cancelHandler));
}

// Counts all the items, in the camera roll or not, at the given quality.
void KZMediaActionUtils::promptForLowLocalStorageIfNeededForDownloadingMediaItems(const Items& items, int videoQuality,
                                                                                 Handler actionHandler,
                                                                                 Handler cancelHandler) {
    promptForLocalRoom(neededBytes(items, videoQuality, false), std::move(actionHandler), std::move(cancelHandler),
                       [](const std::string& shortfall) {
                           // The download message takes the shortfall first and then the model
                           // twice, while the upload message takes the model twice and then the
                           // shortfall. The order of the values belongs to each text, so the two
                           // lists are not interchangeable.
                           const std::string model = KZDeviceUIUtils::deviceModelName(false);
                           showStorageNotice("MI_DOWNLOAD_NO_STORAGE_TITLE",
                                             KZLocalizedFormat("MI_DOWNLOAD_NO_STORAGE_MESSAGE",
                                                               {Value(shortfall), Value(model), Value(model)}),
                                             "MI_DOWNLOAD_NO_STORAGE_DISMISS");
                       });
}

void KZMediaActionUtils::promptForLowLocalStorageIfNeededForCameraMediaItems(const Items& items, Handler actionHandler,
                                                                            Handler cancelHandler) {
    promptForLowLocalStorageIfNeededForCameraMediaItems(
        items, KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos(), std::move(actionHandler),
        std::move(cancelHandler));
}

// Counts camera roll items at their estimated size for the transcode quality and passes over the
// rest. If a camera video is estimated at 4 MiB, that video together with a 50 MiB clip from
// elsewhere needs 4 MiB.
void KZMediaActionUtils::promptForLowLocalStorageIfNeededForCameraMediaItems(const Items& items, int transcodeVideoQuality,
                                                                            Handler actionHandler, Handler cancelHandler) {
    // A need of 0 bytes is still put to the storage manager, which can refuse it, so the cancel
    // path can run even for a list without camera items.
    promptForLocalRoom(neededBytes(items, transcodeVideoQuality, true), std::move(actionHandler), std::move(cancelHandler),
                       [](const std::string& shortfall) {
                           const std::string model = KZDeviceUIUtils::deviceModelName(false);
                           showStorageNotice("MI_UPLOAD_NO_STORAGE_TITLE",
                                             KZLocalizedFormat("MI_UPLOAD_NO_STORAGE_MESSAGE",
                                                               {Value(model), Value(model), Value(shortfall)}),
                                             "MI_UPLOAD_NO_STORAGE_DISMISS");
                       });
}

void KZMediaActionUtils::promptForCloudStorageIfNeededForMediaItems(const Items& items, Handler actionHandler,
                                                                   Handler cancelHandler) {
    promptForCloudStorageIfNeededForMediaItems(items, KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos(),
                                               "MI_UPLOAD_FULL_MESSAGE", std::move(actionHandler), std::move(cancelHandler));
}

void KZMediaActionUtils::promptForCloudStorageIfNeededForMediaItems(const Items& items, const std::string& fullMessageLabel,
                                                                   Handler actionHandler, Handler cancelHandler) {
    promptForCloudStorageIfNeededForMediaItems(items, KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos(),
                                               fullMessageLabel, std::move(actionHandler), std::move(cancelHandler));
}

void KZMediaActionUtils::promptForCloudStorageIfNeededForMediaItems(const Items& items, int videoQuality,
                                                                   Handler actionHandler, Handler cancelHandler) {
    promptForCloudStorageIfNeededForMediaItems(items, videoQuality, "MI_UPLOAD_FULL_MESSAGE", std::move(actionHandler),
                                               std::move(cancelHandler));
}

// The other overloads end here. Unlike the local storage prompts, this one has called its handler
// by the time it returns.
void KZMediaActionUtils::promptForCloudStorageIfNeededForMediaItems(const Items& items, int videoQuality,
                                                                   const std::string& fullMessageLabel,
                                                                   Handler actionHandler, Handler cancelHandler) {
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    // Without a cloud device both figures are 0. A maximum of 0 is taken as an unknown limit, and
    // the test below then lets the action run.
    const std::uint64_t maximum = cloud ? cloud->maxStorage() : 0;
    const std::uint64_t used = cloud ? cloud->usedStorage() : 0;
    // Use above the maximum counts as no room instead of wrapping: 12 MiB used of 10 MiB leaves 0,
    // so a 3 MiB item is short by its full 3 MiB.
    const std::uint64_t free = maximum > used ? maximum - used : 0;
    const std::uint64_t needed = neededBytes(items, videoQuality, false);
    // Needing exactly what is free passes. With a maximum of 10 MiB, 8 MiB used and 3 MiB needed,
    // 2 MiB are free and the message names 1 MiB.
    if (needed > free && maximum != 0) {
        const std::string message =
            KZLocalizedFormat(fullMessageLabel, {Value(KZStorageUIUtils::storageFormattedFromBytes(needed - free))});
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString("MI_UPLOAD_FULL_TITLE"), message,
                                                   std::weak_ptr<UIAlertViewDelegate>(),
                                                   NSLocalizedString("MI_UPLOAD_FULL_DISMISS"), std::vector<std::string>{});
        // The cancel handler runs before the alert shows, the same order as in promptForLocalRoom.
        if (cancelHandler) cancelHandler();
        alert->show();
        return;
    }
    actionHandler();
}

void KZMediaActionUtils::showCloudAccountViewController(const UIViewControllerPtr& viewController,
                                                        SignInCompletion completion) {
    auto screen = KZCloudAccountViewController::cloudAccountViewControllerWithContext(
        0, [completion](int result) {
            if (completion) completion(result);
        });
    // Both are needed, the screen itself and a controller to present it from. The cancelled result
    // is dispatched to the main queue, not delivered inside the call.
    if (!screen || !viewController) {
        // Without a sign-in screen to show, the user cannot sign in: that counts as a cancel.
        DispatchQueue::main()->async([completion] {
            if (completion) completion(KZCloudAccountResultCancelled);
        });
        return;
    }
    auto navigation = UINavigationController::initWithRootViewController(screen);
    navigation->setNavigationBarHidden(true, false);
    // UIKit uses the style when the presentation starts, so it is set before
    // presentViewController.
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    // The null argument means that the end of the presentation is not reported; the completion
    // hears only from the screen's own result callback.
    viewController->presentViewController(navigation, true, nullptr);
}
