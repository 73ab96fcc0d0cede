// The content grid: set-up, data source, taps and the play rule, requeries, the tab's top-bar content
// and the collection navigation bar, orientation and mode changes.
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"

#include "app/Categories/UICollectionView+KZ.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"

namespace {

// The play trigger of a tap on an item.
constexpr unsigned kGridPlayTrigger = 1;

// Two entities match when both resolve to items that the item helper treats as equal, or both
// resolve to groups with the same persistent id. An item paired with a group doesn't match, and
// neither does null with anything, null included.
bool sameEntity(const KZMediaEntityPtr& entity, const KZMediaEntityPtr& other) {
    if (!entity || !other) return false;
    if (entity == other) return true;
    auto item = KZMediaEntityUIUtils::mediaItem(entity);
    auto otherItem = KZMediaEntityUIUtils::mediaItem(other);
    if (item && otherItem) return KZMediaItemUIUtils::isMediaItemVirtualizedOrEqualToOtherMediaItem(item, otherItem);
    auto group = KZMediaEntityUIUtils::mediaItemGroup(entity);
    auto otherGroup = KZMediaEntityUIUtils::mediaItemGroup(other);
    return group && otherGroup && group->persistentId() == otherGroup->persistentId();
}

}  // namespace

KZMediaItemsContentCollectionViewController::KZMediaItemsContentCollectionViewController(std::string nibName)
    : KZHomeContentViewController(std::move(nibName)) {
    // Done in the constructor, ahead of any view loading, and repeated for each controller that is
    // built.
    KZRegisterBrowsingGridLayouts();
}

KZMediaItemsContentCollectionViewController::~KZMediaItemsContentCollectionViewController() {
    // The timer may be held elsewhere too, so it is stopped here rather than left to fire after
    // the controller is gone.
    if (stuckSpinnerViewTimer_) stuckSpinnerViewTimer_->invalidate();
}

// Needs a controller that is already owned by a shared_ptr: shared_from_this throws
// std::bad_weak_ptr otherwise. That rules out calling it, or anything that reaches it, from the
// constructor or the destructor.
std::shared_ptr<KZMediaItemsContentCollectionViewController> KZMediaItemsContentCollectionViewController::self() {
    return std::static_pointer_cast<KZMediaItemsContentCollectionViewController>(shared_from_this());
}

// ---- Hooks ----

std::vector<KZMediaItemsCollectionViewSectionPtr> KZMediaItemsContentCollectionViewController::createCollectionViewSections() {
    // One section is the default. With more than one, currentSection still means the first, while
    // refreshSections and viewDidLoad go through all of them.
    return {std::make_shared<KZMediaItemsCollectionViewSection>()};
}

Value KZMediaItemsContentCollectionViewController::defaultQueryDescriptorKey() { return deviceTypeQueryDescriptorKey(KZDeviceType_Local); }

// The key is ignored: whatever is asked for, the answer is a new descriptor for the local device
// type. Reuse of one descriptor per key comes from the cache in queryDescriptorForKey, so calling
// this directly gives an object that the grid doesn't share.
KZMediaItemsQueryDescriptorPtr KZMediaItemsContentCollectionViewController::defaultQueryDescriptorForKey(const Value&) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setDeviceType(KZDeviceType_Local);
    return descriptor;
}

KZMediaItemsCollectionViewSectionPtr KZMediaItemsContentCollectionViewController::collectionViewSectionForIndex(long index) const {
    // The sign is checked before the cast, because a negative long turned into size_t would become
    // a huge index.
    if (index < 0 || index >= static_cast<long>(collectionViewSections_.size())) return nullptr;
    return collectionViewSections_[static_cast<std::size_t>(index)];
}

// Returns null for a section out of range, a section with no item list yet, or a row past its end.
// Callers take null as "nothing here", so an index path that has outlived a requery is harmless to
// look up.
KZMediaEntityPtr KZMediaItemsContentCollectionViewController::mediaItemForIndexPath(const NSIndexPath& indexPath) const {
    auto section = collectionViewSectionForIndex(indexPath.section);
    if (!section || !section->mediaItems()) return nullptr;
    const auto& items = *section->mediaItems();
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(indexPath.row)];
}

void KZMediaItemsContentCollectionViewController::touchedCellButton(const KZMediaEntityPtr&, const NSIndexPath& indexPath,
                                                                    const CGRect& rect, const UIViewPtr& button) {
    // The entity argument is ignored and the cell blocks pass null for it. The lookup by index
    // path happens at the time of the tap, so the actions are for what the grid holds at that
    // position now, not when the cell was configured.
    showActionsForMedia(mediaItemForIndexPath(indexPath), indexPath, rect, button);
}

