// The content grid's selection mode: entering and leaving, the selection bars, the selection and its
// count, the bulk actions through the action flows, and the long press that starts it.
#include <algorithm>
#include <utility>

#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/Categories/UICollectionView+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "platform/foundation/ns_bundle.h"

namespace {
// Seconds for the bars to slide and for the cells' marks to fade. One value serves both, so bars
// and marks come to rest together, and work that must wait for the end hangs on the animation's
// completion instead of a second timer.
constexpr double kSelectionBarAnimationDuration = 0.3;
// How far the add-to-collection chooser's anchor reaches around the touched button.
constexpr double kCollectionAnchorMargin = 15;
}  // namespace

// Works in both directions, so a caller that means to leave must first check that the mode is on.
// The flag flips first because the bars and cells read it. The bars change before the selection is
// cleared, since clearing refreshes the label and the buttons, and a bar that has just appeared
// then starts with nothing to act on. Either direction drops the selection.
void KZMediaItemsContentCollectionViewController::toggleSelectionMode() {
    selectionMode_ = !selectionMode_;
    updateUIForSelectionModeStateChange();
    clearSelection();
    if (mediaItemCollectionView_) mediaItemCollectionView_->setAllowsMultipleSelection(selectionMode_);
}

// The bottom bar has to exist before it can take a delegate and buttons, so showing comes first.
// An action is offered only when its bit is in both masks: 0x18 from availableActions() with only
// 0x10 allowed for this mode leaves 0x10.
void KZMediaItemsContentCollectionViewController::updateUIForSelectionModeStateChange() {
    showTopBarSelectionModeView(selectionMode_);
    showBottomBarSelectionModeView(selectionMode_);
    configureVisibleCellsForSelectionModeStateChange();
    if (auto bar = customBottomBarSelectionModeView()) {
        if (selectionMode_) {
            bar->setDelegate(self());
            bar->setAvailableActions(availableActions() & selectionModeAvailableMediaActions_);
        } else {
            bar->setDelegate(std::weak_ptr<KZBottomBarSelectionModeViewDelegate>());
        }
    }
}

// Empties the view's selection and the action set together, as the two must agree. The set is
// dropped, not emptied, so null also means nothing selected and the next added item starts a new
// set. The leading colons reach the free function, which this method's own name would otherwise
// hide.
void KZMediaItemsContentCollectionViewController::clearSelection() {
    if (mediaItemCollectionView_) ::clearSelection(*mediaItemCollectionView_);
    selectedItems_.reset();
    updateUIForSelectionStateChange();
}

// Adds to the set only and leaves the view's selection to the caller. A path without an entity
// changes nothing. The set is made on the first item, and the re-upload quality is read at that
// moment and kept until the selection is cleared.
void KZMediaItemsContentCollectionViewController::addEntityAtIndexPath(const NSIndexPath& indexPath) {
    auto entity = mediaItemForIndexPath(indexPath);
    if (!entity) return;
    if (!selectedItems_) {
        selectedItems_ = std::make_shared<KZMediaEntityActionSet>();
        selectedItems_->setReuploadVideoQualityTarget(KZVideoQualityUtils::videoQualityTargetForMultiselectReUpload());
    }
    selectedItems_->addEntity(entity);
    updateUIForSelectionStateChange();
}

// Selecting from code does not call the collection view's delegate in UIKit, so the entity is
// added to the set here by hand. Without the second line the cell would look selected while the
// count and the buttons stayed as they were.
void KZMediaItemsContentCollectionViewController::selectItemAtIndexPath(const NSIndexPath& indexPath) {
    if (mediaItemCollectionView_) mediaItemCollectionView_->selectItemAtIndexPath(indexPath, false);
    addEntityAtIndexPath(indexPath);
}

// Taking out the last entity leaves an empty set, not a null one, so code that needs a selection
// has to test the count as well as the pointer.
void KZMediaItemsContentCollectionViewController::didDeselectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) {
    if (!selectionMode_) return;
    if (auto entity = mediaItemForIndexPath(indexPath); entity && selectedItems_) selectedItems_->removeEntity(entity);
    updateUIForSelectionStateChange();
}

