/*
 * Runs deletion and removal from Recent: it works out which devices are concerned, asks in an
 * alert what to do, deletes, shows the result and reports it to the event tracker.
 * performDeleteAction fills one shared DeleteRun, a tapped button adds its choice and devices to
 * it, and carryOutDeletion then reads them, so the choice must be recorded first. The handlers and
 * the deletion callback hold the run by shared pointer, which keeps it alive while the alert is up
 * and the deletion is under way.
 */
#include <algorithm>
#include <map>
#include <set>

#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// The action menu's delete and remove-from-Recent bits.
constexpr unsigned kChosenDelete = 8;
constexpr unsigned kChosenRemove = 0x400000;

// What the alert's buttons and the deletion share for one run.
struct DeleteRun {
    std::shared_ptr<KZMediaEntityActionSet> set;
    int option = 0;
    bool removeFromRecent = false;
    bool showConfirmationAlert = true;
    ValueDictionary trackingInfo;
    KZMediaActionUtils::FlowCompletion completion;
    // Set by the tapped button, or directly when no alert is shown; it decides whether the
    // single-entity banner speaks of removing or deleting.
    unsigned chosenAction = 0;
    std::string chosenName;
    // Stays empty until a choice is made; an empty list makes carryOutDeletion skip the deletion.
    KZMediaActionUtils::Devices devicesToDeleteFrom;
    KZMediaActionUtils::Entities failed;
    KZMediaActionUtils::Entities deleted;
};
using DeleteRunPtr = std::shared_ptr<DeleteRun>;

// Sort key that puts the cloud first, this device second and other types last. The device must not
// be null, so performDeleteAction drops null devices before sorting.
int deviceRank(const KZDevicePtr& device) {
    if (device->type() == KZDeviceType_Cloud) return 2;
    if (device->type() == KZDeviceType_Local) return 1;
    return 0;
}

// Entities in order, each once.
void addOnce(KZMediaActionUtils::Entities& entities, const KZMediaEntityPtr& entity) {
    // Compares pointers, not contents: two separate objects for the same video would both be kept.
    if (std::find(entities.begin(), entities.end(), entity) == entities.end()) entities.push_back(entity);
}

// Gives no context when the key is missing or its value is not a dictionary, so the tracker calls
// can pass the result on as it is.
std::optional<ValueDictionary> deleteContext(const ValueDictionary& trackingInfo) {
    auto found = trackingInfo.find(KZDeviceTrackingUIContextInfoKey);
    if (found == trackingInfo.end() || !found->second.isDictionary()) return std::nullopt;
    return *found->second.asDictionary();
}

unsigned deleteTrigger(const ValueDictionary& trackingInfo) {
    auto found = trackingInfo.find(KZDeviceTrackingTriggerKey);
    return found == trackingInfo.end() ? 0 : static_cast<unsigned>(found->second.integerValue());
}

// Failures take precedence: if two entities were deleted and one failed, the user sees just the
// alert naming the failed one. The completion comes last and is called as not cancelled in either
// case.
void reportDeleteResult(const DeleteRunPtr& run) {
    if (!run->failed.empty()) {
        std::string titles;
        for (const auto& entity : run->failed) titles += (titles.empty() ? "" : ", ") + KZMediaActionFlowEntityTitle(entity);
        KZMediaActionFlowShowAlert("MIAC_DELETE_FAIL_TITLE", KZLocalizedFormat("MIAC_DELETE_FAIL_MESSAGE", {Value(titles)}));
    } else if (!run->deleted.empty()) {
        std::string banner;
        if (run->deleted.size() == 1) {
            // A single entity is named with the text recorded when the choice was made, so its
            // title need not be read after the deletion.
            banner = KZLocalizedFormat(run->chosenAction == kChosenRemove ? "MIAC_REMOVE_SUCCESS_SINGLE" : "MIAC_DELETE_SUCCESS_SINGLE",
                                       {Value(run->chosenName)});
        } else {
            // One collection among the deleted entities is enough to speak of items; otherwise the
            // text speaks of videos, removed or deleted depending on the option.
            const bool collection = std::any_of(run->deleted.begin(), run->deleted.end(), [](const KZMediaEntityPtr& entity) {
                return std::dynamic_pointer_cast<KZMediaItemGroup>(entity) != nullptr;
            });
            const char* key = collection ? "MIAC_DELETE_SUCCESS_MULTI_ITEM"
                              : run->option == KZMediaDeleteOptionDeleteOnlyCollections ? "MIAC_REMOVE_SUCCESS_MULTI_VIDEO"
                                                                                        : "MIAC_DELETE_SUCCESS_MULTI_VIDEO";
            banner = KZLocalizedFormat(key, {Value(static_cast<std::int64_t>(run->deleted.size()))});
        }
        KZNotificationManager::showNotificationWithMessage(banner);
    }
    KZMediaActionFlowComplete(run->completion, nullptr, false);
}

