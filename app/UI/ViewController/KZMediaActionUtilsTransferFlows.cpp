#include <set>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZTransferNotificationManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaItemsTransferOptionsController.h"
#include "app/UI/ViewController/KZReUploadVideoQualityOptionPicker.h"
#include "platform/foundation/ns_bundle.h"

namespace {

constexpr unsigned kUploadTrigger = 12;
constexpr int kSignInCancelled = 4;

std::string cloudIdentifier() {
    auto cloud = KZMediaActionFlowCloudDevice();
    return cloud ? cloud->identifier() : std::string();
}

// The upload itself, its batch opened once the started items are known.
void startUpload(const std::shared_ptr<KZMediaEntityActionSet>& set) {
    KZMediaActionUtils::uploadMediaEntities(set, [](const KZMediaActionUtils::Entities& started, const KZMediaActionUtils::Entities&) {
        if (started.empty()) return;
        KZTransferNotificationManager::sharedInstance()->createBatchWithItems(KZMediaActionFlowItems(started), cloudIdentifier());
    });
}

void showNoConnectionAlert() { KZMediaActionFlowShowAlertWithKeys("MI_NO_CONNECTION_TITLE", "MI_NO_CONNECTION_MESSAGE"); }

// The reachability prompt with the upload texts.
void promptForUploadReachability(KZMediaActionUtils::Handler action, KZMediaActionUtils::Handler cancel) {
    KZMediaActionUtils::promptForReachabilityIfNeeded(NSLocalizedString("NW_UPLOAD_TITLE"), NSLocalizedString("NW_MESSAGE"),
                                                      NSLocalizedString("NW_CANCEL"), NSLocalizedString("NW_UPLOAD"),
                                                      std::move(action), std::move(cancel));
}

KZMediaActionUtils::Handler cancelledWith(const KZMediaActionUtils::FlowCompletion& completion) {
    return [completion] { KZMediaActionFlowComplete(completion, nullptr, true); };
}

}  // namespace

void KZMediaActionUtils::performUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                             const UIViewControllerPtr& viewController, FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    const Items items = set ? KZMediaActionFlowItems(set->entitiesToUpload()) : Items{};
    // A declined prompt ends the flow as cancelled, so the caller always hears back.
    const Handler cancel = cancelledWith(completion);
    promptForUploadReachability(
        [=] {
            promptForLowLocalStorageIfNeededForCameraMediaItems(
                items,
                [=] {
                    promptForCloudStorageIfNeededForMediaItems(
                        items, [=] { doPerformUploadAction(set, viewController, completion); }, cancel);
                },
                cancel);
        },
        cancel);
}

void KZMediaActionUtils::doPerformUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                               const UIViewControllerPtr& viewController, FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    auto cloud = KZMediaActionFlowCloudDevice();
    const int state = cloud ? cloud->state() : KZDeviceState_Unreachable;
    if (state == KZDeviceState_Connected) {
        startUpload(set);
        KZMediaActionFlowComplete(completion, nullptr, false);
        return;
    }
    if (state != KZDeviceState_Disconnected && state != KZDeviceState_Reachable) {
        showNoConnectionAlert();
        KZMediaActionFlowComplete(completion, nullptr, false);
        return;
    }
    KZEventTracker::sharedTracker()->beginAccountActionWithTrigger(kUploadTrigger, firstAvailableUIContextInfo(viewController));
    showCloudAccountViewController(viewController, [set, completion](int result) {
        if (result != kSignInCancelled && set) {
            set->refreshEntities();
            startUpload(set);
        }
        KZMediaActionFlowComplete(completion, nullptr, result == kSignInCancelled);
    });
}

void KZMediaActionUtils::performSMSReUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                                  const UIViewControllerPtr& viewController, FlowCompletion completion) {
    performReuploadActionWithVideoQuality(set, KZApplicationSettings::sharedInstance()->uploadQualityForCameraVideos(), viewController,
                                          std::move(completion));
}

void KZMediaActionUtils::performReuploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                               const UIViewControllerPtr& viewController, bool promptForVideoQualitySelect,
                                               FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    if (!promptForVideoQualitySelect) {
        performReuploadActionWithVideoQuality(set, set ? set->reuploadVideoQualityTarget() : 0, viewController, completion);
        return;
    }
    const Entities entities = set ? set->entities() : Entities{};
    auto first = entities.empty() ? nullptr : std::dynamic_pointer_cast<KZMediaItem>(entities.front());
    if (!first) {
        KZMediaActionFlowComplete(completion, nullptr, true);
        return;
    }
    auto picker = std::make_shared<KZReUploadVideoQualityOptionPicker>(Items{first}, nullptr, viewController, ValueDictionary{},
                                                                       completion);
    picker->show();
}

