#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/ns_index_path.h"
#include "platform/uikit/ui_cell_tiling.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_table_view_cell.h"

class UITableView;

enum UITableViewStyle : int { UITableViewStylePlain = 0, UITableViewStyleGrouped = 1 };

enum UITableViewScrollPosition : int {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(UITableView&) { return 1; }
    virtual long numberOfRowsInSection(UITableView&, long section) = 0;
    virtual UITableViewCellPtr cellForRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) = 0;
};

class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // Negative: the table's own height.
    virtual double heightForRowAtIndexPath(UITableView&, const NSIndexPath&) { return -1; }
    virtual double heightForHeaderInSection(UITableView&, long /*section*/) { return -1; }
    // Null: no header view.
    virtual UIViewPtr viewForHeaderInSection(UITableView&, long /*section*/) { return nullptr; }
    virtual bool shouldHighlightRowAtIndexPath(UITableView&, const NSIndexPath&) { return true; }
    // Asked before a tap selects or deselects a row: the row to select or deselect instead, or none to
    // refuse. By default the tapped row.
    virtual NSIndexPathOptional willSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) { return indexPath; }
    virtual NSIndexPathOptional willDeselectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual void didDeselectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
};

// A list of sections of rows, tiled as the bounds move: the rows (and section headers) in view have
// cells (and header views) among the subviews, the others go back to a pool by reuse identifier. A tap
// on a row highlights its cell while touched and then selects it (one row at a time unless multiple
// selection is allowed), telling the delegate. Data source and delegate are held weakly.
class UITableView : public UIScrollView {
public:
    using CellFactory = std::function<UITableViewCellPtr(const std::string& reuseIdentifier)>;

    UITableView(const CGRect& frame, UITableViewStyle style);
    explicit UITableView(const NSCoder& coder);

    UITableViewStyle style() const { return style_; }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UITableViewDelegate>& delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
    const UIViewPtr& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(UIViewPtr view);
    const UIViewPtr& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(UIViewPtr view);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

    // Cells by reuse identifier: a registered factory makes one when the pool has none.
    void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
    UITableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);

    // Asks the data source again and tiles anew; the selection is cleared.
    void reloadData();
    long numberOfSections() const { return static_cast<long>(sections_.size()); }
    long numberOfRowsInSection(long section) const;
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath) const;
    NSIndexPathOptional indexPathForRowAtPoint(const CGPoint& point) const;
    // The cell of a row in view; null otherwise.
    UITableViewCellPtr cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    NSIndexPathOptional indexPathForCell(const UITableViewCell* cell) const;
    std::vector<UITableViewCellPtr> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    UIViewPtr headerViewForSection(long section) const;

    void selectRowAtIndexPath(const NSIndexPath& indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    NSIndexPathOptional indexPathForSelectedRow() const;
    std::vector<NSIndexPath> indexPathsForSelectedRows() const;

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    struct Section {
        double headerTop = 0;
        double headerHeight = 0;
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
    };
    void computeGeometry();
    void tile();
    void recycle(const UITableViewCellPtr& cell);
    void unhighlight();

    UITableViewStyle style_ = UITableViewStylePlain;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = 22;
    UIViewPtr tableHeaderView_;
    UIViewPtr tableFooterView_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool loaded_ = false;
    std::vector<Section> sections_;
    UICellTiling<UITableViewCell> tiling_;
    std::map<long, UIViewPtr> headers_;
    std::map<std::string, CellFactory> factories_;
    std::set<NSIndexPath> selected_;
    NSIndexPathOptional touched_;
};

using UITableViewPtr = std::shared_ptr<UITableView>;
