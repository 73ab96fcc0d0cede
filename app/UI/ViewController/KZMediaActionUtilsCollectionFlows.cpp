/*
 * Runs the flows behind collection, rename, mark-watched, copy-to-cloud and block-sender actions:
 * where input is needed they ask through an alert or a text form, then hand the work to a device
 * or to the class's other methods. The two collection delete flows share one alert with two
 * choices, and the two rename flows share one form. Adding to a collection is a chain of callbacks
 * through sign-in and storage prompts to the collection controller. No state is kept between
 * calls; the callbacks capture what they need by value, so a flow can go on after the method that
 * started it has returned.
 */
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Device/KZCloudErrorHelper.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZAddToCollectionController.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZTextInputViewController.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

namespace {

using Actions = KZMediaActionUtils;

// The text without leading and trailing spaces and tabs (line breaks stay).
std::string trimmedName(const std::string& text) {
    // For "  My trip " the first kept index is 2 and the last is 8, so substr takes 7 characters
    // and gives "My trip".
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, because substr throws when its start is npos. The empty result
    // is what the rename flows take as "no name given".
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The rename form: done titled "SH_RENAME", the placeholder "SH_NEW_NAME", shown as a form sheet.
std::shared_ptr<KZTextInputViewController> presentRenameForm(const UIViewControllerPtr& viewController, const std::string& title,
                                                             KZTextInputViewController::Completion completion) {
    auto form = std::make_shared<KZTextInputViewController>(std::move(completion));
    form->setDoneButtonTitle(NSLocalizedString("SH_RENAME"));
    form->setPlaceholder(NSLocalizedString("SH_NEW_NAME"));
    form->setTitle(title);
    form->setModalPresentationStyle(UIModalPresentationFormSheet);
    // Without a view controller the form is still built and returned, but it is not presented.
    if (viewController) viewController->presentViewController(form, true);
    return form;
}

// Two destructive choices and a cancel; each choice runs its work and completes (nil, NO), the cancel
// completes (nil, YES).
void showTwoChoiceAlert(const std::string& title, const std::string& firstKey, std::function<void()> first,
                        const std::string& secondKey, std::function<void()> second, KZMediaActionUtils::FlowCompletion completion) {
    // The alert starts without buttons, so that each index returned by addButtonWithTitle can be
    // tied to its own handler below.
    auto alert = std::make_shared<UIAlertView>(title, "", std::weak_ptr<UIAlertViewDelegate>(), "", std::vector<std::string>{});
    const long firstIndex = alert->addButtonWithTitle(NSLocalizedString(firstKey));
    const long secondIndex = alert->addButtonWithTitle(NSLocalizedString(secondKey));
    const long cancelIndex = alert->addButtonWithTitle(NSLocalizedString("SH_CANCEL"));
    // Cancel is added last like an ordinary button, so the alert must be told which index is the
    // cancel one.
    alert->setCancelButtonIndex(cancelIndex);
    // The work returns nothing, so the completion tells the caller that a choice was made and its
    // work was called, not how that work ended.
    setButtonHandler(*alert, firstIndex, [first, completion](long) {
        first();
        KZMediaActionFlowComplete(completion, nullptr, false);
    });
    setButtonHandler(*alert, secondIndex, [second, completion](long) {
        second();
        KZMediaActionFlowComplete(completion, nullptr, false);
    });
    setButtonHandler(*alert, cancelIndex, [completion](long) { KZMediaActionFlowComplete(completion, nullptr, true); });
    alert->show();
}

}  // namespace

// Picks what can be added, makes sure of a cloud sign-in, asks about local and then cloud storage,
// and finally shows the controller. Each step is started by the one before it, so their order is
// fixed by the callbacks. Backing out at sign-in or at a storage prompt completes with (nil, true,
// nullopt); once the controller is shown, the completion is in its hands.
void KZMediaActionUtils::performCollectionAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const CGRect& rect,
                                                 const UIViewPtr& view, const UIViewControllerPtr& viewController,
                                                 const ValueDictionary& options, const ValueDictionary& trackingInfo,
                                                 CollectionCompletion completion) {
    Entities toAdd;
    Items toUpload;
    // A null set counts as an empty selection: the flow still runs and ends up offering a new
    // collection, unless the media picker was asked for.
    for (const auto& entity : set ? set->entitiesToAddToCollection() : Entities{}) {
        // The device type is a bit mask, so an entity that is on the cloud and on another device
        // still counts as on the cloud. An entity that is not on the cloud is kept only if it can
        // be uploaded.
        const bool onCloud = (KZMediaEntityUIUtils::deviceTypeForMediaEntity(entity) & KZDeviceType_Cloud) != 0;
        if (!onCloud && !isMediaEntityUploadableToCloud(entity)) continue;
        KZMediaEntityPtr added = entity;
        if (auto item = std::dynamic_pointer_cast<KZMediaItemVirtual>(entity)) {
            // A virtual item is represented by its cloud copy if there is one; otherwise the item
            // itself is added.
            if (auto cloudCopy = virtualizedMediaItem(item, KZDeviceType_Cloud)) added = cloudCopy;
        }
        toAdd.push_back(added);
        // The storage prompts need just the items that still have to be uploaded. With one item on
        // the cloud and one uploadable local item, toAdd holds two entities and toUpload holds
        // one, the original item.
        if (!onCloud)
            if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) toUpload.push_back(item);
    }
    auto cancelled = [completion] {
        if (!completion) return;
        // Delivered asynchronously, so the caller's completion does not run inside the prompt or
        // sign-in callback that was cancelled.
        DispatchQueue::currentOrMain()->async([completion] { completion(nullptr, true, std::nullopt); });
    };
    auto present = [=] {
        auto controller = std::make_shared<KZAddToCollectionController>(toAdd, viewController);
        auto parent = options.find(KZAddToCollectionParentCollectionKey);
        if (parent != options.end()) controller->setParentCollection(parent->second.asObjectOf<KZMediaItemGroup>());
        std::optional<std::string> option;
        if (auto found = options.find(KZAddToCollectionOptionKey); found != options.end() && found->second.asString())
            option = *found->second.asString();
        // The caller's option is kept only when it asks for the media picker. Any other value, or
        // none, is replaced according to the selection: nothing to add means a new collection,
        // something to add means an existing one.
        if (option != std::optional<std::string>(KZAddToCollectionOptionAddWithMediaPicker)) {
            option = toAdd.empty() ? KZAddToCollectionOptionAddToNewCollection : KZAddToCollectionOptionAddToExistingCollection;
        }
        controller->setAddToCollectionOption(option);
        controller->setTrackingInfo(trackingInfo);
        controller->showFromRect(rect, view, true, completion);
    };
    // The cloud prompt sits in the continuation of the local one, so the controller is presented
    // only after both have let the flow pass. Both are given the same cancel path.
    auto checkStorage = [=] {
        promptForLowLocalStorageIfNeededForCameraMediaItems(
            toUpload,
            [=] { promptForCloudStorageIfNeededForMediaItems(toUpload, "MI_COLLECTION_FULL_MESSAGE", present, cancelled); },
            cancelled);
    };
    if (KZDeviceUIUtils::isUserSignedInToCloud()) {
        checkStorage();
        return;
    }
    // Only the cancelled result stops the flow; any other result goes on to the same storage
    // checks as a user who was already signed in.
    showCloudAccountViewController(viewController, [=](int result) {
        if (result == KZCloudAccountResultCancelled) {
            cancelled();
        } else {
            checkStorage();
        }
    });
}

