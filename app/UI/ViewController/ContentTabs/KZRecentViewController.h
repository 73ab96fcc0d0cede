#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/ViewController/ContentTabs/KZRecentCollectionViewFlowLayout.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"

class KZMediaItemTileCollectionViewCell;

inline const char* const kRecentAddedCustomActionMediaItemsKey = "AddedCustomActionMediaItems";
inline const char* const kRecentCloudHistoryResetDateKeyFormat = "cloudHistoryResetDate_%@";
inline constexpr unsigned kRecentMaximumItemCount = 40;

// The history reset date of the signed-in cloud user, kept in the standard user defaults.
class KZRecentActivityUtils {
public:
    static std::string cloudHistoryResetDateKey();
    static std::optional<NSDate> cloudHistoryResetDate();
    // NO without a reset date; else YES when the item's last modification date (none counts as earlier)
    // is on or before it.
    static bool isLastModificationDatePriorOrEqualToHistoryResetDateForMediaItem(const KZMediaItemPtr& item);
    // Clears the play counts and last modification dates of every ordinary item, saves, then stores the
    // date (none removes it); a failed query or save is reported and leaves the stored date.
    static void resetCloudHistoryWithDate(const std::optional<NSDate>& date, std::function<void(const NSErrorPtr&)> completion);
};

// The Recent section: the last things touched, newest first, at most 40, the hero candidates first.
class KZRecentCollectionViewSection : public KZMediaItemsCollectionViewSection {
public:
    using KZMediaItemsCollectionViewSection::KZMediaItemsCollectionViewSection;

    unsigned numberOfCellsInHeroSection() const { return numberOfCellsInHeroSection_; }
    void setNumberOfCellsInHeroSection(unsigned count) { numberOfCellsInHeroSection_ = count; }

    std::vector<KZMediaEntityPtr> filterResults(const std::vector<KZMediaEntityPtr>& results) override;
    bool shouldRefreshDevice(const KZDevicePtr& device) const override;
    bool shouldConsiderSortOnRequery() const override;
    bool shouldConsiderPlayCountResetOnRequery() const override { return true; }
    std::uint64_t changedProperties() const override;

private:
    unsigned numberOfCellsInHeroSection_ = 0;
};

using KZRecentCollectionViewSectionPtr = std::shared_ptr<KZRecentCollectionViewSection>;

// The Recent tab's logic, consulted by its two idiom screens; it lives as long as its screen, which
// owns it (hence the plain back reference).
class KZRecentViewController : public NSObject {
public:
    using LayoutFactory = std::function<KZRecentCollectionViewFlowLayoutPtr()>;

    explicit KZRecentViewController(KZMediaItemsContentCollectionViewController* grid);
    ~KZRecentViewController() override;

    KZMediaItemsContentCollectionViewController* mediaItemsContentCollectionViewController() const { return grid_; }

    ValueDictionary UIContextInfo() const;
    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections();
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key);
    void configureMediaItemsDisplayOptionsViewController(const KZMediaItemsDisplayOptionsViewControllerPtr& screen);
    void setOptions(const std::optional<ValueDictionary>& options);
    void didMoveToParentViewController(UIViewController* parent);
    void configureCollectionViewProperties();
    void configureCustomCollectionViewLayout(const LayoutFactory& makeLayout);
    long numberOfAdditonalSectionsInCollectionView() const;
    long numberOfItemsInSection(long section) const;
    CGSize sizeForItemAtIndexPath(UICollectionViewLayout& layout, const NSIndexPath& indexPath) const;
    NSIndexPath convertIndexPathToCurrentContentViewMode(const NSIndexPath& indexPath) const;
    KZMediaEntityPtr mediaItemForIndexPath(const NSIndexPath& indexPath) const;
    KZMediaItemsCollectionViewSectionPtr collectionViewSectionForIndex(long index) const;
    void configureCellForMediaItem(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item, const NSIndexPath& indexPath);
    void didSelectMediaItem(const KZMediaItemPtr& item, const NSIndexPath& indexPath);
    void updateUIForSelectionModeStateChange(bool selectionMode);
    void userSignedInToCloudNotification();

    // Placeholder tiles.
    bool shouldAddCustomActionMediaItems() const;
    void addCustomActionMediaItems();
    void performActionForMediaItem(const KZMediaItemPtr& item);
    bool shouldDeleteCustomActionMediaItemWithAction(const std::string& action) const;
    void deleteCustomActionMediaItemWithAction(const std::string& action);

    // The hero tile.
    void configureHeroCell(KZMediaItemTileCollectionViewCell& cell, const KZMediaItemPtr& item, const NSIndexPath& indexPath);
    void configureHeroCellForSelectionMode(KZMediaItemTileCollectionViewCell& cell, bool selectionMode);
    void performCallToActionForMediaItem(const KZMediaItemPtr& item, const NSIndexPath& indexPath, const UIViewPtr& view);
    void shareMediaItem(const KZMediaItemPtr& item, const NSIndexPath& indexPath, const UIViewPtr& view);

private:
    KZRecentCollectionViewSectionPtr recentSection() const;
    unsigned heroCount() const;
    void observeNotifications(bool observe);

    KZMediaItemsContentCollectionViewController* grid_;
    bool observing_ = false;
};

using KZRecentViewControllerPtr = std::shared_ptr<KZRecentViewController>;
