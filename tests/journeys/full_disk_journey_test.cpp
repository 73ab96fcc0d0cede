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

}  // namespace