// Asks whether to delete just the collections or their videos too, and passes 1 or 2 to
// deleteCollections accordingly.
void KZMediaActionUtils::performDeleteCollectionAction(const Groups& collections, FlowCompletion completion) {
    // Wrapped before the alert takes it, so the handlers of all three buttons hold the same
    // wrapped completion.
    completion = KZMediaActionFlowOnce(std::move(completion));
    // One collection has a title of its own; other sizes put the count into the text, so three
    // collections show 3.
    const std::string title = collections.size() == 1
                                  ? NSLocalizedString("MIAC_DELETE_SINGLE_COLLECTION_TITLE")
                                  : KZLocalizedFormat("MIAC_DELETE_MULTIPLE_COLLECTIONS_TITLE",
                                                      {Value(static_cast<std::int64_t>(collections.size()))});
    showTwoChoiceAlert(
        title, "MIAC_DELETE_COLLECTION_ONLY", [collections] { deleteCollections(collections, 1); }, "MIAC_DELETE_COLLECTION_VIDEOS",
        [collections] { deleteCollections(collections, 2); }, completion);
}

// Works like the collection delete, but on entities inside one collection: the first button takes
// them out of it, the second also deletes them. The choice is passed on as 1, 1 or 2, 2.
void KZMediaActionUtils::performDeleteFromCollectionAction(const Entities& entities, const KZMediaItemGroupPtr& collection,
                                                           FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    const std::string title = entities.size() == 1
                                  ? NSLocalizedString("MIAC_REMOVE_SINGLE_COLLECTION_TITLE")
                                  : KZLocalizedFormat("MIAC_REMOVE_MULTIPLE_COLLECTIONS_TITLE",
                                                      {Value(static_cast<std::int64_t>(entities.size()))});
    showTwoChoiceAlert(
        title, "MIAC_REMOVE_ITEMS", [entities, collection] { deleteFromCollection(entities, collection, 1, 1); },
        "MIAC_REMOVE_AND_DELETE_ITEMS", [entities, collection] { deleteFromCollection(entities, collection, 2, 2); }, completion);
}

