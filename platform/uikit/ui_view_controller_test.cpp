/*
 * Exercises screens end to end: loading a view from a registered layout, appearance calls,
 * containment, modal presentation, navigation, rotation, touch delivery and storyboards. A
 * recording screen logs its callbacks as strings and takes its orientation answers from plain
 * fields, so a test sets the fields, drives a window or the application, then compares the log and
 * the view tree. Layouts and storyboards are registered by name outside the fixture, so the tests
 * that add them also take them out. Animated steps finish on a later turn or after the clock
 * moves, so those tests drain the main run loop or advance the clock before the final check.
 */
#include <gtest/gtest.h>

#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_storyboard.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_test_environment.h"

namespace {

// Logs callbacks in the order they arrive. The answers to the platform's questions are read from
// public fields at each call, so a test can change them while the screen is already shown.
class RecordingScreen : public UIViewController {
public:
    using UIViewController::UIViewController;
    // Consulted when the screen was built without a nib name, so a test has to set the field
    // before the first call of view().
    std::string defaultNibName() const override { return defaultNib; }
    void viewDidLoad() override { events.push_back("load"); }
    void viewWillAppear(bool) override { events.push_back("willAppear"); }
    void viewDidAppear(bool) override { events.push_back("didAppear"); }
    void viewWillDisappear(bool) override { events.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { events.push_back("didDisappear"); }
    // The target orientation's number goes into the entry, and the base call follows so that
    // children and a presented screen still hear of the rotation.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double d) override {
        events.push_back("willRotate" + std::to_string(o));
        UIViewController::willRotateToInterfaceOrientation(o, d);
    }
    // The number logged here is the orientation left behind, not the new one: a turn away from
    // portrait gives "didRotateFrom1".
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation o) override {
        events.push_back("didRotateFrom" + std::to_string(o));
        UIViewController::didRotateFromInterfaceOrientation(o);
    }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return mask; }
    bool shouldAutorotate() const override { return autorotates; }

    std::string defaultNib;
    UIInterfaceOrientationMask mask = UIInterfaceOrientationMaskAll;
    bool autorotates = true;
    UILabelPtr label;  // an outlet the layout connects
    std::vector<std::string> events;
};

// Counts awakeFromNib calls, so a test can tell that loading woke a layout's view exactly once.
class AwakeCounter : public UIView {
public:
    using UIView::UIView;
    void awakeFromNib() override { ++awakened; }
    int awakened = 0;
};

// The test framework builds a new fixture for each test, so every test starts with its own
// environment object.
class ScreenTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"uikit-screens"};
};

TEST_F(ScreenTest, TheViewComesFromTheLayoutOfItsNameAndIsConnectedToTheOwner) {
    // The builder plays the part of a nib file: it makes the views, connects them to the owner and
    // returns the top-level objects.
    UINib::registerNib("RecordingScreen", [](const NSObjectPtr& owner, const ValueDictionary&) {
        auto screen = std::dynamic_pointer_cast<RecordingScreen>(owner);
        auto root = std::make_shared<AwakeCounter>(CGRectMake(0, 0, 320, 480));
        auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 100, 20));
        root->addSubview(label);
        // The cast gives null for an owner of another type; the views are then still built and
        // returned, just not connected.
        if (screen) {
            screen->setView(root);
            screen->label = label;
        }
        return std::vector<NSObjectPtr>{root};
    });
    // Two routes to the same layout: the first screen has no nib name and falls back to its
    // default, the second is given the name directly.
    auto byDefault = std::make_shared<RecordingScreen>();
    byDefault->defaultNib = "RecordingScreen";
    auto byName = std::make_shared<RecordingScreen>("RecordingScreen");
    for (const auto& screen : {byDefault, byName}) {
        // Has to be asked before view(), since that call does the loading.
        EXPECT_FALSE(screen->isViewLoaded());
        ASSERT_TRUE(screen->view());
        EXPECT_EQ(screen->label->superview(), screen->view());
        EXPECT_EQ(std::dynamic_pointer_cast<AwakeCounter>(screen->view())->awakened, 1);
        // Loading alone brings no appearance calls, because the view is in no window yet.
        EXPECT_EQ(screen->events, std::vector<std::string>{"load"});
        EXPECT_EQ(screen->view()->nextResponder(), screen);
    }
    // No layout of that name: a plain view of the application frame.
    auto plain = std::make_shared<RecordingScreen>("Missing");
    EXPECT_EQ(plain->view()->frame(), UIScreen::mainScreen()->applicationFrame());
    // The registration would otherwise outlive this test; the lookup after it confirms the name is
    // gone.
    UINib::unregisterNib("RecordingScreen");
    EXPECT_EQ(UINib::nibWithName("RecordingScreen"), nullptr);
}

