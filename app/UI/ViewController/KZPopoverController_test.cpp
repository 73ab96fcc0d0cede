/*
 * Drives popovers both through the helper functions that work by content screen and through the
 * controller itself, checking placement, taps, reports and teardown. The fixture first shows a
 * presenting screen with an anchor button, since the panel's frame follows from the button's place
 * on screen. The helpers find a popover by the screen it contains, so the tests look it up again
 * after a dismissal to see that it is gone. Where a dismissal is animated, the main run loop must
 * be drained before its end state can be checked; unanimated calls are checked at once.
 */
#include "app/UI/ViewController/KZPopoverController.h"

#include <gtest/gtest.h>

#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

// Serves as content and as presenting screen alike, so one counter type shows which of the two was
// told of a removal and how often.
class HookedScreen : public KZViewController, public KZPopoverRemovedHook {
public:
    void popoverRemoved() override { ++removed; }
    int removed = 0;
};

// Stands for a popover's own delegate; its count is compared with the presenting screen's to see
// which of them got the report.
struct DismissalRecorder : KZPopoverControllerDelegate {
    void popoverControllerDidDismissPopover(KZPopoverController&) override { ++dismissed; }
    int dismissed = 0;
};

class PopoverTest : public ::testing::Test {
protected:
    // The window is key before a popover takes that role, so a test can see the role come back.
    // The layout pass comes last, once the button is in the tree, so that its rectangle can be
    // converted to the popover's window.
    PopoverTest() {
        window->setRootViewController(presenting);
        window->makeKeyAndVisible();
        presenting->view()->addSubview(button);
        window->layoutIfNeeded();
    }
    // A new screen per call, with a fixed popover size of 200 by 100 from which the expected panel
    // frames are derived.
    std::shared_ptr<HookedScreen> content() {
        auto screen = std::make_shared<HookedScreen>();
        screen->setContentSizeForViewInPopover({200, 100});
        return screen;
    }
    // Members are built in the order of declaration, so the environment exists before the screens,
    // window and button and outlives them.
    UITestEnvironment environment{"popovers"};
    std::shared_ptr<HookedScreen> presenting = std::make_shared<HookedScreen>();
    UIWindowPtr window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    UIViewPtr button = std::make_shared<UIView>(CGRectMake(140, 200, 40, 30));
};

// Follows one animated popover from presentation to teardown. The two taps are 5 and 15 points
// right of the panel, one on each side of the distance at which a tap counts as outside.
TEST_F(PopoverTest, ATapJustOutsideKeepsItAFartherOneDismissesItAndCancelsTheFilter) {
    auto shown = content();
    presentPopoverWithViewController(presenting, shown, button->bounds(), button, true);
    auto popover = popoverContainingViewController(shown.get());
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->isPopoverVisible());
    auto popoverWindow = KZPopoverController::windowForTableKey(popover->windowTableKey());
    ASSERT_TRUE(popoverWindow);
    EXPECT_TRUE(popoverWindow->isKeyWindow());
    // Room above comes first: the arrow points down at the button.
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
    const CGRect panel = popover->rootView()->popoverBackgroundView()->frame();
    // The panel is centred on the button: 140 + 20 = 160, less half of 200 gives x 60. Its bottom,
    // 82 + 118, meets the button's top at 200, and its height is 18 more than the content's 100.
    EXPECT_EQ(panel, CGRectMake(60, 82, 200, 118));
    EXPECT_EQ(shown->parentViewController(), popover);
    EXPECT_EQ(popover->rootView()->alpha(), 1);

    auto tracker = KZEventTracker::sharedTracker();
    // Leaves one pending filter record for the shown screen. It must survive the near tap and be
    // gone after the far one.
    tracker->beginFilterWithDisplayOptionsViewController(shown, std::nullopt);
    auto app = UIApplication::sharedApplication();
    app->tapAtPoint({CGRectGetMaxX(panel) + 5, CGRectGetMidY(panel)});
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(tracker->pendingFilterActions().records().size(), 1u);

    app->tapAtPoint({CGRectGetMaxX(panel) + 15, CGRectGetMidY(panel)});
    // Checked before the run loop is drained: the pending choice is dropped as the tap is handled,
    // not when the fade ends.
    EXPECT_TRUE(tracker->pendingFilterActions().records().empty());
    // The view's alpha takes its final value when the animation starts, so 0 here does not mean
    // that the fade is over; the popover stops being visible after the drain.
    EXPECT_EQ(popover->rootView()->alpha(), 0);  // fading out
    EXPECT_EQ(popover->rootView()->layer()->animationForKey("opacity")->duration(), 0.25);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(popoverWindow->isHidden());
    EXPECT_EQ(KZPopoverController::windowForTableKey(popover->windowTableKey()), nullptr);
    EXPECT_EQ(shown->parentViewController(), nullptr);
    // Without a delegate of its own the popover reports to the presenting screen, and the content
    // screen is told as well, each of them once.
    EXPECT_EQ(shown->removed, 1);
    EXPECT_EQ(presenting->removed, 1);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(popoverContainingViewController(shown.get()), nullptr);
}

