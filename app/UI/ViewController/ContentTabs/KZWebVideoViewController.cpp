/*
 * Runs the web video tab, which switches one shared grid between the Channels, Facebook and
 * Bookmarks categories. A press on a phone segment or tablet button reaches the shared logic
 * object, which stores the category, selects the matching query descriptor in the grid and, where
 * needed, refreshes the devices. Titles and selected states travel back to the screen through
 * webVideoUI(), and the screens lend the logic their popover handling as blocks, set before the
 * Facebook content is shown. The section class separately reshapes daily results into rows headed
 * by a day tile. The bars are built in code and registered as nibs, which has to happen before a
 * screen loads its bar.
 */
#include "app/UI/ViewController/ContentTabs/KZWebVideoViewController.h"

#include <algorithm>
#include <mutex>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabLayouts.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabOverlayOptions.h"
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewControllerUtils.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/services/facebook_session.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_nib.h"

namespace {

// Set on each default descriptor before its category is looked at; device type and group name then
// narrow the query further.
constexpr std::int64_t kWebVideoMediaTypes = 0xFF00;

// Whether a failed Facebook connection was refused by the person on Facebook's page.
bool isRefusedFacebookLogin(const NSErrorPtr& error) {
    if (!error) return false;
    if (error->domain() == FacebookClientErrorDomain && error->code() == FacebookClientErrorLoginRefused) return true;
    // A refusal can sit beneath a wrapping error, so the search follows NSUnderlyingErrorKey down
    // the chain. It ends with false at an error without a cause, or at a cause that is not an
    // NSError and comes back null.
    auto cause = error->userInfo().find(NSUnderlyingErrorKey);
    return cause != error->userInfo().end() && isRefusedFacebookLogin(cause->second.asObjectOf<NSError>());
}

// A refused login is told so; any other failure gets the advice on what signing in needs here.
void showFacebookSignInFailure(const NSErrorPtr& error) {
    if (!isRefusedFacebookLogin(error)) {
        KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(KZAccountTypeIdentifierFacebook);
        return;
    }
    // The alert has no delegate and no further button titles: it only informs, and nothing here
    // depends on how it is closed.
    std::make_shared<UIAlertView>(NSLocalizedString("FB_SIGNIN_FAIL_TITLE"), NSLocalizedString("SD_FB_AUTH_FAILED_SIGN_IN"),
                                  std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"), std::vector<std::string>{})
        ->show();
}
constexpr const char* kWebVideoDeviceIdentifier = "KZTessolanWebVideoDevice";
constexpr const char* kFilterMarkerFormat = "%@  \u25BE";
// Seconds in a 24-hour day. Tile dates are plain multiples of it, not calendar steps; the calendar
// is used afterwards to find which day such a date falls on.
constexpr double kDay = 86400;

// The group carries a name and no items. It tells a section which web group to show, and the media
// itself comes from elsewhere.
KZMediaItemGroupPtr webGroupNamed(const std::string& name) {
    return KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyName, Value(name)}});
}

// Tiles and spacers are ordinary media items whose properties name a custom action, so they can
// stand in the same result list as real videos. isSpacer later recognises a spacer by that action.
KZMediaItemPtr tileItem(const std::string& action, const NSDate& date, const std::string& title) {
    return KZMediaItem::mediaItemWithProperties(
        KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(action, date, kWebVideoDeviceIdentifier, title));
}

}  // namespace

// ---- Section ----

std::function<NSDate()>& KZWebVideoCollectionViewSection::currentDate() {
    // The clock is handed out as a mutable reference to a function-local static, so a caller can
    // replace it for all sections at once, for instance to lay out a fixed day. resetClock puts
    // the system clock and calendar back.
    static std::function<NSDate()> clock = [] { return NSDate::date(); };
    return clock;
}

std::function<NSCalendar()>& KZWebVideoCollectionViewSection::currentCalendar() {
    static std::function<NSCalendar()> calendar = [] { return NSCalendar::currentCalendar(); };
    return calendar;
}

void KZWebVideoCollectionViewSection::resetClock() {
    currentDate() = [] { return NSDate::date(); };
    currentCalendar() = [] { return NSCalendar::currentCalendar(); };
}

bool KZWebVideoCollectionViewSection::isSpacer(const KZMediaItemPtr& item) {
    return KZCustomActionMediaItemUtils::isMediaItemUsingCustomAction(item, kCustomAction_WebVideosSpacer);
}

