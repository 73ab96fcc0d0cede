/*
 * Checks the panel's defaults, size sums, choice of side, placement, outline points and content
 * frame against fixed numbers. The placement tests call positionRelativeToRect directly, with no
 * root view; those that look at the stored outline or the content's frame also force a layout
 * pass, because positioning alone only requests one.
 */
#include "app/UI/View/KZPopoverBackgroundView.h"

#include <gtest/gtest.h>

#include "tests/support/ui_test_environment.h"

namespace {

// The panel has no margins, border or insets, so content of 300 x 200 gives 300 x 218 with an
// arrow above or below and 318 x 200 with one at the side.
std::shared_ptr<KZPopoverBackgroundView> panelWithContent(double width, double height) {
    auto panel = std::make_shared<KZPopoverBackgroundView>();
    panel->setPopoverContentSize({width, height});
    return panel;
}

class PopoverPanelTest : public ::testing::Test {
protected:
    // Built anew for each test, since the framework creates a fresh fixture object every time.
    UITestEnvironment environment{"popover-panel"};
};

TEST_F(PopoverPanelTest, ANewPanelFillsItsShapeWithTheLightGrey) {
    auto panel = std::make_shared<KZPopoverBackgroundView>();
    EXPECT_TRUE(std::dynamic_pointer_cast<CAShapeLayer>(panel->layer()));
    EXPECT_EQ(*panel->shapeLayer().fillColor(), (CGColor{0.95, 0.95, 0.95, 1}));
    EXPECT_EQ(panel->shapeLayer().strokeColor(), nullptr);
    EXPECT_EQ(panel->shapeLayer().lineWidth(), 0);
    EXPECT_EQ(panel->contentMode(), UIViewContentModeRedraw);
    EXPECT_EQ(panel->presentedArrowDirection(), UIPopoverArrowDirectionUnknown);
    // The colour must reach both the layer's fill and the getter, which reads the panel's own
    // field.
    panel->setBackgroundColor(UIColor::redColor());
    EXPECT_EQ(*panel->shapeLayer().fillColor(), (CGColor{1, 0, 0, 1}));
    EXPECT_TRUE(UIColorsEqual(panel->backgroundColor(), UIColor::redColor()));
    auto standard = KZPopoverBackgroundView::defaultPopoverBackgroundView();
    EXPECT_EQ(standard->layer()->shadowOpacity(), 0.8);
    EXPECT_EQ(standard->layer()->shadowRadius(), 10);
    EXPECT_EQ(standard->layer()->shadowOffset(), CGSizeZero);
    EXPECT_EQ(standard->popoverLayoutMargins(), UIEdgeInsetsMake(8, 8, 8, 8));
}

TEST_F(PopoverPanelTest, SizesAddInsetsADrawnBorderAndTheArrow) {
    auto panel = panelWithContent(300, 200);
    panel->setContentViewInsets(UIEdgeInsetsMake(1, 2, 3, 4));
    // Width 300 + 2 + 4 = 306; height 200 + 1 + 3 + 18 for the arrow = 222. In the next check the
    // 18 moves to the width.
    EXPECT_EQ(panel->sizeThatFitsForArrowDirection({}, UIPopoverArrowDirectionUp), (CGSize{306, 222}));
    EXPECT_EQ(panel->sizeThatFitsForArrowDirection({}, UIPopoverArrowDirectionRight), (CGSize{324, 204}));
    // Any is a combined mask and names no edge, so the arrow's height is left out.
    EXPECT_EQ(panel->sizeThatFitsForArrowDirection({}, UIPopoverArrowDirectionAny), (CGSize{306, 204}));
    panel->setBorderColor(UIColor::blackColor());  // a colour without a width draws no border
    EXPECT_EQ(panel->sizeThatFitsForArrowDirection({}, UIPopoverArrowDirectionAny), (CGSize{306, 204}));
    panel->setBorderWidth(2);
    EXPECT_EQ(panel->sizeThatFitsForArrowDirection({}, UIPopoverArrowDirectionAny), (CGSize{310, 208}));
    EXPECT_EQ(panel->shapeLayer().lineWidth(), 2);
    // The width is still 2, but without a colour it no longer counts.
    panel->setBorderColor(nullptr);
    EXPECT_EQ(panel->sizeThatFitsForArrowDirection({}, UIPopoverArrowDirectionAny), (CGSize{306, 204}));
}

TEST_F(PopoverPanelTest, DirectionAndPlacementByTheRoomAroundTheAnchor) {
    // In the third case the centred panel would span x = 160 to 460 and y = -38 to 180; it slides
    // 140 left and loses the 38 above the constraint. In the fifth, a panel 200 high centred on y
    // = 30 starts at -70, so it moves down 70 and the offset is -70. In the last, 190 to the right
    // is too little for a width of 318, while 600 to the left is enough.
    const struct {
        const char* name;
        UIPopoverArrowDirection permitted;
        CGRect constraint;
        CGRect anchor;
        UIPopoverArrowDirection direction;
        CGRect frame;
        double arrowOffset;
    } cases[] = {
        {"room below: arrow up, below the anchor", UIPopoverArrowDirectionAny, CGRectMake(0, 0, 320, 570),
         CGRectMake(150, 150, 20, 10), UIPopoverArrowDirectionUp, CGRectMake(10, 160, 300, 218), 0},
        {"room above comes first", UIPopoverArrowDirectionAny, CGRectMake(0, 0, 320, 570), CGRectMake(150, 400, 20, 10),
         UIPopoverArrowDirectionDown, CGRectMake(10, 182, 300, 218), 0},
        {"up and left permitted, no room: down anyway, slid left and cut", UIPopoverArrowDirectionUp | UIPopoverArrowDirectionLeft,
         CGRectMake(0, 0, 320, 200), CGRectMake(300, 180, 20, 20), UIPopoverArrowDirectionDown, CGRectMake(20, 0, 300, 180), 140},
        {"only up permitted: up although it does not fit", UIPopoverArrowDirectionUp, CGRectMake(0, 0, 320, 200),
         CGRectMake(150, 100, 20, 10), UIPopoverArrowDirectionUp, CGRectMake(10, 110, 300, 90), 0},
        {"room to the right, slid down", UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
         CGRectMake(0, 0, 800, 300), CGRectMake(100, 20, 10, 20), UIPopoverArrowDirectionLeft, CGRectMake(110, 0, 318, 200), -70},
        {"room to the left only", UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight, CGRectMake(0, 0, 800, 300),
         CGRectMake(600, 150, 10, 20), UIPopoverArrowDirectionRight, CGRectMake(282, 60, 318, 200), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = panelWithContent(300, 200);
        panel->setPermittedArrowDirections(c.permitted);
        // Direction, frame and offset are all settled by this call, so no layout pass is needed
        // before the checks.
        panel->positionRelativeToRect(c.anchor, c.constraint);
        EXPECT_EQ(panel->presentedArrowDirection(), c.direction);
        EXPECT_EQ(panel->frame(), c.frame);
        EXPECT_EQ(panel->arrowOffset(), c.arrowOffset);
    }
}

TEST_F(PopoverPanelTest, APanelWhollyOutsideTheConstraintGetsAnEmptyFrameInsideIt) {
    auto panel = panelWithContent(300, 200);
    panel->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
    // The anchor ends at y = 200, the constraint's bottom edge, so the panel would begin there
    // with nothing of it inside. Its corner (10, 200) is kept and its size becomes zero.
    panel->positionRelativeToRect(CGRectMake(150, 190, 20, 10), CGRectMake(0, 0, 320, 200));
    EXPECT_EQ(panel->frame(), CGRectMake(10, 200, 0, 0));
}

TEST_F(PopoverPanelTest, NearAnEdgeTheArrowStaysHalfABaseFromTheCorner) {
    auto panel = KZPopoverBackgroundView::defaultPopoverBackgroundView();  // margins of 8
    panel->setPopoverContentSize({200, 100});
    // 20 points from the right edge of the screen: the panel slides left within the margins.
    panel->positionRelativeToRect(CGRectMake(290, 100, 10, 10), CGRectMake(0, 0, 320, 568));
    // The margins leave 8 to 312 across and 8 to 560 down. Above the anchor there is 92, too
    // little for a height of 118; below there is 450. Centred on x = 295 the panel would end at
    // 395, so it moves back 83, from 195 to 112.
    EXPECT_EQ(panel->presentedArrowDirection(), UIPopoverArrowDirectionUp);
    EXPECT_EQ(panel->frame(), CGRectMake(112, 110, 200, 118));
    EXPECT_EQ(panel->arrowOffset(), 83);
    panel->layoutIfNeeded();
    // The apex would be at 183 (under the anchor); it is held at 200 - 18.
    const auto points = panel->outlinePath()->points();
    ASSERT_EQ(points.size(), 7u);
    // The third point of an upward outline is the apex.
    EXPECT_EQ(points[2], (CGPoint{182, 0}));
    EXPECT_EQ(panel->layer()->shadowPath(), panel->outlinePath());
    EXPECT_EQ(panel->shapeLayer().path(), panel->outlinePath());
}

TEST_F(PopoverPanelTest, OutlinesOfEachDirection) {
    using P = std::vector<CGPoint>;
    // The offset counts from the middle of the edge: for Down, 50 + 10 puts the apex at 60. For
    // Left, 50 - 40 gives 10, which is raised to 18, so the arrow's base starts right at the
    // corner.
    const struct {
        UIPopoverArrowDirection direction;
        CGSize size;
        double offset;
        P points;
    } cases[] = {
        {UIPopoverArrowDirectionUp, {100, 60}, 0, P{{0, 18}, {32, 18}, {50, 0}, {68, 18}, {99, 18}, {99, 59}, {0, 59}}},
        {UIPopoverArrowDirectionDown, {100, 60}, 10, P{{0, 0}, {99, 0}, {99, 42}, {78, 42}, {60, 59}, {42, 42}, {0, 42}}},
        {UIPopoverArrowDirectionLeft, {60, 100}, -40, P{{18, 0}, {59, 0}, {59, 99}, {18, 99}, {18, 36}, {0, 18}, {18, 0}}},
        {UIPopoverArrowDirectionRight, {60, 100}, 0, P{{0, 0}, {42, 0}, {42, 32}, {59, 50}, {42, 68}, {42, 99}, {0, 99}}},
        // An edge shorter than the base: the second limit wins.
        {UIPopoverArrowDirectionUp, {20, 60}, 0, P{{0, 18}, {-16, 18}, {2, 0}, {20, 18}, {19, 18}, {19, 59}, {0, 59}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        auto panel = panelWithContent(0, 0);
        panel->setPermittedArrowDirections(c.direction);
        // Done only to set the direction, which has no setter. The frame and offset it leaves are
        // replaced next, so those two calls must come after it.
        panel->positionRelativeToRect(CGRectMake(1000, 1000, 0, 0), CGRectMake(0, 0, 5000, 5000));
        panel->setFrame(CGRect{CGPointZero, c.size});
        panel->setArrowOffset(c.offset);
        const auto path = panel->createPopoverOutlinePath();
        ASSERT_EQ(path->subpaths().size(), 1u);
        EXPECT_TRUE(path->subpaths()[0].closed);
        EXPECT_EQ(path->points(), c.points);
    }
    // Never positioned, so its direction is still unknown and the outline has no points.
    auto unplaced = panelWithContent(10, 10);
    EXPECT_TRUE(CGPathIsEmpty(unplaced->createPopoverOutlinePath()));
}

TEST_F(PopoverPanelTest, TheContentFillsThePanelLessArrowBorderAndInsets) {
    auto panel = panelWithContent(100, 50);
    auto content = std::make_shared<UIView>();
    panel->setContentView(content);
    EXPECT_EQ(content->superview(), panel);
    panel->setBorderColor(UIColor::blackColor());
    panel->setBorderWidth(1);
    panel->setContentViewInsets(UIEdgeInsetsMake(2, 3, 4, 5));
    panel->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
    panel->positionRelativeToRect(CGRectMake(100, 0, 0, 0), CGRectMake(0, 0, 500, 500));
    panel->layoutIfNeeded();
    // Width 100 + 3 + 5 + 2 = 110; height 50 + 2 + 4 + 2 + 18 = 76, the 2 being the border on both
    // sides.
    EXPECT_EQ(panel->frame().size, (CGSize{110, 76}));
    // Left is border 1 + inset 3; top is arrow 18 + border 1 + inset 2. The size comes back to the
    // content size asked for.
    EXPECT_EQ(content->frame(), CGRectMake(4, 21, 100, 50));
    panel->setContentView(nullptr);
    EXPECT_EQ(content->superview(), nullptr);
}

}  // namespace
