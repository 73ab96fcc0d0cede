/*
 * Finds the first item that shows in the uncovered part of a collection view, and empties a view's
 * selection. The free functions forward to the class, where a null flow layout means that no
 * section insets are taken off.
 */
#include "app/Categories/UICollectionView+KZ.h"

NSIndexPathOptional SharedCollectionViewUtils::lowestIndexPathForVisibleItems(UICollectionView& view,
                                                                              const UICollectionViewFlowLayout* flowLayout) {
    // The bounds move with the content offset: at offset 106 and height 200 the area is y 106 to
    // 306.
    CGRect area = UIEdgeInsetsInsetRect(view.bounds(), view.contentInset());
    if (flowLayout) area = UIEdgeInsetsInsetRect(area, flowLayout->sectionInset());
    NSIndexPathOptional best;
    for (const auto& path : view.indexPathsForVisibleItems()) {
        // Visible items may come in any order; paths that can't improve the result skip the
        // geometry.
        if (best && !(path < *best)) continue;
        auto cell = view.cellForItemAtIndexPath(path);
        if (!cell) continue;
        if (CGRectIntersectsRect(cell->convertRectToView(cell->bounds(), &view), area)) best = path;
    }
    return best;
}

void SharedCollectionViewUtils::clearSelection(UICollectionView& view) {
    view.setAllowsSelection(false);
    view.setAllowsSelection(true);
    for (const auto& path : view.indexPathsForSelectedItems()) view.deselectItemAtIndexPath(path, false);
}

NSIndexPathOptional lowestIndexPathForVisibleItems(UICollectionView& view) {
    const auto* flow = dynamic_cast<const UICollectionViewFlowLayout*>(view.collectionViewLayout().get());
    return SharedCollectionViewUtils::lowestIndexPathForVisibleItems(view, flow);
}

void clearSelection(UICollectionView& view) {
    SharedCollectionViewUtils::clearSelection(view);
}
