// Every alert a person meets on the common roads, answered with each of its buttons: the program goes
// on where the alert left it.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

// Waits for the alert, saves it, taps the button and waits until the alert has left (another may
// follow it).
void answerAlert(JourneyApp& app, double buttonX, const std::string& name,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    ASSERT_TRUE(app.waitForPicture("the alert " + name, showsAlert, limit));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture alert = app.capture(name);
    app.tap({buttonX, alertButtonRow(alert)});
    ASSERT_TRUE(app.waitForChange("the alert " + name + " to go", alert, {20, 200, 280, 170}, 0.05));
    ASSERT_TRUE(app.waitForStill());
    app.capture(name + "-answered");
}

// The lowest line of the alert's box: its white across the middle of the screen.
double alertFoot(const UIRenderedPicture& picture) {
    for (double y = kJourneyScreenHeight - 20; y > 284; y -= 0.5)
        if (journey_picture::mean(picture, {150, y, 20, 0.5}).brightness() > 230) return y;
    return 284;
}

// A fresh home's first-run sign-in form.
void openFirstRunSignIn(JourneyApp& app) {
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kWelcomeSignIn, "sign-in"));
}

TEST(AlertsJourney, MissingEntriesAnsweredWithOK) {
    JourneyHome home;
    JourneyApp app(home);
    ASSERT_NO_FATAL_FAILURE(openFirstRunSignIn(app));
    const UIRenderedPicture form = app.picture();
    app.tap(kSignInButton);
    ASSERT_NO_FATAL_FAILURE(answerAlert(app, kAlertSingleButton, "missing-entries"));
    EXPECT_LT(journey_picture::differingFraction(form, app.picture()), 0.05) << "back on the form";
    app.closeAndExpectCleanExit();
}

// While "Invalid E-mail Address" shows over the sign-in form, what is typed goes nowhere and Return answers
// the alert: the password behind it stays as it was, the form is not sent again and no second alert comes.
TEST(AlertsJourney, KeysWhileAnAlertShowsReachOnlyTheAlert) {
    JourneyHome home;
    JourneyApp app(home);
    ASSERT_NO_FATAL_FAILURE(openFirstRunSignIn(app));
    app.tap(kSignInEmail);
    app.type("not-an-address");
    app.tap(kSignInPassword);
    app.type("secret");
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture form = app.picture();
    app.tap(kSignInButton);
    ASSERT_TRUE(app.waitForPicture("the alert Invalid E-mail Address", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.capture("invalid-address");
    app.type("typed");
    app.key("Return");
    ASSERT_TRUE(app.waitForPicture("the alert answered", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    EXPECT_FALSE(app.pictureHoldsWithin(showsAlert, std::chrono::seconds(2))) << "another alert came";
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture after = app.capture("answered-with-return");
    EXPECT_LT(journey_picture::differingFraction(form, after, {20, 120, 280, 90}), 0.01) << "the fields behind the alert changed";
    app.closeAndExpectCleanExit();
}

TEST(AlertsJourney, SignInFailedAnsweredWithOK) {
    JourneyHome home;
    JourneyApp app(home);
    ASSERT_NO_FATAL_FAILURE(openFirstRunSignIn(app));
    app.tap(kSignInEmail);
    app.type("pat@example.org");
    app.tap(kSignInPassword);
    app.type("secret");
    // Nobody serves the cloud's port.
    app.tap(kSignInButton);
    ASSERT_NO_FATAL_FAILURE(answerAlert(app, kAlertSingleButton, "sign-in-failed"));
    EXPECT_TRUE(showsFirstRunBackground(app.picture()));
    app.closeAndExpectCleanExit();
}

// The first run's sign-in with an address and password; the alert that answers it, saved.
UIRenderedPicture signInAlert(JourneyApp& app, const std::string& name) {
    openFirstRunSignIn(app);
    app.tap(kSignInEmail);
    app.type("pat@example.org");
    app.tap(kSignInPassword);
    app.type("secret");
    app.tap(kSignInButton);
    EXPECT_TRUE(app.waitForPicture("the alert " + name, showsAlert));
    EXPECT_TRUE(app.waitForStill());
    return app.capture(name);
}

TEST(AlertsJourney, SignInTellsAServiceThatRefusesFromAMachineWithoutNetwork) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no network namespace for a program without network";
    JourneyHome offlineHome;
    JourneyApp offline(offlineHome);
    offline.cutOffNetwork();
    const UIRenderedPicture noNetwork = signInAlert(offline, "no-network");
    offline.tap({kAlertSingleButton, alertButtonRow(noNetwork)});
    offline.closeAndExpectCleanExit();
    // The network is up, and nobody serves the cloud's port.
    JourneyHome home;
    JourneyApp app(home);
    const UIRenderedPicture refused = signInAlert(app, "service-refuses");
    // "Cloud Unavailable" over two lines of message, not the one line that says there is no network.
    EXPECT_GT(journey_picture::differingFraction(noNetwork, refused, {40, 240, 240, 20}), 0.02) << "another title";
    EXPECT_GT(alertButtonRow(refused), alertButtonRow(noNetwork) + 4) << "a longer message";
    app.tap({kAlertSingleButton, alertButtonRow(refused)});
    ASSERT_TRUE(app.waitForPicture("the alert to go", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    app.closeAndExpectCleanExit();
}

TEST(AlertsJourney, AWebPageThatCannotLoadAnsweredWithOK) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no network namespace for a program without network";
    JourneyHome home;
    JourneyApp app(home);
    // Without network the forgotten-password page, on the cloud's host, cannot load.
    app.cutOffNetwork();
    ASSERT_NO_FATAL_FAILURE(openFirstRunSignIn(app));
    ASSERT_TRUE(app.tapAndSettle(kSignInForgotPassword, "web-page"));
    // The web engine starts with the page: a loaded machine takes a while.
    ASSERT_NO_FATAL_FAILURE(answerAlert(app, kAlertSingleButton, "web-page-error", std::chrono::seconds(30)));
    app.closeAndExpectCleanExit();
}

TEST(AlertsJourney, NoConnectionAnsweredWithOK) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no network namespace for a program without network";
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    app.cutOffNetwork();
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    const UIRenderedPicture recent = app.picture();
    ASSERT_TRUE(app.tapAndSettle(kRecentFirstTileMore, "item-sheet"));
    app.tap(kItemSheetShare);
    ASSERT_NO_FATAL_FAILURE(answerAlert(app, kAlertSingleButton, "no-connection"));
    // Back on Recent with the same item (its artwork may have arrived meanwhile).
    const UIRenderedPicture back = app.picture();
    EXPECT_TRUE(showsLibraryScreen(back)) << "back on Recent";
    EXPECT_LT(journey_picture::differingFraction(recent, back, kRecentFirstTitle), 0.05) << "back on Recent";
    app.closeAndExpectCleanExit();
}

// Settings' Network page, from the side menu.
void openNetworkSettings(JourneyApp& app) {
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuSettings, "settings"));
    ASSERT_TRUE(app.tapAndSettle(kSettingsNetwork, "network"));
}

TEST(AlertsJourney, BackgroundTransfersAnsweredWithCancelLeavesTheSwitchOff) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_NO_FATAL_FAILURE(openNetworkSettings(app));
    const UIRenderedPicture off = app.picture();
    app.tap(kNetworkTransferInBackground);
    ASSERT_NO_FATAL_FAILURE(answerAlert(app, kAlertLeftButton, "background-transfers"));
    EXPECT_FALSE(showsAlert(app.picture()));
    EXPECT_LT(journey_picture::differingFraction(off, app.picture(), {250, 230, 70, 40}), 0.05) << "the switch is off";
    app.closeAndExpectCleanExit();
}