TEST_F(ScreenTest, AppearanceFollowsTheViewInAndOutOfAWindow) {
    auto screen = std::make_shared<RecordingScreen>();
    auto window = UITestEnvironment::showWithRoot(screen);
    EXPECT_EQ(screen->view()->frame(), window->bounds());
    auto child = std::make_shared<RecordingScreen>();
    screen->addChildViewController(child);
    // The child's view() runs first and loads it, then addSubview brings it into a window already
    // on display. That is why "load" comes before "willAppear" in the child's log.
    screen->view()->addSubview(child->view());
    EXPECT_EQ(child->parentViewController(), screen);
    // Taking the root away moves the whole tree out of the window, so the child gets its
    // disappearance calls without being removed from its parent.
    window->setRootViewController(nullptr);
    EXPECT_EQ(screen->events, (std::vector<std::string>{"load", "willAppear", "didAppear", "willDisappear", "didDisappear"}));
    EXPECT_EQ(child->events, (std::vector<std::string>{"load", "willAppear", "didAppear", "willDisappear", "didDisappear"}));
    child->removeFromParentViewController();
    EXPECT_TRUE(screen->childViewControllers().empty());
}

TEST_F(ScreenTest, PresentedScreensFillTheWindowOrSitInAFormSheetOnTheTablet) {
    environment.setIdiom(UIUserInterfaceIdiom::Pad);
    auto root = std::make_shared<RecordingScreen>();
    auto window = UITestEnvironment::showWithRoot(root);
    auto sheet = std::make_shared<RecordingScreen>();
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    bool presented = false;
    // The lambda writes to a local by reference, so the run loop must be drained while that local
    // is still in scope.
    root->presentViewController(sheet, true, [&] { presented = true; });
    EXPECT_FALSE(presented);  // animated: a later turn
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), root);
    auto container = sheet->view()->superview();
    ASSERT_TRUE(container);
    // Centred in a 768 x 1024 window: (768 - 540) / 2 = 114 and (1024 - 620) / 2 = 202.
    EXPECT_EQ(container->frame(), CGRectMake(114, 202, 540, 620));
    // The sheet's own frame is relative to the container, hence the zero origin.
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(0, 0, 540, 620));
    EXPECT_TRUE(sheet->disablesAutomaticKeyboardDismissal());

    auto top = std::make_shared<RecordingScreen>();
    // The style of the presented screen decides, not that of the presenter: this one keeps the
    // full-screen default and fills the window although a form sheet presents it.
    sheet->presentViewController(top, false);
    EXPECT_EQ(top->view()->frame(), window->bounds());
    EXPECT_EQ(top->view()->window(), window);
    // Dismissing from the root takes both away, the topmost first.
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    EXPECT_EQ(top->view()->window(), nullptr);
    // The local pointer keeps the container alive after the dismissal, so its lack of a window can
    // still be checked.
    EXPECT_EQ(container->window(), nullptr);
    // The dimming view has gone as well; the root's view is all that is left.
    EXPECT_EQ(window->subviews(), std::vector<UIViewPtr>{root->view()});
}

