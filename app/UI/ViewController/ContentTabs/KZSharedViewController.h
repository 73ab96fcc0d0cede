#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/View/KZSegmentedControl.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "platform/uikit/ui_image_view.h"

inline const char* const KZSharedBottomBarViewLayoutName = "KZSharedBottomBarView";
inline const char* const KZTopBarSharedViewLayoutName = "KZTopBarSharedView";
// The run-once token of the tab's first appearance.
inline const char* const kSharedTabDisplayedOnceToken = "sharingTabDisplayed";

// What the Shared tab shows: the items the user shared, and the items shared with the user.
enum KZSharedCategory : int {
    KZSharedCategorySharedByMe = 0,
    KZSharedCategorySharedWithMe = 1,
};

// The idiom screens' category control: marking the shown category and titling each.
class KZSharedUI {
public:
    virtual ~KZSharedUI() = default;
    virtual void setSelectedStateForCategory(int category) = 0;
    virtual void setTitleForSharedCategory(const std::string& title, int category) = 0;
};

// The tab's one section; a change of an item's flags (its new marker) refreshes its cell too.
class KZSharedCollectionViewSection : public KZMediaItemsCollectionViewSection {
public:
    using KZMediaItemsCollectionViewSection::KZMediaItemsCollectionViewSection;

    static constexpr std::uint64_t kChangedPropertyFlags = 1ull << 57;
    std::uint64_t changedProperties() const override {
        return KZMediaItemsCollectionViewSection::changedProperties() | kChangedPropertyFlags;
    }
};

// The Shared tab's logic, consulted by its two idiom screens: the two categories with their people
// filters and titles, the actions and empty-content offers by share state, the share-details button of
// the cells, and the switch to the items shared with the user when the tab's badge grows. The grid
// screen owns it (hence the plain back reference).
class KZSharedViewController : public NSObject, public KZPersonFilterViewControllerDelegate {
public:
    // Presents (or dismisses) the content screen in a popover from the view.
    using PopoverBlock = std::function<void(const UIViewPtr& view, const UIViewControllerPtr& content)>;

    explicit KZSharedViewController(KZMediaItemsContentCollectionViewController* grid);
    ~KZSharedViewController() override;

    KZMediaItemsContentCollectionViewController* mediaItemsContentCollectionViewController() const { return grid_; }
    int category() const { return category_; }
    unsigned lastInitialCategorySharedBadgeCount() const { return lastInitialCategorySharedBadgeCount_; }
    KZSharedUI* sharedUI() const { return dynamic_cast<KZSharedUI*>(grid_); }

    // Hooks of the grid.
    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections();
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
    Value defaultQueryDescriptorKey() const { return Value(static_cast<long long>(category_)); }
    ValueDictionary UIContextInfo() const;
    // The grid's bulk actions without add to collection (1) and upload (256).
    static unsigned availableActions(unsigned gridActions) { return gridActions & ~257u; }
    unsigned availablePopupMenuItemActions() const { return shareState() == 4 ? 0xFFBEFFDFu : 0xFFBEFFFFu; }
    unsigned deleteAction() const { return shareState() == 4 ? 1024u : 8u; }
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type);
    void willConfigureCell(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item, const NSIndexPath& indexPath);
    void didConfigureCell(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item, const NSIndexPath& indexPath);
    void configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen) const;
    void configureSelectedSortDescriptor(const KZMediaItemsQuerySortDescriptorPtr& sort) const;
    void updateUIForSelectedDeviceTypeChange();
    void didSelectViewController(const UIViewControllerPtr& tab);
    void preDidMoveToParentViewController(UIViewController* parent);

    // The category controls' actions.
    void showSharedByContent(const UIViewPtr& sender) { showCategory(KZSharedCategorySharedWithMe, sender); }
    void showSharedByMeContent(const UIViewPtr& sender) { showCategory(KZSharedCategorySharedByMe, sender); }
    void updateCurrentCategory(int category) { updateCurrentCategory(category, false); }
    void updateCurrentCategory(int category, bool forceUpdate);

    // 2 (shared by the user), 4 (shared with the user) or 1, from the selected descriptor or the given one.
    int shareState() const;
    static int shareState(const KZMediaItemsQueryDescriptorPtr& descriptor);
    static std::string dateItemSortKeyForShareState(int shareState);
    // The count of the home's badge for this tab; 0 without one.
    unsigned sharedBadgeCount() const;
    // Runs the block once per installation (the token is recorded also without a block).
    void ifViewFirstAppeared(const std::function<void()>& block);
    void setInitialCategory();
    void clearContentForInitialCategory();

    void personFilterViewControllerDidChangeQueryDescriptor(const UIViewControllerPtr& filter,
                                                            const KZMediaItemsQueryDescriptorPtr& descriptor) override;
    void personFilterViewControllerDidCancel(const UIViewControllerPtr& filter) override;

    const PopoverBlock& presentPopoverBlock() const { return presentPopoverBlock_; }
    void setPresentPopoverBlock(PopoverBlock block) { presentPopoverBlock_ = std::move(block); }
    const PopoverBlock& dismissPopoverBlock() const { return dismissPopoverBlock_; }
    void setDismissPopoverBlock(PopoverBlock block) { dismissPopoverBlock_ = std::move(block); }

