/*
 * Carries out actions on single media items and collections by handing them to a device and
 * turning the answers into a completion call, a banner or an alert. deleteMediaItem spreads one
 * request over the copies of an item, and deleteCollections over a list of collections; both
 * collect the answers in a counter that the callbacks share. Share and sender actions look up the
 * cloud device on each call and report an error when there is none. Transfers have no completion:
 * they are only queued on the destination device.
 */
#include <algorithm>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

namespace {

// Goes out untranslated as the error's description. The tests compare localizedDescription() with
// this exact wording, so both places have to change together.
const char* const kBookmarkUnavailableDescription = "Bookmark API unavailable at the moment";

// An alert with one OK button that only closes it.
void showActionFailureAlert(const std::string& titleKey, const std::string& messageKey) {
    auto alert = std::make_shared<UIAlertView>(titleKey.empty() ? "" : NSLocalizedString(titleKey),
                                               NSLocalizedString(messageKey), std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString("SH_OK"), std::vector<std::string>{});
    alert->show();
}

std::shared_ptr<KZCloudDevice> actionsCloudDevice() {
    return std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
}

std::shared_ptr<KZTessolanWebVideoDevice> actionsWebVideoDevice() {
    return std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
}

NSErrorPtr missingDeviceError() {
    return NSError::errorWithDomain(KZBaseDeviceErrorDomain, KZBaseDeviceOperationNotSupportedCode);
}

// Answers at once on the caller's behalf when the cloud device is missing.
void failForMissingCloud(const KZMediaActionUtils::ErrorHandler& completion) {
    if (completion) completion(missingDeviceError());
}

// Items are named by title and groups by name. Null or any other entity gives nullopt, which later
// means no banner instead of one without a name.
std::optional<std::string> actionEntityName(const KZMediaEntityPtr& entity) {
    if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) return item->title();
    if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) return group->name();
    return std::nullopt;
}

}  // namespace

void KZMediaActionUtils::deleteMediaEntity(const KZMediaEntityPtr& entity, const Devices& devices, int option,
                                           bool removeFromRecent, ErrorHandler completion) {
    // Deletion is done only for a KZMediaItem. Any other entity, a group included, is left
    // untouched and completion gets a null error.
    if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) {
        deleteMediaItem(item, devices, option, removeFromRecent, std::move(completion));
        return;
    }
    DispatchQueue::currentOrMain()->async([completion = std::move(completion)] {
        if (completion) completion(nullptr);
    });
}

// An item can stand for copies on several devices. A copy on one of the given devices is deleted
// there or, if that isn't possible and removeFromRecent is set, has its play count reset and its
// bookmark removed. completion runs after the last answer, with the latest error or null.
void KZMediaActionUtils::deleteMediaItem(const KZMediaItemPtr& item, const Devices& devices, int option,
                                         bool removeFromRecent, ErrorHandler completion) {
    const auto ids = KZDeviceManager::deviceIdentifiersForDevices(devices);
    Items deleteList;
    Items recentList;
    for (const auto& copy : memberItemsOfMediaItem(item)) {
        auto deviceId = copy->deviceId();
        // A copy without a device identifier can't be matched to the request, so it is skipped
        // like one on a device that wasn't given.
        if (!deviceId || std::find(ids.begin(), ids.end(), *deviceId) == ids.end()) continue;
        auto device = copy->device();
        if (device && device->canDeleteMediaItem(copy)) {
            deleteList.push_back(copy);
        } else if (removeFromRecent) {
            recentList.push_back(copy);
        }
    }

    struct PendingDelete {
        std::size_t pending = 0;
        NSErrorPtr error;
        ErrorHandler completion;
    };
    auto state = std::make_shared<PendingDelete>();
    // One answer is owed per deletion, one per bookmark step and one for the play-count save. Two
    // deletable copies with removeFromRecent set make 2 + 0 + 1 = 3. A further call that takes
    // report has to be counted here, or completion runs too early; one counted but not made keeps
    // completion from running at all.
    state->pending = deleteList.size() + recentList.size() + (removeFromRecent ? 1 : 0);
    state->completion = std::move(completion);
    const auto queue = DispatchQueue::currentOrMain();
    if (state->pending == 0) {
        queue->async([state] {
            if (state->completion) state->completion(nullptr);
        });
        return;
    }
    const ErrorHandler report = [state, queue](const NSErrorPtr& error) {
        // Each answer hops to the queue taken at the start before it touches state. On a serial
        // queue that is still busy with this call, even a device that answers immediately can't
        // use up the count before the remaining steps are started.
        queue->async([state, error] {
            // A later error replaces an earlier one, and a null leaves it in place: the answers 7,
            // null, null still end with error 7.
            if (error) state->error = error;
            if (--state->pending == 0 && state->completion) state->completion(state->error);
        });
    };

    for (const auto& copy : deleteList) {
        auto device = copy->device();
        if (device->type() == KZDeviceType_Cloud) {
            device->deleteEntities({copy}, nullptr, option, 0, report);
        } else {
            device->deleteMediaItem(copy, report);
        }
    }
    if (!removeFromRecent) return;
    // Called even when recentList is empty: it then reports null at once, which settles the extra
    // 1 in pending.
    resetPlayCountForMediaItems(recentList, report);
    auto webVideo = actionsWebVideoDevice();
    // KZMediaActionUtilsBookmarkUnavailableCode must not be 0, since the status == 0 branch below
    // uses webVideo without a null check.
    const int status = webVideo ? webVideo->bookmarkAPIStatus() : KZMediaActionUtilsBookmarkUnavailableCode;
    // A copy without a bookmark has nothing to lose here: its removal from Recent succeeded even while the
    // bookmark service is unavailable (as it is whenever nobody is signed in).
    for (const auto& copy : recentList) {
        if (!copy->isBookmarked()) {
            report(nullptr);
        } else if (status == 0) {
            webVideo->setBookmarked(false, copy, report);
        } else {
            report(NSError::errorWithDomain(KZMediaActionUtilsErrorDomain, -1,
                                            {{NSLocalizedDescriptionKey, kBookmarkUnavailableDescription}}));
        }
    }
}

