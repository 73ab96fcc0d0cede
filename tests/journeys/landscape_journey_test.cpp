// The library with the window turned to landscape: the Recent grid lays its tiles side by side without
// covering one another and scrolls sideways to its last tile; the side menu scrolls up to Settings,
// which opens. Turned, an item's sheet and the alert it leads to are drawn upright and answer where they
// are drawn.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

// The screen below the status bar, turned.
constexpr JourneyRegion kLandscape{0, 20, kJourneyScreenHeight, kJourneyScreenWidth - 20};
// Turned, the newest item's large tile comes first, the small tiles beside it; a strip of the page lies
// between them, and the tiles of offers follow the items.
constexpr JourneyRegion kLandscapeFirstTitleBand{16, 218, 300, 50};
constexpr JourneyRegion kLandscapeSecondTitleBand{336, 202, 188, 50};
constexpr JourneyRegion kLandscapeBetweenTiles{321, 70, 12, 180};
constexpr JourneyRegion kLandscapeTiles{0, 70, kJourneyScreenHeight, 130};

bool showsOfferTiles(const UIRenderedPicture& picture) {
    const auto colour = journey_picture::mean(picture, kLandscapeTiles);
    return colour.b > 200 && colour.r < 60;
}

TEST(LandscapeJourney, RecentScrollsSidewaysAndTheSideMenuReachesSettings) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string clip = makeJourneyMP4("one-second.mp4", 1);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 1; i <= 5; ++i) files.emplace_back(clip, "clip-" + std::to_string(i) + ".mp4");
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, files));
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    const UIRenderedPicture turned = app.capture("recent");
    EXPECT_LT(journey_picture::mean(turned, kLandscapeFirstTitleBand).brightness(), 80) << "the large tile's title band";
    EXPECT_LT(journey_picture::mean(turned, kLandscapeSecondTitleBand).brightness(), 80) << "the next tile's title band";
    EXPECT_GT(journey_picture::mean(turned, kLandscapeBetweenTiles).brightness(), 200) << "the page between them";

    // Dragged leftwards, the grid moves on until the offers after the last item show.
    bool reachedOffers = false;
    for (int drag = 0; drag < 6 && !reachedOffers; ++drag) {
        const UIRenderedPicture before = app.picture();
        app.drag({500, 290}, {100, 290});
        ASSERT_TRUE(app.waitForChange("the grid to move with the drag", before, kLandscapeTiles, 0.05));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
        reachedOffers = showsOfferTiles(app.capture("scrolled"));
    }
    EXPECT_TRUE(reachedOffers) << "every item's tile scrolled past";

    // The side menu, lower than its portrait height, scrolls (dragged on its entries) until Settings
    // shows in full; a tap opens it.
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu", kLandscape));
    app.drag({100, 280}, {100, 100});
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    const UIRenderedPicture scrolled = app.capture("menu-scrolled");
    const CGPoint settings{kMenuSettings.x, kMenuSettings.y - 180};
    EXPECT_GT(journey_picture::detail(scrolled, {20, settings.y - 12, 100, 24}), 0.05) << "Settings' title";
    ASSERT_TRUE(app.tapAndSettle(settings, "settings", kLandscape));
    EXPECT_GT(journey_picture::mean(app.picture(), {0, 130, 250, 160}).brightness(), 100) << "the menu gave way";
    app.closeAndExpectCleanExit();
}

