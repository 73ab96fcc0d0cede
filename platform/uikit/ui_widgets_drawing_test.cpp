/*
 * Draws real widgets into pictures and checks their pixels, so that a control with a correct model
 * but wrong drawing still fails. A test builds its widgets on a plain canvas or a window, takes a
 * snapshot at scale 2 and compares places in it with expected colours through the helpers at the
 * top. Positions are in points, worked out from the frames set in the test or asked from the
 * widget. A picture keeps what was drawn when it was taken, so a change of state needs a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_activity_indicator_view.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_page_control.h"
#include "platform/uikit/ui_progress_view.h"
#include "platform/uikit/ui_search_bar.h"
#include "platform/uikit/ui_segmented_control.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_table_view_cell.h"
#include "platform/uikit/ui_text_field.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

using WidgetRgb = std::array<int, 3>;

WidgetRgb widgetPixel(const UIRenderedPicture& picture, double x, double y) {
    const auto p = picture.pixelAtPoint(x, y);
    return {p[0], p[1], p[2]};
}

// Each channel has to be within the tolerance by itself; the differences are not added up. With
// 12, {12, 122, 255} still passes for {0, 122, 255} and {13, 122, 255} does not.
bool widgetNear(const WidgetRgb& a, const WidgetRgb& b, int tolerance = 12) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Whether some pixel in the rectangle (points) is close to the colour.
bool widgetShows(const UIRenderedPicture& picture, const CGRect& rect, const WidgetRgb& color, int tolerance = 40) {
    // At scale 2 a step of half a point is one pixel, so a strip of 3 x 30 points gives 6 x 60
    // readings. The right and bottom edges are left out, and an empty rectangle gives false.
    for (double y = rect.origin.y; y < CGRectGetMaxY(rect); y += 0.5)
        for (double x = rect.origin.x; x < CGRectGetMaxX(rect); x += 0.5)
            if (widgetNear(widgetPixel(picture, x, y), color, tolerance)) return true;
    return false;
}

const WidgetRgb kWidgetWhite{255, 255, 255};
const WidgetRgb kWidgetRed{255, 0, 0};
const WidgetRgb kWidgetGreen{0, 255, 0};
const WidgetRgb kWidgetBlue{0, 0, 255};
const WidgetRgb kWidgetTint{0, 122, 255};

UIViewPtr widgetCanvas(double width, double height) {
    auto canvas = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    // The ground has to be opaque and known, because soft edges and half-transparent parts blend
    // with it and the expected colours count on that.
    canvas->setBackgroundColor(UIColor::whiteColor());
    return canvas;
}

class UIWidgetsDrawing : public ::testing::Test {
protected:
    UITestEnvironment environment_{"uikit-widgets-drawing"};
};

TEST_F(UIWidgetsDrawing, ButtonsShowTheTitleColourAndBackgroundOfTheirState) {
    const struct {
        const char* name;
        // Applied after the titles, colours and background are set, so that nothing but the state
        // separates the cases.
        std::function<void(UIButton&)> state;
        WidgetRgb title;
    } cases[] = {
        {"normal", [](UIButton&) {}, kWidgetBlue},
        {"highlighted", [](UIButton& b) { b.setHighlighted(true); }, kWidgetRed},
        {"selected", [](UIButton& b) { b.setSelected(true); }, kWidgetGreen},
        {"disabled", [](UIButton& b) { b.setEnabled(false); }, {128, 128, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = widgetCanvas(160, 60);
        auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 140, 40));
        button->setTitle("Play it", UIControlStateNormal);
        button->setTitleColor(UIColor::blueColor(), UIControlStateNormal);
        button->setTitleColor(UIColor::redColor(), UIControlStateHighlighted);
        button->setTitleColor(UIColor::greenColor(), UIControlStateSelected);
        button->setTitleColor(UIColor::grayColor(), UIControlStateDisabled);
        // A background of a 3 x 3 picture: yellow edges, stretched between them.
        std::vector<std::uint8_t> rgba(3 * 3 * 4, 255);
        // i stands on the first byte of each pixel, and 16 / 4 = 4 is the middle one of the nine,
        // counted from 0. It keeps its blue and stays white; the other eight lose theirs and turn
        // yellow.
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 2] = i == 16 ? 255 : 0;
        // With caps of 1 on every side the yellow rim keeps its thickness and the white middle
        // stretches. The image is set for the normal state alone, so the other states have to fall
        // back on it.
        button->setBackgroundImage(std::make_shared<UIImage>(3, 3, rgba)->resizableImageWithCapInsets({1, 1, 1, 1}),
                                   UIControlStateNormal);
        canvas->addSubview(button);
        c.state(*button);
        const UIRenderedPicture picture = UISnapshotView(*canvas, 2, std::string("button-") + c.name);
        // The label's frame is in the button's coordinates and the picture in the canvas's, so it
        // is converted before the search.
        const CGRect title = button->convertRectToView(button->titleLabel()->frame(), canvas.get());
        EXPECT_TRUE(widgetShows(picture, title, c.title));
        // x = 10.2 falls in the one point of yellow at the button's left edge, and (30, 14) is
        // past the rim, in the stretched white middle.
        EXPECT_TRUE(widgetNear(widgetPixel(picture, 10.2, 30), {255, 255, 0}));
        EXPECT_TRUE(widgetNear(widgetPixel(picture, 30, 14), kWidgetWhite));
    }
}

TEST_F(UIWidgetsDrawing, ControlsDrawTheirPartsWhereTheirModelsPutThem) {
    auto canvas = widgetCanvas(320, 300);
    canvas->setTintColor(UIColor::systemTintColor());

    auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"One", "Two", "Three"});
    segments->setFrame(CGRectMake(10, 10, 300, 30));
    segments->setSelectedSegmentIndex(1);
    canvas->addSubview(segments);

    auto progress = std::make_shared<UIProgressView>(CGRectMake(10, 60, 300, 4));
    progress->setProgress(0.5);
    canvas->addSubview(progress);

    auto pages = std::make_shared<UIPageControl>(CGRectMake(10, 80, 300, 37));
    pages->setNumberOfPages(3);
    pages->setCurrentPage(1);
    pages->setPageIndicatorTintColor(UIColor::blueColor());
    pages->setCurrentPageIndicatorTintColor(UIColor::redColor());
    canvas->addSubview(pages);

    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    spinner->setFrame(CGRectMake(140, 130, 37, 37));
    spinner->startAnimating();
    canvas->addSubview(spinner);

    auto label = std::make_shared<UILabel>(CGRectMake(10, 180, 300, 30));
    label->setText("A label");
    canvas->addSubview(label);

    auto field = std::make_shared<UITextField>(CGRectMake(10, 220, 300, 32));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setPlaceholder("Search");
    canvas->addSubview(field);
    auto window = UITestEnvironment::showInWindow(canvas);

    // Taken before the field is edited, because the placeholder shows only while the field is
    // empty.
    const UIRenderedPicture picture = UISnapshotView(*canvas, 2, "controls");
    // Segments: the selected one filled with the tint, the others white inside the tinted outline.
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 112, 14), kWidgetTint, 20));
    // Three segments share 300 points and cover 10 to 110, 110 to 210 and 210 to 310. x = 112 is
    // just inside the second and x = 20 in the first, both read near the top edge, where no title
    // is expected.
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 20, 14), kWidgetWhite));
    EXPECT_TRUE(widgetShows(picture, CGRectMake(10, 10, 3, 30), kWidgetTint));
    EXPECT_TRUE(widgetShows(picture, CGRectMake(210, 10, 100, 30), kWidgetTint));
    // Progress: the tint over the first half, the grey track after it.
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 80, 62), kWidgetTint, 20));
    // Half of the 300 points from x = 10 ends at 160, so 80 lies in the filled part and 240 in the
    // track.
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 240, 62), {184, 184, 184}, 20));
    // Page dots: the current one red, the others half-blue.
    const double firstDot = 10 + (300 - (2 * 16 + 7)) / 2.0;
    // Three dots of 7 points, 16 apart, take 2 * 16 + 7 = 39 points and are centred in 300, so the
    // first starts at 140.5. Half a dot more, 3.5, reaches the centres: 160 for the current dot
    // and 144 for the first. The middle height is 80 + 37 / 2 = 98.5.
    EXPECT_TRUE(widgetNear(widgetPixel(picture, firstDot + 16 + 3.5, 98.5), kWidgetRed, 20));
    // Blue at half strength over white leaves about 255 / 2 = 128 in red and green and the full
    // 255 in blue.
    EXPECT_TRUE(widgetNear(widgetPixel(picture, firstDot + 3.5, 98.5), {128, 128, 255}, 20));
    // The spinner's spokes and the label's text.
    EXPECT_TRUE(widgetShows(picture, spinner->frame(), {128, 128, 128}, 60));
    EXPECT_TRUE(widgetShows(picture, CGRectMake(10, 180, 80, 30), {0, 0, 0}, 60));
    // The text field: its outline and its placeholder in grey; editing adds the caret.
    EXPECT_TRUE(widgetShows(picture, CGRectMake(10, 220, 300, 2), {178, 178, 178}, 20));
    EXPECT_TRUE(widgetShows(picture, CGRectMake(17, 225, 60, 22), {178, 178, 178}, 30));
    field->becomeFirstResponder();
    field->insertText("abc");
    const UIRenderedPicture editing = UISnapshotView(*canvas, 2, "text-field-editing");
    const double caret = 17 + field->font()->widthOfText("abc") + 2;
    // The text starts 7 points inside the field, at x = 17. The strip searched runs from 1 to 4
    // points past the end of the text, so the caret need not be placed to the exact pixel.
    EXPECT_TRUE(widgetShows(editing, CGRectMake(caret - 1, 228, 3, 12), kWidgetTint, 30));
}

// The columns (in points, half a point apart) of the field's inner band that hold the caret's tint and
// those that hold the placeholder's grey ink.
struct WidgetFieldColumns {
    // Both lists rise from left to right, so front() is the leftmost column and back() the
    // rightmost. The comparisons in the tests depend on that order.
    std::vector<double> caret, ink;
};

WidgetFieldColumns widgetFieldColumns(const UIRenderedPicture& picture, const CGRect& inner) {
    WidgetFieldColumns columns;
    for (double x = inner.origin.x; x < CGRectGetMaxX(inner); x += 0.5) {
        bool tint = false, ink = false;
        for (double y = inner.origin.y; y < CGRectGetMaxY(inner); y += 0.5) {
            const WidgetRgb p = widgetPixel(picture, x, y);
            // The tint has far more blue than red, 255 against 0. Grey has the two nearly equal
            // and is darker than the white ground, and black letters count as ink too. A
            // selection's {179, 215, 255} differs by 76 and would pass for the caret, so the
            // pictures read this way must hold no selection.
            if (p[2] - p[0] > 60) tint = true;
            else if (std::abs(p[0] - p[2]) < 15 && p[0] < 235) ink = true;
        }
        // One column can enter both lists, which is how a caret drawn over a letter is found.
        if (tint) columns.caret.push_back(x);
        if (ink) columns.ink.push_back(x);
    }
    return columns;
}

TEST_F(UIWidgetsDrawing, TheCaretOfAnEmptyFieldStandsClearOfThePlaceholder) {
    const struct {
        const char* name;
        NSTextAlignment alignment;
    } cases[] = {{"left", NSTextAlignmentLeft}, {"center", NSTextAlignmentCenter}, {"right", NSTextAlignmentRight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = widgetCanvas(320, 52);
        canvas->setTintColor(UIColor::systemTintColor());
        auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 300, 32));
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        field->setTextAlignment(c.alignment);
        field->setPlaceholder("Wanted");
        canvas->addSubview(field);
        auto window = UITestEnvironment::showInWindow(canvas);
        ASSERT_TRUE(field->becomeFirstResponder());
        const UIRenderedPicture picture = UISnapshotView(*canvas, 2, std::string("empty-field-caret-") + c.name);
        // The band leaves out 3 points at the sides of the field and 4 at the top and bottom, so
        // that the grey outline is not taken for ink.
        const WidgetFieldColumns columns = widgetFieldColumns(picture, CGRectMake(13, 14, 294, 24));
        ASSERT_FALSE(columns.caret.empty()) << "the caret shows";
        ASSERT_FALSE(columns.ink.empty()) << "the placeholder shows";
        // Comparing the doubles with == is exact here, since both lists take their x from the same
        // loop, in steps of 0.5 from 13.
        for (double x : columns.caret)
            EXPECT_TRUE(std::find(columns.ink.begin(), columns.ink.end(), x) == columns.ink.end())
                << "caret and placeholder share the column at " << x;
        if (c.alignment == NSTextAlignmentRight) EXPECT_GT(columns.caret.front(), columns.ink.back()) << "after the last letter";
        else EXPECT_LT(columns.caret.back(), columns.ink.front()) << "before the first letter";

        // Typing puts the first letter where the caret stood and the caret after it.
        if (c.alignment != NSTextAlignmentLeft) continue;
        field->insertText("W");
        const WidgetFieldColumns typed = widgetFieldColumns(UISnapshotView(*canvas, 2, "field-typed"), CGRectMake(13, 14, 294, 24));
        ASSERT_FALSE(typed.caret.empty());
        EXPECT_GE(typed.caret.front(), 17 + field->font()->widthOfText("W"));
    }
}

// The caret stands where the text lays out its byte, the selection behind the bytes it holds: in
// left-to-right text after the letters before it, in right-to-left text at the run's left end after typing.
TEST_F(UIWidgetsDrawing, TheCaretAndTheSelectionStandWhereTheTextLaysThemOut) {
    auto canvas = widgetCanvas(320, 52);
    canvas->setTintColor(UIColor::systemTintColor());
    auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 300, 32));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    canvas->addSubview(field);
    auto window = UITestEnvironment::showInWindow(canvas);
    ASSERT_TRUE(field->becomeFirstResponder());
    const CGRect inner = CGRectMake(13, 14, 294, 24);

    field->insertText("abcdef");
    // The insertion leaves the caret at the end. Going to the start and two steps forward puts it
    // between b and c, and false moves it without selecting.
    field->moveCaret(UITextCaretMove::ToStart, false);
    field->moveCaret(UITextCaretMove::Forward, false);
    field->moveCaret(UITextCaretMove::Forward, false);
    const WidgetFieldColumns inside = widgetFieldColumns(UISnapshotView(*canvas, 2, "field-caret-inside"), inner);
    ASSERT_FALSE(inside.caret.empty());
    const double afterAB = 17 + field->font()->widthOfText("ab");
    EXPECT_GE(inside.caret.front(), afterAB - 1);
    EXPECT_LE(inside.caret.back(), afterAB + 4);

    // With true the selection's start stays after b while the caret moves on, so two steps select
    // c and d.
    field->moveCaret(UITextCaretMove::Forward, true);
    field->moveCaret(UITextCaretMove::Forward, true);
    const UIRenderedPicture selected = UISnapshotView(*canvas, 2, "field-selection");
    const double afterABCD = 17 + field->font()->widthOfText("abcd");
    // The strip keeps 2 points clear of each end of the selection, hence the 4 off its width, so
    // that neither the caret nor a blended edge decides the result. The next strip likewise stops
    // at afterAB - 2.
    EXPECT_TRUE(widgetShows(selected, CGRectMake(afterAB + 2, 16, afterABCD - afterAB - 4, 2), {179, 215, 255}, 30))
        << "the selection's tint lies behind c and d";
    EXPECT_FALSE(widgetShows(selected, CGRectMake(17, 16, afterAB - 19, 2), {179, 215, 255}, 30)) << "and not behind a and b";

    // The Latin letters go first, so that the right-to-left word is the whole text and its place
    // does not depend on them.
    field->setText("");
    field->insertText("\u05E9\u05DC\u05D5\u05DD");  // a Hebrew word
    const WidgetFieldColumns hebrew = widgetFieldColumns(UISnapshotView(*canvas, 2, "field-caret-right-to-left"), inner);
    ASSERT_FALSE(hebrew.caret.empty());
    ASSERT_FALSE(hebrew.ink.empty());
    EXPECT_LT(hebrew.caret.back(), hebrew.ink.front()) << "the word's end is its left edge";
    // The two checks together keep the caret within the 6 points to the left of the word's ink.
    EXPECT_GT(hebrew.caret.front(), hebrew.ink.front() - 6) << "right beside it";
}

struct WidgetRows : UITableViewDataSource {
    long numberOfRowsInSection(UITableView&, long) override { return 20; }
    UITableViewCellPtr cellForRowAtIndexPath(UITableView& table, const NSIndexPath& path) override {
        // A dequeued cell may have shown another row before, so its text is set on every call. The
        // result is used unchecked: the identifier must be registered before the table asks for
        // its cells.
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }
};

struct WidgetItems : UICollectionViewDataSource {
    long numberOfItemsInSection(UICollectionView&, long) override { return 60; }
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& path) override {
        auto cell = view.dequeueReusableCellWithReuseIdentifier("item", path);
        // Even items are blue and odd ones red, so a single pixel tells the two kinds apart. The
        // colour is set on every call because a reused cell still has its old one.
        cell->contentView()->setBackgroundColor(path.item() % 2 ? UIColor::redColor() : UIColor::blueColor());
        return cell;
    }
};

TEST_F(UIWidgetsDrawing, TablesAndCollectionsDrawTheVisibleCellsAtTheirOffset) {
    auto canvas = widgetCanvas(320, 400);
    auto rows = std::make_shared<WidgetRows>();
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200), UITableViewStylePlain);
    table->registerCellFactory(
        "row", [](const std::string& identifier) { return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, identifier); });
    table->setRowHeight(44);
    table->setDataSource(rows);
    canvas->addSubview(table);

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    // Three items and two gaps take 3 * 100 + 2 * 10 = 320, exactly the collection's width, so a
    // line holds three.
    layout->setItemSize({100, 100});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    auto items = std::make_shared<WidgetItems>();
    auto collection = std::make_shared<UICollectionView>(CGRectMake(0, 200, 320, 200), layout);
    collection->registerCellFactory("item", [] { return std::make_shared<UICollectionViewCell>(); });
    collection->setDataSource(items);
    canvas->addSubview(collection);
    auto window = UITestEnvironment::showInWindow(canvas);

    UIRenderedPicture picture = UISnapshotView(*canvas, 2, "lists");
    EXPECT_TRUE(widgetShows(picture, CGRectMake(10, 0, 100, 44), {0, 0, 0}, 60));
    EXPECT_TRUE(widgetShows(picture, CGRectMake(10, 44, 100, 44), {0, 0, 0}, 60));
    // Item 0 covers x from 0 to 100 and item 1 from 110 to 210, in a line from y = 200 to 300. The
    // two readings are at their centres.
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 50, 250), kWidgetBlue));
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 160, 250), kWidgetRed));
    // Scrolled down by a line of items, the next line shows where the first was.
    collection->setContentOffset({0, 110});
    collection->layoutIfNeeded();
    picture = UISnapshotView(*canvas, 2, "lists-scrolled");
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 50, 250), kWidgetRed));
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 160, 250), kWidgetBlue));
}

TEST_F(UIWidgetsDrawing, AlertsAndActionSheetsShowOverADimmedScreen) {
    auto back = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    // White behind the dialogs makes the dimming measurable: the expected 153 is 255 * 0.6.
    back->setBackgroundColor(UIColor::whiteColor());
    back->makeKeyAndVisible();
    auto alert = std::make_shared<UIAlertView>("Remove video?", "It is removed from this phone only.",
                                               std::weak_ptr<UIAlertViewDelegate>(), "Cancel",
                                               std::vector<std::string>{"Remove"});
    alert->show();
    const UIRenderedPicture picture = UISnapshotScreen(2, "alert");
    EXPECT_TRUE(widgetNear(widgetPixel(picture, 5, 100), {153, 153, 153}, 10));
    const CGRect panel = alert->frame();
    EXPECT_LT(panel.size.width, UIScreen::mainScreen()->bounds().size.width);
    EXPECT_TRUE(widgetNear(widgetPixel(picture, CGRectGetMidX(panel), panel.origin.y + 4), {247, 247, 247}, 10));
    EXPECT_TRUE(widgetShows(picture, CGRectMake(panel.origin.x, CGRectGetMaxY(panel) - 44, panel.size.width, 44), kWidgetTint));
    // The alert has to be gone before the sheet opens, so that the second reading at (5, 100)
    // shows the sheet's dimming alone.
    alert->dismissWithClickedButtonIndex(0, false);

    auto sheet = std::make_shared<UIActionSheet>("Share", std::weak_ptr<UIActionSheetDelegate>(), "Cancel", "Delete",
                                                 std::vector<std::string>{"Mail"});
    sheet->showInView(back);
    const UIRenderedPicture sheetPicture = UISnapshotScreen(2, "action-sheet");
    const CGRect sheetFrame = sheet->frame();
    EXPECT_NEAR(CGRectGetMaxY(sheetFrame), UIScreen::mainScreen()->bounds().size.height - 8, 0.5);
    // Red is for the destructive button, Delete, and the tint for the others, so both colours must
    // appear in one sheet.
    EXPECT_TRUE(widgetShows(sheetPicture, sheetFrame, kWidgetRed));
    EXPECT_TRUE(widgetShows(sheetPicture, sheetFrame, kWidgetTint));
    EXPECT_TRUE(widgetNear(widgetPixel(sheetPicture, 5, 100), {153, 153, 153}, 10));
    sheet->dismissWithClickedButtonIndex(0, false);
}

TEST_F(UIWidgetsDrawing, ASearchBarsCancelButtonShowsBesideANarrowerFieldAndTellsTheDelegate) {
    struct CancelCounter : UISearchBarDelegate {
        int cancels = 0;
        void searchBarCancelButtonClicked(UISearchBar&) override { ++cancels; }
    };
    auto counter = std::make_shared<CancelCounter>();
    auto canvas = widgetCanvas(320, 44);
    // The cancel title is searched for in white; on a white canvas that search would succeed with
    // no title drawn at all.
    canvas->setBackgroundColor(UIColor::blackColor());
    auto bar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 320, 44));
    bar->setSearchBarStyle(UISearchBarStyleMinimal);
    bar->setDelegate(counter);
    canvas->addSubview(bar);
    bar->layoutIfNeeded();
    // Frames settle during layout, so each change to the bar is followed by layoutIfNeeded before
    // they are read. This width is the measure for the narrowed field and for the restored one.
    const double fullWidth = bar->textField()->frame().size.width;
    EXPECT_TRUE(bar->cancelButton()->isHidden());

    bar->setShowsCancelButton(true);
    bar->layoutIfNeeded();
    const CGRect cancel = bar->cancelButton()->frame();
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    EXPECT_LT(bar->textField()->frame().size.width, fullWidth);
    // The field may touch the button but not run under it, and the button has to end inside the
    // bar's 320 points.
    EXPECT_LE(CGRectGetMaxX(bar->textField()->frame()), cancel.origin.x);
    EXPECT_LE(CGRectGetMaxX(cancel), 320);
    const UIRenderedPicture picture = UISnapshotView(*canvas, 2, "search-bar-cancel");
    EXPECT_TRUE(widgetShows(picture, bar->cancelButton()->convertRectToView(bar->cancelButton()->titleLabel()->frame(), canvas.get()), kWidgetWhite));
    // Sends the button's event directly, with no touch involved, and the delegate must have been
    // called by the time this returns.
    bar->cancelButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(counter->cancels, 1);

    bar->setShowsCancelButton(false);
    bar->layoutIfNeeded();
    EXPECT_TRUE(bar->cancelButton()->isHidden());
    // The widths are compared exactly: hiding the button has to give back all the room it took.
    EXPECT_EQ(bar->textField()->frame().size.width, fullWidth);
}

}  // namespace