// Sets the counts in memory first and then saves the library once for the whole list, so
// completion runs once however many items there are. If the library isn't open, the items keep
// their new count of 0 and completion gets an error.
void KZMediaActionUtils::resetPlayCountForMediaItems(const Items& items, ErrorHandler completion) {
    for (const auto& item : items) item->setPlayCount(0);
    if (items.empty()) {
        if (completion) completion(nullptr);
        return;
    }
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) {
        if (completion) completion(NSError::errorWithDomain(KZMediaActionUtilsErrorDomain, -1,
                                                            {{NSLocalizedDescriptionKey, "The library is not open"}}));
        return;
    }
    library->saveWithCompletion([completion = std::move(completion)](const NSErrorPtr& error) {
        if (completion) completion(error);
    });
}

// Asks the cloud for each collection separately. Every failure raises its own alert, while success
// is told by one banner after the last answer, and only if none failed. Three collections of which
// two fail give two alerts and no banner. An empty list shows nothing.
void KZMediaActionUtils::deleteCollections(const Groups& collections, int collectionDeleteOption) {
    struct PendingCollections {
        std::size_t pending = 0;
        bool failed = false;
        std::optional<std::string> singleName;
        std::size_t count = 0;
    };
    auto state = std::make_shared<PendingCollections>();
    state->pending = collections.size();
    state->count = collections.size();
    if (collections.size() == 1 && collections.front()) state->singleName = collections.front()->name();
    auto cloud = actionsCloudDevice();
    for (const auto& collection : collections) {
        const ErrorHandler report = [state](const NSErrorPtr& error) {
            --state->pending;
            if (error) {
                showActionFailureAlert("MI_DELETE_COLLECTION", "MI_DELETE_COLLECTION_FAIL");
                state->failed = true;
                return;
            }
            if (state->pending > 0 || state->failed) return;
            KZNotificationManager::showNotificationWithMessage(
                state->count == 1 ? KZLocalizedFormat("MIAC_DELETE_SUCCESS_SINGLE", {Value(state->singleName.value_or(""))})
                                  : KZLocalizedFormat("MIAC_DELETE_SUCCESS_MULTI_COLL",
                                                      {Value(static_cast<long long>(state->count))}));
        };
        if (cloud) {
            cloud->deleteCollection(collection, collectionDeleteOption, report);
        } else {
            report(missingDeviceError());
        }
    }
}

