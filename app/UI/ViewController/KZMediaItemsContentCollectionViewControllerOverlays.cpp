// The content grid's overlays: the empty-content overlay, the spinner with its watchdog, the banner
// of a connecting home-network device, the per-item action menu and the display options.
#include <algorithm>

#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"

namespace {
// In seconds. Polling means the spinner comes down at a tick, not at the moment the last device
// finishes, so it can outlast the refresh by about this much.
constexpr double kStuckSpinnerCheckInterval = 0.5;
// The action menu's trigger for the event tracker.
constexpr int kPopupMenuEventTrackerTrigger = 7;
}  // namespace

std::optional<ValueDictionary> KZMediaItemsContentCollectionViewController::configurationOptionsForMediaContentOverlayWithType(int type) {
    return KZMediaItemsContentCollectionViewControllerUtils::configurationOptionsForMediaContentOverlayWithType(type, *this);
}

// The first test that matches wins, so their order is the priority of the overlays. An empty
// result means no overlay: nothing is selected, there are items to show, or the last query has not
// finished.
std::optional<int> KZMediaItemsContentCollectionViewController::mediaContentOverlayType() {
    auto descriptor = selectedQueryDescriptor();
    auto section = currentSection();
    if (!descriptor || !section) return std::nullopt;
    const auto connected = KZDeviceManager::deviceManager()->connectedDevicesWithType(descriptor->deviceType());
    // All three conditions are needed: a single connected device of the selected type is enough to
    // pass on to the next tests, even without a network.
    if (!section->allowOffline() && !KZMediaItemsContentCollectionViewControllerUtils::hasNetworkConnection() && connected.empty())
        return KZMediaContentOverlayTypeDisconnected;
    // Tested before the items, so a signed-out grid gets this overlay even when its section still
    // holds some.
    if (KZDeviceUIUtils::doesDeviceTypeRequireSignIn(descriptor->deviceType(), descriptor->groupName()) &&
        !KZDeviceUIUtils::isDeviceTypeSignedIn(descriptor->deviceType(), descriptor->groupName()))
        return KZMediaContentOverlayTypeSignedOut;
    if (section->mediaItems() && !section->mediaItems()->empty()) return std::nullopt;
    // A section that allows offline content skips the device tests; when empty it can get no
    // overlay from here on but the no-content one.
    if (!section->allowOffline()) {
        if (connected.empty()) return KZMediaContentOverlayTypeNoDevices;
        // When the descriptor is narrowed to one device, that device must be connected itself;
        // others of the same type do not count.
        if (descriptor->device() && descriptor->device()->state() != KZDeviceState_Connected) return KZMediaContentOverlayTypeNoDevices;
    }
    // Until the query is complete an empty section proves nothing, so the grid stays without an
    // overlay rather than claiming there is no content.
    if (requeryMediaItemsComplete_) return KZMediaContentOverlayTypeNoContent;
    return std::nullopt;
}

// Null is a normal result: no overlay applies, the chosen type has no options, or the nib gave no
// view. Callers must test for it.
KZMediaContentOverlayViewPtr KZMediaItemsContentCollectionViewController::createMediaContentOverlayViewIfNeeded() {
    auto type = mediaContentOverlayType();
    if (!type) return nullptr;
    auto options = configurationOptionsForMediaContentOverlayWithType(*type);
    if (!options) return nullptr;
    auto overlay = KZMediaContentOverlayView::overlayFromNib();
    if (overlay) overlay->applyOptions(*options);
    return overlay;
}

