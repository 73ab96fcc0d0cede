// The share and unshare flows of the media actions, and the share action that leads to the channel
// picker.

#include <memory>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZShareManager.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/Sharing/KZShareTrackingInfo.h"
#include "app/UI/ViewController/Sharing/KZShareOptionPicker.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

namespace {

// Runs the completion later on the queue the caller is on (the main queue when it is on none).
void completeLater(const KZMediaActionUtils::FlowCompletion& completion, const NSErrorPtr& error, bool cancelled) {
    if (!completion) return;
    auto queue = DispatchQueue::current();
    (queue ? queue : DispatchQueue::main())->async([completion, error, cancelled] { completion(error, cancelled); });
}

std::string itemsDescription(const KZMediaActionUtils::Items& items) {
    std::string text = "(";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i]->title().value_or("");
    return text + ")";
}

}  // namespace

void KZMediaActionUtils::performShareAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewPtr& view,
                                            const UIViewControllerPtr& viewController, const ValueDictionary& trackingInfo,
                                            FlowCompletion completion) {
    if (KZReachability::internetAvailable()) {
        shareMediaItems(set, view, viewController, trackingInfo, std::move(completion));
        return;
    }
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("MI_NO_CONNECTION_TITLE"), NSLocalizedString("MI_NO_CONNECTION_MESSAGE"),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                               std::vector<std::string>{});
    setButtonHandler(*alert, alert->cancelButtonIndex(), [completion](long) { KZMediaActionFlowComplete(completion, nullptr, true); });
    alert->show();
}

void KZMediaActionUtils::shareMediaItems(const std::shared_ptr<KZMediaEntityActionSet>& set, const UIViewPtr& view,
                                         const UIViewControllerPtr& viewController, const ValueDictionary& trackingInfo,
                                         FlowCompletion completion) {
    const Items items = KZMediaActionFlowItems(set ? set->entitiesToShare() : Entities{});
    Items viaCloud;
    for (const auto& item : items)
        if (KZShareManager::shouldBeSharedViaCloud(item)) viaCloud.push_back(item);
    for (const auto& item : viaCloud) {
        float limit = 0;
        if (KZCloudDevice::mediaItemSatisfiesPlaybackDurationSharingPolicy(item, &limit)) continue;
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString("CS_MAX_DURATION_TITLE"),
                                                   KZLocalizedFormat("CS_MAX_DURATION_GENERIC", {Value(static_cast<double>(limit))}),
                                                   std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("CS_MAX_DURATION_DISMISS"),
                                                   std::vector<std::string>{});
        auto error = NSError::errorWithDomain(
            "KZDeviceMediaTransferManager", -1,
            {{NSLocalizedDescriptionKey, KZStringWithFormat("Can't share %@", {itemsDescription(items)})}});
        setButtonHandler(*alert, alert->cancelButtonIndex(), [completion, error](long) { completeLater(completion, error, true); });
        alert->show();
        return;
    }
    FlowCompletion done = [completion](const NSErrorPtr& error, bool cancelled) { completeLater(completion, error, cancelled); };
    std::weak_ptr<UIView> weakView = view;
    std::weak_ptr<UIViewController> weakController = viewController;
    promptForLowLocalStorageIfNeededForCameraMediaItems(
        viaCloud,
        [=] {
            promptForCloudStorageIfNeededForMediaItems(
                viaCloud, "MI_SHARE_FULL_MESSAGE",
                [=] {
                    auto picker = std::make_shared<KZShareOptionPicker>(items, weakView.lock(), weakController.lock(),
                                                                        trackingInfo, done);
                    picker->show();
                },
                [done] { done(nullptr, true); });
        },
        [done] { done(nullptr, true); });
}

void KZMediaActionUtils::performUnshareAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                              const ValueDictionary& trackingInfo) {
    std::string joined;
    for (const auto& entity : set ? set->entitiesToUnshare() : Entities{}) {
        const std::string title = entity->valueForProperty(KZMediaItemPropertyTitle).stringValue();
        joined += (joined.empty() ? "" : ", ") + title;
    }
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("CLOUD_UNSHARE_CONFIRM"),
                                               KZLocalizedFormat("CLOUD_UNSHARE_PROMPT", {joined}),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_CANCEL"),
                                               std::vector<std::string>{NSLocalizedString("CLOUD_UNSHARE_CONFIRM")});
    const auto uiContext = KZShareUIContextOf(trackingInfo);
    setButtonHandler(*alert, alert->firstOtherButtonIndex(), [set, uiContext](long) {
        unshareMediaEntities(set, [uiContext](const Entities& succeeded, const Entities&, const Entities& failed,
                                              const std::vector<NSErrorPtr>&) {
            if (!failed.empty()) {
                KZMediaActionFlowShowAlertWithKeys("CLOUD_UNSHARE_TITLE", "CLOUD_UNSHARE_FAILED");
            } else if (succeeded.size() == 1) {
                KZNotificationManager::showNotificationWithMessage(
                    KZLocalizedFormat("CLOUD_UNSHARE_FINISHED_SINGLE", {KZMediaActionFlowEntityTitle(succeeded.front())}));
            } else {
                KZNotificationManager::showNotificationWithMessage(
                    KZLocalizedFormat("CLOUD_UNSHARE_FINISHED_MULTI", {Value(succeeded.size())}));
            }
            auto tracker = KZEventTracker::sharedTracker();
            for (const auto& entity : succeeded)
                tracker->reportUnshareOfMediaItem(std::dynamic_pointer_cast<KZMediaItem>(entity), 1, uiContext);
            for (const auto& entity : failed)
                tracker->reportUnshareOfMediaItem(std::dynamic_pointer_cast<KZMediaItem>(entity), 2, uiContext);
        });
    });
    alert->show();
}
