// Starting the program as a desktop does: a second start on a home where it already runs hands its URL to
// the running program and ends, so that one window (and one process) serves each home; a home named
// relative to the folder the program starts in is that folder's; a --home with no folder is refused.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

TEST(LaunchJourney, ASecondStartHandsItsURLToTheFirstAndEnds) {
    JourneyHome home;
    JourneyApp app{home};
    journeyPassFirstRun(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture recent = app.capture("recent");
    ASSERT_TRUE(showsLibraryScreen(recent));

    // A link the program opens in its player, which says it cannot play it.
    const auto handed = app.startAgain({"kzweb://127.0.0.1:39/clip.mp4"});
    EXPECT_EQ(handed.status, 0) << handed.log;
    EXPECT_NE(handed.log.find("mirovo already runs on " + home.path() + "; handed the URL to it"), std::string::npos)
        << handed.log;
    EXPECT_EQ(handed.log.find("clip.mp4"), std::string::npos) << "the URL is not written out: " << handed.log;
    ASSERT_TRUE(app.waitForPicture("the first program to open the URL", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.capture("url-opened");
    EXPECT_EQ(app.shownWindows(), 1u);

    const auto headless = app.startAgain({"--headless"});
    EXPECT_EQ(headless.status, 0) << headless.log;
    EXPECT_NE(headless.log.find("mirovo already runs on " + home.path() + "; its window was asked to come forward"),
              std::string::npos)
        << headless.log;
    EXPECT_EQ(app.shownWindows(), 1u);
    app.closeAndExpectCleanExit();
}

// The library keeps its files' places as URLs: a home typed relative to the start folder stays that
// folder's, and its video plays to its end rather than failing as a file that is not there.
TEST(LaunchJourney, AHomeNamedRelativeToTheStartFolderPlaysItsVideos) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("three-seconds.mp4", 3);
    JourneyApp app{home};
    app.nameTheHomeRelatively();
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "three-seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    app.capture("player");
    ASSERT_TRUE(app.waitForPicture("Recent at the video's end, or an alert", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) || showsAlert(picture);
    }, std::chrono::seconds(20)));
    const UIRenderedPicture ended = app.capture("ended");
    EXPECT_FALSE(showsAlert(ended)) << "the video played rather than failing";
    EXPECT_TRUE(showsLibraryScreen(ended));
    app.closeAndExpectCleanExit();
}

// A --home with nothing after it, or with an empty name, names no folder: the program says so and starts
// on no home at all (an empty name once started on the default home).
TEST(LaunchJourney, AHomeWithoutAFolderIsRefusedWithItsReason) {
    JourneyHome home;
    JourneyApp app{home};
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    for (const Case& c : {Case{{"--home"}, "mirovo: --home needs a folder\n"},
                          Case{{"--home", ""}, "mirovo: --home needs a folder, not an empty name\n"}}) {
        SCOPED_TRACE(c.reason);
        const auto start = app.startAgain(c.arguments);
        EXPECT_EQ(start.status, 2) << start.log;
        EXPECT_NE(start.log.find(c.reason), std::string::npos) << start.log;
        EXPECT_NE(start.log.find("usage: mirovo"), std::string::npos) << start.log;
        EXPECT_EQ(app.shownWindows(), 0u);
    }
}

}  // namespace