// Drops the current overlay and builds a new one from the present state, so it can be called after
// any change without leaving two overlays in the view.
void KZMediaItemsContentCollectionViewController::updateContentOverlayView() {
    if (mediaContentOverlayView_) mediaContentOverlayView_->removeFromSuperview();
    mediaContentOverlayView_.reset();
    if (!isViewLoaded()) return;
    // The overlay and a visible spinner exclude each other. Whoever hides the spinner has to call
    // this method again to get the overlay.
    if (!spinnerView_ || spinnerView_->isHidden()) {
        mediaContentOverlayView_ = createMediaContentOverlayViewIfNeeded();
        if (mediaContentOverlayView_) {
            view()->addSubview(mediaContentOverlayView_);
            updateContentOverlayViewPosition();
        }
    }
    // The background image belongs to the home controller, so a grid that is neither in a window
    // nor in a parent leaves it alone. The same call brings the image back when there is no
    // overlay.
    if (view()->window() || parentViewController())
        if (auto home = homeViewController(); home && home->contentBackgroundImageView)
            home->contentBackgroundImageView->setHidden(mediaContentOverlayView_ != nullptr);
}

void KZMediaItemsContentCollectionViewController::updateContentOverlayViewPosition() {
    if (!mediaContentOverlayView_ || !mediaItemCollectionView_) return;
    auto parent = mediaItemCollectionView_->superview();
    if (!parent) return;
    // The overlay is a subview of this controller's view, so the bounds of the grid's parent are
    // converted to that view's coordinates before use.
    const CGRect bounds = parent->convertRectToView(parent->bounds(), view().get());
    // The overlay is centred in the part of the grid that shows: below the home's top bar and the grid's own
    // top inset (the bar of categories under it), and never reaches above it where the screen is low.
    double top = bounds.origin.y + mediaItemCollectionView_->contentInset().top;
    if (auto home = homeViewController(); home && home->topBarView && home->topBarView->superview()) {
        const CGRect bar = home->topBarView->superview()->convertRectToView(home->topBarView->frame(), view().get());
        top = std::max(top, CGRectGetMaxY(bar) + mediaItemCollectionView_->contentInset().top);
    }
    const double height = mediaContentOverlayView_->bounds().size.height;
    // With bounds from 0 to 600, a bar ending at 64 and an inset of 40, top is 104 and the middle
    // is 352. If the bounds end at 260 and the overlay is 200 high, the plain middle of 182 would
    // put its upper edge at 82; the second term gives 204, so it starts at 104 and runs over the
    // lower edge instead.
    const double middle = std::max((top + CGRectGetMaxY(bounds)) / 2, top + height / 2);
    mediaContentOverlayView_->setCenter(CGPointMake(CGRectGetMidX(bounds), middle));
}

// Unlike the overlay, the spinner is centred in the whole area of the grid's parent, with no
// allowance for the top bar or the inset.
void KZMediaItemsContentCollectionViewController::updateSpinnerViewPosition() {
    if (!spinnerView_ || !mediaItemCollectionView_) return;
    auto parent = mediaItemCollectionView_->superview();
    if (!parent) return;
    const CGRect bounds = parent->convertRectToView(parent->bounds(), view().get());
    spinnerView_->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
}

// The spinner view is made on the first show after the view has loaded and is then reused. Hiding
// also forgets the devices being waited for, so a later show starts with a fresh list.
void KZMediaItemsContentCollectionViewController::showSpinnerView(bool show) {
    if (show && !spinnerView_ && isViewLoaded()) {
        spinnerView_ = KZSpinnerView::spinnerView();
        if (spinnerView_) {
            // Added in the hidden state, so that the common call below is the one that reveals it,
            // for a new spinner as for a reused one.
            spinnerView_->setHidden(true);
            view()->addSubview(spinnerView_);
            updateSpinnerViewPosition();
        }
    }
    if (spinnerView_) spinnerView_->setHidden(!show, true);
    // Each show restarts the watchdog, so its half second counts from the latest call. Hiding does
    // not stop the timer here; checkForStuckSpinnerView ends it at a later tick.
    if (show) {
        startWatchdog();
    } else {
        clearRefreshingDevices();
    }
}

