/*
 * Exercises table views, collection views with flow layout, and attributed labels through their
 * public calls and simulated touches. Small data sources and delegates supply the rows or items
 * and record what the views report back, and the tests compare those records with the views' own
 * state. Most expectations are plain arithmetic on row heights, item sizes, spacings and insets,
 * so changing one of those inputs means working out the rectangles, offsets and tap points after
 * it again. Where a test moves the content by hand, it lays the view out before asking which rows
 * or items are visible.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "platform/uikit/ui_attributed_label.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_test_environment.h"

namespace {

// Two sections of three and two rows by default. Each cell's text is its section and row, as in
// "1.1", so a test can tell whether a reused cell was filled in again for its new row.
struct Rows : UITableViewDataSource, UITableViewDelegate {
    std::vector<long> counts{3, 2};
    std::vector<NSIndexPath> selected;
    // Counts the cells built because the table had none to lend; it stays put while cells are
    // being reused.
    int made = 0;
    long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(counts.size()); }
    long numberOfRowsInSection(UITableView&, long s) override { return counts[static_cast<std::size_t>(s)]; }
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            ++made;
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
        }
        // Set for new and reused cells alike: a reused cell still carries the text of the row it
        // showed before.
        cell->textLabel()->setText(std::to_string(path.section) + "." + std::to_string(path.row));
        return cell;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPath& path) override { selected.push_back(path); }
};

class ListTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"uikit-lists"};
};

// Rows are 44 points high and the sections add nothing between them, so five rows make 220 points
// and row 1.0 starts at 3 * 44 = 132.
TEST_F(ListTest, TablesTileTheRowsInViewAndReuseTheirCells) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 100), UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentSize(), (CGSize{320, 220}));
    // The 100 points in view reach into the third row, which spans 88 to 132, so three cells are
    // needed.
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<NSIndexPath>{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), CGRectMake(0, 132, 320, 44));
    EXPECT_EQ(rows->made, 3);
    // The view now covers 120 to 220: the last 12 points of row 0.2 and both rows of section 1.
    // Rows 0.0 and 0.1 have left, and their two cells serve 1.0 and 1.1.
    table->setContentOffset({0, 120});
    table->layoutIfNeeded();
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<NSIndexPath>{{0, 2}, {1, 0}, {1, 1}}));
    EXPECT_EQ(rows->made, 3);  // the rows that left lent their cells
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->textLabel()->text(), "1.1");
    // A row out of view has no cell, even though the data source could make one.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
}

// The table fills the window from its origin, so window points are table points: y 50 lies in row
// 0.1 (44 to 88) and y 140 in row 1.0 (132 to 176).
TEST_F(ListTest, ATapHighlightsTheRowWhileTouchedAndSelectsIt) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 300), UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    auto window = UITestEnvironment::showInWindow(table);
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint({10, 50});
    // Fetched while the touch is down and kept, so that the same cell can be checked after the
    // touch ends and again after another row is selected.
    auto cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isHighlighted());
    // The cell passes its highlight on to its label, which is what lets a highlighted text colour
    // show.
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    app->endTouch();
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    app->tapAtPoint({10, 140});
    EXPECT_EQ(rows->selected, (std::vector<NSIndexPath>{{0, 1}, {1, 0}}));
    EXPECT_FALSE(cell->isSelected());  // one row at a time
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{1, 0}));
}

// The proxy's tint reaches views made after it was set; the header view made earlier keeps the
// system tint.
TEST_F(ListTest, HeaderViewsTakeTheTintSetOnTheirProxyBeforeTheyWereMade) {
    auto before = std::make_shared<UITableViewHeaderFooterView>();
    UITableViewHeaderFooterView::appearance()->setTintColor(UIColor::redColor());
    auto after = std::make_shared<UITableViewHeaderFooterView>();
    EXPECT_TRUE(UIColorsEqual(after->tintColor(), UIColor::redColor()));
    EXPECT_TRUE(UIColorsEqual(before->tintColor(), UIColor::systemTintColor()));
    // The proxy is shared by the whole class, so without this reset the red tint would carry over
    // to header views made in later tests.
    UITableViewHeaderFooterView::appearance()->reset();
}

// Keeps no count of cells and builds none itself: dequeuing returns a reused cell or one from the
// factory registered for "item", so each test registers that factory before it sets the data
// source.
struct Items : UICollectionViewDataSource, UICollectionViewDelegate {
    std::vector<long> counts{5, 3};
    long numberOfSectionsInCollectionView(UICollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(UICollectionView&, long s) override { return counts[static_cast<std::size_t>(s)]; }
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& path) override {
        return view.dequeueReusableCellWithReuseIdentifier("item", path);
    }
};

// The insets leave 320 - 5 - 5 = 310 points for a line. Three items take 3 * 90 + 2 * 10 = 290,
// and a fourth would need 390.
TEST_F(ListTest, FlowLayoutPlacesItemsInLinesWithinTheSectionInsets) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize({90, 50});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(5);
    layout->setSectionInset(UIEdgeInsetsMake(10, 5, 20, 5));
    auto items = std::make_shared<Items>();
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 150), layout);
    view->registerCellFactory("item", [] { return std::make_shared<UICollectionViewCell>(); });
    view->setDataSource(items);
    view->setDelegate(items);
    auto window = UITestEnvironment::showInWindow(view);
    // Three 90-point items 10 apart fit in the 310 points; two lines for the five of section 0.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 2})->frame, CGRectMake(205, 10, 90, 50));
    // The second line starts below the top inset, one item and the line spacing: 10 + 50 + 5 = 65.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 3})->frame, CGRectMake(5, 65, 90, 50));
    // Section 0 ends at 65 + 50 + 20 = 135, and section 1 adds its own top inset of 10. Its single
    // line and bottom inset then bring the content to 145 + 50 + 20 = 215.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({1, 0})->frame, CGRectMake(5, 145, 90, 50));
    EXPECT_EQ(view->contentSize(), (CGSize{320, 215}));
    // Section 1's line begins at 145, so its first 5 points show in a view 150 high and its items
    // count as visible.
    EXPECT_EQ(view->indexPathsForVisibleItems(),
              (std::vector<NSIndexPath>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}}));
    // Section 0's last line ends at 115, above the new top edge of 120, so the first visible item
    // is the first of section 1.
    view->setContentOffset({0, 120});
    view->layoutIfNeeded();
    EXPECT_EQ(view->indexPathsForVisibleItems().front(), (NSIndexPath{1, 0}));
    UIApplication::sharedApplication()->tapAtPoint({10, 30});  // (10, 150) in the content
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<NSIndexPath>{{1, 0}}));
    EXPECT_TRUE(view->cellForItemAtIndexPath({1, 0})->isSelected());
}

// Answers will-select and will-deselect: a refusal, a redirect to another row, or the tapped row.
struct GuardedRows : Rows {
    // Paths listed here get an empty answer, which the table takes as a refusal. A path that is in
    // neither set nor in the redirects is answered with itself, which lets the change go ahead.
    std::set<NSIndexPath> refuseSelect, refuseDeselect;
    std::map<NSIndexPath, NSIndexPath> redirect;
    std::vector<NSIndexPath> deselected;
    NSIndexPathOptional willSelectRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        if (refuseSelect.count(path)) return std::nullopt;
        auto to = redirect.find(path);
        return to == redirect.end() ? path : to->second;
    }
    NSIndexPathOptional willDeselectRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        if (refuseDeselect.count(path)) return std::nullopt;
        return path;
    }
    // Records the deselections that went through, so a refused one leaves this list empty.
    void didDeselectRowAtIndexPath(UITableView&, const NSIndexPath& path) override { deselected.push_back(path); }
};

TEST_F(ListTest, TablesAskBeforeATapSelectsOrDeselectsARow) {
    auto rows = std::make_shared<GuardedRows>();
    rows->refuseSelect = {{0, 0}};
    rows->redirect = {{{0, 2}, {1, 1}}};
    rows->refuseDeselect = {{0, 1}};
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 300), UITableViewStylePlain);
    // With multiple selection a tap on a selected row asks to deselect it, and selecting one row
    // leaves the others selected; the steps below need both.
    table->setAllowsMultipleSelection(true);
    table->setDataSource(rows);
    table->setDelegate(rows);
    auto window = UITestEnvironment::showInWindow(table);
    auto app = UIApplication::sharedApplication();
    app->tapAtPoint({10, 20});  // refused
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    app->tapAtPoint({10, 100});  // row 0.2 selects 1.1 in its place
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<NSIndexPath>{{1, 1}}));
    app->tapAtPoint({10, 60});
    app->tapAtPoint({10, 60});  // a refused deselection keeps the row
    // The table lists its selected rows in index path order, although 1.1 was selected first.
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<NSIndexPath>{{0, 1}, {1, 1}}));
    EXPECT_TRUE(rows->deselected.empty());
    // The delegate hears of selections in the order they happened, and of the row selected in
    // place of the tapped one: 1.1, not 0.2. The second tap on 0.1 adds no entry.
    EXPECT_EQ(rows->selected, (std::vector<NSIndexPath>{{1, 1}, {0, 1}}));
    // The rows need less than the table's height, yet an offset set directly is kept, so a tap at
    // y 100 lands at 200 in the content.
    table->setContentOffset({0, 100});
    table->layoutIfNeeded();
    app->tapAtPoint({10, 100});  // 1.1 at 176-220 in the content
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<NSIndexPath>{{0, 1}}));
    EXPECT_EQ(rows->deselected, (std::vector<NSIndexPath>{{1, 1}}));
}

// Items sized by the delegate: the wide first item takes a line of its own, a line is as deep as its
// deepest item, and items the delegate leaves keep the layout's size.
struct SizedItems : Items, UICollectionViewDelegateFlowLayout {
    // An empty answer means the layout's own item size.
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath& path) override {
        if (path.section == 0 && path.item() == 0) return CGSize{300, 120};
        if (path.section == 0 && path.item() == 2) return CGSize{90, 80};
        return std::nullopt;
    }
};

// Item 0 is 300 wide in a line of 310, which leaves no room for the spacing and another item. The
// next line therefore starts at 10 + 120 + 5 = 135.
TEST_F(ListTest, FlowLayoutTakesItemSizesFromTheDelegate) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize({90, 50});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(5);
    layout->setSectionInset(UIEdgeInsetsMake(10, 5, 20, 5));
    auto items = std::make_shared<SizedItems>();
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 400), layout);
    view->registerCellFactory("item", [] { return std::make_shared<UICollectionViewCell>(); });
    view->setDataSource(items);
    view->setDelegate(items);
    auto window = UITestEnvironment::showInWindow(view);
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 0})->frame, CGRectMake(5, 10, 300, 120));
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame, CGRectMake(5, 135, 90, 50));
    // Items in a line share its top edge: item 2 is 80 deep and item 1 is 50, yet both start at
    // 135.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 2})->frame, CGRectMake(105, 135, 90, 80));
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 4})->frame, CGRectMake(5, 220, 90, 50)) << "below the deepest of its line";
    // 220 + 50 + 20 ends section 0 at 290, and the top inset of section 1 adds 10.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({1, 0})->frame, CGRectMake(5, 300, 90, 50));
}

// The wanted offset is the item's top less the top inset, held to a range from -20 (the top inset)
// to 215 + 10 - 100 = 125 (content plus bottom inset less the view's height).
TEST_F(ListTest, ScrollingToAnItemPutsItsTopLeftAtTheVisibleAreaAsFarAsTheContentReaches) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize({90, 50});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(5);
    auto items = std::make_shared<Items>();
    items->counts = {12};
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 100), layout);
    view->registerCellFactory("item", [] { return std::make_shared<UICollectionViewCell>(); });
    view->setDataSource(items);
    view->setContentInset(UIEdgeInsetsMake(20, 0, 10, 0));
    auto window = UITestEnvironment::showInWindow(view);
    // Four lines of three, 55 points apart: 215 points of content.
    struct Case {
        NSIndexPath path;
        CGPoint offset;
    };
    // Item 4 is in the second line at 55, giving 35. Item 11 is in the last line at 165, which
    // would give 145 but is held to 125. There is no item 40, and the offset is still 125 after
    // it. The order matters for that last case, as it follows one that already ends at 125.
    for (const Case& c : {Case{{0, 4}, {0, 35}}, Case{{0, 0}, {0, -20}}, Case{{0, 11}, {0, 125}}, Case{{0, 40}, {0, 125}}}) {
        view->scrollToItemAtIndexPath(c.path, UICollectionViewScrollPositionTop | UICollectionViewScrollPositionLeft, false);
        EXPECT_EQ(view->contentOffset(), c.offset) << c.path.item();
    }
    view->layoutIfNeeded();
    // From 125 the view reaches 225, past the last line's end at 215.
    EXPECT_EQ(view->indexPathsForVisibleItems().back(), (NSIndexPath{0, 11}));
    // A new item size takes effect once the layout is invalidated.
    layout->setItemSize({300, 50});
    layout->invalidateLayout();
    // At 300 points wide, one item fills a line, so item 1 moves from the first line to the
    // second, at 50 + 5.
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath({0, 1})->frame, CGRectMake(0, 55, 300, 50));
}

// Keeps the address of each link reported, in order, so a tap that should report nothing shows up
// as an extra entry.
struct LinkRecorder : UIAttributedLabelDelegate {
    void attributedLabelDidSelectLinkWithURL(UIAttributedLabel&, const NSURL& url) override {
        urls.push_back(url.absoluteString());
    }
    std::vector<std::string> urls;
};

// The label lies at y 100 in the window, so window points at y 110 are label points at y 10.
TEST_F(ListTest, AttributedLabelLinksTakeTheirAttributesAndTapsReachTheDelegate) {
    auto label = std::make_shared<UIAttributedLabel>(CGRectMake(0, 100, 100, 20));
    label->setFont(UIFont::fontWithName("DINPro", 10));
    // Measured with the label's own font, and one point short of a character's right edge, so the
    // points follow the font's widths instead of being fixed numbers.
    label->setText("see the terms");
    // Inside the "t" that starts the link, and inside the "s" before it.
    const double onLink = label->font()->widthOfText("see the t") - 1;
    const double beforeLink = label->font()->widthOfText("se") - 1;
    label->setLinkAttributes({{NSUnderlineStyleAttributeName, Value(1)}});
    // Location 8 and length 5 cover "terms", characters 8 to 12. Index 9 below is inside that
    // range and index 2 outside it.
    label->addLinkToURL(NSURL::URLWithString("http://example.com/terms"), NSMakeRange(8, 5));
    EXPECT_EQ(label->attributedText().attributesAtIndex(9)[NSUnderlineStyleAttributeName].integerValue(), 1);
    EXPECT_TRUE(label->attributedText().attributesAtIndex(2)[NSUnderlineStyleAttributeName].isNone());
    EXPECT_EQ(label->characterIndexAtPoint({onLink, 10}), 8u);
    EXPECT_EQ(label->characterIndexAtPoint({beforeLink, 10}), 1u);
    EXPECT_EQ(label->characterIndexAtPoint({90, 10}), NSNotFound);  // past the text
    auto recorder = std::make_shared<LinkRecorder>();
    label->setDelegate(recorder);
    auto window = UITestEnvironment::showInWindow(label);
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint({onLink + 2, 110});
    // The link is active while the touch is down; the delegate is told when it ends.
    EXPECT_TRUE(label->activeLink());
    app->endTouch();
    app->tapAtPoint({5, 110});  // not on the link
    EXPECT_EQ(recorder->urls, std::vector<std::string>{"http://example.com/terms"});
    // A new text drops the links, whose ranges counted characters of the old one.
    label->setText("other");
    EXPECT_TRUE(label->links().empty());
}

}  // namespace
