// Starting the program as a desktop does: a second start on a home where it already runs hands its URL to
// the running program and ends, so that one window (and one process) serves each home.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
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

}  // namespace
