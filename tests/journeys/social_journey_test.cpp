// Signing in to Facebook and searching from the side menu, as a person meets them on a machine whose
// desktop has no program that opens web pages (xdg-open is not installed where the journeys run).

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

constexpr CGPoint kMenuWeb{60, 225};
constexpr CGPoint kFacebookSegment{160, 83};
// The Facebook segment's sign-in button, while nobody is signed in to Facebook.
constexpr CGPoint kFacebookSignIn{160, 408};
constexpr JourneyRegion kFacebookSignInMiddle{150, 400, 20, 16};
constexpr JourneyRegion kFacebookSignInLeftEnd{82, 400, 6, 16};

bool showsBlue(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.b > 200 && colour.r < 100;
}
// The side menu's search field, and the Cancel button beside it while the field is being edited.
constexpr CGPoint kMenuSearchBarField{120, 42};
constexpr JourneyRegion kSearchCancel{218, 32, 56, 22};
constexpr CGPoint kSearchCancelButton{245, 42};
constexpr JourneyRegion kBeyondTheNarrowField{215, 36, 8, 14};

}  // namespace

TEST(SocialJourney, FacebookSignInWithoutABrowserEndsInItsAlert) {
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"facebookLoginURL", Value("http://127.0.0.1:9")}, {"facebookGraphURL", Value("http://127.0.0.1:9")}});
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuWeb, "web"));
    app.tap(kFacebookSegment);
    ASSERT_TRUE(app.waitForPicture("the Facebook sign-in button", [](const UIRenderedPicture& picture) {
        return showsBlue(picture, kFacebookSignInMiddle);
    }));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_TRUE(showsBlue(app.capture("signed-out"), kFacebookSignInLeftEnd)) << "the button grows to hold its whole title";
    // The overlay's sign-in button hands the login page to the desktop's opener, which is missing.
    app.tap(kFacebookSignIn);
    ASSERT_TRUE(app.waitForPicture("the sign-in failure", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.capture("sign-in-failed");
    ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(app.picture())}, "answered"));
    EXPECT_FALSE(showsAlert(app.picture()));
    app.closeAndExpectCleanExit();
}

TEST(SocialJourney, TheMenuSearchBarsCancelEndsTheSearch) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuSearchBarField, "search"));
    EXPECT_GT(journey_picture::detail(app.picture(), kSearchCancel), 0.05) << "Cancel beside the field";
    EXPECT_LT(journey_picture::mean(app.picture(), kBeyondTheNarrowField).brightness(), 100);
    ASSERT_TRUE(app.tapAndSettle(kSearchCancelButton, "cancelled"));
    EXPECT_GT(journey_picture::mean(app.picture(), kBeyondTheNarrowField).brightness(), 230) << "the field at its width again";
    app.closeAndExpectCleanExit();
}
