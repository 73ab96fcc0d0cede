/*
 * Fills the Recent tab: it queries items by last modification date, decides which count as recent,
 * and maps the resulting flat list onto a hero section plus a second section in Grid mode, or onto
 * one section in List mode. filterResults puts the hero candidates first, and the index methods
 * rely on that order, with heroCount() as the shared boundary. Placeholder tiles are ordinary
 * library items carrying a custom action; they are added once and lead to other screens when
 * tapped. The history reset at the top stores a date per user name that the filter compares
 * against.
 */
#include "app/UI/ViewController/ContentTabs/KZRecentViewController.h"

#include <algorithm>
#include <typeinfo>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

constexpr unsigned kRecentDeviceTypes = 1567;
constexpr std::uint64_t kChangedPropertyLastPlayedPosition = 1ull << 34;
constexpr int kEventTriggerHero = 18;

KZMediaItemGroupPtr groupNamed(const std::string& name) {
    return KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyName, Value(name)}});
}

}  // namespace

// ---- History reset ----

std::string KZRecentActivityUtils::cloudHistoryResetDateKey() {
    // Built anew from the current user name on each call, so reading and writing the date both
    // follow whoever is signed in at that moment.
    return KZStringWithFormat(kRecentCloudHistoryResetDateKeyFormat, {Value(KZDeviceUIUtils::cloudUsername().value_or(""))});
}

std::optional<NSDate> KZRecentActivityUtils::cloudHistoryResetDate() {
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(cloudHistoryResetDateKey());
    if (const NSDate* date = stored.asDate()) return *date;
    return std::nullopt;
}

bool KZRecentActivityUtils::isLastModificationDatePriorOrEqualToHistoryResetDateForMediaItem(const KZMediaItemPtr& item) {
    const auto reset = cloudHistoryResetDate();
    // Without a stored date nothing counts as reset. With one, an item that has no modification
    // date does, and so does one modified at exactly the reset time.
    if (!reset) return false;
    const auto modified = item ? item->lastModificationDate() : std::nullopt;
    return !modified || *modified <= *reset;
}

void KZRecentActivityUtils::resetCloudHistoryWithDate(const std::optional<NSDate>& date, std::function<void(const NSErrorPtr&)> completion) {
    // A query that answers nothing failed even when it names no error: the history is not reset then.
    auto failure = [](const NSErrorPtr& error) {
        return error ? error
                     : NSError::errorWithDomain(KZMediaLibraryErrorDomain, -1,
                                                {{NSLocalizedDescriptionKey, Value("The library could not be read")}});
    };
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) {
        if (completion) completion(failure(nullptr));
        return;
    }
    auto query = std::make_shared<KZMediaQuery>();
    query->setQueryType(0);
    // The work runs in two asynchronous steps, query then save, so the completion may come after
    // this method has returned. The library, date and completion are captured by value to last
    // that long.
    library->executeQuery(query, [library, date, completion, failure](const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                                                      const NSErrorPtr& error) {
        if (error || !results) {
            if (completion) completion(failure(error));
            return;
        }
        for (const auto& entity : *results) {
            auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
            // Placeholder tiles keep their dates and play counts, so a reset does not disturb
            // them.
            if (!item || KZCustomActionMediaItemUtils::isCustomActionMediaItem(item)) continue;
            // Only values that differ are written, so untouched items are not changed for nothing.
            if (item->playCount() != 0) item->setPlayCount(0);
            if (item->lastModificationDate()) item->setLastModificationDate(std::nullopt);
        }
        library->saveWithCompletion([date, completion](const NSErrorPtr& saveError) {
            if (saveError) {
                if (completion) completion(saveError);
                return;
            }
            // The date is stored only once the save has succeeded; after a failure the filter goes
            // on using the previous one. A call without a date removes the stored one, which ends
            // the filtering by date.
            auto defaults = NSUserDefaults::standardUserDefaults();
            if (date) defaults->setObject(Value(*date), cloudHistoryResetDateKey());
            else defaults->removeObjectForKey(cloudHistoryResetDateKey());
            defaults->synchronize();
            if (completion) completion(nullptr);
        });
    });
}