// Has no completion: the user learns the outcome from the failure alert or the success
// notification, and the caller is not told.
void KZMediaActionUtils::performRenameCollectionWithGroup(const KZMediaItemGroupPtr& collection,
                                                          const UIViewControllerPtr& viewController) {
    // Held weakly so that the form's completion does not keep the presenting screen alive; if the
    // screen is gone, there is nothing to dismiss.
    std::weak_ptr<UIViewController> presenter = viewController;
    presentRenameForm(viewController, NSLocalizedString("MIAC_RENAME_COLLECTION_TITLE"),
                      [collection, presenter](const std::optional<std::string>& text, const NSErrorPtr& error) {
                          // Missing text, an error from the form and a blank name all end up as an
                          // empty string, which skips the rename and just closes the form.
                          const std::string name = text && !error ? trimmedName(*text) : std::string();
                          auto cloud = KZMediaActionFlowCloudDevice();
                          if (!name.empty() && cloud) {
                              cloud->renameCollection(collection, name, [](const NSErrorPtr& failure) {
                                  if (failure) {
                                      KZMediaActionFlowShowAlertWithKeys("MI_RENAME_COLLECTION", "MI_RENAME_COLLECTION_FAIL");
                                  } else {
                                      KZNotificationManager::showNotificationWithMessage(NSLocalizedString("MI_RENAME_COLLECTION_DONE"));
                                  }
                              });
                          }
                          // Closes the form without waiting for the cloud's answer, which is shown
                          // separately when it arrives.
                          if (auto screen = presenter.lock()) screen->dismissViewControllerAnimated(true);
                      });
}

// Renames one item, or the copies behind a virtual item, and completes once after the last copy
// has answered. The completion receives the first failure, or nil if the copies were all renamed.
void KZMediaActionUtils::performRenameAction(const KZMediaItemPtr& item, const UIViewControllerPtr& viewController,
                                             FlowCompletion completion) {
    completion = KZMediaActionFlowOnce(std::move(completion));
    std::weak_ptr<UIViewController> presenter = viewController;
    // A null item or one without a title puts an empty string into the form's title.
    const std::string title = KZLocalizedFormat("MIAC_RENAME_VIDEO_TITLE", {Value(item ? item->title().value_or("") : "")});
    presentRenameForm(viewController, title, [item, presenter, completion](const std::optional<std::string>& text, const NSErrorPtr& error) {
        const std::string name = text && !error ? trimmedName(*text) : std::string();
        // Fixed when the form answers, so the completion runs on this queue no matter where a
        // device later delivers its result.
        auto queue = DispatchQueue::currentOrMain();
        auto report = [queue, completion](const NSErrorPtr& failure, bool cancelled) {
            if (completion) queue->async([completion, failure, cancelled] { completion(failure, cancelled); });
        };
        Items copies;
        if (!name.empty() && item) {
            // A virtual item stands for copies on several devices, so the new name goes to each
            // copy whose device allows renaming. Copies without a device, or on one that refuses,
            // are left out and do not count as failures.
            if (auto virtualItem = std::dynamic_pointer_cast<KZMediaItemVirtual>(item); virtualItem && item->isVirtual()) {
                for (const auto& copy : virtualItem->items()) {
                    auto device = copy->device();
                    if (device && device->canRenameMediaItem(copy)) copies.push_back(copy);
                }
            } else {
                copies.push_back(item);
            }
        }
        if (copies.empty()) {
            // No request was sent, so the answer is given here. Missing text counts as cancelled;
            // a blank entry such as "  " is reported as not cancelled, with whatever error the
            // form gave.
            report(error, !text.has_value());
        } else {
            // The completion waits for every copy's answer and carries the first failure, which the
            // rename-failure alert shows.
            struct Pending {
                std::size_t left;
                NSErrorPtr firstError;
            };
            // The counter holds the full number of copies before the first request goes out, so an
            // answer that comes back at once cannot end the wait early. With three copies it goes
            // 3, 2, 1, 0, and the report follows the third answer.
            auto pending = std::make_shared<Pending>(Pending{copies.size(), nullptr});
            for (const auto& copy : copies) {
                copy->device()->renameMediaItem(copy, name, [pending, report](bool success, const NSErrorPtr& failure) {
                    // Later failures do not replace the first. A failure that comes without an
                    // error object gets POSIX error 5, an input/output error, so that the checks
                    // below still see it as a failure.
                    if (!pending->firstError && (failure || !success))
                        pending->firstError = failure ? failure : NSError::errorWithDomain(NSPOSIXErrorDomain, 5);
                    if (--pending->left > 0) return;
                    // An unreachable service gets its own explanation; other failures share the
                    // general rename alert, and a success shows no message from here.
                    if (KZCloudErrorHelper::isServiceUnreachableError(pending->firstError))
                        KZMediaActionFlowShowAlertWithKeys("CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE",
                                                           "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE");
                    else if (pending->firstError) KZMediaActionFlowShowAlertWithKeys("MI_RENAME_VIDEO", "MI_RENAME_VIDEO_FAIL");
                    report(pending->firstError, false);
                });
            }
        }
        // The screen is dismissed right after the requests are sent, so alerts and the completion
        // may come later than the dismissal.
        if (auto screen = presenter.lock()) screen->dismissViewControllerAnimated(true);
    });
}