// Without the confirmation alert the deletion runs silently: no result is shown and the completion is not called.
void carryOutDeletion(const DeleteRunPtr& run) {
    // Without target devices neither the deletion nor the tracker is called. A run that showed the
    // alert still ends through its completion.
    if (run->devicesToDeleteFrom.empty()) {
        if (run->showConfirmationAlert) reportDeleteResult(run);
        return;
    }
    // The content sources are read now, while the entities still exist.
    const auto context = deleteContext(run->trackingInfo);
    // Shared with the callback, which runs after this function's locals may be gone. Entities that
    // are not media items, or have no global id, get no entry.
    auto sources = std::make_shared<std::map<std::string, std::string>>();
    for (const auto& entity : run->set->entities()) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        auto globalId = item ? item->globalPersistentId() : std::nullopt;
        if (globalId && !globalId->empty())
            (*sources)[*globalId] = KZEventTracker::contentSourceProperyValueFromMediaItem(item, context);
    }
    KZMediaActionUtils::deleteMediaEntities(
        run->set, run->devicesToDeleteFrom, run->option, run->removeFromRecent,
        [run, sources, context](const KZMediaActionUtils::Entities& succeeded, const KZMediaActionUtils::Entities&,
                                const KZMediaActionUtils::Entities& failed, const std::vector<NSErrorPtr>&) {
            // The results go into the run before reportDeleteResult reads them.
            for (const auto& entity : failed) addOnce(run->failed, entity);
            for (const auto& entity : succeeded) addOnce(run->deleted, entity);
            if (run->showConfirmationAlert) reportDeleteResult(run);
            // Tracking is independent of the alert, so silent deletions are reported as well.
            auto tracker = KZEventTracker::sharedTracker();
            const unsigned trigger = deleteTrigger(run->trackingInfo);
            // Looks up the source stored before the deletion. Collections and items without a
            // stored id yield no source, and their event is still sent.
            auto sourceOf = [&](const KZMediaEntityPtr& entity) -> std::optional<std::string> {
                auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
                auto globalId = item ? item->globalPersistentId() : std::nullopt;
                if (!globalId) return std::nullopt;
                auto found = sources->find(*globalId);
                return found == sources->end() ? std::nullopt : std::optional(found->second);
            };
            // The last argument tells the outcomes apart: 1 for entities that succeeded, 2 for
            // those that failed.
            for (const auto& entity : succeeded) tracker->reportDeleteOfMediaItemWithContentSource(sourceOf(entity), context, trigger, 1);
            for (const auto& entity : failed) tracker->reportDeleteOfMediaItemWithContentSource(sourceOf(entity), context, trigger, 2);
        });
}

// A button of the alert: records the choice and deletes from the devices.
void addDeleteButton(const UIAlertViewPtr& alert, const std::string& title, const DeleteRunPtr& run, unsigned action,
                     const std::string& name, KZMediaActionUtils::Devices devices) {
    const long index = alert->addButtonWithTitle(title);
    setButtonHandler(*alert, index, [run, action, name, devices = std::move(devices)](long) {
        // The choice must be in the run before carryOutDeletion starts, because the deletion and
        // the result banner take it from there.
        run->chosenAction = action;
        run->chosenName = name;
        run->devicesToDeleteFrom.insert(run->devicesToDeleteFrom.end(), devices.begin(), devices.end());
        carryOutDeletion(run);
    });
}

}  // namespace

