/*
 * Shows a list in two stages. computeGeometry asks the data source and delegate for counts and
 * heights and stores where each header and row lies; tile then compares those places with the
 * bounds and keeps cells and section headers for what is in view. The first layout pass runs both
 * through reloadData, later ones only tile. Touches look up their row in the same stored geometry
 * and end in the selection set, which is kept apart from the cells because these come and go.
 */
#include "platform/uikit/ui_table_view.h"

#include <algorithm>

#include "platform/uikit/ui_touch.h"

// Lists clip their rows to their bounds, as scroll views do on the phone.
UITableView::UITableView(const CGRect& frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    setClipsToBounds(true);
}

UITableView::UITableView(const NSCoder& coder) : UIScrollView(coder) { setClipsToBounds(true); }

void UITableView::setDelegate(const std::weak_ptr<UITableViewDelegate>& delegate) {
    delegate_ = delegate;
    // The base class is handed the same object under its own delegate type. An expired delegate
    // locks to null, so the base then gets an empty pointer.
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate.lock()));
}

void UITableView::setTableHeaderView(UIViewPtr view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    // A new header moves all rows, so stored positions must be worked out again. Before the first
    // load there are none, and the first layout pass will make them.
    if (loaded_) computeGeometry();
    setNeedsLayout();
}

void UITableView::setTableFooterView(UIViewPtr view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) computeGeometry();
    setNeedsLayout();
}

void UITableView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory) {
    factories_[reuseIdentifier] = std::move(factory);
}

UITableViewCellPtr UITableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier) {
    // The pool comes first, then the registered factory. The result is null when the identifier
    // has neither, or when its factory is an empty function.
    if (auto cell = tiling_.takePooled(reuseIdentifier)) return cell;
    auto factory = factories_.find(reuseIdentifier);
    return factory != factories_.end() && factory->second ? factory->second(reuseIdentifier) : nullptr;
}

void UITableView::recycle(const UITableViewCellPtr& cell) {
    cell->removeFromSuperview();
    // Highlight and selection are cleared here so that the cell does not come back lit for another
    // row. The table's own selection set is left alone.
    cell->setHighlighted(false, false);
    cell->setSelected(false, false);
    tiling_.pool(cell->reuseIdentifier(), cell);
}

void UITableView::reloadData() {
    loaded_ = true;
    // Cells go back to the pool before tile runs, so the data source can get them again by
    // dequeuing.
    tiling_.removeIf([](const NSIndexPath&) { return true; }, [this](const UITableViewCellPtr& cell) { recycle(cell); });
    for (const auto& [section, header] : headers_) header->removeFromSuperview();
    headers_.clear();
    selected_.clear();
    // The remembered row may mean another one after the reload, so lifting a finger that was
    // already down selects nothing.
    touched_.reset();
    computeGeometry();
    tile();
}

void UITableView::computeGeometry() {
    sections_.clear();
    auto source = dataSource();
    auto d = delegate();
    // y runs down the content. With no table header, a 22-point section header and three rows of
    // 44, headerTop is 0, the row tops are 22, 66 and 110, and the next section starts at 154.
    double y = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
    const long count = source ? source->numberOfSectionsInTableView(*this) : 0;
    for (long s = 0; s < count; ++s) {
        Section section;
        section.headerTop = y;
        double header = d ? d->heightForHeaderInSection(*this, s) : -1;
        // A negative height leaves the choice to the table: sectionHeaderHeight_ if the section
        // has a header view, else 0. The view asked for here only answers that question; tile asks
        // again for the one it shows.
        if (header < 0) header = headers_.count(s) || (d && d->viewForHeaderInSection(*this, s)) ? sectionHeaderHeight_ : 0;
        section.headerHeight = header;
        y += header;
        const long rows = source->numberOfRowsInSection(*this, s);
        for (long r = 0; r < rows; ++r) {
            double height = d ? d->heightForRowAtIndexPath(*this, NSIndexPath{s, r}) : -1;
            if (height < 0) height = rowHeight_;
            section.rowTops.push_back(y);
            section.rowHeights.push_back(height);
            y += height;
        }
        sections_.push_back(std::move(section));
    }
    if (tableFooterView_) y += tableFooterView_->frame().size.height;
    // The total includes the footer, and tile relies on that to place the footer at the content's
    // end.
    setContentSize(CGSize{bounds().size.width, y});
}