void KZMediaItemsContentCollectionViewController::startWatchdog() {
    // The same field also holds the one-shot timer of an extension, so showing the spinner again
    // cancels a running extension and goes back to polling.
    if (stuckSpinnerViewTimer_) stuckSpinnerViewTimer_->invalidate();
    // The timer's block holds the grid weakly: a repeating timer must not keep a closed grid
    // alive, and it invalidates itself once the grid is gone.
    std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
    stuckSpinnerViewTimer_ = NSTimer::scheduledTimerWithTimeInterval(kStuckSpinnerCheckInterval, true, [weakSelf](NSTimer& timer) {
        if (auto grid = weakSelf.lock()) grid->checkForStuckSpinnerView(timer);
        else timer.invalidate();
    });
}

void KZMediaItemsContentCollectionViewController::showInitialSpinnerIfConnectedDevicesAreRefreshing() {
    auto descriptor = selectedQueryDescriptor();
    if (!descriptor) return;
    // Connected devices are added whether or not they are refreshing now; the check that follows
    // drops the idle ones and tells whether one is left to wait for.
    for (const auto& device : KZDeviceManager::deviceManager()->connectedDevicesWithType(descriptor->deviceType()))
        addRefreshingDevice(device);
    if (checkForDevicesStillRefreshing()) showSpinnerView(true);
}

// Keeps the list free of null and of duplicates. checkForDevicesStillRefreshing relies on the
// former, as it dereferences each entry.
void KZMediaItemsContentCollectionViewController::addRefreshingDevice(const KZDevicePtr& device) {
    if (!device || !KZDeviceUIUtils::doesDeviceSupportRefreshing(device)) return;
    if (!refreshingDevices_) refreshingDevices_.emplace();
    if (std::find(refreshingDevices_->begin(), refreshingDevices_->end(), device) == refreshingDevices_->end())
        refreshingDevices_->push_back(device);
}

void KZMediaItemsContentCollectionViewController::removeRefreshingDevice(const KZDevicePtr& device) {
    if (!refreshingDevices_) return;
    refreshingDevices_->erase(std::remove(refreshingDevices_->begin(), refreshingDevices_->end(), device), refreshingDevices_->end());
    // Removing the last device here clears the optional itself, while
    // checkForDevicesStillRefreshing can leave an empty list behind. Code that reads the field
    // must treat both as nothing to wait for.
    if (refreshingDevices_->empty()) refreshingDevices_.reset();
}

// Changes the list as it answers: a device found idle is dropped, and it is not waited for again
// until it is added anew, even if it starts another refresh.
bool KZMediaItemsContentCollectionViewController::checkForDevicesStillRefreshing() {
    if (!refreshingDevices_) return false;
    refreshingDevices_->erase(std::remove_if(refreshingDevices_->begin(), refreshingDevices_->end(),
                                             [](const KZDevicePtr& device) { return !device->isRefreshing(); }),
                              refreshingDevices_->end());
    return !refreshingDevices_->empty();
}

// A tick of the watchdog. The wait goes on while a listed device refreshes, or while an empty
// section's query runs; once items have arrived, a query still running no longer holds the
// spinner.
void KZMediaItemsContentCollectionViewController::checkForStuckSpinnerView(NSTimer&) {
    if (checkForDevicesStillRefreshing()) return;
    auto section = currentSection();
    const bool empty = !section || !section->mediaItems() || section->mediaItems()->empty();
    if (section && empty && section->queryInProgress()) return;
    // Stopped before the spinner is looked at, so that the polling also ends when something else
    // has already hidden it.
    if (stuckSpinnerViewTimer_) stuckSpinnerViewTimer_->invalidate();
    stuckSpinnerViewTimer_.reset();
    if (!spinnerView_ || spinnerView_->isHidden()) return;
    const double extension = timeToExtendDeviceRefreshingProcessBy();
    // The extra wait is for a grid that is still empty. With an extension of 2, a tick at 0.5
    // seconds starts a one-shot timer and the spinner goes at about 2.5, unless it is shown again
    // in between.
    if (empty && extension > 0) {
        std::weak_ptr<KZMediaItemsContentCollectionViewController> weakSelf = self();
        stuckSpinnerViewTimer_ = NSTimer::scheduledTimerWithTimeInterval(extension, false, [weakSelf](NSTimer& timer) {
            if (auto grid = weakSelf.lock()) grid->extendedDeviceRefreshingProcessComplete(timer);
        });
        return;
    }
    deviceRefreshingProcessComplete();
}