// Presenting a screen that is already in a popover keeps the existing one. After a removal the
// same screen gets a new controller; first still holds the old one, so the two pointers can't be
// equal by reuse of an address.
TEST_F(PopoverTest, OnePopoverPerContentScreenAgainAfterItsDismissal) {
    auto shown = content();
    presentPopoverWithViewController(presenting, shown, button->bounds(), button, false);
    auto first = popoverContainingViewController(shown.get());
    presentPopoverWithViewController(presenting, shown, button->bounds(), button, false);
    EXPECT_EQ(popoverContainingViewController(shown.get()), first);
    // The fixture's window and one popover window: the second call added none.
    EXPECT_EQ(UIApplication::sharedApplication()->windows().size(), 2u);
    removePopoverContainingViewController(presenting, shown, false);
    EXPECT_EQ(popoverContainingViewController(shown.get()), nullptr);
    presentPopoverWithViewController(presenting, shown, button->bounds(), button, false);
    auto second = popoverContainingViewController(shown.get());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isPopoverVisible());
    // A null content screen must neither remove nor replace the popover that is showing.
    removePopoverContainingViewController(presenting, nullptr, false);  // nothing to remove
    presentPopoverWithViewController(presenting, nullptr, button->bounds(), button, false);
    EXPECT_TRUE(second->isPopoverVisible());
    removePopoverContainingViewController(presenting, shown, false);
}

// The cap of 308 applies to a size taken from the content on the phone: 500 becomes 308. On the
// tablet 500 stays, and a height of 400 set on the popover itself stays even on the phone.
TEST_F(PopoverTest, ContentSizeCapsAt308PointsOnThePhone) {
    const struct {
        UIUserInterfaceIdiom idiom;
        CGSize given;
        CGSize wanted;
        CGSize used;
    } cases[] = {
        {UIUserInterfaceIdiom::Phone, CGSizeZero, {320, 500}, {320, 308}},
        {UIUserInterfaceIdiom::Pad, CGSizeZero, {320, 500}, {320, 500}},
        {UIUserInterfaceIdiom::Phone, {100, 400}, {320, 500}, {100, 400}},
    };
    for (const auto& c : cases) {
        environment.setIdiom(c.idiom);
        auto shown = std::make_shared<UIViewController>();
        shown->setContentSizeForViewInPopover(c.wanted);
        auto popover = std::make_shared<KZPopoverController>(shown);
        // Has to come before the presentation, which falls back on the content's size when this
        // one is zero.
        popover->setPopoverContentSize(c.given);
        popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, UIInterfaceOrientationMaskAll, false);
        EXPECT_EQ(popover->popoverContentSize(), c.used);
        popover->dismissPopoverAnimated(false);
    }
}

