// The first run as a new user meets it: the welcome screen, a sign-in to the tests' cloud, the tour,
// and the library; the next launch goes straight to the library.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"

namespace {

using namespace journey_screens;

TEST(FirstRunJourney, SignInThroughTheTourToTheLibraryAndStraightThereAtTheNextLaunch) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app(home);
    journeyOfferTheCloudAsPat(cloud, home, app);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    EXPECT_TRUE(showsFirstRunBackground(app.capture("welcome")));

    ASSERT_TRUE(app.tapAndSettle(kWelcomeSignIn, "sign-in"));
    app.tap(kSignInEmail);
    app.type("pat@example.org");
    app.tap(kSignInPassword);
    app.type("secret");
    ASSERT_TRUE(app.waitForStill());
    app.capture("filled-in");
    ASSERT_TRUE(app.tapAndSettle(kSignInButton, "cloud-ready"));
    EXPECT_EQ(cloud.signInAuthorizations().size(), 1u);

    // The title fades in and drifts down while it shows, then leads to the tour by itself.
    UIRenderedPicture before = app.picture();
    app.tap(kAccountReadyContinue);
    ASSERT_TRUE(app.waitForChange("the title", before));
    app.capture("title");
    ASSERT_TRUE(app.waitForPicture("the tour", showsTour, std::chrono::seconds(15)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("tour");
    for (int page = 2; page <= 4; ++page) ASSERT_TRUE(app.tapAndSettle(kTourNext, "tour-page-" + std::to_string(page)));
    before = app.picture();
    app.tap(kTourStart);
    ASSERT_TRUE(app.waitForPicture("the library", showsLibraryScreen, std::chrono::seconds(15)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("library");
    app.closeAndExpectCleanExit();

    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForPicture("the library at the next launch", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    app.capture("next-launch");
    app.closeAndExpectCleanExit();
}

}  // namespace