// ---- Section ----

std::vector<KZMediaEntityPtr> KZRecentCollectionViewSection::filterResults(const std::vector<KZMediaEntityPtr>& results) {
    // An entity that passed the filter: hero marks a candidate for the hero section, custom a
    // placeholder tile.
    struct Kept {
        KZMediaEntityPtr entity;
        bool hero;
        bool custom;
    };
    std::vector<Kept> kept;
    for (const auto& entity : results) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        if (!item) {
            kept.push_back({entity, false, false});
            continue;
        }
        const std::int64_t type = item->mediaType();
        const bool played = item->playCount() >= 1, bookmarked = item->isBookmarked();
        const std::int64_t location = item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
        const bool sandbox16 = (location & 16) != 0;
        const bool audioOnly = (type & 0xFF) != 0 && (type & 0x800) == 0;
        const bool custom = (type & KZCustomActionMediaItemUtils::kMediaType) != 0;
        const unsigned devices = item->deviceTypeMask();
        // A lambda, so the stored date is looked up only in the branches that ask for it.
        auto reset = [&] { return KZRecentActivityUtils::isLastModificationDatePriorOrEqualToHistoryResetDateForMediaItem(item); };
        // Audio without the 16 location bit that was never played is dropped even if bookmarked,
        // because this test comes before the bookmark one.
        if (!sandbox16 && !played && audioOnly) continue;
        if (sandbox16 || played || bookmarked) {
            // The reset date counts only against bookmarked items here; a played item without a
            // bookmark stays whatever its date.
            if (!bookmarked || !reset()) kept.push_back({entity, true, custom});
            continue;
        }
        // The device tests form a chain and the first match decides. An item that is both local
        // and in the cloud is judged here, never by the shared-only test below, and is dropped if
        // it fails.
        if (devices & KZDeviceType_Local) {
            // A placeholder needs no location bits and ignores the reset date.
            if (custom) kept.push_back({entity, true, custom});
            else if (((location & 0x13) || (devices & KZDeviceType_Cloud)) && !reset()) kept.push_back({entity, true, custom});
        } else if (devices & KZDeviceType_Cloud) {
            if (!KZMediaItemUIUtils::isMediaItemSharedOnly(item) && !reset()) kept.push_back({entity, true, custom});
        } else if (devices & (KZDeviceType_Facebook | KZDeviceType_Web | KZDeviceUIUtils::deviceTypeForHomeNetwork())) {
            // Never touched and outside the app's folders: not recent.
        } else {
            kept.push_back({entity, false, custom});
        }
    }

    // Each placeholder found after the fortieth takes the place of the last ordinary item among the
    // first 40. A removal moves the items behind it forward, so the item now at this place is looked at next.
    const std::size_t limit = kRecentMaximumItemCount;
    // Taken before the swaps below. Each removal needs an entry beyond the limit, so the list
    // never shrinks under this count.
    const std::size_t count = std::min(kept.size(), limit);
    for (std::size_t i = limit; i < kept.size();) {
        if (!kept[i].custom) {
            ++i;
            continue;
        }
        // Moving the placeholder to the first place past the limit lets one removal before it pull
        // it inside. With 42 entries and a placeholder at index 41, it is swapped to 40, an
        // ordinary entry at 39 or below is erased, and the placeholder lands at 39.
        std::swap(kept[i], kept[limit]);
        bool removed = false;
        // The search runs from the back and stops at index 1, so the first entry is never given
        // up. If the others within the limit are all placeholders, nothing is removed and the scan
        // moves on.
        for (std::size_t j = limit - 1; j >= 1 && !removed; --j) {
            if (kept[j].custom) continue;
            kept.erase(kept.begin() + static_cast<long>(j));
            removed = true;
        }
        if (!removed) ++i;
    }

    // The hero candidates first, in order.
    std::vector<Kept> ordered;
    std::vector<Kept> rest;
    for (auto& entry : kept) {
        // Candidates are taken from the whole list, also from beyond the limit. With three hero
        // cells and A, B, C, D, E, where all but A are candidates, the order becomes B, C, D, A,
        // E.
        if (entry.hero && ordered.size() < numberOfCellsInHeroSection_) ordered.push_back(entry);
        else rest.push_back(entry);
    }
    ordered.insert(ordered.end(), rest.begin(), rest.end());

    // The large tile shows an ordinary item when there is one (the sign-up tile may stay first).
    if (!ordered.empty() && ordered.front().custom &&
        !KZCustomActionMediaItemUtils::isMediaItemUsingCustomAction(std::dynamic_pointer_cast<KZMediaItem>(ordered.front().entity),
                                                                   kCustomAction_CloudSignIn)) {
        auto ordinary = std::find_if(ordered.begin(), ordered.end(), [](const Kept& entry) { return !entry.custom; });
        // Only the ordinary entry jumps forward; those it passes keep their order, so P1, P2, O
        // becomes O, P1, P2.
        if (ordinary != ordered.end()) std::rotate(ordered.begin(), ordinary, ordinary + 1);
    }
    std::vector<KZMediaEntityPtr> result;
    for (std::size_t i = 0; i < count && i < ordered.size(); ++i) result.push_back(ordered[i].entity);
    return result;
}

