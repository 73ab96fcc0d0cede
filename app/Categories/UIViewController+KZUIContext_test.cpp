/*
 * Checks the context dictionaries and the search for one, with screens that answer a fixed context
 * or hand on to a fixed content screen. The search is led through parents, a presenter and a
 * container, and into a loop of two screens.
 */
#include "app/Categories/UIViewController+KZUIContext.h"

#include <gtest/gtest.h>

#include "platform/uikit/ui_window.h"
#include "tests/support/ui_test_environment.h"

namespace {

// Built with nullopt, it is a provider that has nothing to tell, which must not end the walk.
class ContentScreen : public UIViewController, public KZUIContextInfoProviding {
public:
    explicit ContentScreen(std::optional<ValueDictionary> context) : context_(std::move(context)) {}
    std::optional<ValueDictionary> UIContextInfo() const override { return context_; }
    std::optional<ValueDictionary> context_;
};

// The content screen shown is held apart from the child list, so a test sets both: the child link
// leads up to the home screen, current_ leads down from it.
class HomeScreen : public UIViewController, public KZUIContextContentContainer {
public:
    UIViewControllerPtr currentContentViewController() const override { return current_; }
    UIViewControllerPtr current_;
};

TEST(UIContextInfo, ContextsAlwaysHoldTheThreeKeys) {
    ValueDictionary context = UIContextInfoWithPage(3);
    EXPECT_EQ(context.size(), 3u);
    // A page given alone still writes the other two keys, as 0.
    EXPECT_EQ(context.at(KZUIContextSubpageKey), Value(0));
    EXPECT_EQ(context.at(KZUIContextChannelKey), Value(0));
    ValueDictionary full = UIContextInfoWithPage(5, 8, 3);
    EXPECT_EQ(UIContextPage(full), 5u);
    EXPECT_EQ(UIContextSubpage(full), 8u);
    EXPECT_EQ(UIContextChannel(full), 3u);
    // Reading from an empty dictionary gives 0 rather than failing.
    EXPECT_EQ(UIContextPage({}), 0u);
    EXPECT_EQ(UIContextChannel({}), 0u);
}

TEST(UIContextInfo, TheWalkGoesThroughTheHomeScreenParentsAndPresenters) {
    UITestEnvironment environment("ui-context");
    auto home = std::make_shared<HomeScreen>();
    auto videos = std::make_shared<ContentScreen>(UIContextInfoWithPage(2, 3));
    home->addChildViewController(videos);
    home->current_ = videos;
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->setRootViewController(home);
    window->makeKeyAndVisible();

    // A menu presented by the home screen, holding a list screen: list -> menu -> home -> videos.
    auto menu = std::make_shared<UIViewController>();
    auto list = std::make_shared<UIViewController>();
    menu->addChildViewController(list);
    home->presentViewController(menu, false);
    ASSERT_EQ(menu->presentingViewController(), home);
    // The list screen has a parent, the menu; the menu has none, so its presenter comes next. The
    // home screen then hands on to videos, which answers page 2, subpage 3.
    EXPECT_EQ(firstAvailableUIContextInfo(list), UIContextInfoWithPage(2, 3));
    EXPECT_EQ(firstAvailableUIContextInfo(home), UIContextInfoWithPage(2, 3));

    // A content screen that answers none hands on to its parent.
    auto grid = std::make_shared<ContentScreen>(std::nullopt);
    auto recent = std::make_shared<ContentScreen>(UIContextInfoWithPage(1));
    recent->addChildViewController(grid);
    EXPECT_EQ(firstAvailableUIContextInfo(grid), UIContextInfoWithPage(1));

    // Nothing answers: page 0.
    EXPECT_EQ(firstAvailableUIContextInfo(std::make_shared<UIViewController>()), UIContextInfoWithPage(0));
    EXPECT_EQ(firstAvailableUIContextInfo(nullptr), UIContextInfoWithPage(0));
    home->dismissViewControllerAnimated(false);
}

TEST(UIContextInfo, AWalkThatComesBackToAScreenEnds) {
    // The home screen's content screen answers none and has the home screen as its parent.
    auto home = std::make_shared<HomeScreen>();
    auto grid = std::make_shared<ContentScreen>(std::nullopt);
    home->addChildViewController(grid);
    home->current_ = grid;
    // Home hands on to grid, grid answers none and leads back to home, which was visited already,
    // so the walk ends with page 0. Starting at grid closes the same loop from the other side.
    EXPECT_EQ(firstAvailableUIContextInfo(home), UIContextInfoWithPage(0));
    EXPECT_EQ(firstAvailableUIContextInfo(grid), UIContextInfoWithPage(0));
}

}  // namespace
