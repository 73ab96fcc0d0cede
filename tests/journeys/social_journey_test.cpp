// Signing in to Facebook and searching from the side menu, as a person meets them on a machine whose
// desktop has no program that opens web pages (xdg-open is not installed where the journeys run); a
// video of the phone shared on Twitter with the Twitter account set up outside the app.

#include <gtest/gtest.h>

#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_social_accounts.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_facebook_peer.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;
using namespace journey_social_accounts;

constexpr CGPoint kFacebookSegment{160, 83};
// The Facebook segment's sign-in button, while nobody is signed in to Facebook.
constexpr CGPoint kFacebookSignIn{160, 440};
constexpr JourneyRegion kFacebookSignInMiddle{150, 432, 20, 16};
constexpr JourneyRegion kFacebookSignInLeftEnd{82, 432, 6, 16};
// The friend filter below the Facebook segment: its header's picture of the person and their name, and,
// signed out, its sign-in button.
constexpr JourneyRegion kFilterPhoto{18, 140, 6, 10};
constexpr JourneyRegion kFilterName{64, 134, 60, 20};
constexpr JourneyRegion kFilterSignIn{90, 135, 140, 20};

// The side menu's search field, and the Cancel button beside it while the field is being edited.
constexpr CGPoint kMenuSearchBarField{120, 42};
constexpr JourneyRegion kSearchCancel{218, 32, 56, 22};
constexpr CGPoint kSearchCancelButton{245, 42};
constexpr JourneyRegion kBeyondTheNarrowField{215, 36, 8, 14};

// Launches with a video of the phone, signs in to the cloud as Pat, and opens the share channels from the
// video's sheet.
void openTheVideosShareChannels(JourneyApp& app, const JourneyHome& home) {
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
    ASSERT_TRUE(journeyOpenItemSheet(app));
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetShare, "share-channels"));
}

// The share's end: the program settles with no failure's alert, and closes cleanly.
void expectSharedWithoutAFailure(JourneyApp& app) {
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("shared"))) << "no failure to share";
    app.closeAndExpectCleanExit();
}

}  // namespace

TEST(SocialJourney, FacebookSignInWithoutABrowserEndsInItsAlert) {
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"facebookLoginURL", Value("http://127.0.0.1:9")}, {"facebookGraphURL", Value("http://127.0.0.1:9")}});
    JourneyApp app{home};
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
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

// A Facebook sign-in the person refuses on Facebook's page (the desktop's browser shows it) ends in an
// alert that says the sign-in failed, without the advice for a desktop that opens no web pages.
TEST(SocialJourney, ARefusedFacebookSignInSaysItFailed) {
    JourneyHome home;
    journeyPassFirstRun(home);
    LoopbackFacebookPeer facebook;
    facebook.setLoginAnswer("", "");
    home.writeDefaults({{"facebookLoginURL", Value(facebook.baseURL())}, {"facebookGraphURL", Value(facebook.baseURL())}});
    JourneyApp app{home};
    app.useStandInBrowser();
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
    app.tap(kFacebookSegment);
    ASSERT_TRUE(app.waitForPicture("the Facebook sign-in button", [](const UIRenderedPicture& picture) {
        return showsBlue(picture, kFacebookSignInMiddle);
    }));
    ASSERT_TRUE(app.waitForStill());
    app.tap(kFacebookSignIn);
    ASSERT_TRUE(app.waitFor("the login page asked for", [&] {
        for (const auto& request : facebook.peer().requests())
            if (request.path == "/dialog/oauth") return true;
        return false;
    }));
    ASSERT_TRUE(app.waitForPicture("the sign-in failure", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture refused = app.capture("sign-in-refused");
    // The advice for a desktop without an opener fills many lines; the failure's own text one or two.
    EXPECT_LT(alertButtonRow(refused), 340) << "a short message, not the advice about a program that opens web pages";
    ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(refused)}, "answered"));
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

// Share, then Twitter, on a video of the phone, signed in to the cloud: the share dialog takes the Twitter
// account from the account store, Send asks the cloud for the video's Twitter link and posts it as a
// status signed with that account; the program runs on.
TEST(SocialJourney, AVideoOfThePhoneIsSharedOnTwitter) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())}});
    JourneyApp app{home};
    SocialAccountsOfPat accounts;
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(home, app));
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    ASSERT_NO_FATAL_FAILURE(openTheVideosShareChannels(app, home));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnTwitter(app, "%2Fs%2F"));
    EXPECT_TRUE(cloudAskedForTheLink(cloud, "twitter")) << "the cloud was asked for the Twitter link";
    ASSERT_NO_FATAL_FAILURE(expectSharedWithoutAFailure(app));
}