// The devices a delete works on. A query bound to one device gives just that device; otherwise the
// result is every connected device matching the query's type, which may be a mask of several
// types. No query gives an empty list.
std::vector<KZDevicePtr> KZMediaItemsContentCollectionViewController::selectedDevices() {
    auto descriptor = selectedQueryDescriptor();
    if (!descriptor) return {};
    if (descriptor->device()) return {descriptor->device()};
    return KZDeviceManager::deviceManager()->connectedDevicesWithType(descriptor->deviceType());
}

// A missing set counts as zero, the same as an empty one. Zero and one have texts of their own,
// and from two on the number is formatted in: 3 selected items use the plural text with 3.
void KZMediaItemsContentCollectionViewController::updateSelectedItemsLabel() {
    if (!selectedItemsLabel) return;
    const std::size_t count = selectedItems_ ? selectedItems_->count() : 0;
    if (count == 0) selectedItemsLabel->setText(NSLocalizedString("CV_SM_SELECTITEMS"));
    else if (count == 1) selectedItemsLabel->setText(NSLocalizedString("CV_SM_ITEMSELECTED"));
    else selectedItemsLabel->setText(KZLocalizedFormat("CV_SM_ITEMSSELECTED", {Value(static_cast<std::int64_t>(count))}));
}

// Has to run after every change to the selection, since the buttons hold the last answer and do
// not ask again. The label comes first because a grid without a bottom bar still needs it.
void KZMediaItemsContentCollectionViewController::updateUIForSelectionStateChange() {
    updateSelectedItemsLabel();
    auto bar = customBottomBarSelectionModeView();
    if (!bar) return;
    const unsigned available = bar->availableActions();
    // Gives the present answer for one action, or nullopt for an action without a rule, which the
    // loop turns into a disabled button. Upload and re-upload share one button, so either being
    // possible is enough.
    auto rule = [&](unsigned action) -> std::optional<bool> {
        switch (action) {
        case KZSelectionModeActionAddToCollection: return canPerformCollectionAction();
        case KZSelectionModeActionRemoveFromCollection: return canPerformRemoveFromCollectionAction();
        case KZSelectionModeActionDelete: return canPerformDeleteAction();
        case KZSelectionModeActionShare: return canPerformShareAction();
        case KZSelectionModeActionUnshare: return canPerformUnshareAction();
        case KZSelectionModeActionTransfer: return canPerformTransferAction();
        case KZSelectionModeActionUpload: return canPerformUploadAction() || canPerformReUploadAction();
        case KZSelectionModeActionDownload: return canPerformDownloadAction();
        default: return std::nullopt;
        }
    };
    // Each number is a single action bit. A bit missing from the bar's mask is skipped, so with 8
    // and 16 available only those two buttons are set. Upload has two ways in: its own bit or the
    // upload state bit, either of which means that its button is there.
    for (unsigned action : {1u, 2u, 8u, 16u, 32u, 128u, 256u, 512u}) {
        const bool present = (available & action) || (action == KZSelectionModeActionUpload && (available & KZSelectionModeActionUploadState));
        if (present) bar->setActionEnabled(action, rule(action).value_or(false));
    }
}

// Like the other rules built on the action set, this asks only that the answer is not None. A
// mixed selection can therefore enable a button, and the flow gets the whole set to sort out.
bool KZMediaItemsContentCollectionViewController::canPerformCollectionAction() const {
    return selectedItems_ && selectedItems_->canAddToCollection() != KZMediaEntityActionAvailabilityNone;
}

// Tests the count itself, because a selection emptied by deselecting is still a set. The open
// collection goes along as the group, and null means that none is open. The cast is there because
// this method is const and fetching the descriptor is not.
bool KZMediaItemsContentCollectionViewController::canPerformRemoveFromCollectionAction() const {
    if (!selectedItems_ || selectedItems_->count() == 0) return false;
    auto descriptor = const_cast<KZMediaItemsContentCollectionViewController*>(this)->selectedQueryDescriptor();
    return KZMediaActionUtils::canPerformDeleteFromCollectionWithEntities(selectedItems_->entities(),
                                                                          descriptor ? descriptor->group() : nullptr);
}