// True when no entity is refused by canDeleteMediaEntity, which means that an empty selection also
// gives true.
bool KZMediaActionUtils::canDeleteEntities(const Entities& entities, const Devices& devices) {
    return std::all_of(entities.begin(), entities.end(),
                       [&](const KZMediaEntityPtr& entity) { return canDeleteMediaEntity(entity, devices); });
}

// Finds the target devices and picks one of three dialogs: removal from sharing when the option
// asks for it, deletion when something can be deleted from the devices, otherwise removal from
// Recent. A null set completes at once as cancelled. In the deletion case, switching off the
// confirmation skips the alert and deletes straight away.
void KZMediaActionUtils::performDeleteAction(const std::shared_ptr<KZMediaEntityActionSet>& set, const Devices& devices, int option,
                                             bool removeFromRecent, bool showConfirmationAlert, const ValueDictionary& trackingInfo,
                                             FlowCompletion completion) {
    auto run = std::make_shared<DeleteRun>();
    run->set = set;
    run->option = option;
    run->removeFromRecent = removeFromRecent;
    run->showConfirmationAlert = showConfirmationAlert;
    run->trackingInfo = trackingInfo;
    run->completion = KZMediaActionFlowOnce(std::move(completion));
    if (!set) {
        KZMediaActionFlowComplete(run->completion, nullptr, true);
        return;
    }

    const Entities items = itemSubsetOfEntitySet(set->entities());
    Entities toDelete = set->entitiesToDeleteFromDevices(devices);
    // Taken before the Recent items join the list, so it counts only what can be deleted from
    // devices. With nothing deletable and three items to take out of Recent, count is 0 while
    // toDelete has 3 entries, and the removal dialog is chosen.
    const std::size_t count = toDelete.size();
    if (removeFromRecent)
        for (const auto& item : items) addOnce(toDelete, item);

    // A set of ids, so a device that holds several of the items is still a single candidate.
    DeviceIDs candidates;
    // Only media items can be deleted from devices or removed from Recent.
    for (const auto& entity : toDelete) {
        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) {
            candidates.merge(deletableDeviceIDsForMediaItem(item));
            if (removeFromRecent) candidates.merge(removableDeviceIDsForMediaItem(item));
        }
    }
    Devices targets;
    // Walks the caller's list and not the candidates, so a device that was not passed in is never
    // a target, even if it holds a deletable copy.
    for (const auto& device : devices)
        if (device && candidates.count(device->identifier())) targets.push_back(device);
    // Stable, so devices of equal rank keep the caller's order. A desktop server, this device and
    // the cloud become cloud, this device, desktop server, which is also the order of the buttons.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const KZDevicePtr& a, const KZDevicePtr& b) { return deviceRank(a) > deviceRank(b); });

    const std::string title = toDelete.size() >= 2 ? KZLocalizedFormat("MI_DELETE_MULTIPLE_VIDEOS_TITLE",
                                                                       {Value(static_cast<std::int64_t>(toDelete.size()))})
                                                   : NSLocalizedString("MI_DELETE_SINGLE_VIDEO_TITLE");
    // Asked again with the targets, which can be fewer than the devices passed in, so the name
    // matches what the dialog can act on.
    Entities named = set->entitiesToDeleteFromDevices(targets);
    if (removeFromRecent)
        for (const auto& item : items) addOnce(named, item);
    const std::string name = named.size() == 1 ? KZMediaActionFlowEntityTitle(named.front())
                                               : KZLocalizedFormat("MIAC_MULTISELECT", {Value(static_cast<std::int64_t>(named.size()))});
    // An entity without a title would leave a gap in the message, so a general word takes its
    // place.
    const std::string shownName = name.empty() ? NSLocalizedString("MIAC_VIDEO") : name;

    std::string alertTitle, message;
    // Kept as functions because the alert can be built only once its title, message and cancel
    // text are settled below.
    std::vector<std::function<void(const UIAlertViewPtr&)>> buttons;
    std::string cancelKey = "SH_CANCEL";
    if (option == KZMediaDeleteOptionDeleteOnlyCollections) {
        buttons.push_back([=](const UIAlertViewPtr& alert) {
            addDeleteButton(alert, NSLocalizedString("SH_REMOVE"), run, kChosenRemove, name, targets);
        });
        message = KZLocalizedFormat("MIAC_REMOVE_SHARE_WARNING", {Value(shownName)});
        alertTitle = NSLocalizedString("MIAC_REMOVE_FROM_SHARING_TITLE");
    } else if (count != 0) {
        // Deletion is offered only for the cloud and this device; targets of other types are
        // dropped here.
        Devices offered;
        for (const auto& device : targets)
            if (device->type() == KZDeviceType_Cloud || device->type() == KZDeviceType_Local) offered.push_back(device);
        if (!showConfirmationAlert) {
            run->chosenAction = kChosenDelete;
            run->chosenName = name;
            // The run is filled the way a button would do it, since no button will be tapped. If
            // nothing is offered, carryOutDeletion returns without deleting.
            run->devicesToDeleteFrom = offered;
            carryOutDeletion(run);
            return;
        }
        if (offered.empty()) {
            // Nothing of the selection can be deleted from here (an item only on a desktop server, say):
            // say so and offer nothing to tap but the close button.
            cancelKey = "SH_OK";
            message = KZLocalizedFormat("MIAC_DELETE_NOT_HERE_MESSAGE", {Value(shownName)});
        } else if (offered.size() < 2) {
            // With exactly one device its name goes into the message, and a plain delete button is
            // enough.
            message = KZLocalizedFormat("MIAC_DELETE_WARNING",
                                        {Value(shownName), Value(KZDeviceUIUtils::deviceNamesStringFromDevices(offered, false))});
            buttons.push_back([=](const UIAlertViewPtr& alert) {
                addDeleteButton(alert, NSLocalizedString("SH_DELETE"), run, kChosenDelete, name, offered);
            });
        } else {
            // Each device gets its own button, followed by one that covers them all. The cloud and
            // this device give three buttons ending in MI_DELETE_BOTH; three devices give four,
            // ending in MI_DELETE_FROM_ALL.
            for (const auto& device : offered) {
                const std::string label = KZLocalizedFormat(device->type() == KZDeviceType_Local ? "MI_DELETE_FROM_THIS" : "MI_DELETE_FROM",
                                                            {Value(KZDeviceUIUtils::deviceNameFromDevice(device, false))});
                buttons.push_back([=](const UIAlertViewPtr& alert) { addDeleteButton(alert, label, run, kChosenDelete, name, {device}); });
            }
            const char* all = offered.size() == 2 ? "MI_DELETE_BOTH" : "MI_DELETE_FROM_ALL";
            buttons.push_back([=](const UIAlertViewPtr& alert) {
                addDeleteButton(alert, NSLocalizedString(all), run, kChosenDelete, name, offered);
            });
        }
        alertTitle = title;
    } else {
        // Nothing can be deleted from the devices, so the only action offered is removal. It is
        // recorded as kChosenRemove, which selects the matching banner.
        buttons.push_back([=](const UIAlertViewPtr& alert) {
            addDeleteButton(alert, NSLocalizedString("SH_REMOVE"), run, kChosenRemove, name, targets);
        });
        message = KZLocalizedFormat("MIAC_REMOVE_WARNING", {Value(shownName)});
        alertTitle = NSLocalizedString("SH_REMOVE");
    }

    auto alert = std::make_shared<UIAlertView>(alertTitle, message, std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString(cancelKey), std::vector<std::string>{});
    // Cancelling (or closing the nothing-to-delete alert) ends the run as cancelled.
    setButtonHandler(*alert, alert->cancelButtonIndex(), [run](long) { KZMediaActionFlowComplete(run->completion, nullptr, true); });
    // Added in the order they were collected, so the button for all devices comes after the single
    // ones.
    for (const auto& add : buttons) add(alert);
    alert->show();
}