// Runs both when a cell is dequeued and when mediaItemsUpdatedInSection refreshes a visible one,
// so it has to give the right result on a cell that was configured before.
void KZMediaItemsContentCollectionViewController::configureCellForMediaItem(const UICollectionViewCellPtr& cell,
                                                                            const KZMediaItemPtr& item,
                                                                            const NSIndexPath& indexPath) {
    auto itemCell = std::dynamic_pointer_cast<KZMediaItemCollectionViewCell>(cell);
    if (!itemCell) return;
    if (auto descriptor = selectedQueryDescriptor()) {
        itemCell->setDeviceType(descriptor->deviceType());
        itemCell->setDevice(descriptor->device());
    }
    itemCell->setMediaItem(item);
    const bool selectable = shouldSelectMediaItem(item, indexPath);
    itemCell->setAllowsSelection(selectable);
    // The mark is forced visible for each item in selection mode, and outside it for an item that
    // can't be selected. In the remaining case this method leaves its visibility alone.
    if (auto mark = itemCell->selectedImageView(); mark && (selectionMode_ || !selectable)) {
        mark->setHidden(false);
        mark->setAlpha(1);
    }
    // In selection mode a tap is meant to pick the cell, so its button is disabled; it is also
    // disabled for an item that can't be selected.
    const bool buttonsEnabled = !selectionMode_ && itemCell->allowsSelection();
    // The cell stores the block and the controller holds the collection view that shows the cell.
    // A strong capture here would close that loop and keep the controller alive.
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    if (auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(cell)) {
        if (tile->statusViewButton) tile->statusViewButton->setEnabled(buttonsEnabled);
        tile->statusViewButtonTouchUpInsideBlock = [weakSelf, indexPath](const UIButtonPtr& sender) {
            if (auto grid = weakSelf.lock()) grid->touchedCellButton(nullptr, indexPath, CGRectZero, sender);
        };
    } else if (auto row = std::dynamic_pointer_cast<KZMediaItemListCollectionViewCell>(cell)) {
        if (row->mediaActionsButton) row->mediaActionsButton->setEnabled(buttonsEnabled);
        // The block is stored in this same row, so a strong capture would make the row own itself.
        std::weak_ptr<KZMediaItemListCollectionViewCell> weakRow = row;
        row->mediaActionsButtonTouchUpInsideBlock = [weakSelf, weakRow, indexPath](const UIButtonPtr& sender) {
            auto grid = weakSelf.lock();
            auto cellNow = weakRow.lock();
            // The image rectangle is read at the tap, not captured, so it follows layout that took
            // place after configuration, for example on rotation.
            if (grid && cellNow) grid->touchedCellButton(nullptr, indexPath, cellNow->mediaActionsButtonImageRect(), sender);
        };
    }
}

void KZMediaItemsContentCollectionViewController::configureCellForMediaItemGroup(const UICollectionViewCellPtr& cell,
                                                                                 const KZMediaItemGroupPtr& group,
                                                                                 const NSIndexPath& indexPath) {
    auto groupCell = std::dynamic_pointer_cast<KZMediaItemGroupCollectionViewCell>(cell);
    if (!groupCell) return;
    groupCell->setGroup(group);
    if (auto mark = groupCell->selectedImageView()) {
        // Unlike the item version, this sets the mark both ways, so a reused group cell loses it
        // once selection mode ends.
        mark->setHidden(!selectionMode_);
        if (selectionMode_) mark->setAlpha(1);
    }
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    if (auto tile = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(cell)) {
        // Groups have no check for connected devices, so selection mode alone decides whether the
        // button works.
        if (tile->statusViewButton) tile->statusViewButton->setEnabled(!selectionMode_);
        tile->statusViewButtonTouchUpInsideBlock = [weakSelf, indexPath](const UIButtonPtr& sender) {
            if (auto grid = weakSelf.lock()) grid->touchedCellButton(nullptr, indexPath, CGRectZero, sender);
        };
    } else if (auto row = std::dynamic_pointer_cast<KZMediaItemGroupListCollectionViewCell>(cell)) {
        if (row->mediaDetailsButton) row->mediaDetailsButton->setEnabled(!selectionMode_);
        // Weak for the same reason as in the item rows: the row holds the block that refers to it.
        std::weak_ptr<KZMediaItemGroupListCollectionViewCell> weakRow = row;
        row->mediaDetailsButtonTouchUpInsideBlock = [weakSelf, weakRow, indexPath](const UIButtonPtr& sender) {
            auto grid = weakSelf.lock();
            auto cellNow = weakRow.lock();
            if (grid && cellNow) grid->touchedCellButton(nullptr, indexPath, cellNow->mediaActionsButtonImageRect(), sender);
        };
    }
}

// An item needs at least one connected device of a type in its mask, in both modes. Selection mode
// then adds its own test. An item whose only device type is disconnected can therefore be neither
// played nor picked, and null is refused.
bool KZMediaItemsContentCollectionViewController::shouldSelectMediaItem(const KZMediaItemPtr& item, const NSIndexPath&) {
    if (!item || !KZDeviceUIUtils::areAnyDevicesWithTypeConnected(item->deviceTypeMask())) return false;
    if (!selectionMode_) return true;
    return KZMediaItemsContentCollectionViewControllerUtils::isMediaItemSelectableInSelectionMode(item, *this);
}

