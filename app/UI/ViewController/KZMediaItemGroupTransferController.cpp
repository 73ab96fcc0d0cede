/*
 * Turns notices about single cloud-to-phone transfers into one combined bar per collection.
 * Registering a bar records the state, size and group membership of the group's items under string
 * keys; a later state notice rewrites the item's state, then finds its groups and redraws their
 * bars. Progress notices take the same path but leave states and visibility alone. The item maps
 * are filled together and cleared together, once the last bar of the last group holding an item is
 * gone.
 */
#include "app/UI/ViewController/KZMediaItemGroupTransferController.h"

#include <algorithm>
#include <cmath>

#include "app/Categories/KZLocale.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZTransferNoticeObserving.h"
#include "platform/foundation/ns_bundle.h"

namespace {
// Only downloads from the cloud to the phone count.
bool cloudToPhone(const KZDeviceMediaTransferPtr& transfer) {
    // A null transfer gives false, so callers may use the transfer freely once this has returned
    // true.
    return transfer && transfer->sourceDeviceType() == KZDeviceType_Cloud && transfer->destinationDeviceType() == KZDeviceType_Local;
}

std::optional<std::string> itemKey(const KZMediaItemPtr& item) { return item ? item->uniqueKeyForCollection() : std::nullopt; }
}  // namespace

std::shared_ptr<KZMediaItemGroupTransferController> KZMediaItemGroupTransferController::sharedController() {
    // The static initializer runs once, so the progress view class is handed the controller a
    // single time, before the first caller gets it.
    static std::shared_ptr<KZMediaItemGroupTransferController> controller = [] {
        auto made = std::make_shared<KZMediaItemGroupTransferController>();
        KZMediaItemGroupTransferProgressView::setSharedController(made);
        return made;
    }();
    return controller;
}

KZMediaItemGroupTransferController::KZMediaItemGroupTransferController() {
    // The callbacks hold a bare this, which is why the destructor must unregister.
    KZObserveTransferNotices(
        this, [this](const NSNotification& n) { transferStateDidChange(n); },
        [this](const NSNotification& n) { transferProgressDidChange(n); },
        [this](const NSNotification& n) { transferRateDidChange(n); });
}

KZMediaItemGroupTransferController::~KZMediaItemGroupTransferController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::optional<std::string> KZMediaItemGroupTransferController::keyForGroup(const KZMediaItemGroupPtr& group) const {
    if (!group) return std::nullopt;
    const Value id = group->persistentId();
    if (id.isString() && !id.asString()->empty()) return *id.asString();
    // The map holds keys that addView got from a persistent id, so a registered group whose id
    // later reads empty still leads to its bars.
    auto found = groupToKeyMap_.find(group.get());
    return found == groupToKeyMap_.end() ? std::nullopt : std::optional(found->second);
}

std::string KZMediaItemGroupTransferController::stateOfItemID(const std::string& itemID) const {
    auto found = itemIDsToStatesMap_.find(itemID);
    return found == itemIDsToStatesMap_.end() ? std::string() : found->second;
}

void KZMediaItemGroupTransferController::addItemIDsForGroup(const KZMediaItemGroupPtr& group) {
    const auto groupKey = keyForGroup(group);
    if (!groupKey) return;
    // Items without a key are skipped and so count neither for progress nor for visibility. Keys
    // are unique, so an item listed twice in a group weighs once, and registering a group again
    // refreshes its states and sizes.
    for (const auto& item : group->items()) {
        const auto key = itemKey(item);
        if (!key) continue;
        // A copy on the phone wins over a running download, and what is neither is remote. A
        // single remote item is enough to keep the group's bar hidden.
        const char* state = (item->deviceTypeMask() & KZDeviceType_Local)                      ? kStateDownloaded
                            : KZMediaEntityUIUtils::isMediaEntityDownloadingFromCloud(item) ? kStateDownloading
                                                                                            : kStateRemote;
        itemIDsToStatesMap_[*key] = state;
        itemIDsToAssetSizeMap_[*key] = item->assetFileSize();
        itemIDsToGroupIDsMap_[*key].insert(*groupKey);
    }
}