// Compares day, month and year in the given calendar rather than elapsed time: 23:59 and 00:01 two
// minutes later are different days, while 00:01 and 23:59 of one date match.
bool KZWebVideoCollectionViewSection::isSameDay(const NSDate& first, const NSDate& second, const NSCalendar& calendar) {
    const auto a = calendar.components(first), b = calendar.components(second);
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

// Builds nine candidate tiles, newest first: today, yesterday, then the days two to eight back,
// titled by weekday. filterResults walks them in this order and depends on it.
std::vector<KZMediaItemPtr> KZWebVideoCollectionViewSection::createDailyMediaItemTiles(const NSDate& now, const NSCalendar& calendar) {
    static const char* const actions[] = {kCustomAction_WebVideosSunday,   kCustomAction_WebVideosMonday, kCustomAction_WebVideosTuesday,
                                          kCustomAction_WebVideosWednesday, kCustomAction_WebVideosThursday, kCustomAction_WebVideosFriday,
                                          kCustomAction_WebVideosSaturday};
    static const char* const titles[] = {"WV_DAILY_TITLE_SUNDAY",   "WV_DAILY_TITLE_MONDAY", "WV_DAILY_TITLE_TUESDAY",
                                         "WV_DAILY_TITLE_WEDNESDAY", "WV_DAILY_TITLE_THURSDAY", "WV_DAILY_TITLE_FRIDAY",
                                         "WV_DAILY_TITLE_SATURDAY"};
    std::vector<KZMediaItemPtr> tiles;
    // Tile dates step back in whole days from one second past now. With now at Wednesday 12:00:00,
    // today's tile is dated Wednesday 12:00:01, yesterday's Tuesday 12:00:01, the one for k = 2
    // Monday 12:00:01 and the last, k = 8, the Tuesday of the week before.
    tiles.push_back(tileItem(kCustomAction_WebVideosToday, now.dateByAddingTimeInterval(1), NSLocalizedString("WV_DAILY_TITLE_TODAY")));
    tiles.push_back(tileItem(kCustomAction_WebVideosYesterday, now.dateByAddingTimeInterval(-(kDay - 1)),
                             NSLocalizedString("WV_DAILY_TITLE_YESTERDAY")));
    for (int k = 2; k <= 8; ++k) {
        const NSDate date = now.dateByAddingTimeInterval(-k * kDay + 1);
        // The calendar counts weekdays from 1 for Sunday, the arrays from 0. Sunday gives (1 + 6)
        // % 7 = 0, Saturday (7 + 6) % 7 = 6. Both arrays must therefore start with Sunday and keep
        // the same order.
        const int weekday = (calendar.components(date).weekday + 6) % 7;
        tiles.push_back(tileItem(actions[weekday], date, NSLocalizedString(titles[weekday])));
    }
    return tiles;
}

// Turns a flat list into rows of one day tile followed by up to five videos of that day. It does
// so just for the daily group sorted by insertion date in this one order, because tiles are
// matched in a single forward pass that needs the newest video first. Other queries, and an empty
// result, come back unchanged.
std::vector<KZMediaEntityPtr> KZWebVideoCollectionViewSection::filterResults(const std::vector<KZMediaEntityPtr>& results) {
    auto descriptor = queryDescriptor();
    if (results.empty() || !descriptor || descriptor->groupName() != std::optional<std::string>(KZMediaItemGroupNameDaily)) return results;
    auto sort = descriptor->sortDescriptor();
    if (!sort || sort->itemSortKey() != KZMediaItemPropertyLibraryInsertionDate || sort->itemSortingOrder() != 1) return results;

    // Calendar and time are read once for the whole pass, so the tiles and the comparisons below
    // agree even if midnight passes meanwhile.
    const NSCalendar calendar = currentCalendar()();
    const NSDate now = currentDate()();
    const auto tiles = createDailyMediaItemTiles(now, calendar);
    // next is the first tile not yet used or passed over, placed counts the tiles put out, and
    // inRow counts the videos after the latest tile. lastTileDate stays empty until the first
    // tile.
    std::size_t next = 0;
    int placed = 0, inRow = 0;
    std::optional<NSDate> lastTileDate;
    std::vector<KZMediaEntityPtr> built;
    for (const auto& entity : results) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        // An entity that is not a media item, or has no insertion date, counts as infinitely old
        // and so matches none of the tile days.
        const NSDate date = item && item->libraryInsertionDate() ? *item->libraryInsertionDate() : NSDate::distantPast();
        // Before the first tile, what is dated after today does not show.
        if (next == 0 && date > now && !isSameDay(date, now, calendar)) continue;
        // No new tile is looked for while the video belongs to the day of the latest tile, once
        // the candidates are used up, or once seven tiles are placed. Nine candidates for seven
        // rows mean that two days without videos can be passed over and the layout still reaches
        // seven.
        const bool fillsRow = (lastTileDate && isSameDay(date, *lastTileDate, calendar)) || next >= tiles.size() || placed > 6;
        if (!fillsRow) {
            bool found = false;
            // The search resumes at next and does not go back, so days without videos lose their
            // tile. If today has videos and the next one is three days old, the tiles for
            // yesterday and two days ago are skipped and the one for k = 3 is placed. That is why
            // the padding below applies to the row before the new tile: with three videos in it, k
            // runs over 3 and 4 and adds two spacers, dated three and four seconds before the
            // tile.
            for (; next < tiles.size(); ++next) {
                const auto& tile = tiles[next];
                const NSDate tileDate = *tile->libraryInsertionDate();
                if (!isSameDay(tileDate, date, calendar)) continue;
                // The row before is padded to five with spacers dated just before the tile.
                if (!built.empty() && inRow <= 4)
                    for (int k = inRow; k <= 4; ++k) built.push_back(tileItem(kCustomAction_WebVideosSpacer, tileDate.dateByAddingTimeInterval(-k), ""));
                // The tile goes in before the video that called for it. That video is then added
                // further down as the first of the new row, and the later ones of its day pass
                // through fillsRow.
                built.push_back(tile);
                ++placed;
                inRow = 0;
                lastTileDate = tileDate;
                ++next;
                found = true;
                break;
            }
            // Older than every tile left: the layout ends here.
            if (!found) break;
        }
        // A row takes five videos. With eight from one day, the first five stay and the other
        // three are left out of the layout. The last row gets no spacers, since padding is added
        // when a following tile is placed.
        if (inRow <= 4) {
            built.push_back(entity);
            ++inRow;
        }
    }
    // If no tile could be placed, for example because all videos are older than eight days, the
    // plain list is shown instead of an empty grid.
    return built.empty() ? results : built;
}

// ---- Logic ----

KZWebVideoViewController::KZWebVideoViewController(KZMediaItemsContentCollectionViewController* grid) : grid_(grid) {
    // The logic registers at construction, before any view is loaded, so its handlers have to cope
    // with a grid that is not on screen.
    observeNotifications(true);
}

KZWebVideoViewController::~KZWebVideoViewController() { observeNotifications(false); }

