#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/ns_index_path.h"
#include "platform/uikit/ui_geometry.h"

class UICollectionView;

// Where one item of a collection lies, in the collection view's content coordinates.
struct UICollectionViewLayoutAttributes {
    NSIndexPath indexPath;
    CGRect frame;
};

// Places a collection's items. prepareLayout runs before the collection view asks anything else after
// it was invalidated (a reload, a new layout, a change of the view's width).
class UICollectionViewLayout : public NSObject {
public:
    std::shared_ptr<UICollectionView> collectionView() const { return collectionView_.lock(); }
    void setCollectionView(const std::weak_ptr<UICollectionView>& view) { collectionView_ = view; }

    virtual void prepareLayout() {}
    // The collection view prepares the layout again before its next use.
    void invalidateLayout();
    virtual CGSize collectionViewContentSize() const { return CGSizeZero; }
    virtual std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const CGRect& rect) const;
    virtual std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath&) const {
        return std::nullopt;
    }

private:
    std::weak_ptr<UICollectionView> collectionView_;
};

// Asked by a flow layout, when its collection view's delegate implements it, for each item's size;
// none keeps the layout's item size.
class UICollectionViewDelegateFlowLayout {
public:
    virtual ~UICollectionViewDelegateFlowLayout() = default;
    virtual std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                             const NSIndexPath&) {
        return std::nullopt;
    }
};

enum UICollectionViewScrollDirection : int {
    UICollectionViewScrollDirectionVertical = 0,
    UICollectionViewScrollDirectionHorizontal = 1,
};

// Items in lines: vertically scrolling, each line runs across the view's width inside the section
// insets, items minimumInteritemSpacing apart from the left, as many as fit (at least one), lines
// minimumLineSpacing apart and as deep as their deepest item; each section starts a new line below the
// last, its insets around it. Horizontally the same with the axes swapped. Items are of the item size
// unless the collection view's delegate sizes them (UICollectionViewDelegateFlowLayout).
class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    const CGSize& itemSize() const { return itemSize_; }
    void setItemSize(const CGSize& size) { itemSize_ = size; }
    double minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(double spacing) { minimumLineSpacing_ = spacing; }
    double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(double spacing) { minimumInteritemSpacing_ = spacing; }
    const UIEdgeInsets& sectionInset() const { return sectionInset_; }
    void setSectionInset(const UIEdgeInsets& insets) { sectionInset_ = insets; }
    UICollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(UICollectionViewScrollDirection direction) { scrollDirection_ = direction; }

    // The size the delegate gives the item, else the item size.
    CGSize sizeOfItemAtIndexPath(const NSIndexPath& indexPath) const;

    void prepareLayout() override;
    CGSize collectionViewContentSize() const override { return contentSize_; }
    std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const CGRect& rect) const override;
    std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) const override;

private:
    CGSize itemSize_{50, 50};
    double minimumLineSpacing_ = 10;
    double minimumInteritemSpacing_ = 10;
    UIEdgeInsets sectionInset_;
    UICollectionViewScrollDirection scrollDirection_ = UICollectionViewScrollDirectionVertical;
    std::vector<std::vector<CGRect>> frames_;
    CGSize contentSize_;
};

using UICollectionViewLayoutPtr = std::shared_ptr<UICollectionViewLayout>;
using UICollectionViewFlowLayoutPtr = std::shared_ptr<UICollectionViewFlowLayout>;