TEST(AlertsJourney, BackgroundTransfersAnsweredWithOKThenBackgroundTransfersOffWithOK) {
    JourneyHome home;
    journeyPassFirstRun(home);
    // The person will refuse the location prompt.
    home.writeDefaults({{"CLAuthorizationAnswer", Value(2)}});
    JourneyApp app(home);
    ASSERT_NO_FATAL_FAILURE(openNetworkSettings(app));
    app.tap(kNetworkTransferInBackground);
    ASSERT_NO_FATAL_FAILURE(answerAlert(app, kAlertRightButton, "background-transfers"));
    // Location refused: the program says that background transfers stay off.
    ASSERT_NO_FATAL_FAILURE(answerAlert(app, kAlertSingleButton, "background-transfers-off"));
    EXPECT_FALSE(showsAlert(app.picture()));
    app.closeAndExpectCleanExit();
}

// Offline, an upload chosen from the selection bar asks first about the missing Wi-Fi; answered with
// Upload, the program says there is no connection. The second alert shows alone: nothing of the first,
// taller one (its foot, its divider) is left around it, and answered it leaves the library.
TEST(AlertsJourney, NoWiFiAnsweredWithUploadThenNoConnectionLeavesNoTrace) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no network namespace for a program without network";
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    app.cutOffNetwork();
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    ASSERT_TRUE(app.tapAndSettle(kDisplayOptions, "display-options"));
    ASSERT_TRUE(app.tapAndSettle(kDisplayOptionsSelectToUpload, "selecting"));
    ASSERT_TRUE(app.tapAndSettle(kRecentFirstTile, "selected", {0, 22, 200, 40}));
    app.tap(kSelectionBarUpload);
    ASSERT_TRUE(app.waitForPicture("the alert no-wifi", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture first = app.capture("no-wifi");
    app.tap({kAlertRightButton, alertButtonRow(first)});
    ASSERT_TRUE(app.waitForChange("the next alert", first, {20, 200, 280, 170}, 0.01));
    ASSERT_TRUE(app.waitForPicture("the alert no-connection", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture second = app.capture("no-connection");
    const double firstFoot = alertFoot(first), secondFoot = alertFoot(second);
    ASSERT_GT(firstFoot, secondFoot + 3) << "the first alert reaches lower";
    // Where the first alert's foot and divider lay, below the second's box: the dimmed screen only.
    const JourneyRegion belowSecond{40, secondFoot + 1, 240, firstFoot - secondFoot - 1};
    EXPECT_LT(journey_picture::mean(second, belowSecond).brightness(), 200) << "nothing of the first alert's foot";
    app.tap({kAlertSingleButton, alertButtonRow(second)});
    ASSERT_TRUE(app.waitForPicture("no alert", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_TRUE(showsLibraryScreen(app.capture("answered"))) << "the library's bar, not dimmed";
    app.closeAndExpectCleanExit();
}

}  // namespace