// Screens embedded in one another share one place in the window: while one of them presents, none of them
// presents another (the request is dropped and its completion never runs); the presented screen presents
// over itself, and once it is dismissed the others may present again.
TEST_F(ScreenTest, WhileAScreenAmongItsParentsAndTheirChildrenPresentsNoOtherPresents) {
    auto root = std::make_shared<RecordingScreen>();
    auto panel = std::make_shared<RecordingScreen>();
    auto content = std::make_shared<RecordingScreen>();
    auto navigation = UINavigationController::initWithRootViewController(content);
    auto window = UITestEnvironment::showWithRoot(root);
    // Both pointers are converted to the base type because a braced list needs one element type.
    for (const UIViewControllerPtr& child : {UIViewControllerPtr(panel), UIViewControllerPtr(navigation)}) {
        root->addChildViewController(child);
        root->view()->addSubview(child->view());
    }
    auto sheet = std::make_shared<RecordingScreen>();
    panel->presentViewController(sheet, true);
    ASSERT_EQ(panel->presentedViewController(), sheet);

    // The content screen sits two levels down: the search climbs through the navigation controller
    // to the root and finds the panel presenting. The panel is tried too, as it already presents.
    for (const UIViewControllerPtr& presenter : {UIViewControllerPtr(content), UIViewControllerPtr(navigation),
                                                 UIViewControllerPtr(root), UIViewControllerPtr(panel)}) {
        auto refused = std::make_shared<RecordingScreen>();
        bool completed = false;
        presenter->presentViewController(refused, true, [&] { completed = true; });
        // Without the drain a completion queued for a later turn would go unnoticed.
        UITestEnvironment::drainMainRunLoop();
        EXPECT_FALSE(completed);
        EXPECT_EQ(refused->presentingViewController(), nullptr);
        // The loaded check comes first because view() would itself load the view of a refused
        // screen.
        EXPECT_FALSE(refused->isViewLoaded() && refused->view()->window());
        // The refused request leaves the panel's existing sheet in place; the other three present
        // nothing.
        EXPECT_EQ(presenter == panel ? sheet : nullptr, presenter->presentedViewController());
    }
    EXPECT_EQ(window->subviews(), (std::vector<UIViewPtr>{root->view(), sheet->view()}));

    // Over the presented screen, that screen presents.
    auto top = std::make_shared<RecordingScreen>();
    // The sheet is presented, not a child, so it lies outside the group that the panel blocks.
    sheet->presentViewController(top, false);
    EXPECT_EQ(top->view()->window(), window);
    // Takes both the sheet and the screen above it away, which frees the whole group at once as
    // nothing is animated.
    panel->dismissViewControllerAnimated(false);
    auto player = std::make_shared<RecordingScreen>();
    content->presentViewController(player, false);
    EXPECT_EQ(content->presentedViewController(), player);
    EXPECT_EQ(window->subviews(), (std::vector<UIViewPtr>{root->view(), player->view()}));
}

// An animated dismissal holds touches while its transition runs: a tap right after it (a second tap on a
// closing screen's button) reaches nothing, one after the transition reaches the screen below.
TEST_F(ScreenTest, NoTouchBeginsWhileAnAnimatedDismissalRuns) {
    auto app = UIApplication::sharedApplication();
    auto root = std::make_shared<RecordingScreen>();
    auto window = UITestEnvironment::showWithRoot(root);
    // The unanimated pass has to come first. The clock moves only after the loop, so a hold left
    // by an animated pass would swallow the next pass's opening tap.
    for (const bool animated : {false, true}) {
        auto player = std::make_shared<RecordingScreen>();
        root->presentViewController(player, false);
        // tapAtPoint returns the view that received the touch, or null when none did.
        EXPECT_EQ(app->tapAtPoint({40, 50}), player->view());
        root->dismissViewControllerAnimated(animated);
        EXPECT_EQ(app->tapAtPoint({40, 50}), animated ? nullptr : root->view());
    }
    // Exactly the length of the transition: at 0.4 s the hold is already over.
    NSRunLoop::advanceClock(0.4);
    EXPECT_EQ(app->tapAtPoint({40, 50}), root->view());
}

