/*
 * Splits the Web videos tab into a section that arranges results, a controller that keeps the
 * current category, and a screen template that joins the controller to a phone or tablet grid.
 * Grid hooks enter through the screen's overrides: some pass straight to the controller, others
 * run the grid's own version first. The controller works back on the grid through a raw pointer
 * and reaches the filter bar by casting that pointer to KZWebVideoUI. The category number also
 * serves as the query key, so switching category changes the default query.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/UI/View/KZSegmentedControl.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "platform/foundation/ns_calendar.h"

// Being inline, each layout name is one object shared by all sources that include this header.
inline const char* const KZWebVideoBottomBarViewLayoutName = "KZWebVideoBottomBarView";
inline const char* const KZTopBarWebVideoViewLayoutName = "KZTopBarWebVideoView";

// What the Web videos tab shows.
enum KZWebVideoCategory : int {
    // These numbers are also the query descriptor keys (Bookmarks is key 2), so renumbering a
    // category changes the key its query is found under.
    KZWebVideoCategoryChannels = 0,
    KZWebVideoCategoryFacebook = 1,
    KZWebVideoCategoryBookmarks = 2,
};

// The idiom screens' filter: marking the chosen category and titling it.
class KZWebVideoUI {
public:
    virtual ~KZWebVideoUI() = default;
    // Takes a plain int, but the value is expected to be one of the KZWebVideoCategory numbers.
    virtual void setSelectedStateForCategory(int category) = 0;
    virtual void setTitleForWebVideoCategory(const std::string& title, int category) = 0;
};

// The Web videos tab's section: the daily channel, newest first, in rows that each begin with a day
// tile (today, yesterday, then weekdays) followed by up to five of that day's videos.
class KZWebVideoCollectionViewSection : public KZMediaItemsCollectionViewSection {
public:
    using KZMediaItemsCollectionViewSection::KZMediaItemsCollectionViewSection;

    // The clock and calendar of the day tiles: the system's by default; tests fix today and the zone.
    static std::function<NSDate()>& currentDate();
    // Handed out by reference to static state: assigning a new function changes the calendar for
    // every section in the process, not just one.
    static std::function<NSCalendar()>& currentCalendar();
    // Needed after a test has replaced either function, because the replacement would otherwise
    // carry over into the next test.
    static void resetClock();

    // A full day row holds six places, one tile plus five videos, so the returned list can contain
    // entities that are not in the query results.
    std::vector<KZMediaEntityPtr> filterResults(const std::vector<KZMediaEntityPtr>& results) override;
    // Today, yesterday and the seven weekdays before, each a placeholder item dated within its day.
    static std::vector<KZMediaItemPtr> createDailyMediaItemTiles(const NSDate& now, const NSCalendar& calendar);
    // Lets the screen tell a place holder from a real video, so that it can hide the cell.
    static bool isSpacer(const KZMediaItemPtr& item);
    // The calendar decides, because the border between days depends on its time zone. 23:30 and
    // 00:30 UTC are one hour apart but on different days in UTC, while five hours west they are
    // 18:30 and 19:30 of the same day.
    static bool isSameDay(const NSDate& first, const NSDate& second, const NSCalendar& calendar);
};

// The Web videos tab's logic: channels, Facebook friends' videos and bookmarks, with the channel and
// friend choices titling the filter, the bulk actions and empty-content offers by category, and the
// sign-in and sign-out notifications that requery. The grid screen owns it.
class KZWebVideoViewController : public NSObject, public KZPersonFilterViewControllerDelegate {
public:
    using PopoverBlock = std::function<void(const UIViewControllerPtr&)>;

    // The grid is still under construction when the screen passes itself in, so the pointer can be
    // stored here but the filter methods of the phone or tablet class cannot be called yet.
    explicit KZWebVideoViewController(KZMediaItemsContentCollectionViewController* grid);
    ~KZWebVideoViewController() override;

    int category() const { return category_; }

    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections();
    void personFilterViewControllerDidChangeQueryDescriptor(const UIViewControllerPtr& filter,
                                                            const KZMediaItemsQueryDescriptorPtr& descriptor) override;
    void personFilterViewControllerDidCancel(const UIViewControllerPtr& filter) override;
    // The key is a category number wrapped by queryDescriptorKeyFromCategory, which gives each
    // category a default query of its own.
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
    Value defaultQueryDescriptorKey() const { return queryDescriptorKeyFromCategory(category_); }
    ValueDictionary UIContextInfo() const;
    void showChannelsContent(const UIViewPtr& sender, bool refreshContent);
    void showFacebookContent(const UIViewPtr& sender);
    void showBookmarksContent(const UIViewPtr& sender);
    // An empty optional means the tab has nothing to say about this overlay type, and the screen
    // then asks the grid. An engaged but empty dictionary counts as an answer.
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type);
    void configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen);
    void updateUIForSelectedDeviceTypeChange();
    void setOptions(const std::optional<ValueDictionary>& options);
    // Receives the action mask the grid worked out and returns the one to use. The result replaces
    // the grid's mask, so actions that should stay must be carried over.
    unsigned updateAvailableActions(unsigned actions) const;
    void deviceStateDidChange(const KZDevicePtr& device);
    // Only the channels ask for extra time, 2.0; the other two categories give 0, so the answer
    // changes as soon as the category does.
    double timeToExtendDeviceRefreshingProcessBy() const { return category_ == KZWebVideoCategoryChannels ? 2.0 : 0; }
    void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                        const KZMediaItemsQueryDescriptorPtr& descriptor);
    static Value queryDescriptorKeyFromCategory(int category) { return Value(static_cast<long long>(category)); }
    // Reverses queryDescriptorKeyFromCategory: category 1 becomes a key holding 1 and comes back
    // as 1. The number is not compared with the enum, so pass only keys made by that function.
    static int categoryFromQueryDescriptorKey(const Value& key) { return static_cast<int>(key.integerValue()); }
    void updateCurrentCategory(int category) { updateCurrentCategory(category, false); }
    void updateCurrentCategory(int category, bool forceUpdate);
    // The grid type and KZWebVideoUI are unrelated, so this casts across the object, which works
    // because the screen inherits both. It is null for a grid that is not a Web videos screen, so
    // check before use.
    KZWebVideoUI* webVideoUI() const { return dynamic_cast<KZWebVideoUI*>(grid_); }
    // The chosen channel's title, as the channel filter shows it before its marker.
    std::string channelTitle();
    void updateChannelsTitle();
    void updateFacebookTitle();
    void updateBookmarksViewIfVisible();
    void refreshSelectedWebDeviceGroup();
    void facebookDidLogoutNotification();

    // Empty until a block is set. Test it before calling, since calling an empty std::function
    // throws.
    const PopoverBlock& presentPopoverBlock() const { return presentPopoverBlock_; }
    void setPresentPopoverBlock(PopoverBlock block) { presentPopoverBlock_ = std::move(block); }
    const PopoverBlock& dismissPopoverBlock() const { return dismissPopoverBlock_; }
    void setDismissPopoverBlock(PopoverBlock block) { dismissPopoverBlock_ = std::move(block); }

private:
    void observeNotifications(bool observe);
    bool isGridShowing() const;

    // Not owned: the screen holds this controller, and a shared pointer back would keep both alive
    // forever. Code that copies the controller's shared pointer must not use it once the screen is
    // gone.
    KZMediaItemsContentCollectionViewController* grid_;
    // The tab starts on the channels, so the first default query key is 0.
    int category_ = KZWebVideoCategoryChannels;
    PopoverBlock presentPopoverBlock_;
    PopoverBlock dismissPopoverBlock_;
};

using KZWebVideoViewControllerPtr = std::shared_ptr<KZWebVideoViewController>;

// The Web videos tab's screen over an idiom grid: the grid's hooks go to the tab logic.
template <class Grid>
class KZWebVideoScreen : public Grid, public KZWebVideoUI {
public:
    // Runs after the grid base is built but before the phone or tablet subclass, when the
    // KZWebVideoUI methods are still pure virtual. The controller must therefore not update the
    // filter from its constructor.
    KZWebVideoScreen() : webVideoViewController_(std::make_shared<KZWebVideoViewController>(this)) {}

    const KZWebVideoViewControllerPtr& webVideoViewController() const { return webVideoViewController_; }

    void deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller, const KZDevicePtr& device) override {
        // The grid handles the new device state first, so the tab logic works on a grid that is
        // already up to date.
        Grid::deviceControllerDeviceStateDidChange(controller, device);
        webVideoViewController_->deviceStateDidChange(device);
    }
    std::optional<ValueDictionary> UIContextInfo() const override { return webVideoViewController_->UIContextInfo(); }
    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections() override {
        // The grid's own sections are not asked for; the tab shows just what the controller
        // creates.
        return webVideoViewController_->createCollectionViewSections();
    }
    void setOptions(const std::optional<ValueDictionary>& options) override {
        // The grid takes the options before the tab logic reads them, so what the controller sets
        // afterwards has the last word.
        Grid::setOptions(options);
        webVideoViewController_->setOptions(options);
    }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        return webVideoViewController_->defaultQueryDescriptorForKey(key);
    }
    Value defaultQueryDescriptorKey() override { return webVideoViewController_->defaultQueryDescriptorKey(); }
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type) override {
        // The tab's answer wins whole and is not merged with the grid's. The fallback runs only
        // when the optional is empty.
        if (auto options = webVideoViewController_->configurationOptionsForMediaContentOverlayWithType(type)) return options;
        return Grid::configurationOptionsForMediaContentOverlayWithType(type);
    }
    void updateUIForSelectedDeviceTypeChange() override {
        Grid::updateUIForSelectedDeviceTypeChange();
        webVideoViewController_->updateUIForSelectedDeviceTypeChange();
    }
    KZMediaItemsDisplayOptionsViewControllerPtr mediaItemsDisplayOptionsViewController() override {
        auto screen = Grid::mediaItemsDisplayOptionsViewController();
        // The grid builds the options screen and the tab logic adjusts that same object before the
        // caller gets it. The pointer is passed as const, so the controller can change the screen
        // but not swap it.
        webVideoViewController_->configureMediaItemsDisplayOptionsViewController(screen);
        return screen;
    }
    unsigned availableActions() override { return webVideoViewController_->updateAvailableActions(Grid::availableActions()); }
    // A spacer only holds its place in the day row: nothing shows and nothing can be touched.
    void configureCellForMediaItem(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item, const NSIndexPath& path) override {
        Grid::configureCellForMediaItem(cell, item, path);
        // Set both ways and not just for spacers: collection cells are reused, so one that was
        // hidden as a spacer must be shown again when it gets a video.
        if (cell) cell->setHidden(KZWebVideoCollectionViewSection::isSpacer(item));
    }
    // Replaces the grid's value and does not add to it, so a category that answers 0 gets no
    // extension from the grid either.
    double timeToExtendDeviceRefreshingProcessBy() override { return webVideoViewController_->timeToExtendDeviceRefreshingProcessBy(); }
    void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                        const KZMediaItemsQueryDescriptorPtr& descriptor) override {
        Grid::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(screen, descriptor);
        webVideoViewController_->mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(screen, descriptor);
    }

protected:
    // A member of the screen, so it is released before the grid base is destroyed. If this is the
    // last reference, the controller's destructor still finds the grid base alive.
    KZWebVideoViewControllerPtr webVideoViewController_;
};

// The phone shows the filter as one segmented control and is its delegate, so a choice arrives as
// a segment index. The state and title overrides work the other way, from category to segment, and
// both directions must agree on the order.
class KZWebVideoViewController_iPhone : public KZWebVideoScreen<KZMediaItemsContentCollectionViewController_iPhone>,
                                        public KZSegmentedControlDelegate {
public:
    // Layout outlet of the bottom bar.
    KZSegmentedControlPtr filterSegmentedControl;

    void viewDidLoad() override;
    void viewDidUnload() override;
    UIViewPtr bottomBarContentView() override;
    void configureFilterSegmentedControl();
    void segmentedControlDidSelectSegmentAtIndex(KZSegmentedControl& control, long index) override;
    void channelsFilterSegmentPressed(const UIViewPtr& sender);
    void facebookFilterSegmentPressed(const UIViewPtr& sender);
    // Goes straight to the tab logic, with no phone step in between.
    void bookmarksFilterSegmentPressed(const UIViewPtr& sender) { webVideoViewController_->showBookmarksContent(sender); }
    void setSelectedStateForCategory(int category) override;
    void setTitleForWebVideoCategory(const std::string& title, int category) override;
    void updateUIForQueryDescriptorPropertiesChange() override;
    void updateUIForSelectionModeStateChange() override;
};

// The tablet gives each category its own button in the top bar, so a press already says which
// category is meant and no index needs translating.
class KZWebVideoViewController_iPad : public KZWebVideoScreen<KZMediaItemsContentCollectionViewController_iPad> {
public:
    // Layout outlets of the top bar.
    UIButtonPtr channelsButton, facebookButton, bookmarksButon;
    UIViewPtr buttonBarContainerView, buttonBarView;
    // Reads 0 until the class has stored a width.
    double buttonBarViewMinimumWidth() const { return buttonBarViewMinimumWidth_; }

    UIViewPtr topBarContentView() override;
    void viewDidUnload() override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    // Overrides the version in KZWebVideoScreen, which informs the grid and the controller. Keep
    // calling that one, or neither hears of the new device type.
    void updateUIForSelectedDeviceTypeChange() override;
    void updateUIForChomeCastViewHidden(bool hidden) override;
    void showChannelsContent(const UIViewPtr& sender);
    void showFacebookContent(const UIViewPtr& sender);
    void showBookmarksContent(const UIViewPtr& sender) { webVideoViewController_->showBookmarksContent(sender); }
    void setSelectedStateForCategory(int category) override;
    void setTitleForWebVideoCategory(const std::string& title, int category) override;
    void repositionButtonBarView(bool animated);

private:
    double buttonBarViewMinimumWidth_ = 0;
};

// The tab's bars (the phone's bottom bar, the tablet's top bar); registered once.
void KZRegisterWebVideoLayouts();
