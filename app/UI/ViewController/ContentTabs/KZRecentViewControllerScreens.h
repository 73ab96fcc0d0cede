/*
 * Joins an idiom grid to the Recent tab's logic by overriding the grid's hooks in a template, so
 * that iPad and iPhone share one set of overrides. Event hooks run the grid's version first and
 * then the logic, while questions about items, sizes and queries are answered by the logic alone.
 * The layout is installed once the view has loaded and again at a content view mode change,
 * through a factory that the two concrete screens fill in.
 */
#pragma once

#include <memory>

#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"
#include "app/UI/ViewController/ContentTabs/KZRecentViewController.h"

inline const char* const KZTopBarRecentViewLayoutName = "KZTopBarRecentView";

// The Recent tab's screen over an idiom grid: the grid's hooks go to the tab logic.
template <class Grid>
class KZRecentScreen : public Grid {
public:
    // The Grid part is complete here, but newRecentLayout is still pure virtual until the iPad or
    // iPhone constructor is reached, so the logic's constructor must not ask for a layout.
    KZRecentScreen() : recentViewController_(std::make_shared<KZRecentViewController>(this)) {}

    const KZRecentViewControllerPtr& recentViewController() const { return recentViewController_; }

    void viewDidLoad() override {
        Grid::viewDidLoad();
        installLayout();
    }
    void setContentViewMode(KZContentViewMode mode) override {
        Grid::setContentViewMode(mode);
        // Comes after the grid has switched, so the layout is installed with the new mode in
        // place.
        installLayout();
    }
    void didMoveToParentViewController(UIViewController* parent) override {
        Grid::didMoveToParentViewController(parent);
        recentViewController_->didMoveToParentViewController(parent);
    }
    void setOptions(const std::optional<ValueDictionary>& options) override {
        Grid::setOptions(options);
        recentViewController_->setOptions(options);
    }
    void configureCellForMediaItem(const UICollectionViewCellPtr& cell, const KZMediaItemPtr& item, const NSIndexPath& path) override {
        Grid::configureCellForMediaItem(cell, item, path);
        recentViewController_->configureCellForMediaItem(cell, item, path);
    }
    void didSelectMediaItem(const KZMediaItemPtr& item, const NSIndexPath& path) override {
        Grid::didSelectMediaItem(item, path);
        recentViewController_->didSelectMediaItem(item, path);
    }
    void updateUIForSelectionModeStateChange() override {
        Grid::updateUIForSelectionModeStateChange();
        recentViewController_->updateUIForSelectionModeStateChange(this->selectionMode());
    }
    long numberOfSectionsInCollectionView(UICollectionView& view) override {
        // The logic's count is added to the grid's: 2 grid sections and 1 additional make 3, and
        // numberOfItemsInSection has to answer for the additional ones too.
        return Grid::numberOfSectionsInCollectionView(view) + recentViewController_->numberOfAdditonalSectionsInCollectionView();
    }
    long numberOfItemsInSection(UICollectionView&, long section) override { return recentViewController_->numberOfItemsInSection(section); }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout& layout,
                                                                     const NSIndexPath& path) override {
        return recentViewController_->sizeForItemAtIndexPath(layout, path);
    }
    std::optional<ValueDictionary> UIContextInfo() const override { return recentViewController_->UIContextInfo(); }
    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections() override {
        return recentViewController_->createCollectionViewSections();
    }
    // The logic must not call this same hook on its grid: the virtual call would come straight
    // back here without end.
    KZMediaEntityPtr mediaItemForIndexPath(const NSIndexPath& path) const override { return recentViewController_->mediaItemForIndexPath(path); }
    KZMediaItemsCollectionViewSectionPtr collectionViewSectionForIndex(long index) const override {
        return recentViewController_->collectionViewSectionForIndex(index);
    }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        return recentViewController_->defaultQueryDescriptorForKey(key);
    }
    NSIndexPath convertIndexPathToCurrentContentViewMode(const NSIndexPath& path) override {
        return recentViewController_->convertIndexPathToCurrentContentViewMode(path);
    }
    KZMediaItemsDisplayOptionsViewControllerPtr mediaItemsDisplayOptionsViewController() override {
        auto screen = Grid::mediaItemsDisplayOptionsViewController();
        recentViewController_->configureMediaItemsDisplayOptionsViewController(screen);
        return screen;
    }
    // Every action but delete, unshare, report playback problem and block user; remove from Recent in.
    unsigned availablePopupMenuItemActions() override { return 0xFFFCFFD7; }
    unsigned deleteAction() override { return 0x400000; }

protected:
    virtual KZRecentCollectionViewFlowLayoutPtr newRecentLayout() const = 0;

private:
    // Passes a factory, not a finished layout, so the tab logic settles when one is built. The
    // lambda holds a plain this and must not be kept beyond the screen's life.
    void installLayout() {
        recentViewController_->configureCustomCollectionViewLayout([this] { return newRecentLayout(); });
    }

    // Destroyed before the Grid base, so the logic's back pointer still leads to a live grid in
    // its destructor, provided nobody else kept a copy of this pointer.
    KZRecentViewControllerPtr recentViewController_;
};

class KZRecentViewController_iPad : public KZRecentScreen<KZMediaItemsContentCollectionViewController_iPad> {
public:
    UIViewPtr topBarContentView() override;
    void configureCollectionViewProperties() override;

protected:
    KZRecentCollectionViewFlowLayoutPtr newRecentLayout() const override;
};

class KZRecentViewController_iPhone : public KZRecentScreen<KZMediaItemsContentCollectionViewController_iPhone> {
public:
    void viewDidLoad() override;

protected:
    KZRecentCollectionViewFlowLayoutPtr newRecentLayout() const override;
};