void KZMediaItemsContentCollectionViewController::extendedDeviceRefreshingProcessComplete(NSTimer&) {
    // The one-shot timer has fired and needs no invalidating; clearing the field shows that no
    // timer is pending.
    stuckSpinnerViewTimer_.reset();
    deviceRefreshingProcessComplete();
}

void KZMediaItemsContentCollectionViewController::deviceRefreshingProcessComplete() {
    if (!spinnerView_ || spinnerView_->isHidden()) return;
    // The spinner has to be hidden first, because updateContentOverlayView builds no overlay while
    // it is visible.
    showSpinnerView(false);
    updateContentOverlayView();
}

void KZMediaItemsContentCollectionViewController::displayDeviceStateNotificationForDevice(const KZDevicePtr& device) {
    if (!isViewLoaded() || !view()->window() || !device || device->state() != KZDeviceState_Connected) return;
    KZDeviceUIUtils::showDeviceConnectedNotification(device);
}

void KZMediaItemsContentCollectionViewController::showActionsForMedia(const KZMediaEntityPtr& entity, const NSIndexPath& indexPath,
                                                                     const CGRect& rect, const UIViewPtr& view) {
    if (!entity || !shouldShowActionsForMedia(entity, indexPath)) return;
    UIViewPtr anchor = view;
    // Without a view from the caller the menu is anchored to the item's cell, which is not a
    // button, so the selected state set below does not apply.
    if (!anchor && mediaItemCollectionView_) anchor = mediaItemCollectionView_->cellForItemAtIndexPath(indexPath);
    // The previous menu must be closed out before the new one suspends requerying; done later, its
    // resume would undo that suspension.
    resetMediaButtonPopupMenu();
    auto descriptor = selectedQueryDescriptor();
    if (auto item = KZMediaEntityUIUtils::mediaItem(entity)) {
        mediaButtonPopupMenu_ = KZMediaButtonPopupMenu::initWithMediaItem(
            item, anchor, self(), selectedDevices(), KZMediaButtonPopupMenu::allowedActionSetFromBitMask(availablePopupMenuItemActions()));
    } else if (auto group = KZMediaEntityUIUtils::mediaItemGroup(entity)) {
        mediaButtonPopupMenu_ = KZMediaButtonPopupMenu::initWithMediaItemGroup(group, anchor, self());
    }
    // An entity that is neither an item nor a group ends here, before requerying is suspended,
    // since without a menu nothing would resume it.
    if (!mediaButtonPopupMenu_) return;
    suspendRequeryMediaLibrary();
    if (auto button = std::dynamic_pointer_cast<UIButton>(anchor)) button->setSelected(true);
    mediaButtonPopupMenu_->setDelegate(self());
    mediaButtonPopupMenu_->setDeleteAction(deleteAction());
    mediaButtonPopupMenu_->setCollectionGroup(descriptor ? descriptor->group() : nullptr);
    mediaButtonPopupMenu_->setRectInView(rect);
    mediaButtonPopupMenu_->setEventTrackerTrigger(kPopupMenuEventTrackerTrigger);
    mediaButtonPopupMenu_->show();
}

void KZMediaItemsContentCollectionViewController::resetMediaButtonPopupMenu() {
    // The field is emptied before anything else, so a nested or repeated call finds no menu and
    // resumes requerying just once per menu. The menu is not dismissed here; a caller that wants
    // it off the screen does that itself.
    auto menu = std::exchange(mediaButtonPopupMenu_, nullptr);
    if (!menu) return;
    if (auto button = std::dynamic_pointer_cast<UIButton>(menu->view())) button->setSelected(false);
    menu->setDelegate(std::weak_ptr<KZMediaButtonPopupMenuDelegate>());
    resumeRequeryMediaLibrary();
}