void KZWebVideoViewController::observeNotifications(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (!observe) {
        // One call drops the three registrations together, since they share this object as
        // observer.
        center.removeObserver(this);
        return;
    }
    // The logic ends with its screen and stops observing first; the raw pointer never outlives it.
    center.addObserver(this, KZFacebookDidLogoutNotification, Value(), [this](const NSNotification&) { facebookDidLogoutNotification(); });
    // Signing in and signing out of the cloud service are handled alike: both reload the bookmarks
    // if these are on screen.
    center.addObserver(this, KZCloudDeviceUserSignedOutFromCloudNotification, Value(),
                       [this](const NSNotification&) { updateBookmarksViewIfVisible(); });
    center.addObserver(this, KZCloudDeviceUserSignedInToCloudNotification, Value(),
                       [this](const NSNotification&) { updateBookmarksViewIfVisible(); });
}

// The loaded check comes first because in UIKit asking a controller for its view loads it; a mere
// question about visibility must not do that.
bool KZWebVideoViewController::isGridShowing() const { return grid_->isViewLoaded() && grid_->view()->window(); }

std::vector<KZMediaItemsCollectionViewSectionPtr> KZWebVideoViewController::createCollectionViewSections() {
    auto section = std::make_shared<KZWebVideoCollectionViewSection>(nullptr);
    // The section starts on the daily group, matching the default Channels descriptor.
    // refreshSelectedWebDeviceGroup swaps the group when the selected descriptor names another
    // one.
    section->setGroups(std::vector<KZMediaItemGroupPtr>{webGroupNamed(KZMediaItemGroupNameDaily)}, KZDeviceType_Web);
    return {section};
}

void KZWebVideoViewController::personFilterViewControllerDidChangeQueryDescriptor(const UIViewControllerPtr& filter,
                                                                                  const KZMediaItemsQueryDescriptorPtr&) {
    // The update is forced because Facebook is normally the current category while its filter is
    // open, and an unforced call would return before passing the changed query to the grid.
    updateCurrentCategory(KZWebVideoCategoryFacebook, true);
    if (dismissPopoverBlock_) dismissPopoverBlock_(filter);
}

void KZWebVideoViewController::personFilterViewControllerDidCancel(const UIViewControllerPtr& filter) {
    if (dismissPopoverBlock_) dismissPopoverBlock_(filter);
}

// Channels and Bookmarks both query the web device and differ in their group name. Facebook gets
// no group name, so refreshSelectedWebDeviceGroup leaves the section's groups alone for it. A key
// of no known category yields a descriptor with just the media type.
KZMediaItemsQueryDescriptorPtr KZWebVideoViewController::defaultQueryDescriptorForKey(const Value& key) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setMediaType(kWebVideoMediaTypes);
    switch (categoryFromQueryDescriptorKey(key)) {
        case KZWebVideoCategoryChannels:
            descriptor->setDeviceType(KZDeviceType_Web);
            descriptor->setGroupName(std::string(KZMediaItemGroupNameDaily));
            break;
        case KZWebVideoCategoryFacebook: descriptor->setDeviceType(KZDeviceType_Facebook); break;
        case KZWebVideoCategoryBookmarks:
            descriptor->setDeviceType(KZDeviceType_Web);
            descriptor->setGroupName(std::string(KZMediaItemGroupNameBookmarked));
            break;
        default: break;
    }
    return descriptor;
}

// Describes the selected query for the UI context. Facebook is decided by device type before group
// names are compared, since its default descriptor has none; a group that is neither a channel nor
// the bookmarks falls back to the page alone.
ValueDictionary KZWebVideoViewController::UIContextInfo() const {
    auto descriptor = grid_->selectedQueryDescriptor();
    if (!descriptor) return UIContextInfoWithPage(5);
    if (descriptor->deviceType() == KZDeviceType_Facebook) return UIContextInfoWithPage(5, 9);
    const auto& channels = KZDeviceUIUtils::channelGroupNames();
    const std::string group = descriptor->groupName().value_or("");
    // The last argument is the channel's position counted from one: the group at index 0 gives 1,
    // the one at index 2 gives 3. Reordering the channel names changes the values passed on.
    for (std::size_t index = 0; index < channels.size(); ++index)
        if (channels[index] == group) return UIContextInfoWithPage(5, 8, index + 1);
    if (group == KZMediaItemGroupNameBookmarked) return UIContextInfoWithPage(5, 5);
    return UIContextInfoWithPage(5);
}

// With refreshContent false the category is selected but the section's group and the devices are
// left as they are. The screens use this when Channels was already current and just its chooser is
// wanted.
void KZWebVideoViewController::showChannelsContent(const UIViewPtr&, bool refreshContent) {
    updateCurrentCategory(KZWebVideoCategoryChannels);
    if (refreshContent) refreshSelectedWebDeviceGroup();
}

// The first press switches to Facebook and refreshes; a press while Facebook is current opens the
// friend filter instead.
void KZWebVideoViewController::showFacebookContent(const UIViewPtr&) {
    // The old category is read before the update, which overwrites it; afterwards a first press
    // could not be told from a repeated one.
    const int old = category_;
    updateCurrentCategory(KZWebVideoCategoryFacebook);
    if (old != KZWebVideoCategoryFacebook) {
        grid_->refreshDevices();
        return;
    }
    // Pressed again: the friend filter.
    auto self = std::dynamic_pointer_cast<KZWebVideoViewController>(shared_from_this());
    auto& make = KZBrowsingServices::facebookFriendsFilterViewController();
    // The factory may be unset and may return null, and the screen may not have supplied a present
    // block. In each case the repeated press does nothing more.
    auto filter = make ? make(grid_->selectedQueryDescriptor(), self) : nullptr;
    if (filter && presentPopoverBlock_) presentPopoverBlock_(filter);
}

