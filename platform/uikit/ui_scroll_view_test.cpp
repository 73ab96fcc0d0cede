#include "platform/uikit/ui_scroll_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_view_controller.h"
#include "tests/support/ui_test_environment.h"

namespace {

struct ScrollRecorder : UIScrollViewDelegate {
    void scrollViewDidEndDragging(UIScrollView&, bool willDecelerate) override {
        log.push_back(willDecelerate ? "end-drag:decelerate" : "end-drag");
    }
    void scrollViewDidEndDecelerating(UIScrollView&) override { log.push_back("rest"); }
    std::vector<std::string> log;
};

class ScrollViewTest : public ::testing::Test {
protected:
    ScrollViewTest() {
        scroll->setContentSize(CGSizeMake(4 * 320, 200));
        scroll->setDelegate(recorder);
        window = UITestEnvironment::showInWindow(scroll);
    }
    // A finger dragged leftwards across the scroll view by the given share of a page.
    void drag(double pages) {
        auto app = UIApplication::sharedApplication();
        app->beginTouchAtPoint(CGPointMake(300, 300));
        for (int step = 1; step <= 10; ++step) app->moveTouchToPoint(CGPointMake(300 - step * pages * 32, 300));
        app->endTouch();
        UITestEnvironment::advance(0.1);
    }

    UITestEnvironment environment{"scroll-view"};
    std::shared_ptr<UIScrollView> scroll = std::make_shared<UIScrollView>(CGRectMake(0, 200, 320, 200));
    std::shared_ptr<ScrollRecorder> recorder = std::make_shared<ScrollRecorder>();
    UIWindowPtr window;
};

TEST_F(ScrollViewTest, APagingScrollViewRestsOnTheNearestPageWithinItsContent) {
    scroll->setPagingEnabled(true);
    struct Case {
        double startPage, draggedPages, restingPage;
    };
    for (const Case& c : std::vector<Case>{{0, 0.4, 0}, {0, 0.6, 1}, {1, 0.45, 1}, {2, 0.8, 3}, {3, 0.7, 3}}) {
        SCOPED_TRACE(std::to_string(c.startPage) + " + " + std::to_string(c.draggedPages));
        scroll->setContentOffset(CGPointMake(c.startPage * 320, 0));
        recorder->log.clear();
        drag(c.draggedPages);
        EXPECT_EQ(scroll->contentOffset(), CGPointMake(c.restingPage * 320, 0));
        EXPECT_EQ(recorder->log, (std::vector<std::string>{"end-drag:decelerate", "rest"}));
    }
}

TEST_F(ScrollViewTest, WithoutPagingADragStaysWhereTheFingerLeftIt) {
    drag(0.6);
    EXPECT_NEAR(scroll->contentOffset().x, 0.6 * 320, 1);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"end-drag"}));
}

// The content follows only along the axes it extends on, and a drag past an end springs back to it
// (with the insets counted).
TEST_F(ScrollViewTest, ADragMovesAlongTheContentAndSpringsBackFromItsEnds) {
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint(CGPointMake(300, 300));
    app->moveTouchToPoint(CGPointMake(250, 260));
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(50, 0)) << "the content is as high as the view: no vertical move";
    app->endTouch();

    scroll->setContentOffset(CGPointMake(2.5 * 320, 0));
    drag(1);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(3 * 320, 0)) << "back to the last page's edge";
    scroll->setContentInset(UIEdgeInsetsMake(0, 15, 0, 13));
    drag(-5);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(-15, 0)) << "back to the leading inset";
    drag(8);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(3 * 320 + 13, 0)) << "back to the trailing inset";
}

