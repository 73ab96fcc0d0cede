// The share entry: the dialog for e-mail, Facebook, Twitter and invitations; copy link and Messages
// carried out here through the share manager's public links.

#include <memory>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/Categories/MFMessageComposeViewController+KZ.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZShareManager.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"
#include "app/UI/ViewController/Sharing/KZShareTrackingInfo.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"
#include "app/UI/ViewController/Sharing/KZShareViewControllerVariants.h"
#include "app/UI/ViewController/Sharing/KZUploadingVideoViewController.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_pasteboard.h"

namespace {

// These values are passed on or compared as they stand. kTextMessageShareIDType and kSMSMode are
// both 6 but go to different calls, one naming the share on the item and the other the mode in the
// event report, so they must not be merged.
constexpr unsigned kShareTrigger = 13;
constexpr int kSignInCancelled = 4;
constexpr int kTextMessageShareIDType = 6;
constexpr int kSMSMode = 6;
constexpr int kUploadTransferType = 2;

// One of the two bits in 0x600 is enough, and a null item gives false. The two tests are
// independent: a mask of 0x204 passes both this one and isInCloud, while a mask of 1 passes
// neither, and performShare then takes the upload path.
bool isOnline(const std::shared_ptr<KZMediaItem>& item) { return item && (item->deviceTypeMask() & 0x600u); }
bool isInCloud(const std::shared_ptr<KZMediaItem>& item) { return item && (item->deviceTypeMask() & 4u); }

// A missing cloud device is read as disconnected. Reachable alone does not count as signed in
// either; every other state does.
bool signedInToCloud() {
    auto cloud = KZMediaActionFlowCloudDevice();
    const int state = cloud ? cloud->state() : KZDeviceState_Disconnected;
    return state != KZDeviceState_Disconnected && state != KZDeviceState_Reachable;
}

// The key is looked up here, so the error carries text in the user's language. Code 1 marks a
// device that cannot send texts; code 2 covers both a cancelled and a failed message, which differ
// only in their description.
NSErrorPtr shareError(long code, const std::string& key) {
    return NSError::errorWithDomain(KZShareViewControllerShareErrorDomain, code,
                                    {{NSLocalizedDescriptionKey, Value(NSLocalizedString(key))}});
}

// Goes on when the item is online or the user is signed in to the cloud, else after a sign-in that was
// not cancelled.
void signInGate(const std::shared_ptr<KZMediaItem>& item, const UIViewControllerPtr& viewController, std::function<void()> next) {
    // On this path next runs before signInGate returns; on the other it runs from the account
    // screen's callback. It therefore has to own what it uses, which is why the callers capture by
    // value.
    if (isOnline(item) || signedInToCloud()) {
        next();
        return;
    }
    KZEventTracker::sharedTracker()->beginAccountActionWithTrigger(kShareTrigger, firstAvailableUIContextInfo(viewController));
    KZMediaActionUtils::showCloudAccountViewController(viewController, [next](int result) {
        if (result != kSignInCancelled) next();
    });
}

// Recognises the sheet by type: performShare presents it as the root of a navigation controller,
// so that root is what gets checked. Another modal screen, or none, gives false and is left alone
// by the callers.
bool uploadingSheetShown(const UIViewControllerPtr& viewController) {
    auto navigation = viewController ? std::dynamic_pointer_cast<UINavigationController>(viewController->presentedViewController())
                                     : nullptr;
    if (!navigation || navigation->viewControllers().empty()) return false;
    return std::dynamic_pointer_cast<KZUploadingVideoViewController>(navigation->viewControllers().front()) != nullptr;
}

}  // namespace

std::shared_ptr<KZShareViewController> KZShareViewController::shareViewControllerWithMediaItems(const Items& items, unsigned option,
                                                                                                ShareCompletionHandler completion) {
    // Only the tablet idiom gets the form sheet variant; every other idiom falls through to the
    // phone's dialog.
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad)
        return std::make_shared<KZShareViewController_iPad>(items, option, std::move(completion));
    return std::make_shared<KZShareViewController_iPhone>(items, option, std::move(completion));
}

void KZShareViewController::presentShareViewController(ShareCompletionHandler completion, const Items& items, unsigned option,
                                                       const ValueDictionary& trackingInfo, const UIViewControllerPtr& viewController) {
    // The completion moves into the dialog, which from here on is the one to call it. The tracking
    // info is set before the dialog is presented, so it is already there when the dialog comes up.
    auto dialog = shareViewControllerWithMediaItems(items, option, std::move(completion));
    dialog->setTrackingInfo(trackingInfo);
    auto navigation = UINavigationController::initWithRootViewController(dialog);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    if (viewController) viewController->presentViewController(navigation, true);
}