void KZMediaItemsContentCollectionViewController::didSelectMediaItem(const KZMediaItemPtr& item, const NSIndexPath&) {
    // Items with a custom action leave here, before the play event is begun, so they are neither
    // tracked as a play nor sent to the player.
    if (KZBrowsingServices::isCustomActionMediaItem()(item)) return;
    KZEventTracker::sharedTracker()->beginVideoPlayWithTrigger(kGridPlayTrigger, firstAvailableUIContextInfo(self()), item);
    const double duration = item->playbackDuration();
    const double position = item->lastPlayedPosition();
    // Resuming needs a duration above 600 and a position above 2 but below 95 percent. With a
    // duration of 1200, position 300 resumes, while 1 and 1140 do not, since 0.95 * 1200 is 1140
    // and the comparison is strict. A duration of exactly 600 does not resume at any position.
    const bool resume = duration > 600.0 && position > 2.0 && position < 0.95 * duration;
    playMediaItem(item, resume);
}

bool KZMediaItemsContentCollectionViewController::shouldShowActionsForMedia(const KZMediaEntityPtr& entity, const NSIndexPath&) {
    auto item = KZMediaEntityUIUtils::mediaItem(entity);
    // Just items with a custom action are refused. Groups get their actions, and so does an entity
    // that resolves to no item.
    return !(item && KZBrowsingServices::isCustomActionMediaItem()(item));
}

void KZMediaItemsContentCollectionViewController::playMediaItem(const KZMediaItemPtr& item, bool resume) {
    // The player is reached through a replaceable function in the shared flows. While none is
    // installed the call does nothing.
    if (auto& show = KZBrowsingActionFlows::shared().showPlayerViewControllerForMediaItem) show(item, resume, self());
}

// Reloads after the layout properties are set, so it is a costly step. It runs when the active
// grid is swapped and when the orientation changes, not on each layout pass.
void KZMediaItemsContentCollectionViewController::configureCollectionViewProperties() {
    KZMediaItemsContentCollectionViewControllerUtils::configureCollectionViewPropertiesForMediaItemsContentCollectionViewController(*this);
    reloadCollectionViewData();
    // The overlay's place depends on the insets just set.
    updateContentOverlayViewPosition();
}

void KZMediaItemsContentCollectionViewController::layoutSubviewsForOrientationChange() {
    updateSpinnerViewPosition();
    configureCollectionViewProperties();
}

void KZMediaItemsContentCollectionViewController::updateUIForSelectedDeviceTypeChange() {
    // didMoveToParentViewController calls this too while it attaches or detaches the grid. That
    // isn't a change of device type, so the scroll position and the set of refreshing devices are
    // kept.
    if (isMovingToParentViewController_) return;
    scrollToBeginning();
    clearRefreshingDevices();
}

void KZMediaItemsContentCollectionViewController::updateUIForMediaItemsChanged() {
    auto section = currentSection();
    // The spinner goes away here only once there is something to show. An empty list leaves it as
    // it is, since the query or a device refresh may still be running.
    if (section && section->mediaItems() && !section->mediaItems()->empty()) showSpinnerView(false);
    updateSelectedItemsWithMediaItemsChanged();
}

void KZMediaItemsContentCollectionViewController::updateUIForQueryMediaItemsInSectionCompleted() { updateContentOverlayView(); }

void KZMediaItemsContentCollectionViewController::updateUIForGroupChange() {
    auto descriptor = selectedQueryDescriptor();
    auto group = descriptor ? descriptor->group() : nullptr;
    // The navigation bar needs both a group to name and a parent. A detached grid hides it even if
    // its descriptor still has a group.
    const bool show = group && parentViewController();
    // Comes before setGroup because this call creates or drops the navigation view. In the other
    // order a newly created bar would miss its group.
    hideTopBarCollectionNavigationContainerView(!show);
    if (topBarCollectionNavigationView_) topBarCollectionNavigationView_->setGroup(group);
}

UIViewPtr KZMediaItemsContentCollectionViewController::topBarContentView() {
    return KZNibUtils::topLevelViewFromNib(KZTopBarContentViewLayoutName, self());
}

// Hiding drops the content view, and showing builds a new one from the nib. Showing twice in a row
// changes nothing the second time, so the tab's content isn't added to the home bar again.
void KZMediaItemsContentCollectionViewController::showTopBarContentView(bool show) {
    if (!show) {
        if (topBarContentView_) topBarContentView_->removeFromSuperview();
        topBarContentView_.reset();
        if (topBarCollectionNavigationContainerView_) topBarCollectionNavigationContainerView_->setHidden(true);
        return;
    }
    if (topBarContentView_) return;
    topBarContentView_ = topBarContentView();
    auto home = homeViewController();
    if (topBarContentView_ && home && home->topBarContentView) {
        topBarContentView_->setFrame(home->topBarContentView->bounds());
        home->topBarContentView->addSubview(topBarContentView_);
    }
    // The setter is optional, hence the test before the call.
    if (setChromeCastViewDelegate_) setChromeCastViewDelegate_(self());
    // With no cast view at all, the layout is the same as for a hidden one.
    updateUIForChomeCastViewHidden(chromeCastView_ ? chromeCastView_->isHidden() : true);
    // The content view is new, so the navigation bar has to be brought in line with the group that
    // the descriptor already holds.
    updateUIForGroupChange();
}

