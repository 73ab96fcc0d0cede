// The actions the action menu runs on a choice, and the will, did and cancel calls around each.

#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"

#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {
// Passed to the tracker in place of eventTrackerTrigger_ when an item is played: 2 for "play", 3
// for "resume". The upload and download branches pass the menu's own trigger instead.
constexpr unsigned kPlayFromStartTrigger = 2;
constexpr unsigned kResumePlayingTrigger = 3;
// Last argument of both tracking calls in cancelTransfer, so a transfer ended from this menu is
// recorded as the user's abort.
constexpr int kUserAbortStatus = 2;
}  // namespace

// The context is looked up from viewController_ at each call, while the trigger is the one set on
// the menu. It passes through unsigned before it is widened, so a trigger of 7 is stored as the
// number 7.
ValueDictionary KZMediaButtonPopupMenu::trackingInfo() const {
    return {{KZDeviceTrackingUIContextInfoKey, Value(firstAvailableUIContextInfo(viewController_))},
            {KZDeviceTrackingTriggerKey, Value(static_cast<long long>(static_cast<unsigned>(eventTrackerTrigger_)))}};
}

std::shared_ptr<KZMediaEntityActionSet> KZMediaButtonPopupMenu::itemActionSet() const {
    return KZMediaEntityActionSet::actionSetWithEntities({mediaItem_});
}

// An empty action means the menu ended without a choice: the delegate gets a did call with no name
// and no will call before it. The object belongs to item actions only, as the device or the
// transfer behind the chosen entry; collection actions drop it.
void KZMediaButtonPopupMenu::perform(const std::string& action, const Value& object) {
    if (action.empty()) {
        didPerform(std::nullopt);
        return;
    }
    // The presence of mediaItem_ decides which set of names applies. "addToCollection" exists in
    // both, and performAddToCollection makes the same test again.
    if (mediaItem_) performItemAction(action, object);
    else performCollectionAction(action);
}