bool KZRecentCollectionViewSection::shouldRefreshDevice(const KZDevicePtr& device) const {
    // Facebook devices never trigger a refresh of this tab; for others the base class decides.
    if (device && device->type() == KZDeviceType_Facebook) return false;
    return KZMediaItemsCollectionViewSection::shouldRefreshDevice(device);
}

bool KZRecentCollectionViewSection::shouldConsiderSortOnRequery() const {
    auto descriptor = queryDescriptor();
    // The answer is no while the list is sorted by last modification date, which is the sort the
    // tab's default descriptor sets.
    return !(descriptor && descriptor->sortDescriptor() &&
             descriptor->sortDescriptor()->itemSortKey() == KZMediaItemPropertyLastModificationDate);
}

std::uint64_t KZRecentCollectionViewSection::changedProperties() const {
    // The extra bit is added to the base mask, so the properties the base class watches stay
    // included.
    return KZMediaItemsCollectionViewSection::changedProperties() | kChangedPropertyLastPlayedPosition;
}

// ---- Logic ----

KZRecentViewController::KZRecentViewController(KZMediaItemsContentCollectionViewController* grid) : grid_(grid) {
    // Neither step uses grid_, so at this point the pointer only has to be stored.
    addCustomActionMediaItems();
    observeNotifications(true);
}

KZRecentViewController::~KZRecentViewController() { observeNotifications(false); }

void KZRecentViewController::observeNotifications(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    // A repeated call with the same value does nothing, so the observer cannot be registered
    // twice.
    if (observe == observing_) return;
    observing_ = observe;
    if (!observe) {
        center.removeObserver(this);
        return;
    }
    // The logic ends with its screen, which removes it first; the raw pointer never outlives it.
    center.addObserver(this, KZCloudDeviceUserSignedInToCloudNotification, Value(),
                       [this](const NSNotification&) { userSignedInToCloudNotification(); });
}

KZRecentCollectionViewSectionPtr KZRecentViewController::recentSection() const {
    // Null when the grid has no current section or one of another type; callers then count no hero
    // cells and no items.
    return std::dynamic_pointer_cast<KZRecentCollectionViewSection>(grid_->currentSection());
}

unsigned KZRecentViewController::heroCount() const {
    auto section = recentSection();
    // This is the number configureCustomCollectionViewLayout gave the section. It does not depend
    // on the view mode, so index paths can be converted in List mode too.
    return section ? section->numberOfCellsInHeroSection() : 0;
}

ValueDictionary KZRecentViewController::UIContextInfo() const { return UIContextInfoWithPage(1); }