// Not const, unlike most of its neighbours, because selectedDevices() is not. The answer depends
// on the connected devices too, so it can change while the selection stays the same.
bool KZMediaItemsContentCollectionViewController::canPerformDeleteAction() {
    return selectedItems_ && selectedItems_->canDeleteFromDevices(selectedDevices()) != KZMediaEntityActionAvailabilityNone;
}

bool KZMediaItemsContentCollectionViewController::canPerformShareAction() const {
    return selectedItems_ && selectedItems_->canShare() != KZMediaEntityActionAvailabilityNone;
}

bool KZMediaItemsContentCollectionViewController::canPerformUnshareAction() const {
    return selectedItems_ && selectedItems_->canUnshare() != KZMediaEntityActionAvailabilityNone;
}

// Judged against the devices connected now whose type belongs to the home network, not against the
// devices the grid is showing.
bool KZMediaItemsContentCollectionViewController::canPerformTransferAction() const {
    if (!selectedItems_) return false;
    auto devices = KZDeviceManager::deviceManager()->connectedDevicesWithType(KZDeviceUIUtils::deviceTypeForHomeNetwork());
    return selectedItems_->canTransferToDevices(devices) != KZMediaEntityActionAvailabilityNone;
}

bool KZMediaItemsContentCollectionViewController::canPerformUploadAction() const {
    return selectedItems_ && selectedItems_->canUpload() != KZMediaEntityActionAvailabilityNone;
}

bool KZMediaItemsContentCollectionViewController::canPerformReUploadAction() const {
    return selectedItems_ && selectedItems_->canReUpload() != KZMediaEntityActionAvailabilityNone;
}

bool KZMediaItemsContentCollectionViewController::canPerformDownloadAction() const {
    return selectedItems_ && selectedItems_->canDownload() != KZMediaEntityActionAvailabilityNone;
}

// Carries the selection over to changed content by persistent id, since index paths shift when
// items come or go. The sections must already hold the new content. With A, B and D selected and B
// deleted, the grid shows A, C, D: rows 0 and 2 are selected again, and B's id is left over and
// forgotten. An entity without an id loses its selection.
void KZMediaItemsContentCollectionViewController::updateSelectedItemsWithMediaItemsChanged() {
    if (!selectionMode_) return;
    std::vector<std::string> ids;
    if (selectedItems_)
        for (const auto& entity : selectedItems_->entities())
            if (auto id = KZMediaEntityUIUtils::globalPersistentIdForMediaEntity(entity)) ids.push_back(*id);
    // Only after the ids are collected, because this drops the set they come from. It also clears
    // old paths that might now point at other items.
    clearSelection();
    const long sections = static_cast<long>(collectionViewSections_.size());
    for (long s = 0; s < sections && !ids.empty(); ++s) {
        auto section = collectionViewSections_[static_cast<std::size_t>(s)];
        // A section whose items are not there yet counts as having no rows.
        const long count = section->mediaItems() ? static_cast<long>(section->mediaItems()->size()) : 0;
        for (long row = 0; row < count && !ids.empty(); ++row) {
            auto id = KZMediaEntityUIUtils::globalPersistentIdForMediaEntity(mediaItemForIndexPath({s, row}));
            if (!id) continue;
            auto found = std::find(ids.begin(), ids.end(), *id);
            if (found == ids.end()) continue;
            // Each id is used up by its first match, so an item shown in two sections is selected
            // once, and both loops can stop as soon as the list is empty.
            ids.erase(found);
            selectItemAtIndexPath({s, row});
        }
    }
}

void KZMediaItemsContentCollectionViewController::configureVisibleCellsForSelectionModeStateChange() {
    if (!mediaItemCollectionView_) return;
    for (const auto& path : mediaItemCollectionView_->indexPathsForVisibleItems())
        configureVisibleCellForSelectionModeStateChange(mediaItemCollectionView_->cellForItemAtIndexPath(path), path);
}