void KZShareViewController::shareMediaItems(const Items& items, unsigned option, const UIViewControllerPtr& viewController,
                                            const ValueDictionary& trackingInfo, ShareCompletionHandler completion) {
    // An invitation needs no media, so it is the one option that works with an empty list or a
    // null first item, and the dialog then gets an empty list. Other options return here without
    // calling the completion.
    if (items.empty() || !items.front()) {
        if (option == KZShareOptionInvite) presentShareViewController(std::move(completion), {}, option, trackingInfo, viewController);
        return;
    }
    // Copy link and Messages work on the first item only: given three items, the second and third
    // take no part. The dialog options at the end get the whole list.
    const auto item = items.front();
    if (option == KZShareOptionCopyLink) {
        signInGate(item, viewController, [item, trackingInfo, completion] {
            KZShareManager::sharedInstance()->shareMediaItems(
                {item}, {}, std::nullopt, KZShareDestinationPublicLink, 0, KZShareViewControllerPublicShareLinkRequestID_Copy,
                trackingInfo, [completion](const std::optional<std::string>& link) {
                    // The pasteboard is touched only when a link came back, so a failed request
                    // leaves what the user had copied before.
                    if (link) {
                        UIPasteboard::generalPasteboard()->setString(*link);
                        KZNotificationManager::showNotificationWithMessage(NSLocalizedString("SV_LINK_COPIED_TO_CLIPBOARD"));
                    }
                    if (completion) completion(nullptr, false);
                });
        });
        return;
    }
    if (option == KZShareOptionMessages) {
        // Checked ahead of the sign-in gate and the upload, so that nobody signs in or waits for a
        // transfer on a device that cannot send the message anyway.
        if (!MFMessageComposeViewController::canSendText()) {
            auto alert = std::make_shared<UIAlertView>(
                NSLocalizedString("SV_MESSAGES_UNAVAILABLE_TITLE"),
                KZLocalizedFormat("SV_MESSAGES_UNAVAILABLE_MESSAGE", {Value(KZDeviceUIUtils::deviceModelName(false))}),
                std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"), std::vector<std::string>{});
            alert->show();
            if (completion) completion(shareError(1, "SV_MESSAGES_UNAVAILABLE"), false);
            return;
        }
        auto composer = std::make_shared<MFMessageComposeViewController>();
        // Held weakly because a sign-in, an upload or a link request may outlast the screen. Each
        // later use locks it again and copes with null.
        std::weak_ptr<UIViewController> weakController = viewController;
        // The step asks for the link and then shows the composer. performShare runs it once at the
        // start and again on each retry after a failed upload, always with the same composer, so
        // it must stay repeatable.
        MessageShareStep step = [item, composer, weakController, trackingInfo](ShareCompletionHandler done, bool uploadNeeded) {
            auto settings = KZApplicationSettings::sharedInstance();
            if (uploadNeeded && !settings->smsQuickShareEnabled()) settings->setEnhanceQualityOfSMSSharedVideosAlertDisplayed(false);
            // Read before the request, because the request itself creates a text message share.
            // Asked afterwards, the item could no longer tell an older share from the one made
            // here.
            const bool already = item->canUnshareForShareIDType(kTextMessageShareIDType);
            KZShareManager::sharedInstance()->shareMediaItems(
                {item}, {}, std::nullopt, KZShareDestinationTextMessageLink, 0, KZShareViewControllerPublicShareLinkRequestID_Messages,
                trackingInfo, [=](const std::optional<std::string>& link) {
                    auto presenter = weakController.lock();
                    if (!link) {
                        // The share manager has told the user; the caller hears of the failure too, and
                        // the uploading sheet, when up, closes.
                        if (presenter && uploadingSheetShown(presenter)) presenter->dismissViewControllerAnimated(true);
                        if (done) done(shareError(2, "SV_MESSAGES_ERROR_FAILED"), true);
                        return;
                    }
                    composer->setBody(KZLocalizedFormat("SV_MESSAGES_MESSAGE_BODY", {Value(*link)}));
                    // Read once, so that closing the sheet and choosing the composer's animation
                    // below rest on the same answer.
                    const bool sheetShown = presenter && uploadingSheetShown(presenter);
                    // This handler does not mention the composer, so the by-value capture takes no
                    // owning pointer to it. Adding one could make the composer keep itself alive
                    // through its own handler.
                    didFinishedWithResult(*composer, [=](MessageComposeResult result) {
                        // The report gets 1 for a sent message, 2 for a failed one and 3 for a
                        // cancelled one.
                        int status = 1;
                        if (result == MessageComposeResultCancelled) {
                            // A cancelled message takes back only a share that this step made for
                            // an item already in the cloud or online. If the item was shared by
                            // text message before, its link may be in use and stays; after an
                            // upload the share stays as well.
                            if (!uploadNeeded && !already)
                                if (auto cloud = KZMediaActionFlowCloudDevice())
                                    cloud->unshareMediaItem(item, kTextMessageShareIDType, KZCloudDevice::ErrorHandler());
                            status = 3;
                            if (done) done(shareError(2, "SV_MESSAGES_ERROR_CANCELED"), true);
                        } else if (result == MessageComposeResultSent) {
                            KZNotificationManager::showNotificationWithMessage(
                                KZLocalizedFormat("SHAREMANAGER_SUCCESSFUL_SHARE_SINGLE", {Value(item->title().value_or(""))}));
                            if (done) done(nullptr, false);
                        } else if (result == MessageComposeResultFailed) {
                            // A message that was not sent is no successful share.
                            status = 2;
                            if (done) done(shareError(2, "SV_MESSAGES_ERROR_FAILED"), true);
                        }
                        // Each composer outcome is reported, cancelled and failed ones included. A
                        // request that gave no link returned earlier and is not reported here.
                        KZEventTracker::sharedTracker()->reportShareOfMediaItem(item, KZShareUIContextOf(trackingInfo), kSMSMode,
                                                                                KZShareTriggerOf(trackingInfo), status, 0, true);
                        if (auto screen = weakController.lock()) screen->dismissViewControllerAnimated(true);
                    });
                    // UIKit work belongs on the main queue, and a controller can present only one
                    // other at a time. The uploading sheet therefore goes first, without
                    // animation, and the composer takes its place without one too. With no sheet
                    // up, the composer slides in as usual.
                    DispatchQueue::main()->async([weakController, composer, sheetShown] {
                        auto screen = weakController.lock();
                        if (!screen) return;
                        if (sheetShown) screen->dismissViewControllerAnimated(false);
                        screen->presentViewController(composer, !sheetShown);
                    });
                });
        };
        // The screen is locked only when the gate opens. If it has gone during the sign-in,
        // performShare gets null and still runs the step, but presents no sheet.
        signInGate(item, viewController, [step, item, completion, weakController] {
            performShare(step, item, completion, weakController.lock());
        });
        return;
    }
    presentShareViewController(std::move(completion), items, option, trackingInfo, viewController);
}

void KZShareViewController::performShare(const MessageShareStep& step, const std::shared_ptr<KZMediaItem>& item,
                                         ShareCompletionHandler completion, const UIViewControllerPtr& viewController) {
    // An item with mask 4 or 0x200 goes straight to the link request with no sheet. For the rest
    // the step is told that an upload is needed.
    if (isInCloud(item) || isOnline(item)) {
        step(completion, false);
        return;
    }
    // The link request starts before the sheet is built and runs alongside the upload. When its
    // answer arrives, the step looks for the sheet and closes it.
    step(completion, true);
    auto sheet = std::make_shared<KZUploadingVideoViewController>(item);
    auto transfers = KZDeviceMediaTransferManager::sharedManager();
    auto cloud = KZMediaActionFlowCloudDevice();
    // True only if no transfer of this item to the cloud is found, so an upload begun earlier is
    // not credited to this share. A missing transfer manager counts as no transfer.
    sheet->setUploadStartedAsPartOfSMSShare(!(transfers && transfers->transferExistsForSourceMediaItem(item, cloud, kUploadTransferType)));
    std::weak_ptr<UIViewController> weakController = viewController;
    // An upload that ends well needs nothing here, since the step's link callback closes the sheet
    // and brings up the composer. An error is looked at first, so a call with both an error and
    // the cancelled flag shows the alert.
    sheet->setCompletedBlock([step, item, completion, weakController](const NSErrorPtr& error, bool cancelled) {
        auto screen = weakController.lock();
        if (error) {
            const std::string format = KZReachability::wifiAvailable() ? "MI_TRANSFER_FAILED_MSG_UL" : "MI_TRANSFER_FAILED_MSG_UL_NO_WIFI";
            auto alert = std::make_shared<UIAlertView>(
                NSLocalizedString("MI_TRANSFER_FAILED_TITLE"),
                KZLocalizedFormat(format, {Value(NSLocalizedString("SH_UPLOAD")), Value(item->title().value_or(""))}),
                std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_CANCEL"), std::vector<std::string>{NSLocalizedString("SH_RETRY")});
            // The alert has already told the user what failed, so the completion gets no error,
            // just the flag, exactly as for a cancelled upload below.
            setButtonHandler(*alert, alert->cancelButtonIndex(), [weakController, completion](long) {
                if (auto presenter = weakController.lock()) presenter->dismissViewControllerAnimated(true);
                if (completion) completion(nullptr, true);
            });
            // A retry calls the step directly and not performShare, which would try to present a
            // second uploading sheet.
            setButtonHandler(*alert, alert->firstOtherButtonIndex(), [step, completion](long) { step(completion, true); });
            alert->show();
        } else if (cancelled) {
            if (screen) screen->dismissViewControllerAnimated(true);
            if (completion) completion(nullptr, true);
        }
    });
    auto navigation = UINavigationController::initWithRootViewController(sheet);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    if (viewController) viewController->presentViewController(navigation, true);
}