void KZMediaActionUtils::deleteFromCollection(const Entities& entities, const KZMediaItemGroupPtr& collection,
                                              int collectionDeleteOption, int itemDeleteOption) {
    // Built before the request, while the entities can still be read for their names. It stays
    // empty for an empty list or a lone entity without a name, and a success then shows nothing.
    std::optional<std::string> banner;
    if (itemDeleteOption == KZMediaDeleteOptionRemoveFromCollection) {
        banner = successNotificationMessageWithEntities(entities, "MI_REMOVE_FROM_COLLECTION_DONE_SINGLE",
                                                        "MI_REMOVE_FROM_COLLECTION_DONE_MULTI_ITEM",
                                                        "MI_REMOVE_FROM_COLLECTION_DONE_MULTI_VIDEO");
    } else if (itemDeleteOption == KZMediaDeleteOptionDeleteFromAll) {
        banner = successNotificationMessageWithEntities(entities, "MIAC_DELETE_SUCCESS_SINGLE",
                                                        "MIAC_DELETE_SUCCESS_MULTI_ITEM", "MIAC_DELETE_SUCCESS_MULTI_VIDEO");
    } else {
        banner = NSLocalizedString("MI_DELETE_COLLECTION_ITEMS_DONE");
    }
    const ErrorHandler report = [banner](const NSErrorPtr& error) {
        if (error) {
            showActionFailureAlert("MI_DELETE_COLLECTION_ITEMS", "MI_DELETE_COLLECTION_ITEMS_FAIL");
        } else if (banner) {
            KZNotificationManager::showNotificationWithMessage(*banner);
        }
    };
    auto cloud = actionsCloudDevice();
    if (!cloud) {
        report(missingDeviceError());
        return;
    }
    // The two options change places here: this function takes the collection option first,
    // deleteEntities takes the item option first.
    cloud->deleteEntities(entities, collection, itemDeleteOption, collectionDeleteOption, report);
}

// One entity is named, several are counted. Two items use multiVideoLabel with 2; an item and a
// collection use multiItemLabel with 2, since a single group is enough to rule out the video
// wording.
std::optional<std::string> KZMediaActionUtils::successNotificationMessageWithEntities(const Entities& entities,
                                                                                     const std::string& singleVideoLabel,
                                                                                     const std::string& multiItemLabel,
                                                                                     const std::string& multiVideoLabel) {
    if (entities.empty()) return std::nullopt;
    if (entities.size() == 1) {
        auto name = actionEntityName(entities.front());
        if (!name) return std::nullopt;
        return KZLocalizedFormat(singleVideoLabel, {Value(*name)});
    }
    const bool anyCollection = std::any_of(entities.begin(), entities.end(), [](const KZMediaEntityPtr& entity) {
        return std::dynamic_pointer_cast<KZMediaItemGroup>(entity) != nullptr;
    });
    return KZLocalizedFormat(anyCollection ? multiItemLabel : multiVideoLabel,
                             {Value(static_cast<long long>(entities.size()))});
}

void KZMediaActionUtils::transferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device) {
    transferMediaItem(item, device, {}, KZDeviceMediaTransferPurposeDefault);
}

void KZMediaActionUtils::transferMediaItem(const KZMediaItemPtr& item, const KZDevicePtr& device,
                                           const ValueDictionary& additionalProperties, int purpose) {
    // The upload, download and re-upload functions all end here, so for each of them a missing
    // item or destination means that nothing is queued and nobody is told.
    if (item && device) device->queueTransferForMediaItem(item, additionalProperties, purpose);
}

void KZMediaActionUtils::uploadMediaItem(const KZMediaItemPtr& item) {
    transferMediaItem(item, KZDeviceManager::deviceManager()->cloudDevice());
}

void KZMediaActionUtils::downloadMediaItem(const KZMediaItemPtr& item) {
    transferMediaItem(item, KZDeviceManager::deviceManager()->localDevice());
}

void KZMediaActionUtils::reuploadMediaItem(const KZMediaItemPtr& item, int videoQuality) {
    transferMediaItem(item, KZDeviceManager::deviceManager()->cloudDevice(),
                      {{KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey, Value(videoQuality)}},
                      KZDeviceMediaTransferPurposeReupload);
}

void KZMediaActionUtils::unshareMediaItem(const KZMediaItemPtr& item, ErrorHandler completion) {
    // completion is moved only in the branch that returns, so it is still whole for
    // failForMissingCloud below. The cloud actions that follow keep to this pattern.
    if (auto cloud = actionsCloudDevice()) return cloud->unshareMediaItem(item, std::move(completion));
    failForMissingCloud(completion);
}