// The result callback is empty on purpose of this flow: neither success nor failure is shown or
// passed back.
void KZMediaActionUtils::performMarkWatchedAction(const Entities& entities) {
    markMediaEntitiesAsWatched(KZMediaEntityActionSet::actionSetWithEntities(entities),
                               [](const Entities&, const Entities&, const Entities&, const std::vector<NSErrorPtr>&) {});
}

// Starts the copy and shows one message for the whole selection. If four entities are copied and
// one fails, the user sees the failure alert and no success notification.
void KZMediaActionUtils::performCopyItemsToMyCloud(const Entities& entities) {
    copyMediaEntitiesToMyCloud(KZMediaEntityActionSet::actionSetWithEntities(entities),
                               [](const Entities&, const Entities&, const Entities& failed, const std::vector<NSErrorPtr>&) {
                                   // Reduced to a flag here because the list is passed by
                                   // reference and may be gone when the main queue runs the block.
                                   const bool anyFailed = !failed.empty();
                                   DispatchQueue::main()->async([anyFailed] {
                                       if (anyFailed) {
                                           KZMediaActionFlowShowAlertWithKeys("MI_POPUP_COPY_TO_MY_CLOUD", "MI_POPUP_COPY_CLOUD_FAIL");
                                       } else {
                                           KZNotificationManager::showNotificationWithMessage(NSLocalizedString("MI_POPUP_COPY_CLOUD_DONE"));
                                       }
                                   });
                               });
}

// Lists the display name of each item's first sender, in order of appearance and without repeats:
// senders A, B, A give "A, B". With no usable name the result is empty.
std::string KZMediaActionUtils::blockSenderNamesForEntities(const Entities& entities) {
    std::vector<std::string> names;
    for (const auto& entity : entities) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        if (!item) continue;
        auto senders = item->sharedFrom();
        // Looks no further than the first sender; an item whose list is missing or empty, or
        // starts with null, adds no name.
        if (!senders || senders->empty() || !senders->front()) continue;
        auto name = senders->front()->displayName();
        if (!name) continue;
        // A search through the vector drops repeats while keeping the order of appearance, which a
        // sorted set would lose.
        if (std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
    }
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// The alert is built and shown on the main queue, as UIKit requires, so this may be called from
// another thread. The entities are copied into the block and stay available until the user
// answers.
void KZMediaActionUtils::performBlockSenderAction(const Entities& entities) {
    DispatchQueue::main()->async([entities] {
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString("BLOCK_SENDER_TITLE"),
                                                   KZLocalizedFormat("BLOCK_SENDER_MESSAGE", {Value(blockSenderNamesForEntities(entities))}),
                                                   std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("BLOCK_SENDER_CANCEL"),
                                                   std::vector<std::string>{NSLocalizedString("BLOCK_SENDER_BLOCK")});
        // The alert has one button besides cancel, so the first other index is the block button.
        // Cancel has no handler here and simply ends the flow.
        setButtonHandler(*alert, alert->firstOtherButtonIndex(), [entities](long) {
            blockSenderForMediaEntities(KZMediaEntityActionSet::actionSetWithEntities(entities), false,
                                        [](const Entities&, const Entities&, const Entities& failed, const std::vector<NSErrorPtr>&) {
                                            // One failed entity is enough for the failure alert;
                                            // the success notification needs an empty failed list.
                                            if (!failed.empty()) {
                                                KZMediaActionFlowShowAlertWithKeys("BLOCK_SENDER_TITLE", "BLOCK_SENDER_FAIL_MESSAGE",
                                                                                   "BLOCK_SENDER_DISMISS");
                                            } else {
                                                KZNotificationManager::showNotificationWithMessage(
                                                    NSLocalizedString("BLOCK_SENDER_SUCCESS_MESSAGE"));
                                            }
                                        });
        });
        alert->show();
    });
}