void KZWebVideoViewController::showBookmarksContent(const UIViewPtr&) {
    updateCurrentCategory(KZWebVideoCategoryBookmarks);
    refreshSelectedWebDeviceGroup();
}

// The name comes from the Channels descriptor even while another category is selected, so the
// Channels title keeps naming the chosen channel. Without a descriptor the title is empty.
std::string KZWebVideoViewController::channelTitle() {
    auto channels = grid_->queryDescriptorForKey(queryDescriptorKeyFromCategory(KZWebVideoCategoryChannels));
    if (!channels) return "";
    return KZDeviceUIUtils::deviceFilterNameForDeviceType(channels->deviceType(), channels->groupName(), false).value_or("");
}

// Builds the text, image and action of the overlay shown in place of content. No-content overlays
// are built from scratch, the disconnected and no-devices ones start from the grid's defaults and
// replace parts by category. No value means that this tab has nothing of its own for the type and
// category.
std::optional<ValueDictionary> KZWebVideoViewController::configurationOptionsForMediaContentOverlayWithType(int type) {
    using namespace content_tab_overlay;
    const std::string webVideos = NSLocalizedString("SH_WEBVIDEOS");
    // Kept as a lambda so that the grid's defaults are built just in the branches that start from
    // them.
    auto defaults = [&]() -> std::optional<ValueDictionary> {
        return KZMediaItemsContentCollectionViewControllerUtils::configurationOptionsForMediaContentOverlayWithType(type, *grid_);
    };
    ValueDictionary options;
    switch (type) {
        case KZMediaContentOverlayTypeNoContent:
            if (category_ == KZWebVideoCategoryChannels) {
                // Only a connected service has its chosen channel named in the title; otherwise
                // the general web videos name stands in.
                auto service = KZDeviceManager::deviceManager()->tessolanWebVideoDevice();
                const bool connected = service && service->state() == KZDeviceState_Connected;
                setImage(options, "icon-status-webvideo");
                setText(options, kKZMediaContentOverlayKey_Title,
                        KZLocalizedFormat("CV_CO_NOCONTENT_TITLE_CHANNELS", {Value(connected ? channelTitle() : webVideos)}));
                setText(options, kKZMediaContentOverlayKey_Message, NSLocalizedString("CV_CO_NOCONTENT_MESSAGE_CHANNELS"));
            } else if (category_ == KZWebVideoCategoryFacebook) {
                setImage(options, "icon-status-facebook");
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_FACEBOOK"));
            } else if (category_ == KZWebVideoCategoryBookmarks) {
                setImage(options, "icon-status-bookmarks");
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_NOCONTENT_TITLE_BOOKMARKS"));
                setText(options, kKZMediaContentOverlayKey_Message,
                        KZLocalizedFormat("CV_CO_NOCONTENT_MESSAGE_BOOKMARKS", {Value(KZDeviceUIUtils::deviceModelName(false))}));
                setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_NOCONTENT_ACTION1_BOOKMARKS"));
                // The button leads from empty bookmarks back to the channels. It passes the same
                // kind of options that setOptions reads.
                setAction(options, [this] {
                    if (auto home = grid_->homeViewController())
                        home->toggleContentViewController(
                            kContentViewControllerId_WebVideos,
                            ValueDictionary{{kOptionKey_InitialDeviceFilter, Value(kOptionValue_InitialDeviceFilter_Channels)}});
                });
            }
            break;
        case KZMediaContentOverlayTypeDisconnected: {
            auto base = defaults();
            if (!base) return std::nullopt;
            options = *base;
            if (category_ == KZWebVideoCategoryChannels)
                setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_DISCONNECTED_TITLE", {Value(webVideos)}));
            break;
        }
        case KZMediaContentOverlayTypeSignedOut:
            if (category_ == KZWebVideoCategoryFacebook) {
                setImage(options, "icon-status-facebook");
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_FACEBOOK"));
                setText(options, kKZMediaContentOverlayKey_FirstActionText, NSLocalizedString("CV_CO_SIGNEDOUT_ACTION1_FACEBOOK"));
                setAction(options, [] {
                    // The tap is reported before the state check, so it counts even when the
                    // device turns out to be connected already.
                    if (auto tracker = KZEventTracker::sharedTracker()) tracker->reportFacebookVideoSignIn();
                    auto facebook = KZDeviceManager::deviceManager()->facebookDevice();
                    // The state is checked at the time of the tap, because the device may have
                    // connected since the overlay was built.
                    if (!facebook || facebook->state() == KZDeviceState_Connected) return;
                    // The completion captures nothing from this object, so it can still run after
                    // the screen has gone.
                    facebook->connectWithOptions({}, [](const KZDevicePtr&, const NSErrorPtr& error) {
                        if (error) showFacebookSignInFailure(error);
                    });
                });
            } else if (category_ == KZWebVideoCategoryBookmarks) {
                auto base = defaults();
                if (!base) return std::nullopt;
                options = *base;
                setImage(options, "icon-status-bookmarks");
                setText(options, kKZMediaContentOverlayKey_Title, NSLocalizedString("CV_CO_SIGNEDOUT_TITLE_BOOKMARKS"));
            }
            break;
        case KZMediaContentOverlayTypeNoDevices: {
            auto base = defaults();
            if (!base) return std::nullopt;
            options = *base;
            if (category_ == KZWebVideoCategoryChannels) {
                setImage(options, "icon-status-webvideo");
                setText(options, kKZMediaContentOverlayKey_Title, KZLocalizedFormat("CV_CO_NODEVICES_TITLE", {Value(webVideos)}));
            } else if (category_ == KZWebVideoCategoryFacebook) {
                setImage(options, "icon-status-facebook");
            } else if (category_ == KZWebVideoCategoryBookmarks) {
                setImage(options, "icon-status-bookmarks");
            }
            break;
        }
        default: return std::nullopt;
    }
    // Reached empty when a type is handled but the category has no entry, such as signed out while
    // Channels is current.
    if (options.empty()) return std::nullopt;
    return options;
}