void KZMediaItemGroupTransferController::addView(KZMediaItemGroupTransferProgressView& view, const KZMediaItemGroupPtr& group) {
    const auto groupKey = keyForGroup(group);
    if (!groupKey) return;
    // The items must be recorded before the update below, which works from the item maps alone,
    // and the view must be in its set to be reached by it.
    addItemIDsForGroup(group);
    groupsToViewsMap_[*groupKey].insert(&view);
    updateViewsForGroupID(*groupKey, true, false);
    groupToKeyMap_[group.get()] = *groupKey;
}

void KZMediaItemGroupTransferController::removeView(KZMediaItemGroupTransferProgressView& view, const KZMediaItemGroupPtr& group) {
    std::vector<std::string> groupKeys;
    // With a group, only that group's entry is touched, and the key is looked up before the
    // remembered one is erased. Without a group, the view is taken out of every group that lists
    // it.
    if (group) {
        if (auto key = keyForGroup(group)) groupKeys.push_back(*key);
        groupToKeyMap_.erase(group.get());
    } else {
        for (const auto& [key, views] : groupsToViewsMap_)
            if (views.count(&view)) groupKeys.push_back(key);
    }
    for (const auto& groupKey : groupKeys) {
        auto views = groupsToViewsMap_.find(groupKey);
        if (views == groupsToViewsMap_.end()) continue;
        views->second.erase(&view);
        if (!views->second.empty()) continue;
        groupsToViewsMap_.erase(views);
        // The group has no bars left, so its key leaves every item. An item shared with another
        // registered group keeps its state and size; one with no group left is dropped from all
        // three maps. The iterator's key is used for the other two before its own entry is erased.
        for (auto it = itemIDsToGroupIDsMap_.begin(); it != itemIDsToGroupIDsMap_.end();) {
            it->second.erase(groupKey);
            if (!it->second.empty()) {
                ++it;
                continue;
            }
            itemIDsToStatesMap_.erase(it->first);
            itemIDsToAssetSizeMap_.erase(it->first);
            it = itemIDsToGroupIDsMap_.erase(it);
        }
    }
}

void KZMediaItemGroupTransferController::enumerateProgressViewsForGroupID(
    const std::string& groupID, const std::function<void(KZMediaItemGroupTransferProgressView&)>& block) const {
    auto found = groupsToViewsMap_.find(groupID);
    if (found == groupsToViewsMap_.end()) return;
    // Looping over a copy lets the block add or remove bars without breaking the iteration.
    const auto views = found->second;
    for (auto* view : views) block(*view);
}

void KZMediaItemGroupTransferController::toggleViewsForGroupID(const std::string& groupID, bool show, bool animated) {
    enumerateProgressViewsForGroupID(groupID, [&](KZMediaItemGroupTransferProgressView& bar) {
        bar.hideTransferProgress(!show, animated);
    });
}

void KZMediaItemGroupTransferController::updateViewsForItemID(const std::string& itemID, bool toggleVisibility, bool animated) {
    auto found = itemIDsToGroupIDsMap_.find(itemID);
    if (found == itemIDsToGroupIDsMap_.end()) return;
    // An item may belong to several groups, and each of them is recomputed. The copy keeps the
    // loop independent of changes to the map.
    const auto groups = found->second;
    for (const auto& groupID : groups) updateViewsForGroupID(groupID, toggleVisibility, animated);
}

void KZMediaItemGroupTransferController::updateViewsForGroupID(const std::string& groupID, bool toggleVisibility, bool animated) {
    std::vector<std::string> itemIDs;
    bool someDownloading = false;
    for (const auto& [itemID, groups] : itemIDsToGroupIDsMap_) {
        if (!groups.count(groupID)) continue;
        const std::string state = stateOfItemID(itemID);
        // One remote item settles the matter: the bar is hidden if visibility may change, and
        // progress is not computed. With states downloaded, downloading, remote the bar stays
        // away; with downloaded, downloading it shows.
        if (state == kStateRemote) {
            if (toggleVisibility) toggleViewsForGroupID(groupID, false, animated);
            return;
        }
        someDownloading = someDownloading || state == kStateDownloading;
        itemIDs.push_back(itemID);
    }
    // Progress is written before the bar is shown, so it does not appear with old values. When all
    // items are downloaded, or the group has none, the bar is hidden.
    if (someDownloading) {
        updateProgressForGroupID(groupID, itemIDs);
        if (toggleVisibility) toggleViewsForGroupID(groupID, true, animated);
    } else if (toggleVisibility) {
        toggleViewsForGroupID(groupID, false, animated);
    }
}