// Each known branch calls willPerform before it starts its flow. The end comes in one of two ways:
// a didPerform right here once the flow has been started, or a later call from the flow's
// callback. A branch that hands its ending to a callback or helper must not call didPerform as
// well, or the delegate would hear two endings.
void KZMediaButtonPopupMenu::performItemAction(const std::string& action, const Value& object) {
    // Flows can answer long after the sheet is gone. Their callbacks hold this weak reference and
    // lock it on arrival, so they neither keep the menu alive nor report through a destroyed one.
    auto self = weakSelf();
    auto tracker = KZEventTracker::sharedTracker();
    const auto context = firstAvailableUIContextInfo(viewController_);
    const auto& item = mediaItem_;
    // The flow's answer: a cancel (or, where said, a failure) ends with a cancel call.
    auto finishing = [self, action](bool cancelOnError) {
        // With an error and no cancel, finishing(true) reports a cancel and finishing(false)
        // reports a did. A cancelled flow reports a cancel in both forms, whatever the error.
        return [self, action, cancelOnError](const NSErrorPtr& error, bool cancelled) {
            auto menu = self.lock();
            if (!menu) return;
            if (cancelled || (cancelOnError && error)) menu->didCancel(action);
            else menu->didPerform(action);
        };
    };

    if (action == "play" || action == "resume") {
        const bool resume = action == "resume";
        willPerform(action);
        tracker->beginVideoPlayWithTrigger(resume ? kResumePlayingTrigger : kPlayFromStartTrigger, context, item);
        // The player is opened through a replaceable hook, which is skipped when none is set. The
        // did call follows as soon as the player has been asked for and does not wait for playback
        // to end.
        if (auto& show = KZBrowsingActionFlows::shared().showPlayerViewControllerForMediaItem) show(item, resume, viewController_);
        didPerform(action);
    } else if (action == "share") {
        willPerform(action);
        // Sharing ends only in the completion: true becomes a did, false a cancel.
        if (auto& share = KZBrowsingActionFlows::shared().performShareAction)
            share(itemActionSet(), view_, viewController_, trackingInfo(), [self, action](bool finished) {
                auto menu = self.lock();
                if (!menu) return;
                if (finished) menu->didPerform(action);
                else menu->didCancel(action);
            });
    } else if (action == "unshare") {
        willPerform(action);
        // Only the UI context is passed here, without the trigger that trackingInfo() would add.
        if (auto& unshare = KZBrowsingActionFlows::shared().performUnshareAction)
            unshare(itemActionSet(), {{KZDeviceTrackingUIContextInfoKey, Value(context)}});
        didPerform(action);
    } else if (action == "bookmarkAdd" || action == "bookmarkRemove") {
        const bool add = action == "bookmarkAdd";
        willPerform(action);
        // The did call comes after success and failure alike, but bookmarked_ changes only on
        // success. If a removal fails, it stays true, the delegate still hears "did
        // bookmarkRemove", and the menu offers the removal again the next time it is shown.
        KZMediaActionUtils::toggleBookmark(add, item, viewController_, [self, add, action](const NSErrorPtr& error) {
            auto menu = self.lock();
            if (!menu) return;
            if (!error) menu->bookmarked_ = add;
            menu->didPerform(action);
        });
    } else if (action == "download") {
        willPerform(action);
        // A failed download is reported as a cancel, whereas rename and hubReUpload report a
        // failure as a did.
        KZMediaActionUtils::performDownloadAction(itemActionSet(), finishing(true));
        tracker->beginDownloadWithTrigger(eventTrackerTrigger_, context, item, item->device());
    } else if (action == "rename") {
        willPerform(action);
        KZMediaActionUtils::performRenameAction(item, viewController_, finishing(false));
    } else if (action == "delete") {
        willPerform(action);
        // deleteAction_ picks the variant: out of collectionGroup_ alone, out of collections only
        // for an item removed from sharing, and out of everything for any other value.
        if (deleteAction_ == KZMediaItemActionMaskDeleteFromCollection) {
            KZMediaActionUtils::performDeleteFromCollectionAction({item}, collectionGroup_, nullptr);
        } else {
            const int option = deleteAction_ == KZMediaItemActionMaskRemoveFromSharing ? KZMediaDeleteOptionDeleteOnlyCollections
                                                                                        : KZMediaDeleteOptionDeleteFromAll;
            KZMediaActionUtils::performDeleteAction(itemActionSet(), activeDevices_, option, false, true, trackingInfo(), nullptr);
        }
        // Reported once the flow has been started, not once the item is gone. The flow may still
        // be asking for confirmation, so a delegate can't take "did delete" as proof of deletion.
        didPerform(action);
    } else if (action == "removeFromRecent") {
        willPerform(action);
        // deleteAction_ is not consulted here: the option is always the full delete, and the
        // fourth argument is true where the plain delete passes false.
        KZMediaActionUtils::performDeleteAction(itemActionSet(), activeDevices_, KZMediaDeleteOptionDeleteFromAll, true, true,
                                                trackingInfo(), nullptr);
        didPerform(action);
    } else if (action == "zozOzivaz") {
        willPerform(action);
        // The device in the object goes to the tracker only; the upload flow gets just the action
        // set and the view controller.
        tracker->beginUploadWithTrigger(eventTrackerTrigger_, context, item, object.asObjectOf<KZDevice>());
        KZMediaActionUtils::performUploadAction(itemActionSet(), viewController_, nullptr);
        didPerform(action);
    } else if (action == "hubReUpload") {
        willPerform(action);
        tracker->beginUploadWithTrigger(eventTrackerTrigger_, context, item, object.asObjectOf<KZDevice>());
        auto set = itemActionSet();
        // The quality target has to be on the set before the flow receives it, which is why the
        // set is kept in a local here instead of being built inside the call.
        set->setReuploadVideoQualityTarget(KZVideoQualityUtils::videoQualityTargetForSingleReUpload());
        KZMediaActionUtils::performReuploadAction(set, viewController_, true, finishing(false));
    } else if (action == "pcUpload" || action == "mobileUpload") {
        willPerform(action);
        auto device = object.asObjectOf<KZDevice>();
        tracker->beginUploadWithTrigger(eventTrackerTrigger_, context, item, device);
        // Without a device in the object nothing is transferred, yet the action still ends with
        // its did call.
        if (device) KZMediaActionUtils::transferMediaItem(item, device);
        didPerform(action);
    } else if (action == "cancelTransfer") {
        willPerform(action);
        // cancelTransfer reads its argument at once, so null has to be stopped here.
        if (auto transfer = object.asObjectOf<KZDeviceMediaTransfer>()) cancelTransfer(transfer);
        didPerform(action);
    } else if (action == "resumeTransfer") {
        willPerform(action);
        // Null may be passed on, since resumeTransfer handles it. It reports the did call on each
        // of its paths, so none follows here; reportPlaybackProblem and performAddToCollection
        // below work the same way.
        resumeTransfer(object.asObjectOf<KZDeviceMediaTransfer>());
    } else if (action == "blockUser") {
        willPerform(action);
        KZMediaActionUtils::performBlockSenderAction({item});
        didPerform(action);
    } else if (action == "saveToMyCloud") {
        willPerform(action);
        KZMediaActionUtils::performCopyItemsToMyCloud({item});
        didPerform(action);
    } else if (action == "reportPlaybackProblem") {
        willPerform(action);
        reportPlaybackProblem();
    } else if (action == "addToCollection") {
        willPerform(action);
        performAddToCollection();
    } else {
        // An unknown name ends like an empty one: a did call without a name, and no will call.
        didPerform(std::nullopt);
    }
}

