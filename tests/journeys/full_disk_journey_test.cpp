// A home whose disk runs full: a video copied into Documents then cannot be stored in the library. The
// person is told so once, in the window, and the video comes into the library by itself once space is
// freed, and plays.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

// Room for the program's library, preferences and caches and the video, with little to spare.
constexpr std::uintmax_t kJourneySmallDisk = 32 * 1024 * 1024;

TEST(FullDiskJourney, AVideoThatCannotBeStoredIsToldOnceAndShowsWhenSpaceComesBack) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for a home on a disk of its own";
    const std::string clip = makeJourneyMP4("full-disk.mp4", 3);
    JourneyHome home;
    ASSERT_TRUE(home.moveOntoADiskOfItsOwn(kJourneySmallDisk));
    journeyPlayingHome(home);
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(showsLibraryScreen(app.capture("recent")));

    // The copy lands whole; the disk is full before the program has found it stable.
    std::filesystem::copy_file(clip, home.documents() + "/full-disk.mp4");
    home.fillDisk();
    ASSERT_TRUE(app.waitForPicture("the alert that the video could not be stored", showsAlert, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("told");
    app.tap({160, alertButtonRow(app.picture())});
    ASSERT_TRUE(app.waitForPicture("the alert to close", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    // The program goes on trying while the disk stays full, and says nothing more.
    EXPECT_FALSE(app.pictureHoldsWithin(showsAlert, std::chrono::seconds(6))) << "told a second time";
    EXPECT_EQ(recentItemTiles(app.capture("still-full")), 0u);

    home.freeDisk();
    ASSERT_TRUE(app.waitForPicture("the video's tile on Recent", [](const UIRenderedPicture& picture) {
        return recentItemTiles(picture) == 1;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_FALSE(showsAlert(app.capture("stored")));
    // It plays.
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    app.capture("playing");
    app.closeAndExpectCleanExit();
}

// While the alert shows, the person frees space and the video comes in under it: the screen under the alert
// changes, and the status bar above keeps its dimming, upright and turned (its clock and battery came back
// undimmed in a box where a change under an alert was drawn).
TEST(FullDiskJourney, AVideoComingInUnderTheAlertLeavesTheStatusBarDimmed) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for a home on a disk of its own";
    // Turned, the new video's tile comes in where the first video's tile was: the two videos must look apart,
    // or only the title changes there (and the tile's blank picture, before its artwork shows, for a moment).
    const std::string clip = makeJourneyMP4("full-disk.mp4", 3);
    const std::string otherClip =
        makeJourneyBarsVideo("full-disk-bars.mp4", 320, 240, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
    JourneyHome home;
    ASSERT_TRUE(home.moveOntoADiskOfItsOwn(kJourneySmallDisk));
    journeyPassFirstRun(home);
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());

    struct Turn {
        const char* name;
        const std::string& clip;
        bool landscape;
        // Where the video's tile comes in, beside the alert; the status bar's strip with its clock and battery.
        JourneyRegion tile, statusBar;
    };
    for (const Turn& turn : {Turn{"upright", clip, false, {8, 72, 304, 130}, {40, 4, kJourneyScreenWidth - 80, 12}},
                             Turn{"turned", otherClip, true, {8, 72, 140, 200}, {40, 4, kJourneyScreenHeight - 80, 12}}}) {
        SCOPED_TRACE(turn.name);
        const JourneyRegion screen{0, 20, turn.landscape ? kJourneyScreenHeight : kJourneyScreenWidth,
                                   (turn.landscape ? kJourneyScreenWidth : kJourneyScreenHeight) - 20};
        if (turn.landscape) {
            app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
            ASSERT_TRUE(app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
                return picture.width > picture.height;
            }, std::chrono::seconds(10)));
            ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), screen));
        }
        std::filesystem::copy_file(turn.clip, home.documents() + "/" + turn.name + ".mp4");
        home.fillDisk();
        const auto alertShows = turn.landscape ? showsUprightAlert : showsAlert;
        ASSERT_TRUE(app.waitForPicture("the alert that the video could not be stored", alertShows, std::chrono::seconds(30)));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), screen));
        const UIRenderedPicture told = app.capture(std::string(turn.name) + "-told");
        const double dimmed = journey_picture::mean(told, turn.statusBar).brightness();
        EXPECT_LT(dimmed, 200) << "the status bar, dimmed under the alert";

        home.freeDisk();
        ASSERT_TRUE(app.waitForChange("the video's tile under the alert", told, turn.tile, 0.05, std::chrono::seconds(30)));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), screen));
        const UIRenderedPicture stored = app.capture(std::string(turn.name) + "-stored-under-the-alert");
        ASSERT_TRUE(alertShows(stored));
        EXPECT_GT(journey_picture::differingFraction(told, stored, turn.tile), 0.05) << "the video's tile, shown";
        EXPECT_NEAR(journey_picture::mean(stored, turn.statusBar).brightness(), dimmed, 6) << "the status bar, as dimmed as before";
        if (!turn.landscape) {
            app.tap({160, alertButtonRow(stored)});
            ASSERT_TRUE(app.waitForPicture("the alert to close", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
        }
    }
    app.closeAndExpectCleanExit();
}

}  // namespace
