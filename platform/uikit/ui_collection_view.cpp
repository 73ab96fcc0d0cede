/*
 * Shows the items of a data source in cells placed by a layout object, keeping cells only for
 * items within the bounds. A layout pass runs tile, which first has prepareIfNeeded read the
 * counts and prepare the layout, then pools the cells that left and asks the source for those that
 * came in. Changes to data or layout just clear prepared_ and ask for layout, so the work waits
 * for the next pass or question. Selection is kept by index path in selected_, apart from the
 * cells, so it outlives their reuse.
 */
#include "platform/uikit/ui_collection_view.h"

#include <algorithm>

#include "platform/uikit/ui_touch.h"

UICollectionViewCell::UICollectionViewCell(const CGRect& frame) : UIView(frame) {
    contentView_ = std::make_shared<UIView>(bounds());
    // The content view follows the cell's size through its mask, which is why layoutSubviews sets
    // only the backgrounds.
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
}

void UICollectionViewCell::setBackgroundView(UIViewPtr view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 keeps it under the selected background as well as the content.
    if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
    setNeedsLayout();
}

void UICollectionViewCell::setSelectedBackgroundView(UIViewPtr view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    if (selectedBackgroundView_) {
        insertSubviewBelowSubview(selectedBackgroundView_, contentView_);
        // The cell may already be selected or highlighted when the view arrives, so its visibility
        // is set at once.
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    }
    setNeedsLayout();
}

void UICollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    // Either flag keeps the view showing: lifting the finger from a selected cell ends the
    // highlight but leaves the background visible.
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void UICollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void UICollectionViewCell::layoutSubviews() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
}

// Collections clip their cells to their bounds, as scroll views do on the phone.
UICollectionView::UICollectionView(const CGRect& frame, UICollectionViewLayoutPtr layout)
    : UIScrollView(frame), layout_(std::move(layout)) {
    setClipsToBounds(true);
}

// Shown cells are kept; the next tile moves those still in view to their new frames and recycles
// the others.
void UICollectionView::setCollectionViewLayout(UICollectionViewLayoutPtr layout) {
    layout_ = std::move(layout);
    prepared_ = false;
    setNeedsLayout();
}

void UICollectionView::setDelegate(const std::weak_ptr<UICollectionViewDelegate>& delegate) {
    delegate_ = delegate;
    // The scroll view keeps its own reference for scroll callbacks, so both must be set together.
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate.lock()));
}

void UICollectionView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory) {
    factories_[reuseIdentifier] = std::move(factory);
}

UICollectionViewCellPtr UICollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                                                const NSIndexPath&) {
    if (auto cell = tiling_.takePooled(reuseIdentifier)) return cell;
    auto factory = factories_.find(reuseIdentifier);
    if (factory == factories_.end() || !factory->second) return nullptr;
    auto cell = factory->second();
    // recycle pools a cell under this identifier; a cell left without one would be dropped rather
    // than reused.
    if (cell) cell->setReuseIdentifier(reuseIdentifier);
    return cell;
}

// Clears highlight and selection before pooling, so that the next item to use the cell does not
// inherit them.
void UICollectionView::recycle(const UICollectionViewCellPtr& cell) {
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cell->setSelected(false);
    tiling_.pool(cell->reuseIdentifier(), cell);
}

// Index paths may mean other items after a reload, so the selection and the touch in progress are
// dropped with the cells. Lifting the finger afterwards selects nothing.
void UICollectionView::reloadData() {
    tiling_.removeIf([](const NSIndexPath&) { return true; }, [this](const UICollectionViewCellPtr& cell) { recycle(cell); });
    selected_.clear();
    touched_.reset();
    prepared_ = false;
    setNeedsLayout();
}

void UICollectionView::invalidateLayoutPreparation() {
    prepared_ = false;
    setNeedsLayout();
}

void UICollectionView::scrollToItemAtIndexPath(const NSIndexPath& indexPath, unsigned scrollPosition, bool animated) {
    // Must come before contentSize is read, since it prepares the layout, which sets that size.
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) return;
    const UIEdgeInsets inset = contentInset();
    const CGSize size = bounds().size;
    const CGSize content = contentSize();
    // The offsets the content allows: from before the top-left inset to where its far edge shows.
    auto clamp = [](double value, double low, double high) { return std::max(low, std::min(value, std::max(low, high))); };
    CGPoint offset = contentOffset();
    if (scrollPosition & UICollectionViewScrollPositionTop)
        offset.y = clamp(attributes->frame.origin.y - inset.top, -inset.top, content.height + inset.bottom - size.height);
    if (scrollPosition & UICollectionViewScrollPositionLeft)
        offset.x = clamp(attributes->frame.origin.x - inset.left, -inset.left, content.width + inset.right - size.width);
    setContentOffset(offset, animated);
    setNeedsLayout();
}

void UICollectionView::prepareIfNeeded() {
    // A new width prepares again because lines of items may break elsewhere.
    if (prepared_ && preparedWidth_ == bounds().size.width) return;
    // Set before the layout is called: prepareLayout asks numberOfSections and
    // numberOfItemsInSection, which would otherwise start preparing again without end.
    prepared_ = true;
    preparedWidth_ = bounds().size.width;
    counts_.clear();
    auto source = dataSource();
    const long sections = source ? source->numberOfSectionsInCollectionView(*this) : 0;
    // A negative count is taken as zero, so layouts can loop over the counts as they are.
    for (long s = 0; s < sections; ++s) counts_.push_back(std::max(0L, source->numberOfItemsInSection(*this, s)));
    if (!layout_) return;
    // shared_from_this needs the view to be owned by a shared_ptr before its first preparation.
    layout_->setCollectionView(std::static_pointer_cast<UICollectionView>(shared_from_this()));
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

long UICollectionView::numberOfSections() {
    // The counts do not depend on the width, so only a cleared flag prepares here.
    if (!prepared_) prepareIfNeeded();
    return static_cast<long>(counts_.size());
}

long UICollectionView::numberOfItemsInSection(long section) {
    if (!prepared_) prepareIfNeeded();
    // A section out of range has no items, which also makes selectItemAtIndexPath ignore it.
    if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
    return counts_[static_cast<std::size_t>(section)];
}

std::optional<UICollectionViewLayoutAttributes> UICollectionView::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& indexPath) {
    prepareIfNeeded();
    return layout_ ? layout_->layoutAttributesForItemAtIndexPath(indexPath) : std::nullopt;
}