TEST_F(ScreenTest, NavigationControllersShowTheTopScreenUnderTheirBarAndAnswerForIt) {
    auto first = std::make_shared<RecordingScreen>();
    first->mask = UIInterfaceOrientationMaskPortrait;
    auto navigation = UINavigationController::initWithRootViewController(first);
    EXPECT_EQ(first->navigationController(), navigation);
    auto window = UITestEnvironment::showWithRoot(navigation);
    // Frames are read right after this, so pending layout has to be carried out first.
    window->layoutIfNeeded();
    // The bar starts below the 20-point status bar and is 44 points high.
    EXPECT_EQ(navigation->navigationBar()->frame(), CGRectMake(0, 20, 320, 44));
    EXPECT_FALSE(navigation->navigationBar()->leftButton()) << "the root has no back button";
    // The top screen's view takes the controller's full bounds and so extends beneath the bar
    // instead of starting at y = 64.
    EXPECT_EQ(first->view()->frame(), navigation->view()->bounds());
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), UIInterfaceOrientationMaskPortrait);

    auto second = std::make_shared<RecordingScreen>();
    second->autorotates = false;
    navigation->pushViewController(second, false);
    EXPECT_EQ(second->view()->superview(), navigation->view());
    // The covered screen leaves the view tree but stays on the stack, as the later pops show.
    EXPECT_EQ(first->view()->superview(), nullptr);
    // The answer now comes from the second screen; the first one still has autorotation on.
    EXPECT_FALSE(navigation->shouldAutorotate());
    // A screen the top one presents is the visible one and answers.
    auto sheet = std::make_shared<RecordingScreen>();
    sheet->mask = UIInterfaceOrientationMaskLandscape;
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    second->presentViewController(sheet, false);
    EXPECT_EQ(navigation->visibleViewController(), sheet);
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscape);
    EXPECT_TRUE(navigation->disablesAutomaticKeyboardDismissal());
    second->dismissViewControllerAnimated(false);
    EXPECT_FALSE(navigation->disablesAutomaticKeyboardDismissal());
    // A pushed screen without a left button gets a back button named for the screen below; its tap pops.
    first->navigationItem()->setTitle("Settings");
    second->navigationItem()->setTitle("Second");
    auto third = std::make_shared<RecordingScreen>();
    navigation->pushViewController(third, false);
    ASSERT_TRUE(navigation->navigationBar()->leftButton());
    EXPECT_EQ(navigation->navigationBar()->leftButton()->titleForState(UIControlStateNormal), "\u2039 Second");
    // The bar is already showing this item, so the change has to reach it without another push or
    // layout call.
    third->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, nullptr));
    EXPECT_EQ(navigation->navigationBar()->leftButton()->titleForState(UIControlStateNormal), "Cancel")
        << "the screen's own left button takes the place";
    // Clearing the button brings the back button in again, which the simulated tap below relies on
    // to pop.
    third->navigationItem()->setLeftBarButtonItem(nullptr);
    navigation->navigationBar()->leftButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(navigation->topViewController(), second);
    // The name follows the new top screen: with the second one showing, the screen below it is the
    // first.
    EXPECT_EQ(navigation->navigationBar()->leftButton()->titleForState(UIControlStateNormal), "\u2039 Settings");
    EXPECT_EQ(navigation->popViewControllerAnimated(false), second);
    EXPECT_TRUE(navigation->shouldAutorotate());
    EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr);  // the root stays
}

// Two windows with different answers get the same rotation request: the lower root allows portrait
// alone, the upper one everything.
TEST_F(ScreenTest, RotationTurnsTheWindowsWhoseRootAllowsItAndTheStatusBarFollows) {
    auto app = UIApplication::sharedApplication();
    auto turning = std::make_shared<RecordingScreen>();
    auto fixed = std::make_shared<RecordingScreen>();
    fixed->mask = UIInterfaceOrientationMaskPortrait;
    auto below = UITestEnvironment::showWithRoot(fixed);
    auto above = UITestEnvironment::showWithRoot(turning);
    ASSERT_EQ(app->keyWindow(), above);
    EXPECT_EQ(app->statusBarFrame(), CGRectMake(0, 0, 320, 20));

    app->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight);
    // 1 is portrait, the orientation before the turn. Being last in the log, it also shows that no
    // later callback followed.
    EXPECT_EQ(turning->events.back(), "didRotateFrom1");
    EXPECT_EQ(turning->interfaceOrientation(), UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(fixed->interfaceOrientation(), UIInterfaceOrientationPortrait);
    // Bounds are in the turned interface's own coordinates, so width and height swap; the frame
    // checked next is in the unturned window's coordinates and stays 320 x 568.
    EXPECT_EQ(turning->view()->bounds(), CGRectMake(0, 0, 568, 320));
    EXPECT_EQ(turning->view()->frame(), below->bounds());
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    // The home button on the right: the interface's top edge is the screen's right edge.
    EXPECT_EQ(app->statusBarFrame(), CGRectMake(300, 0, 20, 568));
    // What the status bar leaves over: the width drops from 320 to 300 and the origin stays at
    // zero.
    EXPECT_EQ(UIScreen::mainScreen()->applicationFrame(), CGRectMake(0, 0, 300, 568));
    // The interface's top left corner lies at the screen's top right.
    EXPECT_EQ(turning->view()->convertPointToView({0, 0}, nullptr), (CGPoint{320, 0}));
    // A window shown later takes the orientation its root allows.
    auto later = std::make_shared<RecordingScreen>();
    auto laterWindow = UITestEnvironment::showWithRoot(later);
    EXPECT_EQ(later->view()->bounds().size, (CGSize{568, 320}));
}