// Gives the button a menu opens from and the rectangle to point at, in that button's coordinates.
// Tiles use the whole button, list rows the area of its image; an unknown cell gives a null
// button.
std::pair<UIButtonPtr, CGRect> KZMediaItemsContentCollectionViewController::menuAnchorOfCell(const UICollectionViewCellPtr& cell) {
    if (auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(cell))
        return {tile->statusViewButton, tile->statusViewButton ? tile->statusViewButton->bounds() : CGRectZero};
    if (auto tile = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(cell))
        return {tile->statusViewButton, tile->statusViewButton ? tile->statusViewButton->bounds() : CGRectZero};
    if (auto row = std::dynamic_pointer_cast<KZMediaItemListCollectionViewCell>(cell))
        return {row->mediaActionsButton, row->mediaActionsButtonImageRect()};
    if (auto row = std::dynamic_pointer_cast<KZMediaItemGroupListCollectionViewCell>(cell))
        return {row->mediaDetailsButton, row->mediaActionsButtonImageRect()};
    return {nullptr, CGRectZero};
}

void KZMediaItemsContentCollectionViewController::redisplayMediaButtonPopupMenuAfterRotationIfShowing() {
    // This copy keeps the menu alive after the reset below, as its item or group is still needed
    // to find the cell again.
    auto menu = mediaButtonPopupMenu_;
    if (!menu || !menu->isVisible()) return;
    menu->dismiss();
    resetMediaButtonPopupMenu();
    if (!mediaItemCollectionView_) return;
    // The cells of the new orientation.
    mediaItemCollectionView_->layoutIfNeeded();
    // The item is found again by its persistent id, because the old cell may be gone or reused
    // after the new layout.
    auto menuId = [&]() -> std::optional<std::string> {
        if (menu->mediaItem()) return KZMediaEntityUIUtils::globalPersistentIdForMediaEntity(menu->mediaItem());
        if (menu->mediaItemGroup()) return KZMediaEntityUIUtils::globalPersistentIdForMediaEntity(menu->mediaItemGroup());
        return std::nullopt;
    }();
    if (!menuId) return;
    const CGRect visible = mediaItemCollectionView_->convertRectToView(mediaItemCollectionView_->bounds(), nullptr);
    for (const auto& path : mediaItemCollectionView_->indexPathsForVisibleItems()) {
            if (KZMediaEntityUIUtils::globalPersistentIdForMediaEntity(mediaItemForIndexPath(path)) != menuId) continue;
        auto cell = mediaItemCollectionView_->cellForItemAtIndexPath(path);
        auto [button, rect] = menuAnchorOfCell(cell);
        if (!button) continue;
        // Running the cell's own touch block reopens the menu by the same route as a tap, with the
        // new button as its anchor.
        std::function<void(const UIButtonPtr&)> block;
        if (auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(cell)) block = tile->statusViewButtonTouchUpInsideBlock;
        else if (auto groupTile = std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(cell))
            block = groupTile->statusViewButtonTouchUpInsideBlock;
        else if (auto row = std::dynamic_pointer_cast<KZMediaItemListCollectionViewCell>(cell)) block = row->mediaActionsButtonTouchUpInsideBlock;
        else if (auto groupRow = std::dynamic_pointer_cast<KZMediaItemGroupListCollectionViewCell>(cell))
            block = groupRow->mediaDetailsButtonTouchUpInsideBlock;
        // A cell counts as visible when just a part of it shows, so the button itself is tested,
        // in window coordinates. If the grid ends at 600 and the button starts at 610, the menu
        // stays closed.
        if (block && CGRectIntersectsRect(button->convertRectToView(rect, nullptr), visible)) block(button);
    }
}

void KZMediaItemsContentCollectionViewController::mediaButtonPopupMenuDidPerformAction(KZMediaButtonPopupMenu& menu,
                                                                                      const std::optional<std::string>& action) {
    // Taken before the reset, which gives up the grid's hold on the menu and could end its life.
    auto group = menu.mediaItemGroup();
    resetMediaButtonPopupMenu();
    if (action == "openCollection") queryForMediaObjectsInGroup(group);
}