// The navigation view exists just while it is shown: it is made on the first show that finds a
// container and released on hide. Code that uses it must therefore test for null. Repeated shows
// reuse the same view.
void KZMediaItemsContentCollectionViewController::hideTopBarCollectionNavigationContainerView(bool hide) {
    auto container = topBarCollectionNavigationContainerView_;
    if (!hide && container) {
        if (!topBarCollectionNavigationView_) {
            topBarCollectionNavigationView_ = std::dynamic_pointer_cast<KZTopBarCollectionNavigationView>(
                KZNibUtils::topLevelViewFromNib(KZTopBarCollectionNavigationViewLayoutName, self()));
            if (topBarCollectionNavigationView_) {
                const CGSize size = container->frame().size;
                // The origin is zero because a subview's frame is in the container's own
                // coordinates; only the container's size is taken over.
                topBarCollectionNavigationView_->setFrame(CGRectMake(0, 0, size.width, size.height));
                topBarCollectionNavigationView_->setDelegate(self());
                container->addSubview(topBarCollectionNavigationView_);
            }
        }
    } else if (hide && topBarCollectionNavigationView_) {
        topBarCollectionNavigationView_->removeFromSuperview();
        topBarCollectionNavigationView_.reset();
    }
    if (container) container->setHidden(hide);
}

// ---- Descriptors and sections ----

KZMediaItemsQueryDescriptorPtr KZMediaItemsContentCollectionViewController::queryDescriptorForKey(const Value& key) {
    // The cache is a list of pairs searched in order by key equality. Each key keeps its own
    // descriptor object, so a group set under one key is still there when the user comes back to
    // that key.
    if (deviceTypeQueryDescriptorCache_)
        for (const auto& [cachedKey, descriptor] : *deviceTypeQueryDescriptorCache_)
            if (cachedKey == key) return descriptor;
    auto descriptor = defaultQueryDescriptorForKey(key);
    // A null answer isn't stored, so the default is asked for again on the next lookup.
    if (descriptor) {
        if (!deviceTypeQueryDescriptorCache_) deviceTypeQueryDescriptorCache_.emplace();
        deviceTypeQueryDescriptorCache_->emplace_back(key, descriptor);
    }
    return descriptor;
}

KZMediaItemsQueryDescriptorPtr KZMediaItemsContentCollectionViewController::selectedQueryDescriptor() {
    return queryDescriptorForKey(selectedQueryDescriptorKey_);
}

void KZMediaItemsContentCollectionViewController::updateSelectedQueryDescriptorForKey(const Value& key) {
    // Read before the key changes, since selectedQueryDescriptor follows the key. The sort order
    // is carried over to the new descriptor, so changing the source keeps the user's sorting; the
    // group is not carried over.
    auto previous = selectedQueryDescriptor();
    auto sort = previous ? previous->sortDescriptor() : nullptr;
    selectedQueryDescriptorKey_ = key;
    auto descriptor = selectedQueryDescriptor();
    if (auto section = currentSection()) section->setQueryDescriptor(descriptor);
    if (descriptor && sort) descriptor->setSortDescriptor(sort);
    configureSelectedSortDescriptor(sort);
    // The section and the sort order must be in place by now, because this starts the query from
    // them. It is not forced, so it is skipped while the grid is off screen or requeries are
    // suspended.
    requeryMediaItems(currentSection());
    updateUIForSelectedDeviceTypeChange();
    updateUIForQueryDescriptorPropertiesChange();
}

KZMediaItemsCollectionViewSectionPtr KZMediaItemsContentCollectionViewController::currentSection() const {
    return collectionViewSections_.empty() ? nullptr : collectionViewSections_.front();
}

// A null section means the current one. Force skips both the on-screen test and the suspension,
// which is how an explicit refresh gets through.
void KZMediaItemsContentCollectionViewController::requeryMediaItems(const KZMediaItemsCollectionViewSectionPtr& section, bool force) {
    if (!force && !shouldRequeryMediaLibrary()) return;
    auto target = section ? section : currentSection();
    if (!target) return;
    // Cleared before the call, so that a section that finishes during it can set the flag to true
    // without being overwritten afterwards.
    requeryMediaItemsComplete_ = false;
    target->requeryMediaItems();
}

void KZMediaItemsContentCollectionViewController::refreshSections() {
    // Iterates over a copy, because refreshing and querying call out to code that could replace
    // the member vector and invalidate the iteration.
    const auto sections = collectionViewSections_;
    for (const auto& section : sections) {
        section->refreshDevices();
        requeryMediaItems(section);
    }
}

// Refreshes devices for the current section alone and starts no requery of its own;
// refreshSections does both for each section.
void KZMediaItemsContentCollectionViewController::refreshDevices() {
    auto section = currentSection();
    if (!section) return;
    section->refreshDevices();
    showInitialSpinnerIfConnectedDevicesAreRefreshing();
}

void KZMediaItemsContentCollectionViewController::clearContent() {
    auto section = currentSection();
    if (!section) return;
    section->clearMediaItems();
    // Clearing the section doesn't redraw the grid by itself here, and no query is started, so the
    // grid stays empty until the next one delivers.
    reloadCollectionViewData();
}