// Brings one cell into line with the mode: fades its mark in or out, rests its own button while
// selecting, and bars cells that may not be selected. Cells of other classes are left alone.
void KZMediaItemsContentCollectionViewController::configureVisibleCellForSelectionModeStateChange(const UICollectionViewCellPtr& cell,
                                                                                                 const NSIndexPath& indexPath) {
    auto mediaCell = std::dynamic_pointer_cast<KZMediaCollectionViewCell>(cell);
    if (!mediaCell) return;
    auto item = KZMediaEntityUIUtils::mediaItem(mediaItemForIndexPath(indexPath));
    // An entity that gives no media item counts as selectable; only media items are put to the
    // rule.
    const bool selectable = !item || KZMediaItemsContentCollectionViewControllerUtils::isMediaItemSelectableInSelectionMode(item, *this);
    auto mark = mediaCell->selectedImageView();
    // Leaving starts the fade from the alpha the mark has now and ends at 0. Entering overrides
    // both values below, going from 0 to 1.
    double start = mark ? mark->alpha() : 0;
    double target = 0;
    if (selectionMode_) {
        if (mark) mark->setHidden(false);
        if (!selectable) mediaCell->setAllowsSelection(false);
        start = 0;
        target = 1.0;
    }
    // Read after the entering branch may have turned it off, so a barred cell counts as not
    // allowing selection from here on.
    const bool allows = mediaCell->allowsSelection();
    if (auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(cell)) {
        if (tile->statusViewButton) tile->statusViewButton->setEnabled(!selectionMode_ && allows);
    } else if (auto row = std::dynamic_pointer_cast<KZMediaItemListCollectionViewCell>(cell)) {
        if (row->mediaActionsButton) row->mediaActionsButton->setEnabled(!selectionMode_ && allows);
    } else if (auto groupTile = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(cell)) {
        if (groupTile->statusViewButton) groupTile->statusViewButton->setEnabled(!selectionMode_);
    } else if (auto groupRow = std::dynamic_pointer_cast<KZMediaItemGroupListCollectionViewCell>(cell)) {
        if (groupRow->mediaDetailsButton) groupRow->mediaDetailsButton->setEnabled(!selectionMode_);
    }
    // Stops only for a cell that could be selected by the rule but has selection switched off for
    // another reason. A barred cell passes, although it allows no selection, because its mark must
    // fade in to show the barred look.
    if (!mark || !(allows || !selectable)) return;
    mark->setAlpha(start);
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    std::weak_ptr<KZMediaCollectionViewCell> weakCell = mediaCell;
    UIView::animateWithDuration(
        kSelectionBarAnimationDuration, [mark, target] { mark->setAlpha(target); },
        [weakSelf, weakCell, selectable](bool) {
            auto grid = weakSelf.lock();
            auto cellNow = weakCell.lock();
            // The mode is read when the fade ends, not when it began. If the user entered again in
            // the meantime, or if this was the fade in, the mark has to stay visible and the bar
            // on selection has to stay in force.
            if (!grid || !cellNow || grid->selectionMode()) return;
            // Goes before the next test, which reads this flag. In the other order a barred cell's
            // mark would fade to 0 but never be hidden.
            if (!selectable) cellNow->setAllowsSelection(true);
            if (cellNow->allowsSelection() && cellNow->selectedImageView()) cellNow->selectedImageView()->setHidden(true);
        });
}

UIViewPtr KZMediaItemsContentCollectionViewController::topBarSelectionModeView() {
    return KZNibUtils::topLevelViewFromNib(KZTopBarSelectionModeViewLayoutName, self());
}

// Picks the layout from the actions allowed in this mode. The result is null when the layout's top
// view is not a selection bar, and the caller checks for that.
KZBottomBarSelectionModeViewPtr KZMediaItemsContentCollectionViewController::bottomBarSelectionModeView() {
    const char* name = shouldShowBottomBarSpecificActionsSelectionModeView(selectionModeAvailableMediaActions_)
                           ? KZBottomBarSpecificActionsSelectionModeViewLayoutName
                           : KZBottomBarSelectionModeViewLayoutName;
    return std::dynamic_pointer_cast<KZBottomBarSelectionModeView>(KZNibUtils::topLevelViewFromNib(name, self()));
}