void KZWebVideoViewController::configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen) {
    if (!screen) return;
    // Existing options are kept, the file size sort is taken away and the channel list is cleared.
    // The screens later set the Channels option on its own when they want the chooser, and the
    // change handler recognises it by that exact value.
    unsigned options = screen->displayOptions() | KZMediaItemsDisplayOptionNoFileSizeSort;
    options &= ~static_cast<unsigned>(KZMediaItemsDisplayOptionChannels);
    screen->setDisplayOptions(options);
}

// Brings the buttons in line with category_: the selected state first, then the two titles that
// depend on the current queries. The Bookmarks title is fixed and not updated here.
void KZWebVideoViewController::updateUIForSelectedDeviceTypeChange() {
    if (auto ui = webVideoUI()) ui->setSelectedStateForCategory(category_);
    updateChannelsTitle();
    updateFacebookTitle();
}

// Applies a starting category passed in from outside. Missing options, a missing filter or an
// unknown filter value leave the tab as it is.
void KZWebVideoViewController::setOptions(const std::optional<ValueDictionary>& options) {
    if (!options) return;
    auto filter = options->find(kOptionKey_InitialDeviceFilter);
    if (filter == options->end()) return;
    const std::string value = filter->second.stringValue();
    if (value == kOptionValue_InitialDeviceFilter_Channels) {
        if (auto group = options->find(kOptionKey_InitialChannelsGroupName); group != options->end()) {
            const auto& channels = KZDeviceUIUtils::channelGroupNames();
            // The name is checked against the known channels, and an unknown one is ignored while
            // the category still changes. It is stored in the descriptor before Channels is shown,
            // so the grid finds the new group when it selects that descriptor.
            const std::string name = group->second.stringValue();
            if (std::find(channels.begin(), channels.end(), name) != channels.end())
                if (auto descriptor = grid_->queryDescriptorForKey(queryDescriptorKeyFromCategory(KZWebVideoCategoryChannels)))
                    descriptor->setGroupName(name);
        }
        // Before the view is loaded only the category is noted, and the grid is not asked to
        // select or refresh anything.
        if (grid_->isViewLoaded()) showChannelsContent(nullptr, false);
        else category_ = KZWebVideoCategoryChannels;
    } else if (value == kOptionValue_InitialDeviceFilter_Facebook) {
        if (grid_->isViewLoaded()) showFacebookContent(nullptr);
        else category_ = KZWebVideoCategoryFacebook;
    }
}

// Only takes actions away. 0x389 is 0x200 + 0x100 + 0x080 + 0x008 + 0x001, so for Channels 0x3FF
// becomes 0x076. Bits 0x100 and 0x001 go in all three categories, 0x008 stays for Bookmarks and
// 0x200 for Facebook.
unsigned KZWebVideoViewController::updateAvailableActions(unsigned actions) const {
    switch (category_) {
        case KZWebVideoCategoryChannels: return actions & ~0x389u;
        case KZWebVideoCategoryFacebook: return actions & ~0x109u;
        case KZWebVideoCategoryBookmarks: return actions & ~0x301u;
        default: return actions;
    }
}

void KZWebVideoViewController::deviceStateDidChange(const KZDevicePtr& device) {
    if (category_ != KZWebVideoCategoryFacebook || !isGridShowing() || !device) return;
    // The device type is tested as a bit. Only the change to connected calls for a refresh, as
    // that is when the visible Facebook grid can be filled.
    if ((device->type() & KZDeviceType_Facebook) && device->state() == KZDeviceState_Connected) grid_->refreshDevices();
}

void KZWebVideoViewController::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                                              const KZMediaItemsQueryDescriptorPtr&) {
    // The same options screen serves both sorting and choosing a channel. Only when it was opened
    // with exactly the Channels option does a change affect the title and the section's group.
    if (screen.displayOptions() != KZMediaItemsDisplayOptionChannels) return;
    updateChannelsTitle();
    refreshSelectedWebDeviceGroup();
}

// All category changes on a loaded grid go through here. An unchanged category is ignored unless
// forced; force is for cases where the query or account behind the same category has changed.
void KZWebVideoViewController::updateCurrentCategory(int category, bool forceUpdate) {
    if (category == category_ && !forceUpdate) return;
    // Stored before the grid is told, so that a callback made during the grid's update, such as
    // one for titles or overlays, reads the new category.
    category_ = category;
    grid_->updateSelectedQueryDescriptorForKey(queryDescriptorKeyFromCategory(category));
}

void KZWebVideoViewController::updateChannelsTitle() {
    if (auto ui = webVideoUI()) ui->setTitleForWebVideoCategory(KZStringWithFormat(kFilterMarkerFormat, {Value(channelTitle())}), KZWebVideoCategoryChannels);
}

void KZWebVideoViewController::updateFacebookTitle() {
    auto ui = webVideoUI();
    if (!ui) return;
    auto facebook = grid_->queryDescriptorForKey(queryDescriptorKeyFromCategory(KZWebVideoCategoryFacebook));
    auto& names = KZBrowsingServices::personNamesFromQueryDescriptor();
    const auto people = names ? names(facebook) : std::vector<std::string>{};
    // The first person of the filter gives the button its name; with nobody chosen, or no name
    // lookup set, the general Facebook name is used.
    const std::string title = !people.empty() ? people.front()
                                              : KZDeviceUIUtils::deviceFilterNameForDeviceType(KZDeviceType_Facebook, false).value_or("");
    ui->setTitleForWebVideoCategory(KZStringWithFormat(kFilterMarkerFormat, {Value(title)}), KZWebVideoCategoryFacebook);
}