void KZMediaItemsContentCollectionViewController::reloadCollectionViewData() {
    if (mediaItemCollectionView_) mediaItemCollectionView_->reloadData();
}

void KZMediaItemsContentCollectionViewController::scrollToBeginning() {
    auto view = mediaItemCollectionView_;
    if (!view) return;
    const UIEdgeInsets inset = view->contentInset();
    // With a content inset the first row rests below the inset, so the start is at a negative
    // offset. A top inset of 64 gives y = -64; an offset of zero would leave the top of the
    // content under the bar.
    view->setContentOffset(CGPointMake(-inset.left, -inset.top), false);
}

// Entering a group stores it on the selected descriptor, and null goes back to the ungrouped
// content. The navigation bar is updated at once, without waiting for the query to finish.
void KZMediaItemsContentCollectionViewController::queryForMediaObjectsInGroup(const KZMediaItemGroupPtr& group) {
    if (auto descriptor = selectedQueryDescriptor()) descriptor->setGroup(group);
    requeryMediaItems(nullptr);
    updateUIForGroupChange();
}

// Suspensions nest. After two of them the first resume only lowers the count to 1, and the second
// one reaches 0 and runs the query that was put off. However many library changes came in
// meanwhile, one query follows. A resume with no suspension is ignored.
void KZMediaItemsContentCollectionViewController::resumeRequeryMediaLibrary() {
    if (requeryMediaLibrarySuspendedCount_ == 0) return;
    if (--requeryMediaLibrarySuspendedCount_ == 0 && requeryMediaLibraryWhenResumed_) {
        // Cleared before the query, so that a change noted during it isn't lost.
        requeryMediaLibraryWhenResumed_ = false;
        requeryMediaItems(nullptr);
    }
}

bool KZMediaItemsContentCollectionViewController::shouldRequeryMediaLibrary() {
    // Having a parent counts as on screen even before the view is in a window. This lets the first
    // query start while the grid is still being attached.
    const bool onScreen = (isViewLoaded() && view()->window()) || parentViewController();
    return onScreen && !isRequeryMediaLibrarySuspended();
}

// Searches the visible cells only, so null can also mean that the entity is scrolled out of view.
// The index path is written just on a match; otherwise the caller's value is left as it was.
UICollectionViewCellPtr KZMediaItemsContentCollectionViewController::cellForMediaItem(const KZMediaEntityPtr& entity,
                                                                                      NSIndexPath* indexPath) const {
    if (!mediaItemCollectionView_) return nullptr;
    for (const auto& path : mediaItemCollectionView_->indexPathsForVisibleItems()) {
        if (!sameEntity(entity, mediaItemForIndexPath(path))) continue;
        if (indexPath) *indexPath = path;
        return mediaItemCollectionView_->cellForItemAtIndexPath(path);
    }
    return nullptr;
}

void KZMediaItemsContentCollectionViewController::performAction(const std::string& action,
                                                                const std::optional<ValueDictionary>& options) {
    if (action == kContentViewControllerAction_RefreshContent) {
        // Forced, so a refresh that is asked for runs even while requeries are suspended.
        requeryMediaItems(currentSection(), true);
        return;
    }
    KZHomeContentViewController::performAction(action, options);
}

// ---- Collection views ----

void KZMediaItemsContentCollectionViewController::registerCells(const UICollectionViewPtr& view, bool list) {
    if (!view) return;
    // The nib name is captured by value, because the factory is called later, when a cell is
    // needed and the parameter is long gone.
    auto cellFrom = [](std::string nib) { return [nib] { return KZMediaItemCellFromNib(nib); }; };
    if (list) {
        // The phone's rows are the narrow variant of the same cell.
        const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
        // Both variants are registered under one reuse identifier and differ only in the nib, so
        // cellForItemAtIndexPath needn't know the device.
        view->registerCellFactory(kMediaItemListCollectionViewCellReuseIdentifier,
                                  cellFrom(pad ? kMediaItemListCollectionViewCellReuseIdentifier
                                               : kMediaItemListCollectionViewCelliPhoneReuseIdentifier));
        view->registerCellFactory(kMediaItemGroupListCollectionViewCellReuseIdentifier,
                                  cellFrom(kMediaItemGroupListCollectionViewCellReuseIdentifier));
    } else {
        view->registerCellFactory(kMediaItemTileCollectionViewCellReuseIdentifier, cellFrom(kMediaItemTileCollectionViewCellReuseIdentifier));
        view->registerCellFactory(kMediaItemGroupTileCollectionViewCellReuseIdentifier,
                                  cellFrom(kMediaItemGroupTileCollectionViewCellReuseIdentifier));
    }
}