private:
    void showCategory(int category, const UIViewPtr& sender);
    void observeNotifications(bool observe);
    void badgeCountDidChange();
    void applicationDidBecomeActive();
    void userSignedOutFromCloud();
    KZMediaItemsQueryDescriptorPtr descriptorOfCategory(int category) const;

    KZMediaItemsContentCollectionViewController* grid_;
    int category_ = KZSharedCategorySharedByMe;
    unsigned lastInitialCategorySharedBadgeCount_ = 0;
    PopoverBlock presentPopoverBlock_;
    PopoverBlock dismissPopoverBlock_;
};

using KZSharedViewControllerPtr = std::shared_ptr<KZSharedViewController>;

// The Shared tab's screen over an idiom grid: the grid's hooks go to the tab logic.
template <class Grid>
class KZSharedScreen : public Grid, public KZSharedUI {
public:
    KZSharedScreen() : sharedViewController_(std::make_shared<KZSharedViewController>(this)) {}

    const KZSharedViewControllerPtr& sharedViewController() const { return sharedViewController_; }

    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections() override {
        return sharedViewController_->createCollectionViewSections();
    }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        return sharedViewController_->defaultQueryDescriptorForKey(key);
    }
    Value defaultQueryDescriptorKey() override { return sharedViewController_->defaultQueryDescriptorKey(); }
    std::optional<ValueDictionary> UIContextInfo() const override { return sharedViewController_->UIContextInfo(); }
    unsigned availableActions() override { return KZSharedViewController::availableActions(Grid::availableActions()); }
    unsigned availablePopupMenuItemActions() override { return sharedViewController_->availablePopupMenuItemActions(); }
    unsigned deleteAction() override { return sharedViewController_->deleteAction(); }
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type) override {
        if (auto options = sharedViewController_->configurationOptionsForMediaContentOverlayWithType(type)) return options;
        return Grid::configurationOptionsForMediaContentOverlayWithType(type);
    }
    void configureCellForMediaItem(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item, const NSIndexPath& path) override {
        sharedViewController_->willConfigureCell(cell, item, path);
        Grid::configureCellForMediaItem(cell, item, path);
        sharedViewController_->didConfigureCell(cell, item, path);
    }
    KZMediaItemsDisplayOptionsViewControllerPtr mediaItemsDisplayOptionsViewController() override {
        auto screen = Grid::mediaItemsDisplayOptionsViewController();
        sharedViewController_->configureMediaItemsDisplayOptionsViewController(screen);
        return screen;
    }
    void configureSelectedSortDescriptor(const KZMediaItemsQuerySortDescriptorPtr& sort) override {
        Grid::configureSelectedSortDescriptor(sort);
        sharedViewController_->configureSelectedSortDescriptor(sort);
    }
    void updateUIForSelectedDeviceTypeChange() override {
        Grid::updateUIForSelectedDeviceTypeChange();
        sharedViewController_->updateUIForSelectedDeviceTypeChange();
    }
    void homeViewControllerDidSelectViewController(KZHomeViewController& home, const UIViewControllerPtr& tab) override {
        Grid::homeViewControllerDidSelectViewController(home, tab);
        sharedViewController_->didSelectViewController(tab);
    }
    void didMoveToParentViewController(UIViewController* parent) override {
        sharedViewController_->preDidMoveToParentViewController(parent);
        Grid::didMoveToParentViewController(parent);
    }

protected:
    KZSharedViewControllerPtr sharedViewController_;
};

class KZSharedViewController_iPhone : public KZSharedScreen<KZMediaItemsContentCollectionViewController_iPhone>,
                                      public KZSegmentedControlDelegate {
public:
    // Layout outlet of the bottom bar: segment 0 is category 0, segment 1 category 1.
    KZSegmentedControlPtr filterSegmentedControl;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    UIViewPtr bottomBarContentView() override;
    void segmentedControlDidSelectSegmentAtIndex(KZSegmentedControl& control, long index) override;
    void setSelectedStateForCategory(int category) override;
    void setTitleForSharedCategory(const std::string& title, int category) override;
    void updateUIForSelectedDeviceTypeChange() override;
    void mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen,
                                                                        const KZMediaItemsQueryDescriptorPtr& descriptor) override;
};

class KZSharedViewController_iPad : public KZSharedScreen<KZMediaItemsContentCollectionViewController_iPad> {
public:
    // Layout outlets of the top bar: sharedByButton shows category 1, sharedByMeButton category 0.
    UIButtonPtr sharedByButton, sharedByMeButton;
    UIViewPtr buttonBarContainerView, buttonBarView;
    UIImageViewPtr sharedButtonsDividerImageView;
    // The two buttons' widths as loaded.
    double minimumSharedByButtonWidth = 0, minimumSharedByMeButtonWidth = 0;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    UIViewPtr topBarContentView() override;
    void touchedSharedByButton(const UIViewPtr& sender) { sharedViewController_->showSharedByContent(sender); }
    void touchedSharedByMeButton(const UIViewPtr& sender) { sharedViewController_->showSharedByMeContent(sender); }
    void setSelectedStateForCategory(int category) override;
    void setTitleForSharedCategory(const std::string& title, int category) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void updateUIForChomeCastViewHidden(bool hidden) override;
    void updateUIForSelectedDeviceTypeChange() override;
    // Fits the two buttons to their titles, the bar centred in its container and no wider than it.
    void repositionButtonBarView(bool animated);
};

// The tab's bars (the phone's bottom bar, the tablet's top bar); registered once.
void KZRegisterSharedLayouts();