std::vector<KZMediaItemsCollectionViewSectionPtr> KZRecentViewController::createCollectionViewSections() {
    // One section object backs the tab in both modes; the split into hero and remainder exists
    // only in the index arithmetic below.
    auto section = std::make_shared<KZRecentCollectionViewSection>(nullptr);
    section->setGroups(std::vector<KZMediaItemGroupPtr>{groupNamed(KZMediaItemGroupNameBookmarked), groupNamed(KZMediaItemGroupNamePlayedOnWeb)},
                       KZDeviceType_Web);
    return {section};
}

KZMediaItemsQueryDescriptorPtr KZRecentViewController::defaultQueryDescriptorForKey(const Value&) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setDeviceType(kRecentDeviceTypes);
    descriptor->sortDescriptor()->setItemSortKey(KZMediaItemPropertyLastModificationDate);
    std::vector<KZDevicePtr> devices;
    auto manager = KZDeviceManager::deviceManager();
    // Either device may be null, and only existing ones go into the descriptor.
    for (const auto& device : {manager->localDevice(), manager->cloudDevice()})
        if (device) devices.push_back(device);
    descriptor->setIncludeTransferItemsToDevices(devices);
    return descriptor;
}

void KZRecentViewController::configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen) {
    if (!screen) return;
    screen->setItemDateSortKey(KZMediaItemPropertyLastModificationDate);
    screen->setCollectionDateSortKey(KZMediaItemGroupPropertyLastModificationDate);
}

void KZRecentViewController::setOptions(const std::optional<ValueDictionary>& options) {
    if (!options) return;
    auto found = options->find(kOptionKey_InitialDeviceFilter);
    if (found != options->end() && found->second.stringValue() == kOptionValue_InitialDeviceFilter_Recent)
        grid_->scrollToBeginning();
}

void KZRecentViewController::didMoveToParentViewController(UIViewController* parent) {
    if (parent) grid_->scrollToBeginning();
}

void KZRecentViewController::configureCollectionViewProperties() {
    auto view = grid_->mediaItemCollectionView();
    // Any other layout, such as the one used for the list, is left alone. The tablet's hero size
    // and the width removed behind it depend on this orientation.
    if (auto layout = view ? std::dynamic_pointer_cast<KZRecentCollectionViewFlowLayout>(view->collectionViewLayout()) : nullptr)
        layout->setHeroOrientation(grid_->interfaceOrientation());
}

void KZRecentViewController::configureCustomCollectionViewLayout(const LayoutFactory& makeLayout) {
    if (grid_->contentViewMode() != KZContentViewModeGrid) return;
    auto view = grid_->mediaItemCollectionView();
    auto current = view ? std::dynamic_pointer_cast<UICollectionViewFlowLayout>(view->collectionViewLayout()) : nullptr;
    if (!current) return;
    auto layout = makeLayout();
    // The exact classes are compared, so repeated calls keep the layout in place and a tablet
    // layout is not mistaken for a phone one.
    if (typeid(*current) == typeid(*layout)) return;
    // The flow properties carry over to the new layout.
    layout->takeFlowPropertiesOf(*current);
    view->setCollectionViewLayout(layout);
    // filterResults and the index methods read this number, so it has to match the layout on
    // screen. The new layout itself starts in portrait, as the orientation is not among the
    // properties taken over; configureCollectionViewProperties sets it.
    if (auto section = recentSection()) section->setNumberOfCellsInHeroSection(layout->numberOfCellsInHeroSection());
}

long KZRecentViewController::numberOfAdditonalSectionsInCollectionView() const {
    return grid_->contentViewMode() == KZContentViewModeGrid ? 1 : 0;
}

long KZRecentViewController::numberOfItemsInSection(long section) const {
    auto recent = recentSection();
    const long count = recent && recent->mediaItems() ? static_cast<long>(recent->mediaItems()->size()) : 0;
    if (grid_->contentViewMode() != KZContentViewModeGrid) return count;
    const long hero = heroCount();
    // With four hero cells, ten items split into 4 and 6, while two items give 2 and 0; the lower
    // bound keeps the second section from going negative.
    return section == kHeroSection ? std::min(hero, count) : std::max(count - hero, 0L);
}