void KZWebVideoViewController::updateBookmarksViewIfVisible() {
    if (category_ != KZWebVideoCategoryBookmarks || !isGridShowing()) return;
    // Bookmarks is current at this point, so without force the call would return early and the
    // descriptor would not be selected again after the account change.
    updateCurrentCategory(KZWebVideoCategoryBookmarks, true);
    refreshSelectedWebDeviceGroup();
}

// Brings the section's group in line with the selected descriptor, then refreshes. Selecting a
// category alone does not change the section, so this must follow the selection. The refresh runs
// even when there is no section or group name.
void KZWebVideoViewController::refreshSelectedWebDeviceGroup() {
    auto descriptor = grid_->selectedQueryDescriptor();
    if (auto section = grid_->currentSection(); section && descriptor && descriptor->groupName())
        section->setGroups(std::vector<KZMediaItemGroupPtr>{webGroupNamed(*descriptor->groupName())}, KZDeviceType_Web);
    grid_->refreshDevices();
}

// The chosen friends belong to the account that logged out, so they are cleared from the Facebook
// descriptor even while another category is shown. The forced update then selects the current
// category again.
void KZWebVideoViewController::facebookDidLogoutNotification() {
    auto facebook = grid_->queryDescriptorForKey(queryDescriptorKeyFromCategory(KZWebVideoCategoryFacebook));
    if (auto& clear = KZBrowsingServices::clearPersonNamesFromQueryDescriptor()) clear(facebook);
    updateCurrentCategory(category_, true);
}

// ---- Phone screen ----

void KZWebVideoViewController_iPhone::viewDidLoad() {
    KZWebVideoScreen::viewDidLoad();
    setTitle(NSLocalizedString("SH_WEBVIDEOS"));
}

void KZWebVideoViewController_iPhone::viewDidUnload() {
    filterSegmentedControl = nullptr;
    KZWebVideoScreen::viewDidUnload();
}

UIViewPtr KZWebVideoViewController_iPhone::bottomBarContentView() {
    // Registration has to come before the lookup by name. Instantiating with this screen as owner
    // is what fills filterSegmentedControl, so the delegate is set after it.
    KZRegisterWebVideoLayouts();
    auto objects = UINib::nibWithName(KZWebVideoBottomBarViewLayoutName)->instantiateWithOwner(shared_from_this());
    UIViewPtr bar = objects.empty() ? nullptr : std::dynamic_pointer_cast<UIView>(objects.front());
    configureFilterSegmentedControl();
    return bar;
}

void KZWebVideoViewController_iPhone::configureFilterSegmentedControl() {
    if (filterSegmentedControl)
        filterSegmentedControl->setDelegate(std::dynamic_pointer_cast<KZWebVideoViewController_iPhone>(shared_from_this()));
}

// Acts on the control's own selected index, not the one passed in. The cases follow the order in
// which buildBottomBar lists the segments.
void KZWebVideoViewController_iPhone::segmentedControlDidSelectSegmentAtIndex(KZSegmentedControl& control, long) {
    auto sender = std::dynamic_pointer_cast<UIView>(control.shared_from_this());
    switch (control.selectedSegmentIndex()) {
        case 0: channelsFilterSegmentPressed(sender); break;
        case 1: facebookFilterSegmentPressed(sender); break;
        case 2: bookmarksFilterSegmentPressed(sender); break;
        default: break;
    }
}

void KZWebVideoViewController_iPhone::channelsFilterSegmentPressed(const UIViewPtr& sender) {
    // Read before showChannelsContent changes the category. A repeated press opens the channel
    // chooser under the segment and skips the refresh; a first press refreshes.
    const bool already = webVideoViewController_->category() == KZWebVideoCategoryChannels;
    if (already && filterSegmentedControl) {
        auto chooser = mediaItemsDisplayOptionsViewController();
        if (chooser) {
            chooser->setDisplayOptions(KZMediaItemsDisplayOptionChannels);
            presentPopoverWithViewController(self(), chooser, filterSegmentedControl->frameForSegmentIndex(0), filterSegmentedControl,
                                             CGSizeMake(180, 264), true);
        }
    }
    webVideoViewController_->showChannelsContent(sender, !already);
}

void KZWebVideoViewController_iPhone::facebookFilterSegmentPressed(const UIViewPtr& sender) {
    // The screen holds the logic object, which holds these blocks. A strong reference back to the
    // screen would close a cycle and keep both alive, hence the weak one.
    std::weak_ptr<KZWebVideoViewController_iPhone> weak = std::dynamic_pointer_cast<KZWebVideoViewController_iPhone>(shared_from_this());
    // Both blocks must be in place before showFacebookContent at the end, since a repeated press
    // calls the present block within that same call. The dismiss block is used later, when the
    // filter reports a change or a cancel.
    webVideoViewController_->setPresentPopoverBlock([weak](const UIViewControllerPtr& filter) {
        auto self = weak.lock();
        if (!self || !self->filterSegmentedControl) return;
        auto facebook = KZDeviceManager::deviceManager()->facebookDevice();
        // Looked up when the popover opens, so the size fits the sign-in state of that moment: 304
        // by 308 when connected, 190 by 44 otherwise.
        const bool signedIn = facebook && facebook->state() == KZDeviceState_Connected;
        presentPopoverWithViewController(self, filter, self->filterSegmentedControl->frameForSegmentIndex(1), self->filterSegmentedControl,
                                         signedIn ? CGSizeMake(304, 308) : CGSizeMake(190, 44), true);
    });
    webVideoViewController_->setDismissPopoverBlock([weak](const UIViewControllerPtr& filter) {
        if (auto self = weak.lock()) removePopoverContainingViewController(self, filter, true);
    });
    webVideoViewController_->showFacebookContent(sender);
}