// Branches that reach the end share the single didPerform there. Those that return early have
// either reported already or leave the report to a callback.
void KZMediaButtonPopupMenu::performCollectionAction(const std::string& action) {
    const auto& group = mediaItemGroup_;
    if (action == "openCollection") {
        // The delegate opens the collection.
        didPerform(action);
        return;
    }
    if (action == "addToCollection") {
        willPerform(action);
        performAddToCollection();
        // The flow's callback reports the end; falling through would add a second did call.
        return;
    }
    if (action == "renameCollection") {
        willPerform(action);
        KZMediaActionUtils::performRenameCollectionWithGroup(group, viewController_);
    } else if (action == "deleteCollection") {
        willPerform(action);
        KZMediaActionUtils::performDeleteCollectionAction({group}, nullptr);
    } else if (action == "downloadCollection") {
        willPerform(action);
        KZMediaActionUtils::performDownloadCollectionAction({group});
    } else if (action == "cancelCollectionDownload") {
        willPerform(action);
        KZMediaActionUtils::performCancelCollectionDownload(group);
    } else {
        didPerform(std::nullopt);
        return;
    }
    didPerform(action);
}

void KZMediaButtonPopupMenu::performAddToCollection() {
    auto self = weakSelf();
    std::shared_ptr<KZMediaEntityActionSet> set;
    ValueDictionary options;
    if (mediaItem_) {
        set = itemActionSet();
    } else {
        set = KZMediaEntityActionSet::actionSetWithEntities({mediaItemGroup_});
        // For a collection the group is both the entity of the set and the "ParentCollection"
        // option. For a single item the options stay empty.
        options = {{"AddToCollectionOption", "AddWithMediaPicker"}, {"ParentCollection", Value(mediaItemGroup_)}};
    }
    const CGRect frame = view_ ? view_->frame() : CGRectZero;
    // A view's frame is expressed in its superview's coordinates, so the two must be passed as a
    // pair. Without a view they become a zero rectangle and null.
    const UIViewPtr container = view_ ? view_->superview() : nullptr;
    // The flow asks before each step and reports a cancel the same way: every call ends the action.
    KZMediaActionUtils::performCollectionAction(set, frame, container, viewController_, options, trackingInfo(),
                                                [self](const NSErrorPtr&, bool, const std::optional<ValueDictionary>&) {
                                                    if (auto menu = self.lock()) menu->didPerform(std::string("addToCollection"));
                                                    // The answer is true even when the menu no longer
                                                    // exists, so the flow does not depend on the menu's
                                                    // lifetime.
                                                    return true;
                                                });
}