// A window that takes touches just for its panel and what lies inside it. Elsewhere, or while no
// panel is set, it answers null and the search moves on to the window below.
class PassThroughWindow : public UIWindow {
public:
    using UIWindow::UIWindow;
    std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event) override {
        auto hit = UIWindow::hitTest(point, event);
        return hit && panel && hit->isDescendantOfView(panel.get()) ? hit : nullptr;
    }
    UIViewPtr panel;
};

TEST_F(ScreenTest, TouchesGoToTheTopmostWindowThatTakesThemAndTapRecognisersSeeThem) {
    auto app = UIApplication::sharedApplication();
    auto belowRoot = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
    auto below = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    below->addSubview(belowRoot);
    below->makeKeyAndVisible();
    auto above = std::make_shared<PassThroughWindow>(CGRectMake(0, 0, 320, 568));
    above->setWindowLevel(UIWindowLevelAlert);
    above->panel = std::make_shared<UIView>(CGRectMake(0, 0, 320, 100));
    above->addSubview(above->panel);
    // Shown without being made key, unlike the window below it.
    above->setHidden(false);
    // Listed from back to front, so the window at the alert level comes last.
    EXPECT_EQ(app->windows(), (std::vector<UIWindowPtr>{below, above}));

    int taps = 0;
    // Counts the ended state alone, so other state reports do not add to the tally.
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizerStateEnded) ++taps;
    });
    above->panel->addGestureRecognizer(tap);
    EXPECT_EQ(app->tapAtPoint({10, 50}), above->panel);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(app->tapAtPoint({10, 300}), belowRoot);  // outside the panel: the window below
    // A touch that wanders off is no tap.
    app->beginTouchAtPoint({10, 50});
    // The touch moves 40 points but stays within the 100-point panel, so it is the distance, not
    // leaving the view, that rules out a tap.
    app->moveTouchToPoint({10, 90});
    app->endTouch();
    EXPECT_EQ(taps, 1);
    // The same point that hit the panel before now falls through, since a hidden window takes no
    // touches.
    above->setHidden(true);
    EXPECT_EQ(app->tapAtPoint({10, 50}), belowRoot);
}

TEST_F(ScreenTest, StoryboardsMakeTheirScreensByIdentifier) {
    // Gives the storyboard's name, the identifier of its initial screen, and a factory for each
    // identifier.
    UIStoryboard::registerStoryboard("Main", "home", {{"home", [] { return std::make_shared<RecordingScreen>(); }},
                                                       {"pending", [] { return std::make_shared<UIViewController>(); }}});
    auto storyboard = UIStoryboard::storyboardWithName("Main");
    ASSERT_TRUE(storyboard);
    auto home = storyboard->instantiateInitialViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingScreen>(home));
    // The screen refers to its storyboard weakly; the local pointer keeps the storyboard alive for
    // this comparison.
    EXPECT_EQ(home->storyboard(), storyboard);
    EXPECT_TRUE(storyboard->instantiateViewControllerWithIdentifier("pending"));
    // An unknown identifier gives null rather than an error, and so does an unknown storyboard
    // name.
    EXPECT_EQ(storyboard->instantiateViewControllerWithIdentifier("nothing"), nullptr);
    EXPECT_EQ(UIStoryboard::storyboardWithName("Other"), nullptr);
    UIStoryboard::unregisterStoryboard("Main");
}

}  // namespace
