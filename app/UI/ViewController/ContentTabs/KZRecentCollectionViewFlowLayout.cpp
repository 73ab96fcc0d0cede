/*
 * Rearranges what the plain flow layout computes so that the first section reads as one large tile
 * with small ones lined up, and the later sections close up behind it. Both attribute queries end
 * in layoutAttributesForItemAtIndexPath, which starts from the flow's frame and moves it. The
 * tablet and phone classes supply the sizes, and the tablet also the width taken out in landscape.
 */
#include "app/UI/ViewController/ContentTabs/KZRecentCollectionViewFlowLayout.h"

#include "platform/uikit/ui_collection_view.h"

namespace {
bool isHeroCell(const NSIndexPath& path) { return path.section == kHeroSection && path.item() == kHeroCellIndex; }
}  // namespace

void KZRecentCollectionViewFlowLayout::takeFlowPropertiesOf(const UICollectionViewFlowLayout& other) {
    setItemSize(other.itemSize());
    setMinimumInteritemSpacing(other.minimumInteritemSpacing());
    setMinimumLineSpacing(other.minimumLineSpacing());
    setSectionInset(other.sectionInset());
    setScrollDirection(other.scrollDirection());
}

std::vector<UICollectionViewLayoutAttributes> KZRecentCollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const CGRect& rect) const {
    CGRect wider = rect;
    // The flow is asked for one item width more on the right, because items it places just outside
    // the rectangle may be moved left into it.
    wider.size.width += itemSize().width;
    auto found = UICollectionViewFlowLayout::layoutAttributesForElementsInRect(wider);
    // Each frame is replaced by the one from the single-item query, so both ways of asking agree
    // on a place.
    for (auto& attributes : found)
        if (auto placed = layoutAttributesForItemAtIndexPath(attributes.indexPath)) attributes.frame = placed->frame;
    return found;
}

std::optional<UICollectionViewLayoutAttributes> KZRecentCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& indexPath) const {
    auto attributes = UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) return attributes;
    if (indexPath.section != kHeroSection) {
        attributes->frame.origin.x -= removedWidthFromHeroSection();
        return attributes;
    }
    auto view = collectionView();
    const long row = indexPath.item();
    // The small hero tiles are lined up after the left inset only where the flow puts them under the
    // large tile; where they fit beside it (a phone turned to landscape) the flow's places stand, as
    // lining them up there would lay them over the large tile.
    if (row >= 1 && row <= 3 && !smallHeroTilesUnderTheLargeOne()) return attributes;
    if (row == 0) {
        if (view && view->numberOfItemsInSection(kHeroSection) == 1) attributes->frame.origin.y = sectionInset().top;
    } else if (row == 1) {
        attributes->frame.origin.x = sectionInset().left;
    } else if (row <= 3) {
        // After the small tile before it, in its row.
        auto previous = layoutAttributesForItemAtIndexPath(NSIndexPath{kHeroSection, row - 1});
        if (previous) {
            attributes->frame = previous->frame;
            attributes->frame.origin.x = CGRectGetMaxX(previous->frame) + minimumInteritemSpacing();
        }
    }
    return attributes;
}

bool KZRecentCollectionViewFlowLayout::smallHeroTilesUnderTheLargeOne() const {
    auto view = collectionView();
    if (!view || view->numberOfItemsInSection(kHeroSection) < 2) return true;
    // The base class is called by name to get the flow's untouched frames; the override would come
    // back here for row 1 and never end.
    const auto large = UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(NSIndexPath{kHeroSection, 0});
    const auto small = UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(NSIndexPath{kHeroSection, 1});
    return !large || !small || small->frame.origin.y >= CGRectGetMaxY(large->frame);
}

CGSize KZRecentCollectionViewFlowLayout_iPad::sizeForItemAtIndexPath(const NSIndexPath& indexPath) const {
    if (isHeroCell(indexPath)) return isHeroLandscape() ? CGSizeMake(606, 399) : CGSizeMake(724, 407);
    return itemSize();
}

double KZRecentCollectionViewFlowLayout_iPad::removedWidthFromHeroSection() const {
    // One item column with both side insets: items 200 wide with insets of 10 move 220 to the
    // left.
    return isHeroLandscape() ? itemSize().width + sectionInset().left + sectionInset().right : 0;
}

CGSize KZRecentCollectionViewFlowLayout_iPad::collectionViewContentSize() const {
    CGSize size = KZRecentCollectionViewFlowLayout::collectionViewContentSize();
    // Shortened by the same distance the later items moved, or an empty strip would remain at the
    // end of the scroll area.
    size.width -= removedWidthFromHeroSection();
    return size;
}

CGSize KZRecentCollectionViewFlowLayout_iPhone::sizeForItemAtIndexPath(const NSIndexPath& indexPath) const {
    return isHeroCell(indexPath) ? CGSizeMake(304, 207) : itemSize();
}
