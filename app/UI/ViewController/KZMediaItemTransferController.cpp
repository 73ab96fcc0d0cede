/*
 * Keeps the progress bars of single media items in step with their transfers. Bars register under
 * their item's collection key, so several bars for one item are updated together from one set of
 * computed texts, colour and progress. Notices reach the bars through the transfer's source item;
 * starting transfers reveal them, while ended ones hide them in a later turn of the main queue.
 * The bars are held as plain pointers, so each must be removed before it is destroyed.
 */
#include "app/UI/ViewController/KZMediaItemTransferController.h"

#include <algorithm>

#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/ViewController/KZTransferNoticeObserving.h"
#include "app/UI/ViewController/KZTransferUIUtils.h"
#include "platform/dispatch/queue.h"

namespace {
// The result may be null, and both users of it check for that before touching the transfer.
KZDeviceMediaTransferPtr transferOf(const NSNotification& notification) {
    return notification.object.asObjectOf<KZDeviceMediaTransfer>();
}

bool hasTransfers(const KZMediaItemPtr& item) {
    return !KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item).empty();
}
}  // namespace

std::shared_ptr<KZMediaItemTransferController> KZMediaItemTransferController::sharedMediaItemTransferController() {
    static std::shared_ptr<KZMediaItemTransferController> controller = [] {
        auto made = std::make_shared<KZMediaItemTransferController>();
        // Handed over inside the static initializer, so this happens once. Holding the controller
        // in a shared pointer is also what makes weak_from_this usable later.
        KZMediaItemTransferProgressView::setSharedMediaItemTransferController(made);
        return made;
    }();
    return controller;
}

KZMediaItemTransferController::KZMediaItemTransferController() {
    KZObserveTransferNotices(
        this, [this](const NSNotification& n) { transferStateDidChange(n); },
        [this](const NSNotification& n) { transferProgressDidChange(n); },
        [this](const NSNotification& n) { transferRateDidChange(n); });
}

// The callbacks registered in the constructor hold a bare this and must not outlive it.
KZMediaItemTransferController::~KZMediaItemTransferController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void KZMediaItemTransferController::addView(KZMediaItemTransferProgressView& view, const KZMediaItemPtr& item) {
    const auto key = item ? item->uniqueKeyForCollection() : std::nullopt;
    if (!key) return;
    auto& views = mediaItemToViews_[*key];
    // Registering the same bar twice for an item does nothing, so it is neither updated twice nor
    // set up again.
    if (std::find(views.begin(), views.end(), &view) != views.end()) return;
    views.push_back(&view);
    setupInitialProgressViewForMediaItem(item, view, false);
}

void KZMediaItemTransferController::removeView(KZMediaItemTransferProgressView& view, const KZMediaItemPtr& item) {
    const auto key = item ? item->uniqueKeyForCollection() : std::nullopt;
    for (auto it = mediaItemToViews_.begin(); it != mediaItemToViews_.end();) {
        // Without a key the bar is removed from every item; with one, only from that item. Entries
        // left empty are erased on the way, so the loop takes its next iterator from erase.
        if (!key || it->first == *key) std::erase(it->second, &view);
        it = it->second.empty() ? mediaItemToViews_.erase(it) : std::next(it);
    }
}

std::vector<KZMediaItemTransferProgressView*> KZMediaItemTransferController::mediaItemTransferProgressViewsForMediaItem(
    const KZMediaItemPtr& item) const {
    const auto key = item ? item->uniqueKeyForCollection() : std::nullopt;
    if (!key) return {};
    auto found = mediaItemToViews_.find(*key);
    return found == mediaItemToViews_.end() ? std::vector<KZMediaItemTransferProgressView*>() : found->second;
}

void KZMediaItemTransferController::enumerateMediaItemTransferProgressViewsForMediaItem(
    const KZMediaItemPtr& item, const std::function<void(KZMediaItemTransferProgressView&)>& block) const {
    // A copy: the block may make bars register or unregister.
    for (auto* view : mediaItemTransferProgressViewsForMediaItem(item)) block(*view);
}