void KZMediaActionUtils::performReuploadActionWithVideoQuality(const std::shared_ptr<KZMediaEntityActionSet>& set, int videoQuality,
                                                               const UIViewControllerPtr& viewController,
                                                               FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    const Items items = set ? KZMediaActionFlowItems(set->entitiesToReUpload()) : Items{};
    const Handler cancel = cancelledWith(completion);
    promptForUploadReachability(
        [=] {
            promptForLowLocalStorageIfNeededForCameraMediaItems(
                items, videoQuality,
                [=] {
                    promptForCloudStorageIfNeededForMediaItems(
                        items, videoQuality, [=] { doPerformReUploadAction(set, videoQuality, viewController, completion); }, cancel);
                },
                cancel);
        },
        cancel);
}

void KZMediaActionUtils::doPerformReUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set, int videoQuality,
                                                 const UIViewControllerPtr&, FlowCompletion completion) {
    auto cloud = KZMediaActionFlowCloudDevice();
    if (cloud && cloud->state() == KZDeviceState_Connected) {
        reUploadMediaEntities(set, videoQuality, [](const Entities& started, const Entities&) {
            if (started.empty()) return;
            KZTransferNotificationManager::sharedInstance()->createBatchWithItems(KZMediaActionFlowItems(started), cloudIdentifier());
        });
    } else {
        showNoConnectionAlert();
    }
    KZMediaActionFlowComplete(completion, nullptr, false);
}

void KZMediaActionUtils::performUploadAndReUploadAction(const std::shared_ptr<KZMediaEntityActionSet>& set,
                                                        const UIViewControllerPtr& viewController, bool promptForVideoQualitySelect,
                                                        FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    if (!set || set->entitiesToReUpload().empty()) {
        performUploadAction(set, viewController, completion);
        return;
    }
    // The re-upload follows the upload flow (when there is something to upload), so that their prompts
    // come one after the other; a cancelled upload flow ends both.
    auto reupload = [=] { performReuploadAction(set, viewController, promptForVideoQualitySelect, completion); };
    if (set->entitiesToUpload().empty()) {
        reupload();
        return;
    }
    performUploadAction(set, viewController, [=](const NSErrorPtr& error, bool cancelled) {
        if (cancelled) KZMediaActionFlowComplete(completion, error, true);
        else reupload();
    });
}

void KZMediaActionUtils::performDownloadAction(const std::shared_ptr<KZMediaEntityActionSet>& set) {
    performDownloadAction(set, nullptr);
}

void KZMediaActionUtils::performDownloadAction(const std::shared_ptr<KZMediaEntityActionSet>& set, FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    const Handler cancel = cancelledWith(completion);
    promptForReachabilityIfNeeded(
        NSLocalizedString("NW_DOWNLOAD_TITLE"), NSLocalizedString("NW_MESSAGE"), NSLocalizedString("NW_CANCEL"),
        NSLocalizedString("NW_DOWNLOAD"),
        [=] {
            const auto subSets = set ? set->subActionSets() : std::vector<std::shared_ptr<KZMediaEntityActionSet>>{};
            Items items;
            std::set<KZMediaEntityPtr> seen;
            for (const auto& subSet : subSets)
                for (const auto& entity : subSet->entitiesToDownload())
                    if (seen.insert(entity).second)
                        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
            promptForLowLocalStorageIfNeededForDownloadingMediaEntities(
                items,
                [=] {
                    doPerformDownloadAction(subSets);
                    KZMediaActionFlowComplete(completion, nullptr, false);
                },
                cancel);
        },
        cancel);
}

void KZMediaActionUtils::doPerformDownloadAction(const std::vector<std::shared_ptr<KZMediaEntityActionSet>>& subActionSets) {
    auto batches = KZTransferNotificationManager::sharedInstance();
    for (const auto& subSet : subActionSets) {
        const Items items = KZMediaActionFlowItems(subSet->entitiesToDownload());
        if (subSet->group()) {
            batches->createBatchWithGroup(subSet->group(), KZLocalDeviceIdentifier);
        } else {
            batches->createBatchWithItems(items, KZLocalDeviceIdentifier);
        }
        for (const auto& item : items) downloadMediaItem(item);
    }
}

void KZMediaActionUtils::performDownloadCollectionAction(const Groups& collections) {
    performDownloadAction(KZMediaEntityActionSet::actionSetWithEntities(Entities(collections.begin(), collections.end())));
}

void KZMediaActionUtils::performCancelCollectionDownload(const KZMediaItemGroupPtr& collection) {
    auto cloud = KZMediaActionFlowCloudDevice();
    if (!collection || !cloud) return;
    auto manager = KZDeviceMediaTransferManager::sharedManager();
    for (const auto& item : collection->items())
        for (const auto& transfer : manager->transfersForSourceMediaItem(item, cloud, 1))
            if (transfer->destinationDeviceType() & KZDeviceType_Local) transfer->cancel();
}

void KZMediaActionUtils::performTransferAction(const Items& items, const CGRect& rect, const UIViewPtr& view,
                                               const UIViewControllerPtr& viewController, const ValueDictionary& trackingInfo,
                                               FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    promptForLowLocalStorageIfNeededForCameraMediaItems(
        items,
        [=] {
            auto options = std::make_shared<KZMediaItemsTransferOptionsController>(items, viewController);
            options->showFromRect(rect, view, true, trackingInfo, completion);
        },
        cancelledWith(completion));
}
