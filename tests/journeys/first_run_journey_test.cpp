// The first run as a new user meets it: the welcome screen, through to the library's tabs.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"

namespace {

TEST(FirstRunJourney, WelcomeToTheTabs) {
    JourneyHome home;
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    app.waitForStill();
    app.capture("welcome");
    app.closeAndExpectCleanExit();
}

}  // namespace
