#pragma once

#include <memory>

#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_view_controller.h"

inline constexpr long kHeroSection = 0;
inline constexpr long kHeroCellIndex = 0;

// The Recent tab's Grid layout: section 0 is the hero section, a large tile followed by two or three
// small tiles in one row after the left inset, at the minimum spacing. The base places no hero.
class KZRecentCollectionViewFlowLayout : public UICollectionViewFlowLayout {
public:
    UIInterfaceOrientation heroOrientation() const { return heroOrientation_; }
    void setHeroOrientation(UIInterfaceOrientation orientation) { heroOrientation_ = orientation; }
    bool isHeroLandscape() const {
        return heroOrientation_ == UIInterfaceOrientationLandscapeLeft || heroOrientation_ == UIInterfaceOrientationLandscapeRight;
    }

    virtual unsigned numberOfCellsInHeroSection() const { return 0; }
    // The large tile's size and every other item's.
    virtual CGSize sizeForItemAtIndexPath(const NSIndexPath&) const { return CGSizeZero; }

    std::vector<UICollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const CGRect& rect) const override;
    std::optional<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& indexPath) const override;

    // Takes the flow properties (item size, spacing, insets, scroll direction) of another layout.
    void takeFlowPropertiesOf(const UICollectionViewFlowLayout& other);

protected:
    // How far the items after the hero section move left (the tablet's landscape hero leaves a column).
    virtual double removedWidthFromHeroSection() const { return 0; }
    // Whether the flow puts the first small hero tile under the large one (not beside it).
    bool smallHeroTilesUnderTheLargeOne() const;

private:
    UIInterfaceOrientation heroOrientation_ = UIInterfaceOrientationPortrait;
};

class KZRecentCollectionViewFlowLayout_iPad : public KZRecentCollectionViewFlowLayout {
public:
    unsigned numberOfCellsInHeroSection() const override { return 4; }
    CGSize sizeForItemAtIndexPath(const NSIndexPath& indexPath) const override;
    CGSize collectionViewContentSize() const override;

protected:
    double removedWidthFromHeroSection() const override;
};

class KZRecentCollectionViewFlowLayout_iPhone : public KZRecentCollectionViewFlowLayout {
public:
    unsigned numberOfCellsInHeroSection() const override { return 3; }
    CGSize sizeForItemAtIndexPath(const NSIndexPath& indexPath) const override;
};

using KZRecentCollectionViewFlowLayoutPtr = std::shared_ptr<KZRecentCollectionViewFlowLayout>;