void KZMediaActionUtils::markMediaItemAsWatched(const KZMediaItemPtr& item, ErrorHandler completion) {
    if (auto cloud = actionsCloudDevice()) return cloud->markMediaItemAsWatched(item, std::move(completion));
    failForMissingCloud(completion);
}

void KZMediaActionUtils::copyMediaEntityToMyCloud(const KZMediaEntityPtr& entity, ErrorHandler completion) {
    if (auto cloud = actionsCloudDevice()) return cloud->copyEntityToMyCloudAccount(entity, std::move(completion));
    failForMissingCloud(completion);
}

void KZMediaActionUtils::blockSenderForMediaItem(const KZMediaItemPtr& item, bool removeItemsSharedBySender,
                                                 ErrorHandler completion) {
    if (auto cloud = actionsCloudDevice())
        return cloud->blockMediaItemSenders(item, removeItemsSharedBySender, std::move(completion));
    failForMissingCloud(completion);
}

void KZMediaActionUtils::blockSenderForMediaShareParticipants(const std::vector<KZMediaShareParticipantPtr>& participants,
                                                              ErrorHandler completion) {
    if (auto cloud = actionsCloudDevice()) return cloud->blockShareParticpants(participants, std::move(completion));
    failForMissingCloud(completion);
}

void KZMediaActionUtils::unblockSenderForMediaShareParticipants(const std::vector<KZMediaShareParticipantPtr>& participants,
                                                                ErrorHandler completion) {
    if (auto cloud = actionsCloudDevice()) return cloud->unblockShareParticpants(participants, std::move(completion));
    failForMissingCloud(completion);
}

void KZMediaActionUtils::updateShareSendersWithCompletion(ErrorHandler completion) {
    if (auto cloud = actionsCloudDevice()) return cloud->updateShareSendersWithCompletion(std::move(completion));
    failForMissingCloud(completion);
}

// Sets the bookmark to add without looking at its present state. Status 0 goes straight to the
// device, 2 asks the user to sign in first, and any other value ends in an alert and an error.
// completion may be null.
void KZMediaActionUtils::toggleBookmark(bool add, const KZMediaEntityPtr& entity, const UIViewControllerPtr& viewController,
                                        ErrorHandler completion) {
    auto webVideo = actionsWebVideoDevice();
    // Without a device the fallback code is used. It has to differ from 0 and 2, because both of
    // those paths use webVideo unchecked.
    const int status = webVideo ? webVideo->bookmarkAPIStatus() : KZMediaActionUtilsBookmarkUnavailableCode;
    const std::string successKey = add ? "MI_POPUP_BOOKMARK_ADDED" : "MI_POPUP_BOOKMARK_REMOVED";
    const std::string failureKey = add ? "MI_POPUP_BOOKMARK_ADD_FAILED" : "MI_POPUP_BOOKMARK_REMOVE_FAILED";
    // Serves both the direct path and the one after sign-in. It holds its keys by value because
    // the answer can come after this function has returned.
    const ErrorHandler result = [successKey, failureKey, completion](const NSErrorPtr& error) {
        if (error) {
            showActionFailureAlert("", failureKey);
        } else {
            KZNotificationManager::showNotificationWithMessage(NSLocalizedString(successKey));
        }
        if (completion) completion(error);
    };
    auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
    if (status == 2) {
        showCloudAccountViewController(viewController, [add, item, webVideo, result, completion](int signInResult) {
            // A cancelled sign-in goes straight to completion and not through result, so no
            // failure alert follows the user's own choice. Any other result goes on to set the
            // bookmark, without asking for the status again.
            if (signInResult == KZCloudAccountResultCancelled) {
                if (completion)
                    completion(NSError::errorWithDomain(KZMediaActionUtilsWebVideoErrorDomain,
                                                        KZMediaActionUtilsBookmarkSignInCancelledCode));
                return;
            }
            webVideo->setBookmarked(add, item, result);
        });
        return;
    }
    if (status != 0) {
        showActionFailureAlert("", "MI_POPUP_BOOKMARK_UNAVAILABLE");
        if (completion) completion(NSError::errorWithDomain(KZMediaActionUtilsWebVideoErrorDomain, status));
        return;
    }
    webVideo->setBookmarked(add, item, result);
}