void KZWebVideoViewController_iPhone::setSelectedStateForCategory(int category) {
    // The category value serves directly as the segment index, so the category constants and the
    // segments must keep the same order.
    if (filterSegmentedControl) filterSegmentedControl->setSelectedSegmentIndex(category);
}

void KZWebVideoViewController_iPhone::setTitleForWebVideoCategory(const std::string& title, int category) {
    // The negative case is ruled out before the cast, which would otherwise turn it into a huge
    // unsigned number. Indexes beyond the last segment are ignored.
    if (filterSegmentedControl && category >= 0 && static_cast<std::size_t>(category) < filterSegmentedControl->numberOfSegments())
        filterSegmentedControl->setTitle(title, static_cast<std::size_t>(category));
}

void KZWebVideoViewController_iPhone::updateUIForQueryDescriptorPropertiesChange() {
    KZWebVideoScreen::updateUIForQueryDescriptorPropertiesChange();
    if (actionBtn) actionBtn->setSelected(false);
}

void KZWebVideoViewController_iPhone::updateUIForSelectionModeStateChange() {
    KZWebVideoScreen::updateUIForSelectionModeStateChange();
    // While items are being selected the filter takes no touches, so the category cannot be
    // switched by hand in the middle of a selection.
    if (auto bar = currentBottomBarContentView()) bar->setUserInteractionEnabled(!selectionMode());
}

// ---- Tablet screen ----

UIViewPtr KZWebVideoViewController_iPad::topBarContentView() {
    KZRegisterWebVideoLayouts();
    auto objects = UINib::nibWithName(KZTopBarWebVideoViewLayoutName)->instantiateWithOwner(shared_from_this());
    UIViewPtr bar = objects.empty() ? nullptr : std::dynamic_pointer_cast<UIView>(objects.front());
    // The width as built, three buttons of 130 or 390 in all, becomes the lower limit when
    // repositionButtonBarView later fits the bar to its titles.
    if (buttonBarView) buttonBarViewMinimumWidth_ = buttonBarView->frame().size.width;
    return bar;
}

void KZWebVideoViewController_iPad::viewDidUnload() {
    channelsButton = facebookButton = bookmarksButon = nullptr;
    buttonBarContainerView = buttonBarView = nullptr;
    KZWebVideoScreen::viewDidUnload();
}

void KZWebVideoViewController_iPad::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    KZWebVideoScreen::willAnimateRotationToInterfaceOrientation(orientation, duration);
    repositionButtonBarView(false);
}

void KZWebVideoViewController_iPad::updateUIForSelectedDeviceTypeChange() {
    KZWebVideoScreen::updateUIForSelectedDeviceTypeChange();
    // The move is animated when the category changes on a visible screen, but not while the screen
    // is still being added to its parent.
    repositionButtonBarView(!isMovingToParentViewController());
}

void KZWebVideoViewController_iPad::updateUIForChomeCastViewHidden(bool hidden) {
    KZWebVideoScreen::updateUIForChomeCastViewHidden(hidden);
    // The container must have its new frame first, because the repositioning reads its width to
    // centre the bar.
    updateContainerViewFrameForChomeCastViewHidden(buttonBarContainerView, hidden);
    repositionButtonBarView(false);
}

void KZWebVideoViewController_iPad::showChannelsContent(const UIViewPtr& sender) {
    // Here the button's selected state, not the category, tells a repeated press. The repeated
    // press opens the chooser without refreshing; the first one returns no early result and
    // refreshes below.
    if (channelsButton && channelsButton->isSelected()) {
        webVideoViewController_->showChannelsContent(sender, false);
        if (auto chooser = mediaItemsDisplayOptionsViewController()) {
            chooser->setDisplayOptions(KZMediaItemsDisplayOptionChannels);
            chooser->setLinkedButton(channelsButton);
            presentPopoverFromView(sender, chooser);
        }
        return;
    }
    webVideoViewController_->showChannelsContent(sender, true);
}

void KZWebVideoViewController_iPad::showFacebookContent(const UIViewPtr& sender) {
    std::weak_ptr<KZWebVideoViewController_iPad> weak = std::dynamic_pointer_cast<KZWebVideoViewController_iPad>(shared_from_this());
    // As on the phone, the blocks are set first and hold the screen weakly. The pressed button is
    // captured too, so the popover can be anchored to it.
    webVideoViewController_->setPresentPopoverBlock([weak, sender](const UIViewControllerPtr& filter) {
        if (auto self = weak.lock()) self->presentPopoverFromView(sender, filter);
    });
    webVideoViewController_->setDismissPopoverBlock([weak](const UIViewControllerPtr&) {
        if (auto self = weak.lock()) self->dismissPopover();
    });
    webVideoViewController_->showFacebookContent(sender);
}

void KZWebVideoViewController_iPad::setSelectedStateForCategory(int category) {
    if (channelsButton) channelsButton->setSelected(category == KZWebVideoCategoryChannels);
    if (facebookButton) facebookButton->setSelected(category == KZWebVideoCategoryFacebook);
    if (bookmarksButon) bookmarksButon->setSelected(category == KZWebVideoCategoryBookmarks);
}

// Bookmarks has a fixed title, so a title for it is ignored, as is one for a button that is not
// there.
void KZWebVideoViewController_iPad::setTitleForWebVideoCategory(const std::string& title, int category) {
    if (category == KZWebVideoCategoryChannels && channelsButton) channelsButton->setTitle(title, UIControlStateNormal);
    else if (category == KZWebVideoCategoryFacebook && facebookButton) facebookButton->setTitle(title, UIControlStateNormal);
}

