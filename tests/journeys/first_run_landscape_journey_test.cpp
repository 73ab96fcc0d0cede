// The first run with the window turned to landscape: every button of its forms and greetings shows whole
// where a tap reaches it, nothing lies over another control, and each field takes the text typed into it.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"

namespace {

using namespace journey_screens;

// The turned screen below the status bar.
constexpr JourneyRegion kTurned{0, 20, kJourneyScreenHeight, kJourneyScreenWidth - 20};
// Turned, the forms keep their fields and main buttons in a column at the left and put the title and the
// Facebook block beside them; the welcome screen puts its text at the left and its two buttons at the right.
constexpr CGPoint kTurnedWelcomeCreateAccount{434, 127};
constexpr CGPoint kTurnedWelcomeSignIn{434, 187};
constexpr CGPoint kTurnedEmail{160, 84};
constexpr CGPoint kTurnedPassword{160, 134};
constexpr CGPoint kTurnedSignInButton{160, 193};
constexpr CGPoint kTurnedFirstName{85, 184};
constexpr CGPoint kTurnedLastName{235, 184};
constexpr CGPoint kTurnedCreateAccountButton{160, 243};
constexpr JourneyRegion kTurnedFacebookBlock{330, 124, 218, 90};
// "Your cloud is ready": its text at the left, Continue beside it.
constexpr CGPoint kTurnedAccountReadyContinue{434, 170};

// A field's inside: white, with dark text where it holds some.
bool fieldHoldsText(const UIRenderedPicture& picture, CGPoint field) {
    return journey_picture::detail(picture, {field.x - 120, field.y - 10, 100, 20}) > 0.05;
}

// An alert in the middle of the turned screen: its box's white margin, the dimmed screen to either side.
bool showsTurnedAlert(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, {152, 140, 10, 30}).brightness() > 230 &&
           journey_picture::mean(picture, {0, 140, 20, 30}).brightness() < 200 &&
           journey_picture::mean(picture, {548, 140, 20, 30}).brightness() < 200;
}

bool turnedAndStill(JourneyApp& app) {
    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    return app.waitForPicture("the window in landscape", [](const UIRenderedPicture& picture) {
        return picture.width > picture.height;
    }, std::chrono::seconds(10)) && app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kTurned);
}

TEST(FirstRunLandscapeJourney, TheFormsLayOutForTheTurnedWindowAndTheirFieldsTakeTheirOwnText) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app(home);
    journeyOfferTheCloudAsPat(cloud, home, app);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(turnedAndStill(app));
    app.capture("welcome");

    // Create Account: the names take their own text, and the Facebook block lies clear of them.
    ASSERT_TRUE(app.tapAndSettle(kTurnedWelcomeCreateAccount, "create-account", kTurned));
    const UIRenderedPicture empty = app.picture();
    app.tap(kTurnedFirstName);
    app.type("Pat");
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kTurned));
    UIRenderedPicture form = app.capture("first-name");
    EXPECT_TRUE(fieldHoldsText(form, kTurnedFirstName)) << "the first name shows what was typed";
    EXPECT_LT(journey_picture::differingFraction(empty, form, {kTurnedPassword.x - 120, kTurnedPassword.y - 15, 240, 30}), 0.01)
        << "the password took none of it";
    app.tap(kTurnedLastName);
    app.type("Cue");
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kTurned));
    form = app.capture("last-name");
    EXPECT_TRUE(fieldHoldsText(form, kTurnedLastName));
    EXPECT_GT(journey_picture::detail(form, kTurnedFacebookBlock), 0.05) << "the Facebook block shows beside the form";
    // Create Account answers (the missing address is called for) rather than Facebook's sign-in.
    app.tap(kTurnedCreateAccountButton);
    ASSERT_TRUE(app.waitForPicture("the alert of the form's check", showsTurnedAlert));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kTurned));
    app.capture("create-account-checked");
    app.key("Return");
    ASSERT_TRUE(app.waitForPicture("the alert gone", [](const UIRenderedPicture& picture) { return !showsTurnedAlert(picture); }));
    ASSERT_TRUE(app.tapAndSettle({48, 41}, "welcome-again", kTurned));

    // Sign In: both fields and the button in reach; the cloud signs the account in.
    ASSERT_TRUE(app.tapAndSettle(kTurnedWelcomeSignIn, "sign-in", kTurned));
    app.tap(kTurnedEmail);
    app.type("pat@example.org");
    app.tap(kTurnedPassword);
    app.type("secret");
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kTurned));
    app.capture("filled-in");
    ASSERT_TRUE(app.tapAndSettle(kTurnedSignInButton, "signed-in", kTurned));
    EXPECT_EQ(cloud.signInAuthorizations().size(), 1u);
    EXPECT_FALSE(showsTurnedAlert(app.picture())) << "the address and the password were the account's";

    // The account's greeting keeps Continue on the screen, and it leads on to the tour.
    ASSERT_TRUE(app.tapAndSettle(kTurnedAccountReadyContinue, "title", kTurned));
    ASSERT_TRUE(app.waitForPicture("the tour", [](const UIRenderedPicture& picture) {
        const auto colour = journey_picture::mean(picture, {0, 285, kJourneyScreenHeight, 30});
        return colour.b > 140 && colour.r < 40;
    }, std::chrono::seconds(15)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kTurned));
    app.capture("tour");
    app.closeAndExpectCleanExit();
}

}  // namespace