// Turned, the side menu scrolls to its foot: the Sign In block and the free-space line show, and Sign In
// opens its form. Turned back upright, the menu shows from its top again.
TEST(LandscapeJourney, TheSideMenuReachesSignInAndTheFreeSpaceLineAndUprightStartsAtItsTop) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu", kLandscape));
    // Dragged up on its entries as far as it goes: its foot at the window's foot.
    for (int drag = 0; drag < 2; ++drag) {
        app.drag({100, 280}, {100, 60});
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    }
    const UIRenderedPicture foot = app.capture("menu-foot");
    const double scrolled = kJourneyScreenHeight - kJourneyScreenWidth;
    EXPECT_GT(journey_picture::detail(foot, {20, kMenuFreeSpace.y - scrolled - 10, 240, 20}), 0.03) << "the free-space line";
    EXPECT_GT(journey_picture::mean(foot, {40, kMenuSignIn.y - scrolled - 10, 200, 20}).b, 200) << "the Sign In button";

    // Upright again, the menu shows from its top: the search field's white.
    app.resizeWindow(kJourneyScreenWidth, kJourneyScreenHeight);
    ASSERT_TRUE(app.waitForPicture("the window upright", [](const UIRenderedPicture& picture) {
        return picture.height > picture.width;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture upright = app.capture("menu-upright");
    EXPECT_GT(journey_picture::mean(upright, kMenuSearchField).brightness(), 200) << "the search field at the top";
    EXPECT_GT(journey_picture::detail(upright, {20, kMenuFreeSpace.y - 10, 240, 20}), 0.03) << "the free-space line at the foot";

    // Turned once more and scrolled to the foot, Sign In opens its form.
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    for (int drag = 0; drag < 2; ++drag) {
        app.drag({100, 280}, {100, 60});
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    }
    ASSERT_TRUE(app.tapAndSettle({kMenuSignIn.x, kMenuSignIn.y - scrolled}, "sign-in", kLandscape));
    EXPECT_GT(journey_picture::mean(app.picture(), {0, 130, 250, 160}).brightness(), 100) << "the sign-in form over the menu";
    app.closeAndExpectCleanExit();
}

// The row of the landscape sheet's bottom button, Cancel, and the one above it, Delete: upright, each
// runs across the turned screen's width at its foot.
constexpr double kLandscapeSheetCancelY = kJourneyScreenWidth - 8 - 22;
constexpr double kLandscapeSheetDeleteY = kLandscapeSheetCancelY - 44;

bool showsUprightSheet(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {20, kLandscapeSheetCancelY - 10, kJourneyScreenHeight - 40, 20}).brightness() > 235 &&
           journey_picture::mean(picture, {0, 120, 6, 60}).brightness() < 200;
}

TEST(LandscapeJourney, AnItemsSheetAndItsAlertAreUprightAndAnswerWhereTheyShow) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string clip = makeJourneyMP4("one-second.mp4", 1);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "clip.mp4"}}));
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    const CGPoint band{kLandscapeFirstTitleBand.x + 80, kLandscapeFirstTitleBand.y + 25};

    // Cancel, tapped where it shows, closes the sheet.
    app.press(band);
    app.pictureHoldsWithin(showsUprightSheet, std::chrono::seconds(10));
    app.release();
    ASSERT_TRUE(app.waitForPicture("the item's sheet upright", showsUprightSheet));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    const UIRenderedPicture sheet = app.capture("item-sheet");
    // The whole sheet shows below the status bar, which stays dimmed above its top.
    EXPECT_LT(journey_picture::mean(sheet, {40, 4, kJourneyScreenHeight - 80, 12}).brightness(), 200) << "the status bar, dimmed";
    EXPECT_GT(journey_picture::mean(sheet, {40, 32, kJourneyScreenHeight - 80, 4}).brightness(), 235) << "the sheet's top";
    app.tap({kJourneyScreenHeight / 2, kLandscapeSheetCancelY});
    ASSERT_TRUE(app.waitForPicture("the sheet gone", [](const UIRenderedPicture& picture) {
        return !showsUprightSheet(picture) && showsLibraryScreen(picture);
    }));

    // Delete leads to its alert, upright in the middle; its Cancel keeps the item.
    app.press(band);
    app.pictureHoldsWithin(showsUprightSheet, std::chrono::seconds(10));
    app.release();
    ASSERT_TRUE(app.waitForPicture("the item's sheet again", showsUprightSheet));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    app.tap({kJourneyScreenHeight / 2, kLandscapeSheetDeleteY});
    ASSERT_TRUE(app.waitForPicture("the Delete Video alert upright", showsUprightAlert));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    const UIRenderedPicture alert = app.capture("delete-alert");
    // Its foot: the first dimmed line below the middle, under its left button.
    double foot = kJourneyScreenWidth / 2;
    while (foot < kJourneyScreenWidth && journey_picture::mean(alert, {kJourneyScreenHeight / 2 - 100, foot, 4, 1}).brightness() > 200)
        ++foot;
    app.tap({kJourneyScreenHeight / 2 - 68, foot - 22});
    ASSERT_TRUE(app.waitForPicture("the alert gone", [](const UIRenderedPicture& picture) {
        return !showsUprightAlert(picture) && showsLibraryScreen(picture);
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    EXPECT_TRUE(std::filesystem::exists(home.documents() + "/clip.mp4")) << "Cancel deleted the video";
    EXPECT_LT(journey_picture::mean(app.capture("kept"), kLandscapeFirstTitleBand).brightness(), 80) << "the item's tile";
    app.closeAndExpectCleanExit();
}

}  // namespace

namespace {

// Turned, the display options' button at the bar's right and their "Upload / Download".
constexpr CGPoint kLandscapeDisplayOptions{542, 42};
constexpr CGPoint kLandscapeSelectToUpload{438, 91};
// The selection bar along the turned screen's foot.
constexpr JourneyRegion kLandscapeSelectionBar{0, 276, kJourneyScreenHeight, 44};
// Upright, where the turned bar's foot lay: the tiles' row there.
constexpr JourneyRegion kUprightWhereTheTurnedBarLay{0, 276, kJourneyScreenWidth, 44};

// The selection bar lies along the foot of the screen whichever way it turns while selecting: started turned
// and turned upright, it once stayed at the turned foot, over the middle of the upright tiles.
TEST(LandscapeJourney, TheSelectionBarFollowsTheFootOfTheScreenAcrossTurns) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string clip = makeJourneyMP4("one-second.mp4", 1);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "clip.mp4"}}));
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    ASSERT_TRUE(app.tapAndSettle(kLandscapeDisplayOptions, "options", kLandscape));
    ASSERT_TRUE(app.tapAndSettle(kLandscapeSelectToUpload, "selecting", kLandscape));
    EXPECT_LT(journey_picture::mean(app.picture(), kLandscapeSelectionBar).brightness(), 60) << "the bar along the turned foot";

    app.resizeWindow(kJourneyScreenWidth, kJourneyScreenHeight);
    ASSERT_TRUE(app.waitForPicture("the window upright", [](const UIRenderedPicture& picture) {
        return picture.width < picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture upright = app.capture("selecting-upright");
    EXPECT_LT(journey_picture::mean(upright, kSelectionBar).brightness(), 60) << "the bar along the upright foot";
    EXPECT_GT(journey_picture::mean(upright, kUprightWhereTheTurnedBarLay).brightness(), 100) << "the tiles, with no bar over them";

    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the window in landscape again", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    EXPECT_LT(journey_picture::mean(app.capture("selecting-turned-again"), kLandscapeSelectionBar).brightness(), 60);
    app.closeAndExpectCleanExit();
}

}  // namespace

namespace {

// The side menu's Sharing; turned, the bar of categories under the top bar, and the space below it where the
// empty Sharing screen's icon belongs.
constexpr CGPoint kMenuSharing{60, 269};
constexpr JourneyRegion kLandscapeSharingCategoryBar{262, 66, 44, 36};
constexpr JourneyRegion kLandscapeBelowSharingBar{262, 106, 44, 60};

// How many of the region's points show the grey of an empty screen's icon.
double iconGreyFraction(const UIRenderedPicture& picture, const JourneyRegion& region) {
    std::size_t grey = 0, all = 0;
    for (double x = region.x; x < region.x + region.width; ++x)
        for (double y = region.y; y < region.y + region.height; ++y, ++all) {
            const auto pixel = picture.pixelAtPoint(x, y);
            const int level = (pixel[0] + pixel[1] + pixel[2]) / 3;
            if (level > 95 && level < 140 && std::abs(pixel[0] - pixel[2]) < 12) ++grey;
        }
    return all ? static_cast<double>(grey) / all : 0;
}

// Sharing opened turned shows its empty state below its bar of categories, as it does opened upright and
// turned: its icon lay over the Me and Everyone buttons.
TEST(LandscapeJourney, SharingOpenedTurnedShowsItsEmptyStateBelowItsBar) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kLandscape));
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu", kLandscape));
    ASSERT_TRUE(app.tapAndSettle(kMenuSharing, "sharing", kLandscape));
    const UIRenderedPicture sharing = app.picture();
    EXPECT_LT(iconGreyFraction(sharing, kLandscapeSharingCategoryBar), 0.02) << "nothing over the bar of categories";
    EXPECT_GT(iconGreyFraction(sharing, kLandscapeBelowSharingBar), 0.05) << "the icon below it";
    app.closeAndExpectCleanExit();
}

}  // namespace