TEST_F(ScrollViewTest, ScrollingARectangleIntoViewMovesAsLittleAsNeededWithinTheContent) {
    struct Case {
        double startX;
        CGRect rect;
        double endX;
    };
    for (const Case& c : std::vector<Case>{{0, CGRectMake(100, 0, 50, 50), 0},       // already visible
                                           {0, CGRectMake(600, 0, 100, 50), 380},    // right edge shown
                                           {640, CGRectMake(100, 0, 50, 50), 100},   // left edge shown
                                           {0, CGRectMake(1200, 0, 400, 50), 960}}) {  // no further than the content
        SCOPED_TRACE(NSStringFromCGRect(c.rect));
        scroll->setContentOffset(CGPointMake(c.startX, 0));
        scroll->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(scroll->contentOffset(), CGPointMake(c.endX, 0));
    }
}

// Turned with the screen to landscape (the interface's x along the portrait screen's y), the content
// follows the finger along the interface's axes.
TEST_F(ScrollViewTest, TurnedToLandscapeADragMovesTheContentAlongTheTurnedAxes) {
    scroll->removeFromSuperview();
    auto turned = std::make_shared<UIView>(CGRectMake(0, 0, 568, 320));
    turned->setTransform(CGAffineTransformMake(0, 1, -1, 0, 0, 0));
    turned->setCenter(CGPointMake(160, 284));
    scroll->setFrame(CGRectMake(0, 0, 568, 320));
    turned->addSubview(scroll);
    auto shown = UITestEnvironment::showInWindow(turned);
    // Leftwards in landscape is upwards on the portrait screen.
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint(CGPointMake(160, 400));
    for (int step = 1; step <= 10; ++step) app->moveTouchToPoint(CGPointMake(160, 400 - step * 20));
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(200, 0));
    app->endTouch();
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(200, 0));
}

// A finger that moves off a button inside the scroll view at once drags the content, along the axes
// it scrolls on: the button's touch is cancelled. Held first, or moved across the content, the touch
// stays the button's.
TEST_F(ScrollViewTest, AFingerMovingOffAButtonAtOnceDragsTheContent) {
    scroll->setContentSize(CGSizeMake(320, 600));
    auto button = std::make_shared<UIButton>(CGRectMake(0, 50, 320, 44));
    scroll->addSubview(button);
    std::vector<std::string> events;
    button->addAction([&](UIControl&, UIEvent*) { events.push_back("inside"); }, UIControlEventTouchUpInside);
    button->addAction([&](UIControl&, UIEvent*) { events.push_back("cancel"); }, UIControlEventTouchCancel);
    auto app = UIApplication::sharedApplication();
    const auto dragUp = [&](double holdFirst, double dx, double dy) {
        scroll->setContentOffset(CGPointZero);
        events.clear();
        app->beginTouchAtPoint(CGPointMake(160, 272));
        UITestEnvironment::advance(holdFirst);
        for (int step = 1; step <= 10; ++step) app->moveTouchToPoint(CGPointMake(160 + step * dx, 272 + step * dy));
        app->endTouch();
    };
    dragUp(0.02, 0, -10);
    EXPECT_NEAR(scroll->contentOffset().y, 100, 10) << "the content follows";
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});
    dragUp(0.3, 0, -10);
    EXPECT_EQ(scroll->contentOffset(), CGPointZero) << "a press held first stays the button's";
    EXPECT_TRUE(events.empty() || events.front() != "cancel");
    dragUp(0.02, -10, 0);
    EXPECT_EQ(scroll->contentOffset(), CGPointZero) << "the content does not extend sideways";
    EXPECT_TRUE(events.empty() || events.front() != "cancel");
}

// A drag on the view of a screen inside the scroll view goes on from the screen to the view's superview,
// so the content scrolls under it as under any other view.
TEST_F(ScrollViewTest, ADragOnAScreensViewInsideMovesTheContent) {
    scroll->setContentSize(CGSizeMake(320, 600));
    auto panel = std::make_shared<UIViewController>();
    panel->setView(std::make_shared<UIView>(CGRectMake(0, 0, 320, 600)));
    scroll->addSubview(panel->view());
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint(CGPointMake(160, 372));
    for (int step = 1; step <= 10; ++step) app->moveTouchToPoint(CGPointMake(160, 372 - step * 10));
    app->endTouch();
    EXPECT_NEAR(scroll->contentOffset().y, 100, 10);
}

}  // namespace