// Widens or narrows the bar so that the Facebook title, which can be a friend's name, fits, and
// centres it. Does nothing until the bar, its container and the button exist, or after the view
// was unloaded.
void KZWebVideoViewController_iPad::repositionButtonBarView(bool animated) {
    if (!buttonBarView || !buttonBarContainerView || !facebookButton) return;
    const CGRect button = facebookButton->frame();
    CGRect frame = buttonBarView->frame();
    const double available = buttonBarContainerView->bounds().size.width;
    // The bar changes by what the Facebook button lacks, plus 5 for room. With a 390 bar, a button
    // of 130 and a title needing 170, this is 390 + 170 + 5 - 130 = 435. The button's flexible
    // width takes up the extra 45 and becomes 175, so a second run gives 435 again.
    frame.size.width = frame.size.width + facebookButton->sizeThatFits(button.size).width + 5 - button.size.width;
    // The container's width is applied last and wins, so in a container narrower than the minimum
    // the bar is cut to fit rather than overlapping its edges.
    frame.size.width = std::min(std::max(frame.size.width, buttonBarViewMinimumWidth_), available);
    frame.origin.x = (available - frame.size.width) / 2;
    // A local copy is captured, so the animation block keeps the bar itself alive and does not
    // need the screen.
    auto bar = buttonBarView;
    if (animated) UIView::animateWithDuration(0.25, [bar, frame] { bar->setFrame(frame); });
    else bar->setFrame(frame);
}

// ---- Layouts ----

namespace {

using namespace content_tab_layouts;

// The phone's bar under the top bar: the three-segment filter.
std::vector<NSObjectPtr> buildBottomBar(const NSObjectPtr& owner, const ValueDictionary&) {
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 320, 40));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->setBackgroundColor(UIColor::colorWithWhite(0.22, 1));
    auto control = std::make_shared<KZSegmentedControl>(std::vector<std::string>{
        NSLocalizedString("VP_TRENDING_FILTER_TITLE_DAILY"), NSLocalizedString("SH_FACEBOOK"), NSLocalizedString("SH_BOOKMARKS")});
    // Leaves 8 points at each side and 5 above and below within the 320 by 40 bar; with both
    // widths flexible the side margins stay when the bar grows.
    control->setFrame(CGRectMake(8, 5, 304, 30));
    // The system size of segment titles, readable on the phone (the control's own default is smaller).
    control->setNormalFontSize(13);
    // Long channel names ("New & Popular") shrink to fit their segment rather than lose their middle.
    control->setAdjustsFontSizeToFitWidth(true);
    control->setMinimumFontSize(9);
    control->updateLabelsLineBreakMode(*control);
    control->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    control->setSelectedSegmentIndex(0);
    bar->addSubview(control);
    // Stands in for a nib's outlet connection. With another kind of owner the bar is still built,
    // but not linked to any screen.
    if (auto screen = std::dynamic_pointer_cast<KZWebVideoViewController_iPhone>(owner)) screen->filterSegmentedControl = control;
    return {bar};
}

// The tablet's top bar: the grid's, with the three filter buttons centred in the header.
std::vector<NSObjectPtr> buildTopBar(const NSObjectPtr& owner, const ValueDictionary&) {
    auto screen = std::dynamic_pointer_cast<KZWebVideoViewController_iPad>(owner);
    UIViewPtr header;
    // padTopBar hands the header back through the pointer; the container laid over it follows its
    // size.
    auto root = padTopBar(screen, &header);
    auto container = std::make_shared<UIView>(header->bounds());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    header->addSubview(container);
    constexpr double buttonWidth = 130, height = 36;
    auto bar = std::make_shared<UIView>(CGRectMake((container->bounds().size.width - 3 * buttonWidth) / 2,
                                                   (container->bounds().size.height - height) / 2, 3 * buttonWidth, height));
    container->addSubview(bar);
    auto channels = barButton(CGRectMake(0, 0, buttonWidth, height), NSLocalizedString("VP_TRENDING_FILTER_TITLE_DAILY"));
    auto facebook = barButton(CGRectMake(buttonWidth, 0, buttonWidth, height), NSLocalizedString("SH_FACEBOOK"));
    // Only the middle button stretches, and the bookmarks button keeps its width and moves right.
    // repositionButtonBarView relies on this to give the whole change in width to Facebook.
    facebook->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto bookmarks = barButton(CGRectMake(2 * buttonWidth, 0, buttonWidth, height), NSLocalizedString("SH_BOOKMARKS"));
    bookmarks->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    for (const auto& button : {channels, facebook, bookmarks}) bar->addSubview(button);
    if (screen) {
        using Screen = KZWebVideoViewController_iPad;
        // These outlets are filled during instantiation, so topBarContentView can read the bar's
        // width right after it.
        screen->channelsButton = channels;
        screen->facebookButton = facebook;
        screen->bookmarksButon = bookmarks;
        screen->buttonBarContainerView = container;
        screen->buttonBarView = bar;
        wire<Screen>(channels, screen, &Screen::showChannelsContent);
        wire<Screen>(facebook, screen, &Screen::showFacebookContent);
        wire<Screen>(bookmarks, screen, &Screen::showBookmarksContent);
    }
    return {root};
}

}  // namespace

// Called before each bar is loaded; call_once makes repeated or concurrent calls register the
// builders a single time.
void KZRegisterWebVideoLayouts() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(KZWebVideoBottomBarViewLayoutName, buildBottomBar);
        UINib::registerNib(KZTopBarWebVideoViewLayoutName, buildTopBar);
    });
}
