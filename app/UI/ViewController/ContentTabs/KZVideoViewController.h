/*
 * Splits the Video tab in two: a logic object that holds the chosen category, and a screen
 * template that lays this logic over either the iPad or the iPhone grid. The screen builds the
 * logic with a pointer to itself, and its overrides of the grid's hooks pass the calls on,
 * combining them with the grid's own result where both have a say. The category is the shared
 * state: it doubles as the key of the default query descriptor. The two idiom classes at the end
 * add the touch, popover and device events.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"
#include "app/UI/ViewController/ContentTabs/KZVideoCategoryViewController.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "platform/foundation/ns_timer.h"

// The Video tab's section: in the all-videos category only the bookmarked ones of the web videos.
class KZVideoCollectionViewSection : public KZMediaItemsCollectionViewSection {
public:
    using KZMediaItemsCollectionViewSection::KZMediaItemsCollectionViewSection;

    bool isUsingAllVideosAndBookmarksQuery() const;
    std::vector<KZMediaEntityPtr> filterResults(const std::vector<KZMediaEntityPtr>& results) override;
};

// The Video tab's logic: the category (and home-network device) the grid shows, its descriptors, the
// bulk actions and empty-content offers by category, the device list following connections, and the
// privacy notice the first time a computer's or another phone's videos are opened. The grid screen
// owns it; the back reference never outlives the screen.
class KZVideoViewController : public NSObject, public KZVideoCategoryViewControllerDelegate {
public:
    using PopoverBlock = std::function<void(const UIViewControllerPtr&)>;

    // Only stores the pointer. The screen is still being built at this moment, so a hook called on
    // it from here would find its videoViewController_ unset.
    explicit KZVideoViewController(KZMediaItemsContentCollectionViewController* grid) : grid_(grid) {}
    // Pending privacy notices end with the tab.
    ~KZVideoViewController() override;

    KZMediaItemsContentCollectionViewController* mediaItemsContentCollectionViewController() const { return grid_; }
    int category() const { return category_; }

    void videoCategoryViewControllerDidFinish(KZVideoCategoryViewController& chooser) override;
    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections();
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
    // Read from category_ at each call; before any change of category it is the key of the
    // all-videos category.
    Value defaultQueryDescriptorKey() const { return queryDescriptorKeyFromCategory(category_); }
    ValueDictionary UIContextInfo() const;
    // An empty optional means the tab has no overlay of its own for this type, and the screen then
    // takes the grid's.
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type);
    void configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen);
    void updateUIForSelectedDeviceTypeChange(const UIButtonPtr& button);
    unsigned updateAvailableActions(unsigned actions) const;
    void showDeviceFilterContent();
    // The caller passes the chooser in because the logic keeps no pointer to one.
    void deviceStateDidChange(const KZDevicePtr& device, const KZVideoCategoryViewControllerPtr& chooser);
    KZVideoCategoryViewControllerPtr newVideoCategoryViewController();
    void setOptions(const std::optional<ValueDictionary>& options);
    void ifViewFirstAppeared(const std::function<void()>& callback);
    // The key is the category as a whole number, and categoryFromQueryDescriptorKey reverses it:
    // category 2 becomes Value(2) and reads back as 2. Change the two together, or keys made by
    // one no longer lead back to their category.
    static Value queryDescriptorKeyFromCategory(int category) { return Value(static_cast<long long>(category)); }
    static int categoryFromQueryDescriptorKey(const Value& key) { return static_cast<int>(key.integerValue()); }
    void updateCurrentCategory(int category, const KZDevicePtr& device);
    static KZDevicePtr firstConnectedDevice();
    static void updateDevice(const KZDevicePtr& device, const KZMediaItemsQueryDescriptorPtr& descriptor);
    static void displayPrivacyAlertForDevice(const KZDevicePtr& device);

    // Empty until the setter has been called. Calling an empty std::function throws, so test it
    // first.
    const PopoverBlock& presentPopoverBlock() const { return presentPopoverBlock_; }
    void setPresentPopoverBlock(PopoverBlock block) { presentPopoverBlock_ = std::move(block); }
    const PopoverBlock& dismissPopoverBlock() const { return dismissPopoverBlock_; }
    void setDismissPopoverBlock(PopoverBlock block) { dismissPopoverBlock_ = std::move(block); }

private:
    KZMediaItemsQueryDescriptorPtr devicesDescriptor() const;
    // The grid is the screen in its window (not put aside for another).
    bool isShowing() const;

    KZMediaItemsContentCollectionViewController* grid_;
    int category_ = KZVideoCategoryAllVideos;
    PopoverBlock presentPopoverBlock_;
    PopoverBlock dismissPopoverBlock_;
    // Kept per tab so that the destructor can still reach the notices that are waiting.
    std::vector<std::shared_ptr<NSTimer>> privacyAlertTimers_;
};

using KZVideoViewControllerPtr = std::shared_ptr<KZVideoViewController>;

// The Video tab's screen over an idiom grid: the grid's hooks go to the tab logic.
template <class Grid>
class KZVideoScreen : public Grid {
public:
    // The grid base is complete before this member is made and is destroyed after it, so the
    // logic's back pointer holds as long as nobody else keeps the logic alive past the screen.
    KZVideoScreen() : videoViewController_(std::make_shared<KZVideoViewController>(this)) {}

    const KZVideoViewControllerPtr& videoViewController() const { return videoViewController_; }

    // The logic returns a plain dictionary, so this optional always holds a value, even if the
    // dictionary is empty.
    std::optional<ValueDictionary> UIContextInfo() const override { return videoViewController_->UIContextInfo(); }
    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections() override {
        return videoViewController_->createCollectionViewSections();
    }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        return videoViewController_->defaultQueryDescriptorForKey(key);
    }
    Value defaultQueryDescriptorKey() override { return videoViewController_->defaultQueryDescriptorKey(); }
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type) override {
        // Any dictionary from the tab wins, an empty one included; only an empty optional falls
        // through to the grid.
        if (auto options = videoViewController_->configurationOptionsForMediaContentOverlayWithType(type)) return options;
        return Grid::configurationOptionsForMediaContentOverlayWithType(type);
    }
    KZMediaItemsDisplayOptionsViewControllerPtr mediaItemsDisplayOptionsViewController() override {
        // The grid makes the options screen first, and the tab then adjusts that same object
        // before the caller sees it.
        auto screen = Grid::mediaItemsDisplayOptionsViewController();
        videoViewController_->configureMediaItemsDisplayOptionsViewController(screen);
        return screen;
    }
    // The grid's mask is worked out first and is the input to the tab's, so the tab can both clear
    // and add bits.
    unsigned availableActions() override { return videoViewController_->updateAvailableActions(Grid::availableActions()); }
    void setOptions(const std::optional<ValueDictionary>& options) override {
        // The grid takes the options before the logic does, so the logic acts on a grid that has
        // already seen them.
        Grid::setOptions(options);
        videoViewController_->setOptions(options);
    }

protected:
    KZVideoViewControllerPtr videoViewController_;
};

class KZVideoViewController_iPad : public KZVideoScreen<KZMediaItemsContentCollectionViewController_iPad> {
public:
    // The top bar's button bar; null when the top bar holds none.
    KZVideoCategoryButtonBarViewControllerPtr videoCategoryButtonBarViewController() const;

    void touchedDeviceFilterButton(const UIViewPtr& sender) override;
    UIViewControllerPtr newTopBarNavigationViewController() override { return videoViewController_->newVideoCategoryViewController(); }
    void viewDidAppear(bool animated) override;
    void deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller, const KZDevicePtr& device) override;
    void updateUIForSelectedDeviceTypeChange() override;
    // The name has to match the grid's hook letter for letter; override turns a mismatch into a
    // compile error.
    void updateUIForChomeCastViewHidden(bool hidden) override;
    void layoutSubviewsForOrientationChange() override;
};

class KZVideoViewController_iPhone : public KZVideoScreen<KZMediaItemsContentCollectionViewController_iPhone> {
public:
    void titleBtnPressed(const UIViewPtr& sender) override;
    void viewDidAppear(bool animated) override;
    void deviceControllerDeviceStateDidChange(KZDeviceNotificationController& controller, const KZDevicePtr& device) override;
    void updateUIForSelectedDeviceTypeChange() override;
    void popoverRemoved() override;
};
