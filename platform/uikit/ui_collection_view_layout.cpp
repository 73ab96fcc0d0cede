#include "platform/uikit/ui_collection_view_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/ui_collection_view.h"

std::vector<UICollectionViewLayoutAttributes> UICollectionViewLayout::layoutAttributesForElementsInRect(const CGRect&) const {
    return {};
}

void UICollectionViewLayout::invalidateLayout() {
    if (auto view = collectionView()) view->invalidateLayoutPreparation();
}

void UICollectionViewFlowLayout::prepareLayout() {
    frames_.clear();
    contentSize_ = CGSizeZero;
    auto view = collectionView();
    if (!view) return;
    const bool vertical = scrollDirection_ == UICollectionViewScrollDirectionVertical;
    const CGSize bounds = view->bounds().size;
    // Along a line (across the scrolling) and down the lines (along it).
    const double across = vertical ? bounds.width : bounds.height;
    const double itemAcross = vertical ? itemSize_.width : itemSize_.height;
    const double itemAlong = vertical ? itemSize_.height : itemSize_.width;
    const double insetStart = vertical ? sectionInset_.left : sectionInset_.top;
    const double insetEnd = vertical ? sectionInset_.right : sectionInset_.bottom;
    const double insetBefore = vertical ? sectionInset_.top : sectionInset_.left;
    const double insetAfter = vertical ? sectionInset_.bottom : sectionInset_.right;
    const double available = across - insetStart - insetEnd;
    const long perLine = std::max(1L, static_cast<long>(std::floor((available + minimumInteritemSpacing_) /
                                                                    (itemAcross + minimumInteritemSpacing_) + 1e-9)));
    double along = 0;
    const long sections = view->numberOfSections();
    for (long s = 0; s < sections; ++s) {
        along += insetBefore;
        const long count = view->numberOfItemsInSection(s);
        std::vector<CGRect> frames;
        for (long i = 0; i < count; ++i) {
            const double a = insetStart + static_cast<double>(i % perLine) * (itemAcross + minimumInteritemSpacing_);
            const double b = along + static_cast<double>(i / perLine) * (itemAlong + minimumLineSpacing_);
            frames.push_back(vertical ? CGRectMake(a, b, itemSize_.width, itemSize_.height)
                                      : CGRectMake(b, a, itemSize_.width, itemSize_.height));
        }
        const long lines = (count + perLine - 1) / perLine;
        if (lines > 0) along += static_cast<double>(lines) * itemAlong + static_cast<double>(lines - 1) * minimumLineSpacing_;
        along += insetAfter;
        frames_.push_back(std::move(frames));
    }
    contentSize_ = vertical ? CGSize{across, along} : CGSize{along, across};
}

std::vector<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const CGRect& rect) const {
    std::vector<UICollectionViewLayoutAttributes> found;
    for (std::size_t s = 0; s < frames_.size(); ++s)
        for (std::size_t i = 0; i < frames_[s].size(); ++i)
            if (CGRectIntersectsRect(frames_[s][i], rect))
                found.push_back({NSIndexPath{static_cast<long>(s), static_cast<long>(i)}, frames_[s][i]});
    return found;
}

std::optional<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(frames_.size())) return std::nullopt;
    const auto& section = frames_[static_cast<std::size_t>(indexPath.section)];
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<long>(section.size())) return std::nullopt;
    return UICollectionViewLayoutAttributes{indexPath, section[static_cast<std::size_t>(indexPath.item())]};
}
