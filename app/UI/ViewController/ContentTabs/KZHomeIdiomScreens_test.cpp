#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"

#include "app/UI/Player/KZChromeCastView.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPhone.h"
#include "app/UI/ViewController/ContentTabs/KZRecentViewControllerScreens.h"
#include "app/UI/ViewController/ContentTabs/content_tabs_test_world.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_keyboard.h"

// Both idioms' home screens from their main layouts over the real library, with the Recent tab first:
// the phone's sliding menu and its search field, the tablet's search overlay and account panel, and the
// idiom grids' top bars around the cast button.
namespace home_idiom_test {

using namespace tabs_test;

constexpr std::int64_t kMovie = 0x100;

// Five downloaded videos, newest first "d5" … "d1".
void storeDownloads(TabsWorld& world) {
    std::vector<ValueDictionary> items;
    for (int i = 1; i <= 5; ++i)
        items.push_back(TabsWorld::item("d" + std::to_string(i), world.phone, kMovie, 1000 + i,
                                        {{KZMediaItemPropertyLocalFileLocation, Value(1)}}));
    world.store(items);
}

// Swipes across the screen at mid-height from x by the distance.
void swipe(double x, double dx) {
    const CGPoint start = CGPointMake(x, 300);
    auto application = UIApplication::sharedApplication();
    application->beginTouchAtPoint(start);
    for (int step = 1; step <= 4; ++step) application->moveTouchToPoint(CGPointMake(start.x + dx * step / 4, start.y));
    application->endTouch();
    UITestEnvironment::drainMainRunLoop();
}

// The large hero tile's call-to-action button shows the pictures of its item's action, normal and
// highlighted: play for a fresh video, resume for one watched partly, share for one recorded here.
TEST(PhoneHomeTest, RecentHeroTileShowsThePicturesOfItsAction) {
    struct Case {
        const char* what;
        std::int64_t mediaType;
        ValueDictionary extra;
        const char* normal;
        const char* highlighted;
    } cases[] = {
        {"play", kMovie, {}, "icon-hero-play-normal", "icon-hero-play-highlight"},
        {"resume", kMovie, {{KZMediaItemPropertyLastPlayedPosition, Value(30.0)}}, "icon-hero-resume-progress-normal",
         "icon-hero-resume-progress-highlight"},
        {"share", 0x4000, {}, "icon-hero-share-normal", "icon-hero-share-highlight"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TabsWorld world(std::string("hero-") + c.what);
        world.signInToCloud(true);
        ValueDictionary extra = c.extra;
        extra[KZMediaItemPropertyLocalFileLocation] = Value(1);
        world.store({TabsWorld::item("hero", world.phone, c.mediaType, 1000, extra)});
        world.showHome();
        auto recent = world.currentTab<KZRecentViewController_iPhone>();
        ASSERT_TRUE(recent);
        ASSERT_TRUE(pumpUntil([&] { return !TabsWorld::titles(*recent).empty(); }));
        world.layout();
        auto hero = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(
            recent->mediaItemCollectionView()->cellForItemAtIndexPath(NSIndexPath{0, 0}));
        ASSERT_TRUE(hero && hero->callToActionButton);
        EXPECT_FALSE(hero->callToActionButton->isHidden());
        for (const auto& [state, name] : {std::pair{UIControlStateNormal, c.normal}, std::pair{UIControlStateHighlighted, c.highlighted}}) {
            auto expected = UIImage::imageNamed(name);
            auto shown = hero->callToActionButton->imageForState(state);
            EXPECT_TRUE(expected) << name << " is in the bundle";
            ASSERT_TRUE(shown) << name << " is shown";
            if (expected) EXPECT_EQ(shown->rgbaPixels(), expected->rgbaPixels()) << name;
        }
        UISnapshotView(*hero, 2, std::string("hero-") + c.what);
    }
}

TEST(PhoneHomeTest, MenuSlidesSearchWidensAndTheRecentHeroLayout) {
    TabsWorld world("phone-home");
    storeDownloads(world);
    auto home = std::dynamic_pointer_cast<KZHomeViewController_iPhone>(world.showHome());
    ASSERT_TRUE(home);
    auto recent = world.currentTab<KZRecentViewController_iPhone>();
    ASSERT_TRUE(recent) << "Recent is the first tab";
    ASSERT_TRUE(TabsWorld::settle(*recent));
    ASSERT_TRUE(pumpUntil([&] { return TabsWorld::titles(*recent).size() == 10; })) << testing::PrintToString(TabsWorld::titles(*recent));
    world.layout();
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateContentShown);
    EXPECT_TRUE(home->revealContentSubviewAnimated()) << "placed once, without animation";

    // Grid: the hero section holds three (the large tile first), the rest follow in section 1.
    auto view = recent->mediaItemCollectionView();
    ASSERT_TRUE(std::dynamic_pointer_cast<KZRecentCollectionViewFlowLayout_iPhone>(view->collectionViewLayout()));
    EXPECT_EQ(view->numberOfSections(), 2);
    EXPECT_EQ(view->numberOfItemsInSection(0), 3);
    EXPECT_EQ(view->numberOfItemsInSection(1), 7);
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath(NSIndexPath{0, 0})->frame.size, CGSizeMake(304, 207));
    EXPECT_EQ(browsing_test::entityName(recent->mediaItemForIndexPath(NSIndexPath{1, 0})), TabsWorld::titles(*recent)[3]);
    EXPECT_EQ(recent->convertIndexPathToCurrentContentViewMode(NSIndexPath{0, 5}), (NSIndexPath{1, 2}));
    auto picture = UISnapshotScreen(1, "recent-grid");
    EXPECT_GT(picture.width, 0);
    EXPECT_TRUE(recent->titleLabel && !recent->titleLabel->isHidden()) << "a titled screen shows its label";
    EXPECT_TRUE(recent->titleBtn->isHidden());