UICollectionViewCellPtr UICollectionView::cellForItemAtIndexPath(const NSIndexPath& indexPath) const {
    return tiling_.cellAt(indexPath);
}

NSIndexPathOptional UICollectionView::indexPathForCell(const UICollectionViewCell* cell) const {
    return tiling_.indexPathOf(cell);
}

NSIndexPathOptional UICollectionView::indexPathForItemAtPoint(const CGPoint& point) {
    prepareIfNeeded();
    if (!layout_) return std::nullopt;
    // The small rectangle only gathers candidates. At x 99.5 it reaches 100.5 and so may also find
    // an item starting at 100, which the exact test then rejects. A point in a gap gives no item.
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect(CGRect{point, {1, 1}}))
        if (CGRectContainsPoint(attributes.frame, point)) return attributes.indexPath;
    return std::nullopt;
}

std::vector<UICollectionViewCellPtr> UICollectionView::visibleCells() const {
    return tiling_.cells();
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const {
    return tiling_.indexPaths();
}

void UICollectionView::tile() {
    prepareIfNeeded();
    if (!layout_) return;
    auto source = dataSource();
    std::map<NSIndexPath, CGRect> wanted;
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect(bounds()))
        wanted[attributes.indexPath] = attributes.frame;
    // Leaving cells are pooled before new ones are requested, so the data source can dequeue them
    // in the same pass.
    tiling_.removeIf([&](const NSIndexPath& path) { return !wanted.count(path); },
                     [this](const UICollectionViewCellPtr& cell) { recycle(cell); });
    for (const auto& [path, frame] : wanted) {
        auto cell = cellForItemAtIndexPath(path);
        if (!cell && source) {
            cell = source->cellForItemAtIndexPath(*this, path);
            // An item the source gives no cell for stays blank and is asked for again on the next
            // pass.
            if (!cell) continue;
            tiling_.show(path, cell);
            // Restores the selection of an item scrolled back into view, as its cell may be new or
            // cleared by recycle.
            cell->setSelected(selected_.count(path) > 0);
            addSubview(cell);
        }
        // Cells already shown are moved too, which is how a changed layout reaches them.
        if (cell) cell->setFrame(frame);
    }
}

void UICollectionView::layoutSubviews() {
    tile();
}

void UICollectionView::selectItemAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    if (indexPath.item() < 0 || indexPath.item() >= numberOfItemsInSection(indexPath.section)) return;
    if (!allowsMultipleSelection_) {
        // Loops over a copy, because deselectItemAtIndexPath erases from selected_ and would
        // invalidate the iterator.
        for (const auto& other : std::set<NSIndexPath>(selected_))
            if (other != indexPath) deselectItemAtIndexPath(other, animated);
    }
    selected_.insert(indexPath);
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(true);
}

// An item out of view has no cell; only the set changes, and tile reads it when the item returns.
void UICollectionView::deselectItemAtIndexPath(const NSIndexPath& indexPath, bool) {
    selected_.erase(indexPath);
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(false);
}

std::vector<NSIndexPath> UICollectionView::indexPathsForSelectedItems() const {
    return std::vector<NSIndexPath>(selected_.begin(), selected_.end());
}

void UICollectionView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIScrollView::touchesBegan(touches, event);
    if (!allowsSelection_ || touches.empty()) return;
    touched_ = indexPathForItemAtPoint(touches.front()->locationInView(this));
    if (touched_)
        if (auto cell = cellForItemAtIndexPath(*touched_)) cell->setHighlighted(true);
}

void UICollectionView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Read before the scroll view handles the end of the touch, which may reset it.
    const bool dragged = isDragging();
    UIScrollView::touchesEnded(touches, event);
    // Clears the member first and works on a copy, so a delegate that reloads from a callback does
    // not disturb the rest of this method.
    auto touched = std::exchange(touched_, std::nullopt);
    if (!touched) return;
    if (auto cell = cellForItemAtIndexPath(*touched)) cell->setHighlighted(false);
    // A tap counts only without a drag and when it ends on the item where it began.
    if (dragged || touches.empty() || indexPathForItemAtPoint(touches.front()->locationInView(this)) != touched) return;
    // Keeps the view alive to the end of the method, even if a delegate callback releases the last
    // other reference.
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->shouldSelectItemAtIndexPath(*this, *touched)) return;
    // With multiple selection a second tap takes the item out again; otherwise it stays selected
    // and is reported once more.
    if (allowsMultipleSelection_ && selected_.count(*touched)) {
        deselectItemAtIndexPath(*touched, false);
        if (d) d->didDeselectItemAtIndexPath(*this, *touched);
        return;
    }
    selectItemAtIndexPath(*touched, false);
    if (d) d->didSelectItemAtIndexPath(*this, *touched);
}

void UICollectionView::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    UIScrollView::touchesCancelled(touches, event);
    if (touched_)
        if (auto cell = cellForItemAtIndexPath(*touched_)) cell->setHighlighted(false);
    touched_.reset();
}