// Needs a non-null transfer. The destination's type tells the direction: cloud, PC, mobile and
// Ruzizo count as uploads, local as a download. Any other type is cancelled without being tracked.
void KZMediaButtonPopupMenu::cancelTransfer(const KZDeviceMediaTransferPtr& transfer) {
    auto tracker = KZEventTracker::sharedTracker();
    const unsigned destination = static_cast<unsigned>(transfer->destinationDeviceType());
    // Active and passive time together: 30 active and 10 passive give a total of 40. The active
    // part is also reported separately.
    const auto total = transfer->activeNetworkTrafficDuration() + transfer->passiveNetworkTrafficDuration();
    if (destination == KZDeviceType_Cloud || destination == KZDeviceType_PC || destination == KZDeviceType_Mobile ||
        destination == KZDeviceType_Ruzizo) {
        tracker->trackUploadWithSourceMediaItem(mediaItem_, transfer->destinationDevice(), transfer->networkTrafficLengthExpectedToStream(),
                                                transfer->networkTrafficLengthStreamed(), transfer->activeNetworkTrafficDuration(), total,
                                                KZEventTracker::bearerForCurrentReachability(), 0, kUserAbortStatus);
    } else if (destination == KZDeviceType_Local) {
        tracker->trackDownloadWithSourceMediaItem(mediaItem_, transfer->sourceDevice(), transfer->networkTrafficLengthExpectedToStream(),
                                                  transfer->activeNetworkTrafficDuration(), total, kUserAbortStatus);
    }
    // Comes last so that the figures above describe the transfer as it stood before the cancel.
    transfer->cancel();
}

void KZMediaButtonPopupMenu::resumeTransfer(const KZDeviceMediaTransferPtr& transfer) {
    const std::string action = "resumeTransfer";
    if (!transfer) {
        didPerform(action);
        return;
    }
    auto self = weakSelf();
    // Only the texts of the prompt depend on this: a transfer to this device gets the download
    // wording, one to the cloud the upload wording.
    const bool download = transfer->destinationDeviceType() == KZDeviceType_Local;
    KZMediaActionUtils::promptForReachabilityIfNeeded(
        NSLocalizedString(download ? "NW_DOWNLOAD_TITLE" : "NW_UPLOAD_TITLE"), NSLocalizedString("NW_MESSAGE"),
        NSLocalizedString("NW_CANCEL"), NSLocalizedString(download ? "NW_DOWNLOAD" : "NW_UPLOAD"),
        [self, transfer, action] {
            // The callback owns a reference to the transfer, so it resumes even if the menu has
            // gone; only the report needs the menu. The other callback leaves the transfer as it
            // is and also reports a did, so declining is not told as a cancel.
            transfer->forceResume();
            if (auto menu = self.lock()) menu->didPerform(action);
        },
        [self, action] {
            if (auto menu = self.lock()) menu->didPerform(action);
        });
}

void KZMediaButtonPopupMenu::reportPlaybackProblem() {
    const std::string action = "reportPlaybackProblem";
    auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
    // A missing cloud device, or one of another class, leaves a default URL. An empty address ends
    // the action at once without opening a page.
    const NSURL url = cloud ? cloud->reportQosURLForMediaItem(mediaItem_) : NSURL();
    if (url.absoluteString().empty()) {
        didPerform(action);
        return;
    }
    auto self = weakSelf();
    auto page = KZWebViewUIUtils::presentModalWebViewControllerWithAddress(url.absoluteString(), viewController_, false, [self, action] {
        if (auto menu = self.lock()) menu->didPerform(action);
    });
    // When no page was opened, the closing callback above can't be relied on to end the action, so
    // the did call is made here.
    if (!page) didPerform(action);
}