CGSize KZRecentViewController::sizeForItemAtIndexPath(UICollectionViewLayout& layout, const NSIndexPath& indexPath) const {
    auto* flow = dynamic_cast<UICollectionViewFlowLayout*>(&layout);
    auto* recent = dynamic_cast<KZRecentCollectionViewFlowLayout*>(&layout);
    // Only the recent layout knows a separate hero size; other flow layouts use one size for every
    // item.
    if (grid_->contentViewMode() == KZContentViewModeGrid && recent) return recent->sizeForItemAtIndexPath(indexPath);
    return flow ? flow->itemSize() : CGSizeZero;
}

NSIndexPath KZRecentViewController::convertIndexPathToCurrentContentViewMode(const NSIndexPath& indexPath) const {
    const long hero = heroCount();
    // The mode is the one being converted to, and the path must come from the other one. With four
    // hero cells, Grid path section 1, row 2 becomes row 6 in the list, and list row 6 becomes
    // section 1, row 2 again. A path already in Grid form would be read as a list row.
    switch (grid_->contentViewMode()) {
        case KZContentViewModeList: return NSIndexPath{0, indexPath.section != kHeroSection ? indexPath.row + hero : indexPath.row};
        case KZContentViewModeGrid: return indexPath.row >= hero ? NSIndexPath{1, indexPath.row - hero} : NSIndexPath{0, indexPath.row};
    }
    return NSIndexPath{0, indexPath.row};
}

KZMediaEntityPtr KZRecentViewController::mediaItemForIndexPath(const NSIndexPath& indexPath) const {
    auto section = recentSection();
    if (!section || !section->mediaItems()) return nullptr;
    const auto& items = *section->mediaItems();
    // The reverse of the split in numberOfItemsInSection: in Grid mode rows of the second section
    // continue after the hero cells. A row outside the list gives null.
    const long row = grid_->contentViewMode() == KZContentViewModeGrid && indexPath.section == 1 ? indexPath.row + heroCount() : indexPath.row;
    return row >= 0 && row < static_cast<long>(items.size()) ? items[static_cast<std::size_t>(row)] : nullptr;
}

KZMediaItemsCollectionViewSectionPtr KZRecentViewController::collectionViewSectionForIndex(long) const {
    const auto& sections = grid_->collectionViewSections();
    // The index is ignored, because both Grid sections show items of the same section object.
    return sections.empty() ? nullptr : sections.front();
}

void KZRecentViewController::configureCellForMediaItem(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item,
                                                      const NSIndexPath& indexPath) {
    // Only the large tile has a call to action; the small hero tiles and the list cells leave here
    // unchanged.
    if (indexPath.section != kHeroSection || indexPath.row != kHeroCellIndex) return;
    if (grid_->contentViewMode() != KZContentViewModeGrid) return;
    if (auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(cell)) configureHeroCell(*tile, item, indexPath);
}

void KZRecentViewController::configureHeroCell(KZMediaItemTileCollectionViewCell& cell, const KZMediaItemPtr& item,
                                               const NSIndexPath& indexPath) {
    // Placeholders and items not ready in the cloud get no button setup, but the progress and
    // selection settings below still apply to them.
    if (!KZCustomActionMediaItemUtils::isCustomActionMediaItem(item) && !KZMediaItemUIUtils::isMediaItemNotReadyInCloud(item)) {
        std::optional<std::string> image, text, highlighted;
        KZMediaItemUIUtils::callToActionImage(&image, &text, item, UIControlStateNormal);
        cell.updateCallToActionButton(image ? UIImage::imageNamed(*image) : nullptr, text.value_or(""));
        // The second call asks for the highlighted image alone; a null text pointer is passed
        // since the text is already set.
        KZMediaItemUIUtils::callToActionImage(&highlighted, nullptr, item, UIControlStateHighlighted);
        if (cell.callToActionButton) {
            if (highlighted) cell.callToActionButton->setImage(UIImage::imageNamed(*highlighted), UIControlStateHighlighted);
            cell.callToActionButton->setHidden(false);
        }
        // Item and path are captured by value, so a tap acts on the item the cell was last
        // configured with.
        cell.callToActionButtonTouchUpInsideBlock = [this, item, indexPath](const UIButtonPtr& button) {
            performCallToActionForMediaItem(item, indexPath, button);
        };
    }
    if (cell.transferProgressView) cell.transferProgressView->setDisplayOptions(1);
    // Applied here as well as on a mode change, so a cell configured during selection mode starts
    // with its button disabled.
    configureHeroCellForSelectionMode(cell, grid_->selectionMode());
}