// Lays the selection bar over the home's top bar, which is hidden but stays in place, so leaving
// only has to show it again. Calling twice with the same value does nothing the second time, as
// the stored bar tells whether it is up.
void KZMediaItemsContentCollectionViewController::showTopBarSelectionModeView(bool show) {
    auto topBar = homeTopBarView();
    if (show) {
        if (topBarSelectionModeView_) return;
        topBarSelectionModeView_ = topBarSelectionModeView();
        if (!topBarSelectionModeView_) return;
        if (topBar) {
            topBarSelectionModeView_->setFrame(topBar->frame());
            if (auto parent = topBar->superview()) parent->addSubview(topBarSelectionModeView_);
            topBar->setHidden(true);
        }
        return;
    }
    if (!topBarSelectionModeView_) return;
    topBarSelectionModeView_->removeFromSuperview();
    if (topBar) topBar->setHidden(false);
    topBarSelectionModeView_.reset();
}

void KZMediaItemsContentCollectionViewController::showBottomBarSelectionModeView(bool show) {
    auto menu = homeMenuView();
    if (show && !bottomBarSelectionModeView_) {
        bottomBarSelectionModeView_ = bottomBarSelectionModeView();
        auto bar = bottomBarSelectionModeView_;
        if (!bar) return;
        // The resting place. The bar starts one bar height lower and slides up: a target at y 500
        // with height 49 starts at y 549.
        const CGRect target = menu ? menu->frame() : bar->frame();
        if (menu && menu->superview()) menu->superview()->addSubview(bar);
        // The bar stands in the strip's place and follows it when the screen turns.
        if (menu) bar->setAutoresizingMask(menu->autoresizingMask());
        bar->setFrame(CGRectOffset(target, 0, target.size.height));
        UIView::animateWithDuration(kSelectionBarAnimationDuration, [bar, target] { bar->setFrame(target); });
    } else if (show) {
        auto bar = bottomBarSelectionModeView_;
        const CGRect frame = bar->frame();
        UIView::animateWithDuration(kSelectionBarAnimationDuration, [bar, frame] { bar->setFrame(frame); });
    } else if (auto bar = std::exchange(bottomBarSelectionModeView_, nullptr)) {
        // The field was emptied at once, so entering again during the slide loads a fresh bar and
        // does not catch this one on its way out. The closures hold the old bar until it has been
        // removed.
        const CGRect frame = bar->frame();
        UIView::animateWithDuration(
            kSelectionBarAnimationDuration, [bar, frame] { bar->setFrame(CGRectOffset(frame, 0, frame.size.height)); },
            [bar](bool) { bar->removeFromSuperview(); });
    }
}

ValueDictionary KZMediaItemsContentCollectionViewController::trackingInfo() {
    return {{KZDeviceTrackingTriggerKey, Value(multiselectTrigger_)},
            {KZDeviceTrackingUIContextInfoKey, Value(firstAvailableUIContextInfo(self()))}};
}

// Common gate of the bulk actions: with nothing selected the block never runs. A block returns
// true when the mode may end right away, and false when its flow will end it later. The local
// pointer keeps the set alive, since leaving the mode drops the grid's own.
void KZMediaItemsContentCollectionViewController::performAction(const std::function<bool(const KZMediaEntityActionSetPtr&)>& block) {
    auto set = selectedItems_;
    if (!set || set->count() == 0) return;
    if (block(set)) toggleSelectionMode();
}

namespace {
// Leaves selection mode when a flow that was not cancelled ends, if the grid is still in it.
KZBrowsingActionFlows::Completion leaveUnlessCancelled(const std::weak_ptr<KZMediaItemsContentCollectionViewController>& grid) {
    // The check of the mode matters because the switch is a toggle: if the user has already left,
    // toggling would enter again. The weak pointer lets the screen go while a flow is still open.
    // An error that is not a cancel also ends the mode.
    return [grid](const NSErrorPtr&, bool cancelled) {
        auto screen = grid.lock();
        if (screen && !cancelled && screen->selectionMode()) screen->toggleSelectionMode();
    };
}
}  // namespace