void KZMediaItemGroupTransferController::updateProgressForGroupID(const std::string& groupID,
                                                                  const std::vector<std::string>& allItemIDs) {
    // Holds one transfer per item of this group; if an item has several, the last one listed
    // counts.
    std::map<std::string, KZDeviceMediaTransferPtr> transfers;
    for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->allTransfers()) {
        if (!cloudToPhone(transfer)) continue;
        const auto key = itemKey(transfer->sourceMediaItem());
        if (!key) continue;
        auto groups = itemIDsToGroupIDsMap_.find(*key);
        if (groups != itemIDsToGroupIDsMap_.end() && groups->second.count(groupID)) transfers[*key] = transfer;
    }
    double weighted = 0, total = 0;
    for (const auto& itemID : allItemIDs) {
        const auto size = static_cast<double>(itemIDsToAssetSizeMap_[itemID]);
        auto transfer = transfers.find(itemID);
        // An item without a transfer counts as complete, which fits because updateViewsForGroupID
        // comes here only when no item is remote. Sizes 300 and 100, the first without a transfer
        // and the second at 0.5, give (300 + 50) / 400 = 0.875.
        weighted += size * (transfer == transfers.end() ? 1.0 : transfer->second->progressValue());
        total += size;
    }
    // A group whose sizes are all zero reports 0 instead of dividing by zero.
    const double progress = total > 0 ? weighted / total : 0;
    // The percentage is rounded up, so 0.875 reads 88. The tiny subtraction absorbs floating-point
    // excess: 0.07 * 100 comes out slightly above 7 and would otherwise read 8.
    const std::string text = KZLocalizedFormat(
        "MIGTS_TRANSFER_STATUS_DOWNLOADING_FORMAT",
        {Value(NSLocalizedString("SH_DOWNLOADING")), Value(static_cast<std::int64_t>(std::max(0.0, std::ceil(progress * 100 - 1e-9)))),
         Value(KZLocale::sharedLocale()->percentSymbol())});
    enumerateProgressViewsForGroupID(groupID, [&](KZMediaItemGroupTransferProgressView& bar) {
        bar.updateTransferProgress(progress);
        bar.updateTransferStatusMessage(text);
    });
}

void KZMediaItemGroupTransferController::transferStateDidChange(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    if (!cloudToPhone(transfer)) return;
    const auto key = itemKey(transfer->sourceMediaItem());
    if (!key) return;
    // Only items of registered groups have a state to change. A cancelled or failed download makes
    // the item remote again, which hides the bars of all its groups; any state other than those
    // and done counts as downloading.
    if (auto state = itemIDsToStatesMap_.find(*key); state != itemIDsToStatesMap_.end()) {
        const int value = transfer->state();
        state->second = value == KZDeviceMediaTransferStateCancelled || value == KZDeviceMediaTransferStateFailed ? kStateRemote
                        : value == KZDeviceMediaTransferStateDone                                                 ? kStateDownloaded
                                                                                                                  : kStateDownloading;
    }
    updateViewsForItemID(*key, true, true);
}

void KZMediaItemGroupTransferController::transferProgressDidChange(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    if (!cloudToPhone(transfer)) return;
    // Neither visibility nor animation here: progress notices only redraw the numbers, and showing
    // or hiding is left to state changes.
    if (const auto key = itemKey(transfer->sourceMediaItem())) updateViewsForItemID(*key, false, false);
}

void KZMediaItemGroupTransferController::transferRateDidChange(const NSNotification& notification) {
    transferProgressDidChange(notification);
}