void KZRecentViewController::configureHeroCellForSelectionMode(KZMediaItemTileCollectionViewCell& cell, bool selectionMode) {
    if (cell.callToActionButton) cell.callToActionButton->setEnabled(!selectionMode);
}

void KZRecentViewController::updateUIForSelectionModeStateChange(bool selectionMode) {
    auto view = grid_->mediaItemCollectionView();
    auto cell = view ? std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(view->cellForItemAtIndexPath(NSIndexPath{kHeroSection, kHeroCellIndex}))
                     : nullptr;
    // If the view returns no hero tile there is nothing to update; the tile takes over the mode
    // when it is next configured.
    if (cell && grid_->contentViewMode() == KZContentViewModeGrid) configureHeroCellForSelectionMode(*cell, selectionMode);
}

void KZRecentViewController::performCallToActionForMediaItem(const KZMediaItemPtr& item, const NSIndexPath& indexPath, const UIViewPtr& view) {
    switch (KZMediaItemUIUtils::callToActionStateForMediaItem(item)) {
        case 3: shareMediaItem(item, indexPath, view); break;
        case 1: grid_->playMediaItem(item, true); break;
        default: grid_->playMediaItem(item, false); break;
    }
}

void KZRecentViewController::shareMediaItem(const KZMediaItemPtr& item, const NSIndexPath&, const UIViewPtr& view) {
    // shared_from_this needs the grid to be owned by a shared pointer.
    auto screen = std::dynamic_pointer_cast<UIViewController>(grid_->shared_from_this());
    ValueDictionary tracking{{KZDeviceTrackingTriggerKey, Value(kEventTriggerHero)},
                             {KZDeviceTrackingUIContextInfoKey, Value(firstAvailableUIContextInfo(screen))}};
    auto& flows = KZBrowsingActionFlows::shared();
    // The share flow is a replaceable function; while none is set, the tap does nothing.
    if (flows.performShareAction)
        flows.performShareAction(KZMediaEntityActionSet::actionSetWithEntities({item}), view, screen, tracking, [](bool) {});
}

void KZRecentViewController::didSelectMediaItem(const KZMediaItemPtr& item, const NSIndexPath&) {
    // Ordinary items are not handled here; only placeholder tiles run their action.
    if (KZCustomActionMediaItemUtils::isCustomActionMediaItem(item)) performActionForMediaItem(item);
}

void KZRecentViewController::userSignedInToCloudNotification() { deleteCustomActionMediaItemWithAction(kCustomAction_CloudSignIn); }

// ---- Placeholder tiles ----

bool KZRecentViewController::shouldAddCustomActionMediaItems() const {
    // This flag is set at the end of addCustomActionMediaItems, so the tiles are created once and
    // do not return after being deleted.
    const Value added = NSUserDefaults::standardUserDefaults()->objectForKey(kRecentAddedCustomActionMediaItemsKey);
    return !added.boolValue();
}