// Share, then Facebook, on a video of the phone, signed in to the cloud, with the Facebook account set up
// outside the app: the share dialog asks for a Facebook sign-in that may post; the account opens the
// session and the desktop's browser shows the login page that allows posting, which sends the browser
// back to the program with the token; Share asks the cloud for the video's Facebook link and posts it on
// the person's wall with that token; the program runs on.
TEST(SocialJourney, AVideoOfThePhoneIsSharedOnFacebook) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())}});
    JourneyApp app{home};
    SocialAccountsOfPat accounts;
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(home, app));
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    ASSERT_NO_FATAL_FAILURE(openTheVideosShareChannels(app, home));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnFacebook(app, "/s/"));
    EXPECT_TRUE(cloudAskedForTheLink(cloud, std::string("facebook/") + kFacebookUserID))
        << "the cloud was asked for Pat's Facebook link";
    for (const auto& request : cloud.shareRequests())
        EXPECT_EQ(request.body.find(R"("id":"")"), std::string::npos) << "a recipient without id: " << request.body;
    ASSERT_NO_FATAL_FAILURE(expectSharedWithoutAFailure(app));
}

// The Facebook share made once keeps its session allowed to post: after a relaunch the dialog opens with
// Facebook chosen, and Share posts at once, with no sign-in.
TEST(SocialJourney, AfterARelaunchTheFacebookShareIsReadyToPost) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())}});
    JourneyApp app{home};
    SocialAccountsOfPat accounts;
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(home, app));
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    ASSERT_NO_FATAL_FAILURE(openTheVideosShareChannels(app, home));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnFacebook(app, "/s/"));
    ASSERT_NO_FATAL_FAILURE(expectSharedWithoutAFailure(app));

    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForPicture("the video on Recent", [](const UIRenderedPicture& picture) { return recentItemTiles(picture) == 1; }));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(journeyOpenItemSheet(app));
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetShare, "share-channels-after-relaunch"));
    ASSERT_TRUE(app.tapAndSettle(kShareSheetFacebook, "facebook-dialog-after-relaunch"));
    EXPECT_FALSE(showsBlue(app.picture(), kShareDialogFacebookSignIn)) << "no sign-in asked for";
    const auto title = journey_picture::mean(app.picture(), kShareDialogShareTitle);
    EXPECT_GT(title.b - title.r, 30) << "Share can be pressed";
    const std::size_t before = accounts.postedLinks().size();
    app.tap(kShareSend);
    ASSERT_TRUE(app.waitFor("the link posted", [&] { return accounts.postedLinks().size() > before; }, std::chrono::seconds(40)));
    ASSERT_NO_FATAL_FAILURE(expectSharedWithoutAFailure(app));
}

// Signed in to Facebook once; after a relaunch the friend filter opened while the session is still coming
// back offers the sign-in; once the session is back it closes, and the next one shows the person.
TEST(SocialJourney, AFacebookFilterOpenedWhileTheSessionComesBackShowsThePerson) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app{home};
    SocialAccountsOfPat accounts;
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(home, app));
    // Facebook's answer to the program's question for the person signed in.
    accounts.facebook.setQueryAnswer("SELECT uid, first_name, last_name, name, email, pic_square FROM user WHERE uid=me()",
                                     R"([{"uid": 1, "first_name": "Pat", "last_name": "Cue", "name": "Pat Cue"}])");
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
    app.tap(kFacebookSegment);
    ASSERT_TRUE(app.waitForPicture("the Facebook sign-in button", [](const UIRenderedPicture& picture) {
        return showsBlue(picture, kFacebookSignInMiddle);
    }));
    ASSERT_TRUE(app.waitForStill());
    app.tap(kFacebookSignIn);
    ASSERT_TRUE(app.waitForPicture("signed in", [](const UIRenderedPicture& picture) { return !showsBlue(picture, kFacebookSignInMiddle); },
                                   std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    app.closeAndExpectCleanExit();

    accounts.facebook.holdAnswers(true);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
    app.tap(kFacebookSegment);
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kFacebookSegment, "filter-while-the-session-comes-back"));
    EXPECT_GT(journey_picture::detail(app.picture(), kFilterSignIn), 0.02) << "the filter offers the sign-in";
    EXPECT_FALSE(showsBlue(app.picture(), kFilterPhoto)) << "nobody shown signed in yet";
    accounts.facebook.holdAnswers(false);
    accounts.facebook.releaseAnswers();
    ASSERT_TRUE(app.waitForPicture("the filter closed once the session is back", [](const UIRenderedPicture& picture) {
        return journey_picture::detail(picture, kFilterSignIn) < 0.01;
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("session-back");
    ASSERT_TRUE(app.tapAndSettle(kFacebookSegment, "filter-again"));
    EXPECT_TRUE(showsBlue(app.picture(), kFilterPhoto));
    EXPECT_GT(journey_picture::detail(app.picture(), kFilterName), 0.02) << "the person's name";
    app.capture("filter-with-the-person");
    app.closeAndExpectCleanExit();
}