    // The home button opens the menu partly: 42 points of content stay, the content takes no touches.
    TabsWorld::tap(home->homeButton);
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateMenuPartlyShown);
    UITestEnvironment::advance(0.3);
    EXPECT_EQ(home->contentSubview()->frame().origin.x, 320 - KZHomeViewController_iPhone::kContentStripWidth);
    EXPECT_FALSE(home->contentView->isUserInteractionEnabled());
    EXPECT_NE(home->localAvailableStorageInfoLabel->text().find(KZDeviceUIUtils::deviceModelName(false)), std::string::npos)
        << home->localAvailableStorageInfoLabel->text();
    UISnapshotScreen(1, "menu-partly-open");
    TabsWorld::tap(home->homeButton);
    UITestEnvironment::advance(0.3);
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateContentShown);
    EXPECT_EQ(home->contentSubview()->frame().origin.x, 0);
    EXPECT_TRUE(home->contentView->isUserInteractionEnabled());
    home->revealContentSubview();
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateContentShown) << "nothing in state 1";

    // Swipes: right opens, left closes.
    swipe(60, 120);
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateMenuPartlyShown);
    UITestEnvironment::advance(0.3);
    swipe(310, -120);
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateContentShown);
    UITestEnvironment::advance(0.3);

    // Searching opens the menu fully and widens the field over the camera button; the home button then does nothing.
    TabsWorld::tap(home->homeButton);
    UITestEnvironment::advance(0.3);
    const double narrow = home->searchBarContainerView->frame().size.width;
    ASSERT_TRUE(home->searchBar->becomeFirstResponder());
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateMenuFullyShown);
    UITestEnvironment::advance(0.3);
    EXPECT_EQ(home->contentSubview()->frame().origin.x, 320);
    EXPECT_EQ(home->searchBarContainerView->frame().size.width, narrow + 42);
    EXPECT_EQ(home->searchBar->frame(), CGRectMake(0, 0, narrow + 42, 44));
    EXPECT_TRUE(home->cameraBtn->isHidden());
    EXPECT_TRUE(home->searchBar->showsCancelButton());
    UISnapshotScreen(1, "menu-fully-open");
    home->homeBtnPressed(nullptr);
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateMenuFullyShown) << "nothing in state 3";
    // A search typed, then Cancel: the search ends, its text and results go.
    home->searchBar->setText("surf");
    ASSERT_TRUE(home->searchController->isActive());
    EXPECT_TRUE(home->searchController->isSearchResultsTableViewShown());
    home->searchBarCancelButtonClicked(*home->searchBar);
    EXPECT_FALSE(home->searchController->isActive());
    EXPECT_FALSE(home->searchController->isSearchResultsTableViewShown());
    EXPECT_EQ(home->searchBar->text(), "");
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateMenuPartlyShown);
    EXPECT_EQ(home->searchBarContainerView->frame().size.width, narrow);
    EXPECT_FALSE(home->cameraBtn->isHidden());
    home->searchBar->resignFirstResponder();
    UITestEnvironment::advance(0.3);

    // Choosing a tab closes the menu.
    TabsWorld::tap(home->recentContentViewControllerButton);
    EXPECT_EQ(home->contentSubviewState(), KZHomeViewController_iPhone::StateContentShown);
    UITestEnvironment::advance(0.3);

    // Selection mode turns the home's swipes off, and leaving it turns them on.
    ASSERT_EQ(home->contentSubview()->gestureRecognizers().size(), 2u);
    recent->toggleSelectionMode();
    for (const auto& recognizer : home->contentSubview()->gestureRecognizers()) EXPECT_FALSE(recognizer->isEnabled());
    // The selection bar slides in along the bottom edge (the phone has no tab bar there).
    UITestEnvironment::advance(0.4);
    ASSERT_TRUE(recent->currentBottomBarSelectionModeView());
    EXPECT_EQ(recent->currentBottomBarSelectionModeView()->frame(), CGRectMake(0, 568 - 44, 320, 44));
    UISnapshotScreen(1, "selection");
    recent->toggleSelectionMode();
    for (const auto& recognizer : home->contentSubview()->gestureRecognizers()) EXPECT_TRUE(recognizer->isEnabled());

    // A screen without a title shows the title button.
    recent->setTitle("");
    recent->showTopBarContentView(false);
    recent->showTopBarContentView(true);
    EXPECT_FALSE(recent->titleBtn->isHidden());
    EXPECT_TRUE(recent->titleLabel->isHidden());

    // Turned to landscape the grid scrolls sideways and the small hero tiles stand beside the large one.
    KZApplicationSettings::sharedInstance()->writeBool(true, "landscapeModeEnabled", false);
    UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeRight);
    world.layout();
    {
        auto grid = recent->mediaItemCollectionView();
        const CGRect large = grid->layoutAttributesForItemAtIndexPath(NSIndexPath{0, 0})->frame;
        const CGRect first = grid->layoutAttributesForItemAtIndexPath(NSIndexPath{0, 1})->frame;
        const CGRect second = grid->layoutAttributesForItemAtIndexPath(NSIndexPath{0, 2})->frame;
        EXPECT_FALSE(CGRectIntersectsRect(large, first)) << NSStringFromCGRect(first);
        EXPECT_FALSE(CGRectIntersectsRect(large, second)) << NSStringFromCGRect(second);
        EXPECT_FALSE(CGRectIntersectsRect(first, second));
        UISnapshotScreen(1, "recent-grid-landscape");
    }
    UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
    KZApplicationSettings::sharedInstance()->writeBool(false, "landscapeModeEnabled", false);
    world.layout();

    // List mode: one section of every item.
    recent->setContentViewMode(KZContentViewModeList);
    world.layout();
    auto list = recent->mediaItemCollectionView();
    EXPECT_EQ(list->numberOfSections(), 1);
    EXPECT_EQ(list->numberOfItemsInSection(0), 10);
    EXPECT_EQ(recent->convertIndexPathToCurrentContentViewMode(NSIndexPath{1, 2}), (NSIndexPath{0, 5}));
}