void KZMediaItemTransferController::setupInitialProgressViewForMediaItem(const KZMediaItemPtr& item,
                                                                         KZMediaItemTransferProgressView& view, bool animated) {
    // With no transfer for the item the bar is left exactly as it is; otherwise it gets its values
    // before it is shown.
    if (!hasTransfers(item)) return;
    updateProgressView(&view, item);
    view.hideTransferProgress(false, animated);
}

void KZMediaItemTransferController::updateProgressView(KZMediaItemTransferProgressView* view, const KZMediaItemPtr& item) {
    UIColorPtr color;
    std::string shortLine, longLine, timeText;
    double progress = 0;
    // Computed once per call, then applied to the one given bar or, when view is null, to all bars
    // of the item.
    KZTransferUIUtils::progressBarColor(&color, &shortLine, &longLine, &timeText, &progress, item);
    auto update = [&](KZMediaItemTransferProgressView& bar) {
        bar.updateTransferProgress(progress);
        // Without a colour the bar keeps the one it has.
        if (color) bar.setProgressBarColor(color);
        const bool longForm = (bar.displayOptions() & KZMediaEntityTransferProgressViewDisplayLongStatus) != 0;
        bar.updateTransferStatusMessage(longForm ? longLine : shortLine);
        // Bars in the short form get an empty time text, which clears any earlier one.
        bar.updateTimeRemainingMessage(longForm ? timeText : std::string());
    };
    if (view) {
        update(*view);
    } else {
        enumerateMediaItemTransferProgressViewsForMediaItem(item, update);
    }
}

void KZMediaItemTransferController::updateProgressViewsForTransfer(const KZDeviceMediaTransferPtr& transfer) {
    if (transfer) updateProgressView(nullptr, transfer->sourceMediaItem());
}

void KZMediaItemTransferController::transferStateDidChange(const NSNotification& notification) {
    auto transfer = transferOf(notification);
    if (!transfer) return;
    const KZMediaItemPtr item = transfer->sourceMediaItem();
    const int state = transfer->state();
    if (state == KZDeviceMediaTransferStateCancelled || state == KZDeviceMediaTransferStateDone ||
        state == KZDeviceMediaTransferStateFailed) {
        // After the manager has let go of the ended transfer.
        std::weak_ptr<KZMediaItemTransferController> weak = weak_from_this();
        // The block holds the item but only a weak reference to the controller, so waiting in the
        // queue does not keep the controller alive. Transfers are checked again when it runs: if
        // another one exists for the item by then, the bars stay visible.
        DispatchQueue::main()->async([weak, item] {
            auto self = weak.lock();
            if (!self || hasTransfers(item)) return;
            self->enumerateMediaItemTransferProgressViewsForMediaItem(
                item, [](KZMediaItemTransferProgressView& bar) { bar.hideTransferProgress(true, true); });
        });
        // An ended transfer does not redraw the bars; they keep their last values until hidden.
        return;
    }
    if (state == KZDeviceMediaTransferStateWaiting || state == KZDeviceMediaTransferStateRunning) {
        // Bars that registered before the transfer existed were left untouched then, so they are
        // filled and revealed here, this time with animation.
        enumerateMediaItemTransferProgressViewsForMediaItem(
            item, [&](KZMediaItemTransferProgressView& bar) { setupInitialProgressViewForMediaItem(item, bar, true); });
    }
    // Reached for every state that is not an end, so states other than waiting and running refresh
    // the values without revealing a bar.
    updateProgressView(nullptr, item);
}

void KZMediaItemTransferController::transferProgressDidChange(const NSNotification& notification) {
    updateProgressViewsForTransfer(transferOf(notification));
}

void KZMediaItemTransferController::transferRateDidChange(const NSNotification& notification) {
    // A changed rate goes through the same full update as progress, which also rewrites the time
    // text of bars in the long form.
    updateProgressViewsForTransfer(transferOf(notification));
}
