/*
 * Works out where a collection view's items go; the flow layout sets them in lines that wrap at
 * the view's edge. prepareLayout computes a frame for every item into frames_ and the total into
 * contentSize_, and the queries just read those, so it must run first and again after a change.
 * The view drives this from its own preparation, and invalidateLayout only asks it to do so later.
 */
#include "platform/uikit/ui_collection_view_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/ui_collection_view.h"

// The base layout places nothing, so a subclass must override this for cells to appear.
std::vector<UICollectionViewLayoutAttributes> UICollectionViewLayout::layoutAttributesForElementsInRect(const CGRect&) const {
    return {};
}

void UICollectionViewLayout::invalidateLayout() {
    if (auto view = collectionView()) view->invalidateLayoutPreparation();
}

// The delegate's size wins if it implements the flow layout interface and returns one; otherwise
// itemSize_ applies.
CGSize UICollectionViewFlowLayout::sizeOfItemAtIndexPath(const NSIndexPath& indexPath) const {
    auto view = collectionView();
    auto sizing = view ? std::dynamic_pointer_cast<UICollectionViewDelegateFlowLayout>(view->delegate()) : nullptr;
    if (sizing) {
        // The layout is not changed by the question; the delegate takes it as the one asking.
        if (auto size = sizing->collectionViewLayoutSizeForItemAtIndexPath(*view, const_cast<UICollectionViewFlowLayout&>(*this),
                                                                            indexPath))
            return *size;
    }
    return itemSize_;
}

// Scrolling vertically at width 320, with insets of 10 at the sides and 5 above and below,
// spacings of 10 and items 100 by 50, two items start at x 10 and 120. A third would end at 330,
// past 310, so it goes to x 10, y 65. The content height becomes 65 + 50 + 5 = 120.
void UICollectionViewFlowLayout::prepareLayout() {
    frames_.clear();
    contentSize_ = CGSizeZero;
    auto view = collectionView();
    if (!view) return;
    const bool vertical = scrollDirection_ == UICollectionViewScrollDirectionVertical;
    const CGSize bounds = view->bounds().size;
    // Along a line (across the scrolling) and down the lines (along it).
    const double across = vertical ? bounds.width : bounds.height;
    const double insetStart = vertical ? sectionInset_.left : sectionInset_.top;
    const double insetEnd = vertical ? sectionInset_.right : sectionInset_.bottom;
    const double insetBefore = vertical ? sectionInset_.top : sectionInset_.left;
    const double insetAfter = vertical ? sectionInset_.bottom : sectionInset_.right;
    const double lineEnd = across - insetEnd;
    double along = 0;
    const long sections = view->numberOfSections();
    for (long s = 0; s < sections; ++s) {
        along += insetBefore;
        const long count = view->numberOfItemsInSection(s);
        std::vector<CGRect> frames;
        double a = insetStart, lineDepth = 0;
        bool lineEmpty = true;
        for (long i = 0; i < count; ++i) {
            const CGSize size = sizeOfItemAtIndexPath(NSIndexPath{s, i});
            const double itemAcross = vertical ? size.width : size.height;
            const double itemAlong = vertical ? size.height : size.width;
            // The small tolerance keeps rounding from wrapping an item that just fits. The first
            // item of a section is never wrapped, so one wider than the line leaves no empty line
            // before it.
            if (!lineEmpty && a + itemAcross > lineEnd + 1e-9) {
                along += lineDepth + minimumLineSpacing_;
                a = insetStart;
                lineDepth = 0;
            }
            frames.push_back(vertical ? CGRectMake(a, along, size.width, size.height) : CGRectMake(along, a, size.width, size.height));
            a += itemAcross + minimumInteritemSpacing_;
            // A line is as deep as its deepest item, and the next line starts below that.
            lineDepth = std::max(lineDepth, itemAlong);
            lineEmpty = false;
        }
        // An empty section still takes up its two insets.
        along += lineDepth + insetAfter;
        // Empty sections are added too, since a position in frames_ is the section number.
        frames_.push_back(std::move(frames));
    }
    contentSize_ = vertical ? CGSize{across, along} : CGSize{along, across};
}

std::vector<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const CGRect& rect) const {
    std::vector<UICollectionViewLayoutAttributes> found;
    // Tests every frame, so the result comes in section and item order.
    for (std::size_t s = 0; s < frames_.size(); ++s)
        for (std::size_t i = 0; i < frames_[s].size(); ++i)
            if (CGRectIntersectsRect(frames_[s][i], rect))
                found.push_back({NSIndexPath{static_cast<long>(s), static_cast<long>(i)}, frames_[s][i]});
    return found;
}

std::optional<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& indexPath) const {
    // An index path outside the prepared items gives no attributes, which makes
    // scrollToItemAtIndexPath do nothing.
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(frames_.size())) return std::nullopt;
    const auto& section = frames_[static_cast<std::size_t>(indexPath.section)];
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<long>(section.size())) return std::nullopt;
    return UICollectionViewLayoutAttributes{indexPath, section[static_cast<std::size_t>(indexPath.item())]};
}
