#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZOnce.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/ViewController/ContentTabs/KZCollectionViewController.h"
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"
#include "app/UI/ViewController/ContentTabs/KZRecentViewControllerScreens.h"
#include "app/UI/ViewController/ContentTabs/KZVideoViewController.h"
#include "app/UI/ViewController/ContentTabs/KZWebVideoViewController.h"
#include "app/UI/ViewController/ContentTabs/content_tabs_test_world.h"
#include "platform/foundation/ns_bundle.h"

// Both idioms from their main layouts as the app loads them: the home opens on Recent over the library, a placeholder tile
// leads to the Web videos, and every tab button shows its tab.
namespace content_tabs_end_to_end_test {

using namespace tabs_test;

constexpr std::int64_t kMovie = 0x100;

template <class Recent, class Videos, class Collections, class WebVideos>
void switchThroughTheTabs(UIUserInterfaceIdiom idiom, const std::string& name) {
    TabsWorld world(name, idiom);
    world.signInToCloud(true);
    world.store({TabsWorld::item("lake", world.phone, kMovie, 30, {{KZMediaItemPropertyLocalFileLocation, Value(1)},
                                                                   {KZMediaItemPropertyPlayCount, Value(1)}})});
    KZOnce::sharedInstance()->setValue(true, "videosTabDisplayed", false);
    // As the app starts after its first run: the flow manager loads the idiom's main layout into the window.
    KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(true);
    world.window = UITestEnvironment::showWithRoot(std::make_shared<UIViewController>());
    auto flow = KZUIFlowManager::managerWithEnvironment({[] {}});
    flow->loadInitialStoryboardInWindow(world.window, NSURL());
    EXPECT_EQ(flow->state(), KZUIFlowManager::StateMain);
    auto home = std::dynamic_pointer_cast<KZHomeViewController>(world.window->rootViewController());
    ASSERT_TRUE(home) << "the main layout's first screen is the home";
    world.home = home;
    world.layout();
    auto recent = world.currentTab<Recent>();
    ASSERT_TRUE(recent) << "the home opens on Recent";
    ASSERT_TRUE(TabsWorld::settle(*recent));

    // The discover tile leads to the Web videos' channels.
    const std::string discover = NSLocalizedString("RVC_CUSTOMMEDIAITEM_DISCOVERNEWVIDEOS");
    std::optional<NSIndexPath> tile;
    ASSERT_TRUE(pumpUntil([&] {
        auto section = recent->currentSection();
        if (!section || !section->mediaItems()) return false;
        const auto names = browsing_test::names(section->mediaItems());
        for (std::size_t index = 0; index < names.size(); ++index)
            if (names[index] == discover) tile = NSIndexPath{0, static_cast<long>(index)};
        return tile.has_value();
    })) << "the placeholder tiles are listed";
    world.layout();
    auto entity = recent->mediaItemForIndexPath(recent->convertIndexPathToCurrentContentViewMode(*tile));
    auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
    ASSERT_TRUE(item);
    recent->didSelectMediaItem(item, *tile);
    UITestEnvironment::drainMainRunLoop();
    auto web = world.currentTab<WebVideos>();
    ASSERT_TRUE(web) << "the discover tile opens the Web videos";
    EXPECT_EQ(web->webVideoViewController()->category(), KZWebVideoCategoryChannels);

    struct Step {
        UIButtonPtr button;
        std::function<bool()> shown;
        const char* snapshot;
    } steps[] = {
        {home->videosContentViewControllerButton, [&] { return world.currentTab<Videos>() != nullptr; }, "tab-videos"},
        {home->collectionsContentViewControllerButton, [&] { return world.currentTab<Collections>() != nullptr; }, "tab-collections"},
        {home->webVideosContentViewControllerButton, [&] { return world.currentTab<WebVideos>() != nullptr; }, "tab-web-videos"},
        {home->recentContentViewControllerButton, [&] { return world.currentTab<Recent>() != nullptr; }, "tab-recent"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.button) << step.snapshot;
        step.button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        UITestEnvironment::drainMainRunLoop();
        EXPECT_TRUE(step.shown()) << step.snapshot;
        EXPECT_TRUE(step.button->isSelected()) << step.snapshot;
        if (auto grid = std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController>(home->currentContentViewController()))
            TabsWorld::settle(*grid);
        world.layout();
        UISnapshotScreen(1, step.snapshot);
    }
}

TEST(ContentTabsEndToEndTest, PhoneSwitchesThroughEveryTab) {
    switchThroughTheTabs<KZRecentViewController_iPhone, KZVideoViewController_iPhone, KZCollectionViewController_iPhone,
                         KZWebVideoViewController_iPhone>(UIUserInterfaceIdiom::Phone, "tabs-phone");
}

TEST(ContentTabsEndToEndTest, TabletSwitchesThroughEveryTab) {
    switchThroughTheTabs<KZRecentViewController_iPad, KZVideoViewController_iPad, KZCollectionViewController_iPad,
                         KZWebVideoViewController_iPad>(UIUserInterfaceIdiom::Pad, "tabs-tablet");
}

}  // namespace content_tabs_end_to_end_test
