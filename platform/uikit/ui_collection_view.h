#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/ns_index_path.h"
#include "platform/uikit/ui_cell_tiling.h"
#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_scroll_view.h"

class UICollectionView;

// One item's view: a content view, optional backgrounds, highlighted while touched, selected.
class UICollectionViewCell : public UIView {
public:
    explicit UICollectionViewCell(const CGRect& frame = CGRectZero);

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    const UIViewPtr& contentView() const { return contentView_; }
    const UIViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(UIViewPtr view);
    const UIViewPtr& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(UIViewPtr view);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    std::string reuseIdentifier_;
    UIViewPtr contentView_;
    UIViewPtr backgroundView_;
    UIViewPtr selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using UICollectionViewCellPtr = std::shared_ptr<UICollectionViewCell>;

// Where scrolling to an item places it; a vertical and a horizontal position combine.
enum UICollectionViewScrollPosition : unsigned {
    UICollectionViewScrollPositionNone = 0,
    UICollectionViewScrollPositionTop = 1 << 0,
    UICollectionViewScrollPositionLeft = 1 << 3,
};

class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(UICollectionView&) { return 1; }
    virtual long numberOfItemsInSection(UICollectionView&, long section) = 0;
    virtual UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) = 0;
};

class UICollectionViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool shouldSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) { return true; }
    virtual void didSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) {}
    virtual void didDeselectItemAtIndexPath(UICollectionView&, const NSIndexPath&) {}
};

// A collection of items placed by its layout, tiled as the bounds move: the items in view have cells
// among the subviews, others go back to a pool by reuse identifier. A tap on an item selects it (one
// at a time unless multiple selection is allowed). Data source and delegate are held weakly. The same
// class serves where older systems had a collection view of their own.
class UICollectionView : public UIScrollView {
public:
    using CellFactory = std::function<UICollectionViewCellPtr()>;

    UICollectionView(const CGRect& frame, UICollectionViewLayoutPtr layout);

    const UICollectionViewLayoutPtr& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(UICollectionViewLayoutPtr layout);
    std::shared_ptr<UICollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<UICollectionViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<UICollectionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UICollectionViewDelegate>& delegate);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

    void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
    // A pooled cell, else a new one from the factory; null when none is registered.
    UICollectionViewCellPtr dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                                    const NSIndexPath& indexPath);

    void reloadData();
    // The layout (and the item counts) are prepared again before the next layout pass or question.
    void invalidateLayoutPreparation();
    // Scrolls so that the item's top (and, with Left, its left) edge meets the visible area's, as far
    // as the content reaches; an index path outside the content does nothing.
    void scrollToItemAtIndexPath(const NSIndexPath& indexPath, unsigned scrollPosition, bool animated);
    long numberOfSections();
    long numberOfItemsInSection(long section);
    std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath);
    UICollectionViewCellPtr cellForItemAtIndexPath(const NSIndexPath& indexPath) const;
    NSIndexPathOptional indexPathForCell(const UICollectionViewCell* cell) const;
    NSIndexPathOptional indexPathForItemAtPoint(const CGPoint& point);
    std::vector<UICollectionViewCellPtr> visibleCells() const;
    // The items in view, in (section, item) order.
    std::vector<NSIndexPath> indexPathsForVisibleItems() const;

    void selectItemAtIndexPath(const NSIndexPath& indexPath, bool animated);
    void deselectItemAtIndexPath(const NSIndexPath& indexPath, bool animated);
    std::vector<NSIndexPath> indexPathsForSelectedItems() const;

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    void prepareIfNeeded();
    void tile();
    void recycle(const UICollectionViewCellPtr& cell);

    UICollectionViewLayoutPtr layout_;
    std::weak_ptr<UICollectionViewDataSource> dataSource_;
    std::weak_ptr<UICollectionViewDelegate> delegate_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool prepared_ = false;
    double preparedWidth_ = -1;
    std::vector<long> counts_;
    UICellTiling<UICollectionViewCell> tiling_;
    std::map<std::string, CellFactory> factories_;
    std::set<NSIndexPath> selected_;
    NSIndexPathOptional touched_;
};

using UICollectionViewPtr = std::shared_ptr<UICollectionView>;