void KZRecentViewController::addCustomActionMediaItems() {
    if (!shouldAddCustomActionMediaItems()) return;
    const NSDate now = NSDate::date();
    struct Tile {
        const char* action;
        double offset;
        const char* title;
    };
    // The offsets are seconds added to the current time, so the tiles get distinct dates and the
    // sign-in tile, when added, has the latest.
    std::vector<Tile> tiles{{kCustomAction_ViewWebVideos, 1, "RVC_CUSTOMMEDIAITEM_DISCOVERNEWVIDEOS"},
                            {kCustomAction_ViewDevices, 2, "RVC_CUSTOMMEDIAITEM_VIEWDEVICES"},
                            {kCustomAction_RecordVideo, 3, "RVC_CUSTOMMEDIAITEM_CAPTUREANDSHARE"},
                            {kCustomAction_ViewAllVideos, 4, "RVC_CUSTOMMEDIAITEM_VIEWALLVIDEOS"}};
    // Decided only on this one run: someone who is signed in now gets no sign-in tile from here
    // after signing out later.
    if (!KZDeviceUIUtils::isUserSignedInToCloud()) tiles.push_back({kCustomAction_CloudSignIn, 5, "RVC_CUSTOMMEDIAITEM_SIGNUPFORCLOUD"});
    std::vector<ValueDictionary> properties;
    for (const Tile& tile : tiles)
        properties.push_back(KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(
            tile.action, now.dateByAddingTimeInterval(tile.offset), KZLocalDeviceIdentifier, NSLocalizedString(tile.title)));
    KZMediaLibrary::sharedMediaLibrary()->reconcileChangeWithDeletedItems({}, KZMediaItem::mediaItemsWithProperties(properties), {}, {});
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(true), kRecentAddedCustomActionMediaItemsKey);
    defaults->synchronize();
}

void KZRecentViewController::performActionForMediaItem(const KZMediaItemPtr& item) {
    auto home = grid_->homeViewController();
    const auto action = KZCustomActionMediaItemUtils::customActionForMediaItem(item);
    // An item without a custom action, or a grid without a home controller, ends here; an action
    // not listed below has no effect either.
    if (!home || !action) return;
    if (*action == kCustomAction_CloudSignIn) {
        home->showCloudAuthenticationView();
    } else if (*action == kCustomAction_RecordVideo) {
        home->showCameraViewController();
    } else if (*action == kCustomAction_ViewWebVideos) {
        // The options select the filter and the channel group the target tab opens with.
        home->toggleContentViewController(kContentViewControllerId_WebVideos,
                                          ValueDictionary{{kOptionKey_InitialDeviceFilter, Value(kOptionValue_InitialDeviceFilter_Channels)},
                                                          {kOptionKey_InitialChannelsGroupName, Value(KZMediaItemGroupNameDaily)}});
    } else if (*action == kCustomAction_ViewAllVideos) {
        home->toggleContentViewController(kContentViewControllerId_Videos,
                                          ValueDictionary{{kOptionKey_InitialDeviceFilter, Value(kOptionValue_InitialDeviceFilter_AllVideos)}});
    } else if (*action == kCustomAction_ViewDevices) {
        home->toggleContentViewController(kContentViewControllerId_Videos,
                                          ValueDictionary{{kOptionKey_InitialDeviceFilter, Value(kOptionValue_InitialDeviceFilter_Devices)}});
    }
}

bool KZRecentViewController::shouldDeleteCustomActionMediaItemWithAction(const std::string& action) const {
    // The sign-in tile may go regardless of how many items there are.
    if (action == kCustomAction_CloudSignIn) return true;
    auto section = recentSection();
    const std::size_t count = section && section->mediaItems() ? section->mediaItems()->size() : 0;
    // Other tiles may go only while more items exist than the hero section has cells, so that
    // deleting one still leaves it full. With four cells, a tile stays at four items and may be
    // deleted at five.
    return heroCount() < count;
}

void KZRecentViewController::deleteCustomActionMediaItemWithAction(const std::string& action) {
    if (shouldDeleteCustomActionMediaItemWithAction(action)) KZCustomActionMediaItemUtils::deleteCustomActionMediaItemForAction(action, nullptr);
}