TEST(PadHomeTest, SearchOverlayAccountPanelAndTopBarAroundTheCastButton) {
    TabsWorld world("pad-home", UIUserInterfaceIdiom::Pad);
    storeDownloads(world);
    auto home = std::dynamic_pointer_cast<KZHomeViewController_iPad>(world.showHome());
    ASSERT_TRUE(home);
    auto recent = world.currentTab<KZRecentViewController_iPad>();
    ASSERT_TRUE(recent);
    ASSERT_TRUE(TabsWorld::settle(*recent));
    world.layout();
    auto view = recent->mediaItemCollectionView();
    ASSERT_TRUE(std::dynamic_pointer_cast<KZRecentCollectionViewFlowLayout_iPad>(view->collectionViewLayout()));
    EXPECT_EQ(view->numberOfItemsInSection(0), 4);
    EXPECT_EQ(view->layoutAttributesForItemAtIndexPath(NSIndexPath{0, 0})->frame.size, CGSizeMake(724, 407));
    UISnapshotScreen(1, "recent-grid");

    // The header ends at the options button while the cast button hides, at the cast button when it shows.
    auto cast = std::dynamic_pointer_cast<KZChromeCastView>(recent->chromeCastView());
    ASSERT_TRUE(cast);
    cast->setHidden(true, false);
    recent->updateUIForChomeCastViewHidden(true);
    EXPECT_EQ(CGRectGetMaxX(recent->topBarContentHeaderView->frame()), recent->showOptionsButton->frame().origin.x);
    EXPECT_EQ(CGRectGetMaxX(recent->topBarCollectionNavigationContainerView()->frame()), recent->showOptionsButton->frame().origin.x);
    cast->setHidden(false, true);
    EXPECT_EQ(CGRectGetMaxX(recent->topBarContentHeaderView->frame()), cast->frame().origin.x);
    EXPECT_EQ(CGRectGetMaxX(recent->topBarCollectionNavigationContainerView()->frame()), cast->frame().origin.x);
    UITestEnvironment::advance(0.5);

    // The search overlay: once per showing; the keyboard hiding closes it only with an empty field.
    TabsWorld::tap(home->searchButton);
    auto overlay = home->searchOverlayView();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(home->isSearchOverlayVisible());
    EXPECT_EQ(overlay->superview(), home->view());
    EXPECT_EQ(overlay->searchBar(), home->searchBar);
    home->showSearchOverlay(true);
    EXPECT_EQ(home->searchOverlayView(), overlay) << "showing twice does nothing";
    UITestEnvironment::advance(0.5);
    UISnapshotScreen(1, "search-overlay");
    home->searchBar->setText("harb");
    NSNotificationCenter::defaultCenter().postNotificationName(UIKeyboardWillHideNotification);
    EXPECT_TRUE(home->isSearchOverlayVisible());
    home->searchBar->setText("");
    NSNotificationCenter::defaultCenter().postNotificationName(UIKeyboardWillHideNotification);
    EXPECT_FALSE(home->isSearchOverlayVisible());
    UITestEnvironment::advance(1);
    EXPECT_FALSE(home->searchOverlayView());

    // The account panel slides in over the dimmed layer and goes by any of its three triggers.
    const double width = home->accountSettingsContainer->frame().size.width;
    auto open = [&] {
        TabsWorld::tap(home->homeButton);
        UITestEnvironment::advance(0.3);
        EXPECT_EQ(home->accountSettingsContainer->frame().origin.x, 0);
        EXPECT_DOUBLE_EQ(home->dimmedOverlayButton->alpha(), KZHomeViewController_iPad::kDimmedAlpha);
    };
    auto closed = [&](const char* trigger) {
        UITestEnvironment::advance(0.3);
        EXPECT_EQ(home->accountSettingsContainer->frame().origin.x, -width) << trigger;
        EXPECT_DOUBLE_EQ(home->dimmedOverlayButton->alpha(), 0) << trigger;
    };
    open();
    UISnapshotScreen(1, "account-panel");
    TabsWorld::tap(home->dimmedOverlayButton);
    closed("the dimmed layer");
    open();
    home->didFinishShowingAccountSettingsViewController(nullptr);
    closed("the panel's own end");
    open();
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification);
    closed("a sign-out");
}

}  // namespace home_idiom_test