void KZMediaItemsContentCollectionViewController::setMediaItemCollectionView(const UICollectionViewPtr& view) {
    if (view == mediaItemCollectionView_) return;
    // The outgoing grid is detached before it is reloaded. With its data source gone it has
    // nothing left to show, and its callbacks no longer reach this controller.
    if (auto old = mediaItemCollectionView_) {
        old->setHidden(true);
        old->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        old->setDataSource(std::weak_ptr<UICollectionViewDataSource>());
        old->reloadData();
    }
    mediaItemCollectionView_ = view;
    if (view) {
        view->setHidden(false);
        view->setDelegate(self());
        view->setDataSource(self());
    }
    // At most one container is visible, and passing null hides both.
    if (listCollectionViewContainerView) listCollectionViewContainerView->setHidden(!view || view != listCollectionView);
    if (tileCollectionViewContainerView) tileCollectionViewContainerView->setHidden(!view || view != tileCollectionView);
    configureCollectionViewProperties();
}

void KZMediaItemsContentCollectionViewController::setContentViewMode(KZContentViewMode mode) {
    const KZContentViewMode previous = contentViewMode();
    // The base class must store the mode before the grids are swapped: the swap reloads, and
    // cellForItemAtIndexPath picks its reuse identifiers by the mode, which have to be those
    // registered on the new grid.
    KZHomeContentViewController::setContentViewMode(mode);
    // Before the view is loaded, storing the mode is enough, since viewDidLoad picks the grid from
    // it.
    if (mode == previous || !isViewLoaded()) return;
    // Taken from the old grid while it still is the active one, so that the new grid can open at
    // the same place.
    auto lowest = mediaItemCollectionView_ ? lowestIndexPathForVisibleItems(*mediaItemCollectionView_) : std::nullopt;
    setMediaItemCollectionView(mode == KZContentViewModeList ? listCollectionView : tileCollectionView);
    // Forces the layout now, because scrolling to an index path needs the item positions of the
    // new grid.
    if (mediaItemCollectionView_) mediaItemCollectionView_->layoutIfNeeded();
    KZMediaItemsContentCollectionViewControllerUtils::scrollToIndexPath(lowest, *this);
}

long KZMediaItemsContentCollectionViewController::numberOfItemsInSection(UICollectionView&, long index) {
    auto section = collectionViewSectionForIndex(index);
    return section && section->mediaItems() ? static_cast<long>(section->mediaItems()->size()) : 0;
}

UICollectionViewCellPtr KZMediaItemsContentCollectionViewController::cellForItemAtIndexPath(UICollectionView& view,
                                                                                            const NSIndexPath& indexPath) {
    auto entity = mediaItemForIndexPath(indexPath);
    const bool list = contentViewMode() == KZContentViewModeList;
    if (auto item = KZMediaEntityUIUtils::mediaItem(entity)) {
        auto cell = view.dequeueReusableCellWithReuseIdentifier(
            list ? kMediaItemListCollectionViewCellReuseIdentifier : kMediaItemTileCollectionViewCellReuseIdentifier, indexPath);
        if (cell) configureCellForMediaItem(cell, item, indexPath);
        return cell;
    }
    if (auto group = KZMediaEntityUIUtils::mediaItemGroup(entity)) {
        auto cell = view.dequeueReusableCellWithReuseIdentifier(
            list ? kMediaItemGroupListCollectionViewCellReuseIdentifier : kMediaItemGroupTileCollectionViewCellReuseIdentifier, indexPath);
        if (cell) configureCellForMediaItemGroup(cell, group, indexPath);
        return cell;
    }
    return nullptr;
}

bool KZMediaItemsContentCollectionViewController::shouldSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) {
    auto entity = mediaItemForIndexPath(indexPath);
    if (auto item = KZMediaEntityUIUtils::mediaItem(entity)) return shouldSelectMediaItem(item, indexPath);
    // A group can be selected whatever devices are connected; only an empty position is refused.
    return entity != nullptr;
}

void KZMediaItemsContentCollectionViewController::didSelectItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) {
    if (selectionMode_) {
        // The cell stays selected here, as the selection is what the user is building up. In the
        // normal mode below, a tap is an action and the highlight is removed at once.
        addEntityAtIndexPath(indexPath);
        return;
    }
    view.deselectItemAtIndexPath(indexPath, false);
    auto entity = mediaItemForIndexPath(indexPath);
    // An item goes on to the play rule, while a group replaces the grid's content with its own.
    if (auto item = KZMediaEntityUIUtils::mediaItem(entity)) didSelectMediaItem(item, indexPath);
    else if (auto group = KZMediaEntityUIUtils::mediaItemGroup(entity)) queryForMediaObjectsInGroup(group);
}

// ---- Sections, forwarders and bars ----

void KZMediaItemsContentCollectionViewController::mediaItemsChangedInSection(KZMediaItemsCollectionViewSection&) {
    reloadCollectionViewData();
    updateUIForMediaItemsChanged();
}

// Updates visible cells in place instead of reloading the grid. Items out of view need nothing,
// because their cells are configured from the current data when they scroll in.
void KZMediaItemsContentCollectionViewController::mediaItemsUpdatedInSection(const std::vector<KZMediaItemPtr>& items,
                                                                             KZMediaItemsCollectionViewSection&) {
    for (const auto& item : items) {
        NSIndexPath path;
        auto cell = cellForMediaItem(item, &path);
        if (auto itemCell = std::dynamic_pointer_cast<KZMediaItemCollectionViewCell>(cell)) {
            itemCell->updateContent();
            // Configured with the item the cell now holds rather than the one passed in, since the
            // match also accepts items that are merely equivalent.
            configureCellForMediaItem(itemCell, itemCell->mediaItem(), path);
        } else if (auto groupCell = std::dynamic_pointer_cast<KZMediaItemGroupCollectionViewCell>(cell)) {
            groupCell->updateContent();
            configureCellForMediaItemGroup(groupCell, groupCell->group(), path);
        }
    }
}