void KZMediaItemsContentCollectionViewController::performCollectionAction(const UIViewPtr& view) {
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        // The negative inset grows the rect by 15 on each side: a button at (100, 10) sized 40 by
        // 40 gives (85, -5) sized 70 by 70. A frame is in the superview's coordinates, so the
        // superview is handed over with it.
        const CGRect rect = view ? CGRectInset(view->frame(), -kCollectionAnchorMargin, -kCollectionAnchorMargin) : CGRectZero;
        KZBrowsingActionFlows::shared().performCollectionAction(set, rect, view ? view->superview() : nullptr, self(), std::nullopt,
                                                                trackingInfo(), leaveUnlessCancelled(weakSelf));
        return false;
    });
}

// One button with two meanings. Inside an open collection the selected items are taken out of it;
// with none open the selection is treated as collections, which are deleted themselves.
void KZMediaItemsContentCollectionViewController::performRemoveFromCollectionAction(const UIViewPtr&) {
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    auto descriptor = selectedQueryDescriptor();
    auto collection = descriptor ? descriptor->group() : nullptr;
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        auto& flows = KZBrowsingActionFlows::shared();
        if (collection) flows.performDeleteFromCollectionAction(set->entities(), collection, leaveUnlessCancelled(weakSelf));
        else flows.performDeleteCollectionAction(set->entities(), leaveUnlessCancelled(weakSelf));
        return false;
    });
}

// Stays in selection mode until the flow reports back, so a cancelled delete leaves the selection
// ready for another try.
void KZMediaItemsContentCollectionViewController::performDeleteAction(const UIViewPtr&) {
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    const int option = deleteAction() == 1024 ? 4 : 2;
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        KZBrowsingActionFlows::shared().performDeleteAction(set, selectedDevices(), option, false, true, trackingInfo(),
                                                            leaveUnlessCancelled(weakSelf));
        return false;
    });
}

// Leaves the mode at once and ignores the share's result. An unset flow is skipped, and the mode
// still ends.
void KZMediaItemsContentCollectionViewController::performShareAction(const UIViewPtr& view) {
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        if (auto& share = KZBrowsingActionFlows::shared().performShareAction) share(set, view, self(), trackingInfo(), [](bool) {});
        return true;
    });
}

void KZMediaItemsContentCollectionViewController::performUnshareAction(const UIViewPtr&) {
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        if (auto& unshare = KZBrowsingActionFlows::shared().performUnshareAction) unshare(set, firstAvailableUIContextInfo(self()));
        return true;
    });
}

// This flow's completion carries no cancelled flag, so its end leaves the mode however it went.
// The mode is checked first for the same reason as in the shared completion above.
void KZMediaItemsContentCollectionViewController::performTransferAction(const UIViewPtr& view) {
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        KZBrowsingActionFlows::shared().performTransferAction(set->entities(), view ? view->frame() : CGRectZero,
                                                              view ? view->superview() : nullptr, self(), trackingInfo(), [weakSelf] {
                                                                  auto grid = weakSelf.lock();
                                                                  if (grid && grid->selectionMode()) grid->toggleSelectionMode();
                                                              });
        return false;
    });
}

// Reports the start of each upload and re-upload before handing over the set. The reports name the
// cloud device and are left out when there is none, while the flow runs either way. Entities that
// are not media items are not reported.
void KZMediaItemsContentCollectionViewController::performUploadAndReUploadAction(const UIViewPtr&) {
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        if (auto cloud = KZDeviceManager::deviceManager()->firstDeviceWithType(KZDeviceType_Cloud)) {
            auto tracker = KZEventTracker::sharedTracker();
            const auto context = firstAvailableUIContextInfo(self());
            for (const auto& list : {set->entitiesToUpload(), set->entitiesToReUpload()})
                for (const auto& entity : list)
                    if (auto item = KZMediaEntityUIUtils::mediaItem(entity))
                        tracker->beginUploadWithTrigger(static_cast<unsigned>(multiselectTrigger_), context, item, cloud);
        }
        KZBrowsingActionFlows::shared().performUploadAndReUploadAction(set, self(), false, nullptr);
        return true;
    });
}