long UITableView::numberOfRowsInSection(long section) const {
    // An unknown section counts as having no rows, so callers that test a row against this number
    // may then index sections_ without a check of the section.
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<long>(sections_[static_cast<std::size_t>(section)].rowTops.size());
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) const {
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section)) return CGRectZero;
    const Section& s = sections_[static_cast<std::size_t>(indexPath.section)];
    const auto row = static_cast<std::size_t>(indexPath.row);
    return CGRectMake(0, s.rowTops[row], bounds().size.width, s.rowHeights[row]);
}

// Walks the rows in order until one contains the point, which is in content coordinates. A point
// on a section header or below the last row matches none.
NSIndexPathOptional UITableView::indexPathForRowAtPoint(const CGPoint& point) const {
    for (long s = 0; s < numberOfSections(); ++s)
        for (long r = 0; r < numberOfRowsInSection(s); ++r)
            if (CGRectContainsPoint(rectForRowAtIndexPath({s, r}), point)) return NSIndexPath{s, r};
    return std::nullopt;
}

UITableViewCellPtr UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) const {
    return tiling_.cellAt(indexPath);
}

NSIndexPathOptional UITableView::indexPathForCell(const UITableViewCell* cell) const {
    return tiling_.indexPathOf(cell);
}

std::vector<UITableViewCellPtr> UITableView::visibleCells() const {
    return tiling_.cells();
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    return tiling_.indexPaths();
}

UIViewPtr UITableView::headerViewForSection(long section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

void UITableView::tile() {
    auto source = dataSource();
    auto d = delegate();
    const CGRect visibleRect = bounds();
    // Rows that left the view give up their cells first, so the rows coming in below can reuse
    // them.
    tiling_.removeIf([&](const NSIndexPath& path) { return !CGRectIntersectsRect(rectForRowAtIndexPath(path), visibleRect); },
                     [this](const UITableViewCellPtr& cell) { recycle(cell); });
    for (long s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[static_cast<std::size_t>(s)];
        const CGRect headerRect = CGRectMake(0, section.headerTop, visibleRect.size.width, section.headerHeight);
        const bool headerShown = section.headerHeight > 0 && CGRectIntersectsRect(headerRect, visibleRect);
        // A header view is asked for when its section header comes into view and kept until it
        // leaves. If the delegate gives null, nothing is stored and the next pass asks again.
        if (headerShown && !headers_.count(s) && d) {
            if (auto header = d->viewForHeaderInSection(*this, s)) {
                headers_[s] = header;
                addSubview(header);
            }
        } else if (!headerShown && headers_.count(s)) {
            headers_[s]->removeFromSuperview();
            headers_.erase(s);
        }
        if (auto header = headerViewForSection(s)) header->setFrame(headerRect);
        for (long r = 0; r < numberOfRowsInSection(s); ++r) {
            const NSIndexPath path{s, r};
            const CGRect rowRect = rectForRowAtIndexPath(path);
            if (!CGRectIntersectsRect(rowRect, visibleRect)) continue;
            UITableViewCellPtr cell = cellForRowAtIndexPath(path);
            if (!cell && source) {
                cell = source->cellForRowAtIndexPath(*this, path);
                // A row without a cell stays blank, and is asked for again on the next pass.
                if (!cell) continue;
                tiling_.show(path, cell);
                // A selected row that scrolls out and back may get a different cell, so its look
                // is restored from the selection set.
                cell->setSelected(selected_.count(path) > 0, false);
                // Index 0 puts cells behind the section headers and the table's own header and
                // footer.
                insertSubviewAtIndex(cell, 0);
            }
            // Set on every pass: a pooled cell still has its former row's frame, and the width
            // follows the bounds.
            if (cell) cell->setFrame(rowRect);
        }
    }
    if (tableHeaderView_) {
        tableHeaderView_->setFrame(CGRectMake(0, 0, visibleRect.size.width, tableHeaderView_->frame().size.height));
    }
    if (tableFooterView_) {
        const double height = tableFooterView_->frame().size.height;
        tableFooterView_->setFrame(CGRectMake(0, contentSize().height - height, visibleRect.size.width, height));
    }
}

void UITableView::layoutSubviews() {
    if (!loaded_) reloadData();
    else tile();
}

void UITableView::selectRowAtIndexPath(const NSIndexPath& indexPath, bool animated, UITableViewScrollPosition) {
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section)) return;
    if (!allowsMultipleSelection_) {
        // Loops over a copy, because deselectRowAtIndexPath erases from selected_ and would
        // invalidate the iterator in use.
        for (const auto& other : std::set<NSIndexPath>(selected_))
            if (other != indexPath) deselectRowAtIndexPath(other, animated);
    }
    selected_.insert(indexPath);
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(true, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    selected_.erase(indexPath);
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false, animated);
}