void KZMediaItemsContentCollectionViewController::didFinishRequeryMediaItemsInSection(KZMediaItemsCollectionViewSection&) {
    // Set before the hook, so whatever refreshes the overlay already sees the query as complete.
    requeryMediaItemsComplete_ = true;
    updateUIForQueryMediaItemsInSectionCompleted();
}

void KZMediaItemsContentCollectionViewController::didChangeGroupInQueryDescriptorInSection(KZMediaItemsCollectionViewSection&) {
    // The descriptor already has the new group, so unlike queryForMediaObjectsInGroup this only
    // queries and updates the bar.
    requeryMediaItems(nullptr);
    updateUIForGroupChange();
}

void KZMediaItemsContentCollectionViewController::mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController&,
                                                                                              const NSNotification& notification) {
    // Remembered just for a suspension. A grid without a parent needs no such note, because
    // didMoveToParentViewController queries again when it is next attached.
    if (isRequeryMediaLibrarySuspended()) requeryMediaLibraryWhenResumed_ = true;
    if (!shouldRequeryMediaLibrary()) return;
    if (auto section = currentSection()) section->requeryMediaItemsWithMediaLibraryDidChangeNotification(&notification);
}

void KZMediaItemsContentCollectionViewController::deviceControllerDeviceStateDidChange(KZDeviceNotificationController&,
                                                                                       const KZDevicePtr& device) {
    if (!device) return;
    auto section = currentSection();
    if (shouldRequeryMediaLibrary() && section) section->requeryMediaItemsWithDeviceStateDidChangeNotification(device);
    auto descriptor = selectedQueryDescriptor();
    // Device types are bits, so a descriptor that covers several types reacts to a device of any
    // one of them.
    if (descriptor && (device->type() & descriptor->deviceType())) {
        const bool empty = !section || !section->mediaItems() || section->mediaItems()->empty();
        // A newly connected device is about to deliver content, so an empty grid shows the
        // spinner. When items are already visible they stay undisturbed.
        if (device->state() == KZDeviceState_Connected && empty) {
            addRefreshingDevice(device);
            showSpinnerView(true);
        }
        updateContentOverlayView();
    }
    // Outside the type test on purpose: a device that leaves the connected state is dropped from
    // the refreshing set even if another type is selected now.
    if (device->state() != KZDeviceState_Connected) removeRefreshingDevice(device);
    if (device->type() & KZDeviceUIUtils::deviceTypeForHomeNetwork()) displayDeviceStateNotificationForDevice(device);
}

void KZMediaItemsContentCollectionViewController::topBarCollectionNavigationViewGroupDidChange(KZTopBarCollectionNavigationView&,
                                                                                               const KZMediaItemGroupPtr& group) {
    queryForMediaObjectsInGroup(group);
}

void KZMediaItemsContentCollectionViewController::homeViewControllerDidSelectViewController(KZHomeViewController&,
                                                                                            const UIViewControllerPtr& tab) {
    // The notification is about whichever tab was tapped, so other tabs are filtered out.
    if (tab.get() != this) return;
    // Tapping the tab works in two steps: away from the start, the first tap scrolls back; at the
    // start, a tap leaves the open group. With no group open it does nothing.
    if (mediaItemCollectionView_ && !KZMediaItemsContentCollectionViewControllerUtils::isAtBeginning(*mediaItemCollectionView_)) {
        scrollToBeginning();
        return;
    }
    auto descriptor = selectedQueryDescriptor();
    if (descriptor && descriptor->group()) queryForMediaObjectsInGroup(nullptr);
}

// ---- View life cycle ----

void KZMediaItemsContentCollectionViewController::viewDidLoad() {
    KZHomeContentViewController::viewDidLoad();
    setMediaItemCollectionView(contentViewMode() == KZContentViewModeList ? listCollectionView : tileCollectionView);
    selectionModeAvailableMediaActions_ = defaultSelectionModeAvailableMediaActions();
    // Must come before selectedQueryDescriptor is called below, which looks up the descriptor by
    // this key.
    selectedQueryDescriptorKey_ = defaultQueryDescriptorKey();
    deviceController_ = std::make_unique<KZDeviceNotificationController>();
    deviceController_->setDelegate(self());
    mediaLibraryController_ = std::make_unique<KZMediaLibraryNotificationController>();
    mediaLibraryController_->setDelegate(self());
    // Both grids are prepared, not just the active one, so that setContentViewMode can swap them
    // without further set-up.
    addLongPressGestureRecognizerToCollectionView(tileCollectionView);
    addLongPressGestureRecognizerToCollectionView(listCollectionView);
    registerCells(tileCollectionView, false);
    registerCells(listCollectionView, true);
    collectionViewSections_ = createCollectionViewSections();
    auto descriptor = selectedQueryDescriptor();
    for (std::size_t index = 0; index < collectionViewSections_.size(); ++index) {
        const auto& section = collectionViewSections_[index];
        section->setIndex(static_cast<int>(index));
        section->setDelegate(self());
        // All sections get the same descriptor object, so a change to its group or sort order is
        // seen by each of them.
        section->setQueryDescriptor(descriptor);
    }
    showInitialSpinnerIfConnectedDevicesAreRefreshing();
}