TEST_F(PopoverTest, WithoutContentNothingShowsAndDismissingAHiddenPopoverCompletesAtOnce) {
    auto empty = std::make_shared<KZPopoverController>();
    empty->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, UIInterfaceOrientationMaskAll, true);
    EXPECT_FALSE(empty->isPopoverVisible());
    EXPECT_EQ(empty->popoverArrowDirection(), UIPopoverArrowDirectionUnknown);
    bool completed = false;
    // The completion captures a local by reference and is checked on the next line, so it has to
    // run within the call even though animation was asked for.
    empty->dismissPopoverAnimated(true, [&] { completed = true; });
    EXPECT_TRUE(completed);

    // Its own delegate is told instead of the presenting screen.
    auto recorder = std::make_shared<DismissalRecorder>();
    auto shown = content();
    auto popover = std::make_shared<KZPopoverController>(shown);
    popover->setDelegate(recorder);
    popover->setDelegate2(presenting);
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, UIInterfaceOrientationMaskPortrait,
                                    false);
    // The mask given at presentation becomes the supported one, so a portrait popover refuses to
    // rotate to landscape.
    EXPECT_EQ(popover->supportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);
    EXPECT_FALSE(popover->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
    // The flag is still true from the first completion; this one clears it, which proves that it
    // ran too.
    popover->dismissPopoverAnimated(false, [&] { completed = false; });
    EXPECT_FALSE(completed);
    EXPECT_EQ(recorder->dismissed, 1);
    EXPECT_EQ(presenting->removed, 0);
}

// The first half reads the root view's recorded drawing, the second moves the anchor up until the
// panel no longer has its full height.
TEST_F(PopoverTest, TheVeilLeavesAHoleOverTheAnchorAndTheStatusBarIsKeptFree) {
    auto panel = KZPopoverBackgroundView::defaultPopoverBackgroundView();
    panel->setVeilColor(UIColor::colorWithWhite(0, 0.5));
    auto shown = content();
    presentPopoverWithViewController(presenting, shown, button->bounds(), button, CGSizeZero,
                                     UIPopoverArrowDirectionDown, panel, false);
    auto popover = popoverContainingViewController(shown.get());
    auto root = popover->rootView();
    root->displayIfNeeded();
    ASSERT_TRUE(root->lastDrawing());
    const auto& ops = root->lastDrawing()->operations();
    // The order matters: the veil fills the whole root view first, then the anchor's rectangle is
    // cleared out of it. The other way round the veil would cover the hole.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].rect, root->bounds());
    EXPECT_EQ(*ops[0].color, (CGColor{0, 0, 0, 0.5}));
    EXPECT_EQ(ops[1].rect, CGRectMake(140, 200, 40, 30));
    EXPECT_EQ(ops[1].blendMode, CGBlendMode::Clear);
    // Arrow down: above the anchor, within the margins below the status bar.
    EXPECT_EQ(panel->frame(), CGRectMake(60, 82, 200, 118));
    button->setFrame(CGRectMake(140, 60, 40, 30));
    // The button lives in the other window, so the root view is asked for a new layout by hand.
    // From the button's top at 60 up to the limit at 28 there are 32 points left for the panel.
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), CGRectMake(60, 28, 200, 32));  // cut at 20 + 8
}

// The cast button keeps its popover controller: the popover must not keep the button in turn.
TEST_F(PopoverTest, APopoverLetsItsAnchorGo) {
    auto anchor = std::make_shared<UIView>(CGRectMake(20, 200, 40, 30));
    presenting->view()->addSubview(anchor);
    auto popover = std::make_shared<KZPopoverController>(content());
    popover->presentPopoverFromRect(anchor->bounds(), anchor, UIPopoverArrowDirectionAny, UIInterfaceOrientationMaskAll, false);
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->rootView()->anchorView(), anchor);
    popover->dismissPopoverAnimated(false);
    // The popover controller stays alive to the end of the test. Once the superview and the local
    // pointer have let go, an expired weak pointer shows that the popover holds no strong
    // reference, and the anchor's rectangle falls back to zero.
    const std::weak_ptr<UIView> gone = anchor;
    anchor->removeFromSuperview();
    anchor.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(popover->rootView()->anchorRectInRootView(), CGRectZero);
}

}  // namespace