void KZMediaItemsContentCollectionViewController::performDownloadAction(const UIViewPtr&) {
    performAction([&](const KZMediaEntityActionSetPtr& set) {
        auto tracker = KZEventTracker::sharedTracker();
        const auto context = firstAvailableUIContextInfo(self());
        for (const auto& entity : set->entitiesToDownload())
            if (auto item = KZMediaEntityUIUtils::mediaItem(entity))
                tracker->beginDownloadWithTrigger(static_cast<unsigned>(multiselectTrigger_), context, item, item->device());
        KZBrowsingActionFlows::shared().performDownloadAction(set);
        return true;
    });
}

// The action is a single bit, and one without a case is ignored. The view is the touched button:
// adding to a collection, sharing and transferring pass it on as a place to point at, and the
// others do not use it.
void KZMediaItemsContentCollectionViewController::bottomBarSelectionModeViewDidSelectAction(KZBottomBarSelectionModeView&, unsigned action,
                                                                                            const UIViewPtr& view) {
    switch (action) {
    case KZSelectionModeActionAddToCollection: performCollectionAction(view); break;
    case KZSelectionModeActionRemoveFromCollection: performRemoveFromCollectionAction(view); break;
    case KZSelectionModeActionDelete: performDeleteAction(view); break;
    case KZSelectionModeActionShare: performShareAction(view); break;
    case KZSelectionModeActionUnshare: performUnshareAction(view); break;
    case KZSelectionModeActionTransfer: performTransferAction(view); break;
    case KZSelectionModeActionUpload: performUploadAndReUploadAction(view); break;
    case KZSelectionModeActionDownload: performDownloadAction(view); break;
    default: break;
    }
}

// The grid keeps the recognizer and the recognizer keeps its closure, so a strong pointer to the
// grid in there would close a cycle and neither would be freed.
void KZMediaItemsContentCollectionViewController::addLongPressGestureRecognizerToCollectionView(const UICollectionViewPtr& view) {
    if (!view) return;
    auto recognizer = std::make_shared<UILongPressGestureRecognizer>();
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    recognizer->addTarget(weakSelf, [weakSelf](UIGestureRecognizer& pressed) {
        if (auto grid = weakSelf.lock()) grid->handleLongPressGesture(pressed);
    });
    recognizer->setDelegate(weakSelf);
    // The view's own long presses wait until this one has failed, so a press that selects is not
    // also handled by them. This runs before the new recognizer is added, or it would be told to
    // wait for itself.
    for (const auto& existing : view->gestureRecognizers())
        if (std::dynamic_pointer_cast<UILongPressGestureRecognizer>(existing)) existing->requireGestureRecognizerToFail(recognizer);
    view->addGestureRecognizer(recognizer);
    longPressRecognizers_.push_back(recognizer);
}

// Refusing in selection mode makes the recognizer fail, so the lifted finger can still count as a
// tap on the item.
bool KZMediaItemsContentCollectionViewController::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    if (selectionMode_) return false;
    return KZMediaItemsContentCollectionViewControllerUtils::shouldProcessLongPressGesture(recognizer, *this);
}

// A long press reports several states, and only its beginning counts. The pressed item is looked
// up before anything changes, so a press on empty space does not enter the mode. The trigger is
// set first so that actions report how the mode began, and the item is selected last because
// toggling clears the selection.
void KZMediaItemsContentCollectionViewController::handleLongPressGesture(UIGestureRecognizer& recognizer) {
    if (recognizer.state() != UIGestureRecognizerStateBegan || selectionMode_ || !mediaItemCollectionView_) return;
    auto path = mediaItemCollectionView_->indexPathForItemAtPoint(recognizer.locationInView(mediaItemCollectionView_.get()));
    if (!path || !mediaItemForIndexPath(*path)) return;
    multiselectTrigger_ = KZMultiselectTriggerLongPress;
    toggleSelectionMode();
    selectItemAtIndexPath(*path);
}