// Releases the views and what hangs on them, but not the sections, the descriptor cache or the
// selected key.
void KZMediaItemsContentCollectionViewController::viewDidUnload() {
    resetMediaButtonPopupMenu();
    if (stuckSpinnerViewTimer_) stuckSpinnerViewTimer_->invalidate();
    stuckSpinnerViewTimer_.reset();
    // Reset directly rather than through setMediaItemCollectionView, which would lay out and
    // reload a grid that is being torn down.
    mediaItemCollectionView_.reset();
    tileCollectionView.reset();
    listCollectionView.reset();
    tileCollectionViewContainerView.reset();
    listCollectionViewContainerView.reset();
    selectedItemsLabel.reset();
    mediaContentOverlayView_.reset();
    spinnerView_.reset();
    longPressRecognizers_.clear();
    KZHomeContentViewController::viewDidUnload();
}

void KZMediaItemsContentCollectionViewController::viewDidLayoutSubviews() {
    KZHomeContentViewController::viewDidLayoutSubviews();
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    // Layout passes are frequent, and the work below reloads the grid, which can cause another
    // pass. The orientation is stored before that work starts, so such a pass returns here instead
    // of repeating it.
    if (orientation == lastLayoutInterfaceOrientation_) return;
    lastLayoutInterfaceOrientation_ = orientation;
    layoutSubviewsForOrientationChange();
}

void KZMediaItemsContentCollectionViewController::didMoveToParentViewController(UIViewController* parent) {
    // Raised for the whole method, so that the shared update below knows this is a move between
    // parents and leaves the scroll position alone.
    isMovingToParentViewController_ = true;
    KZHomeContentViewController::didMoveToParentViewController(parent);
    // The top bar comes first, as updateUIForGroupChange needs its container to put the navigation
    // view in.
    showTopBarContentView(parent != nullptr);
    updateUIForSelectedDeviceTypeChange();
    updateUIForQueryDescriptorPropertiesChange();
    updateUIForMediaItemsChanged();
    updateUIForGroupChange();
    if (!parent) {
        // Leaving the parent re-arms the first query, so content that changed while the grid was
        // detached is picked up on return.
        performedAppearanceQuery_ = false;
    } else if (!performedAppearanceQuery_) {
        refreshSections();
        auto section = currentSection();
        const bool empty = !section || !section->mediaItems() || section->mediaItems()->empty();
        // The query may have finished already or left items behind, so the spinner is shown only
        // if it is still running, the grid is empty and no overlay takes its place.
        if (section && empty && section->queryInProgress() && !mediaContentOverlayView_) showSpinnerView(true);
        performedAppearanceQuery_ = true;
    }
    isMovingToParentViewController_ = false;
}

void KZMediaItemsContentCollectionViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    KZHomeContentViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Has to be taken before the rotation, while the visible cells are still those of the old
    // layout.
    lowestIndexPathBeforeRotation_ = mediaItemCollectionView_ ? lowestIndexPathForVisibleItems(*mediaItemCollectionView_) : std::nullopt;
}

void KZMediaItemsContentCollectionViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation,
                                                                                            double duration) {
    KZHomeContentViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Recorded here so that viewDidLayoutSubviews finds no change for this rotation and doesn't do
    // the same work twice.
    lastLayoutInterfaceOrientation_ = orientation;
    layoutSubviewsForOrientationChange();
    // The scroll that follows needs positions from the new layout, so it can't wait for the next
    // pass.
    if (mediaItemCollectionView_) mediaItemCollectionView_->layoutIfNeeded();
    KZMediaItemsContentCollectionViewControllerUtils::scrollToIndexPath(lowestIndexPathBeforeRotation_, *this);
    reloadCollectionViewData();
    // Reloading a collection view drops its selection, so the selected items are brought back in
    // line afterwards.
    updateSelectedItemsWithMediaItemsChanged();
}

void KZMediaItemsContentCollectionViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
    KZHomeContentViewController::didRotateFromInterfaceOrientation(fromOrientation);
    redisplayMediaButtonPopupMenuAfterRotationIfShowing();
    // The saved place is good for one rotation only.
    lowestIndexPathBeforeRotation_.reset();
}

// Null while there is no home controller, so callers have to test the result; homeMenuView follows
// the same rule.
UIViewPtr KZMediaItemsContentCollectionViewController::homeTopBarView() const {
    auto home = homeViewController();
    return home ? home->topBarView : nullptr;
}

UIViewPtr KZMediaItemsContentCollectionViewController::homeMenuView() const {
    auto home = homeViewController();
    return home ? home->menuView : nullptr;
}