NSIndexPathOptional UITableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // With several rows selected this is the first in the set's order, not the one selected last.
    return *selected_.begin();
}

std::vector<NSIndexPath> UITableView::indexPathsForSelectedRows() const {
    return std::vector<NSIndexPath>(selected_.begin(), selected_.end());
}

void UITableView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIScrollView::touchesBegan(touches, event);
    if (!allowsSelection_ || touches.empty()) return;
    touched_ = indexPathForRowAtPoint(touches.front()->locationInView(this));
    auto d = delegate();
    // Refusing the highlight also refuses the selection, since touchesEnded acts only on the
    // remembered row.
    if (touched_ && d && !d->shouldHighlightRowAtIndexPath(*this, *touched_)) touched_.reset();
    if (!touched_) return;
    if (auto cell = cellForRowAtIndexPath(*touched_)) cell->setHighlighted(true, false);
}

void UITableView::unhighlight() {
    if (!touched_) return;
    if (auto cell = cellForRowAtIndexPath(*touched_)) cell->setHighlighted(false, false);
}

void UITableView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Read before the base class handles the end of the touch, which can end the drag as well.
    const bool dragged = isDragging();
    UIScrollView::touchesEnded(touches, event);
    // unhighlight finds the cell through touched_, so it must run before the next line empties it.
    unhighlight();
    auto touched = std::exchange(touched_, std::nullopt);
    if (dragged || !touched || touches.empty()) return;
    // The finger must lift over the row it came down on. Outside all rows the lookup gives no
    // path, which also differs.
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) != touched) return;
    // A delegate call may drop the last other reference to this table, and the code after it still
    // uses the table. This needs the table to be owned by a shared pointer.
    auto keep = shared_from_this();
    auto d = delegate();
    // Only with multiple selection does a second tap deselect. Otherwise a tap on the selected row
    // selects it again and tells the delegate again.
    if (allowsMultipleSelection_ && selected_.count(*touched)) {
        auto row = d ? d->willDeselectRowAtIndexPath(*this, *touched) : touched;
        if (!row) return;
        deselectRowAtIndexPath(*row, false);
        if (d) d->didDeselectRowAtIndexPath(*this, *row);
        return;
    }
    // The delegate may name another row: if row 3 is tapped and it answers row 5, row 5 is
    // selected and reported.
    auto row = d ? d->willSelectRowAtIndexPath(*this, *touched) : touched;
    if (!row) return;
    selectRowAtIndexPath(*row, false, UITableViewScrollPositionNone);
    if (d) d->didSelectRowAtIndexPath(*this, *row);
}

void UITableView::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    UIScrollView::touchesCancelled(touches, event);
    unhighlight();
    touched_.reset();
}