void KZMediaItemsContentCollectionViewController::mediaButtonPopupCloudSignInButtonPressed() {
    resetMediaButtonPopupMenu();
    if (auto home = homeViewController()) home->showCloudAuthenticationView();
}

KZMediaItemsDisplayOptionsViewControllerPtr KZMediaItemsContentCollectionViewController::mediaItemsDisplayOptionsViewController() {
    auto screen = std::make_shared<KZMediaItemsDisplayOptionsViewController>();
    auto descriptor = selectedQueryDescriptor();
    screen->setDelegate(self());
    screen->setQueryDescriptor(descriptor);
    if (descriptor) screen->setSelectedDeviceType(descriptor->deviceType());
    screen->setContentViewMode(contentViewMode());
    int options = screen->displayOptions();
    auto section = currentSection();
    const bool empty = !section || !section->mediaItems() || section->mediaItems()->empty();
    if (empty) {
        // The flag is added to the screen's own options; the rows are not pruned by action in this
        // case.
        options |= KZMediaItemsDisplayOptionCollectionActionsOnly;
    } else {
        const unsigned actions = availableActions();
        // This is reached with items in the section, so it is the group's own count that decides
        // here, not what the grid currently shows.
        const bool emptyCollection = descriptor && descriptor->queryType() == 1 && descriptor->group() && descriptor->group()->count() == 0;
        if (emptyCollection) {
            // Share goes in both cases. The upload and download row survives only through the
            // download action; upload or transfer alone does not keep it.
            if (actions & KZSelectionModeActionDownload) options &= ~KZMediaItemsDisplayOptionShare;
            else options &= ~(KZMediaItemsDisplayOptionUploadDownload | KZMediaItemsDisplayOptionShare);
        } else {
            // One row serves three actions, so it stays if at least one of them is available:
            // upload alone keeps it, none of the three clears it.
            if (!(actions & (KZSelectionModeActionTransfer | KZSelectionModeActionUpload | KZSelectionModeActionDownload)))
                options &= ~KZMediaItemsDisplayOptionUploadDownload;
            if (!(actions & KZSelectionModeActionShare)) options &= ~KZMediaItemsDisplayOptionShare;
        }
        if (!(actions & KZSelectionModeActionAddToCollection)) options &= ~KZMediaItemsDisplayOptionAddToCollection;
        if (!(actions & KZSelectionModeActionRemoveFromCollection)) options &= ~KZMediaItemsDisplayOptionRemove;
        if (!(actions & KZSelectionModeActionDelete)) options &= ~KZMediaItemsDisplayOptionDelete;
    }
    screen->setDisplayOptions(options);
    KZEventTracker::sharedTracker()->beginFilterWithDisplayOptionsViewController(screen, firstAvailableUIContextInfo(self()));
    return screen;
}

void KZMediaItemsContentCollectionViewController::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(
    KZMediaItemsDisplayOptionsViewController& screen, const KZMediaItemsQueryDescriptorPtr&) {
    requeryMediaItems(nullptr);
    updateUIForQueryDescriptorPropertiesChange();
    setContentViewMode(screen.contentViewMode());
    // The screen's actions replace the defaults just while they are processed; the last line puts
    // the defaults back, whether or not a selection was started.
    selectionModeAvailableMediaActions_ = screen.actions();
    processDisplayOptionsActions(screen.actions());
    selectionModeAvailableMediaActions_ = defaultSelectionModeAvailableMediaActions();
}

void KZMediaItemsContentCollectionViewController::processDisplayOptionsActions(unsigned actions) {
    if (!KZMediaItemsDisplayOptionsViewController::isSelectionActionPresent(actions)) return;
    multiselectTrigger_ = KZMultiselectTriggerDisplayOptions;
    // The call is a toggle, so it is skipped when selection mode is on already; otherwise it would
    // end the running selection.
    if (!selectionMode_) toggleSelectionMode();
}
