// Signing in to Facebook and searching from the side menu, as a person meets them on a machine whose
// desktop has no program that opens web pages (xdg-open is not installed where the journeys run); a
// video of the phone shared on Twitter with the Twitter account set up outside the app.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/protected_credential_store.h"
#include "platform/network/digest.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_facebook_peer.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

constexpr CGPoint kFacebookSegment{160, 83};
// The Facebook segment's sign-in button, while nobody is signed in to Facebook.
constexpr CGPoint kFacebookSignIn{160, 408};
constexpr JourneyRegion kFacebookSignInMiddle{150, 400, 20, 16};
constexpr JourneyRegion kFacebookSignInLeftEnd{82, 400, 6, 16};

bool showsBlue(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.b > 200 && colour.r < 100;
}
// The share dialog's Facebook sign-in button, in the prompt below the channels, and its Share title.
constexpr JourneyRegion kShareDialogFacebookSignIn{60, 280, 20, 10};
constexpr JourneyRegion kShareDialogShareTitle{272, 36, 30, 12};
// The side menu's search field, and the Cancel button beside it while the field is being edited.
constexpr CGPoint kMenuSearchBarField{120, 42};
constexpr JourneyRegion kSearchCancel{218, 32, 56, 22};
constexpr CGPoint kSearchCancelButton{245, 42};
constexpr JourneyRegion kBeyondTheNarrowField{215, 36, 8, 14};

// An account Pat set up outside the app ("twitter" or "facebook"), access allowed: its entry in the home's
// account store file, and its credential in the home's protected credential store, where the system
// keeps it.
void setUpAccount(const JourneyHome& home, const std::string& type, const std::string& identifier, const std::string& credential) {
    std::filesystem::create_directories(home.path() + "/Library/Accounts");
    std::ofstream(home.path() + "/Library/Accounts/accounts.json")
        << R"({")" << type << R"(":{"accessGranted":true,"accounts":[{"identifier":")" << identifier << R"(","username":"pat"}]}})";
    const std::string previous = NSHomeDirectory();
    NSSetHomeDirectory(home.path());
    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(NSData(credential.begin(), credential.end()), "system-accounts",
                                                                      identifier));
    NSSetHomeDirectory(previous);
}
constexpr const char* kTwitterAccount = "twitter-pat";
constexpr const char* kTwitterCredential = "pat-twitter-credential";

// The Twitter API's answer to a status update, and how the request is signed: the account and the
// HMAC-SHA256 of method, URL and body under the account's credential.
std::optional<LoopbackMediaAPIAnswer> twitterAnswer(const LoopbackMediaAPIRequest& request) {
    if (request.method == "POST" && request.path == "/1.1/statuses/update.json")
        return LoopbackMediaAPIAnswer::json(200, R"({"id_str":"1001"})");
    return std::nullopt;
}
std::string expectedTwitterSignature(const LoopbackMediaAPIPeer& twitter, const LoopbackMediaAPIRequest& request) {
    const std::string message = request.method + "&" + twitter.urlFor(request.target) + "&" + request.body;
    return "KZSign account=\"" + std::string(kTwitterAccount) + "\", signature=\"" +
           hexString(hmacSHA256Digest(kTwitterCredential, message.data(), message.size())) + "\"";
}

// Launches with a video of the phone, signs in to the cloud as Pat, and opens the share channels from the
// video's sheet.
void openTheVideosShareChannels(JourneyApp& app, const JourneyHome& home) {
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
    const UIRenderedPicture before = app.picture();
    ASSERT_TRUE(app.longPress(kRecentFirstTileBand, "the item's sheet", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(before, picture) > 0.05;
    }));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetShare, "share-channels"));
}

// Whether the cloud was asked for the video's link on a channel ("twitter", "facebook").
bool cloudAskedForTheLink(const LoopbackCloudService& cloud, const std::string& channel) {
    for (const auto& request : cloud.shareRequests())
        if (request.method == "GET" && request.path.find("/share/recipients/" + channel + "/") != std::string::npos) return true;
    return false;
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
    LoopbackMediaAPIPeer twitter;
    twitter.setResponder(twitterAnswer);
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())}, {"kz.twitter.apibaseurl", Value(twitter.urlFor(""))}});
    ASSERT_NO_FATAL_FAILURE(setUpAccount(home, "twitter", kTwitterAccount, kTwitterCredential));
    JourneyApp app{home};
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    ASSERT_NO_FATAL_FAILURE(openTheVideosShareChannels(app, home));
    ASSERT_TRUE(app.tapAndSettle(kShareSheetTwitter, "twitter-dialog"));
    app.tap(kShareSend);
    ASSERT_TRUE(app.waitFor("the status posted", [&] { return twitter.requestCount() > 0; }, std::chrono::seconds(40)))
        << app.log();
    const auto posted = twitter.requests().front();
    EXPECT_EQ(posted.path, "/1.1/statuses/update.json");
    EXPECT_NE(posted.body.find("%2Fs%2F"), std::string::npos) << "the video's link in the status: " << posted.body;
    EXPECT_EQ(posted.header("authorization"), expectedTwitterSignature(twitter, posted));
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
    LoopbackFacebookPeer facebook;
    facebook.setLoginAnswer("pat-facebook-token", "");
    JourneyHome home;
    journeyPassFirstRun(home);
    home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())},
                        {"facebookLoginURL", Value(facebook.baseURL())},
                        {"facebookGraphURL", Value(facebook.baseURL())}});
    ASSERT_NO_FATAL_FAILURE(setUpAccount(home, "facebook", "facebook-pat", "pat-facebook-token"));
    JourneyApp app{home};
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    app.useStandInBrowser();
    ASSERT_NO_FATAL_FAILURE(openTheVideosShareChannels(app, home));
    ASSERT_TRUE(app.tapAndSettle(kShareSheetFacebook, "facebook-dialog"));
    ASSERT_TRUE(showsBlue(app.picture(), kShareDialogFacebookSignIn)) << "the sign-in the dialog asks for";
    app.tap({160, kShareDialogFacebookSignIn.y + 8});
    // Signed in and allowed to post: the prompt goes and the dialog's Share button turns blue.
    ASSERT_TRUE(app.waitForPicture("the dialog ready to share on Facebook", [](const UIRenderedPicture& picture) {
        const auto title = journey_picture::mean(picture, kShareDialogShareTitle);
        return !showsBlue(picture, kShareDialogFacebookSignIn) && title.b - title.r > 30;
    }, std::chrono::seconds(30))) << app.log();
    ASSERT_TRUE(app.waitForStill());
    app.capture("signed-in-to-facebook");
    // The account's token opened the session; the permission to post was asked on the login page.
    bool rerequested = false;
    for (const auto& request : facebook.peer().requests())
        rerequested = rerequested || (request.path == "/dialog/oauth" && request.target.find("auth_type=rerequest") != std::string::npos);
    EXPECT_TRUE(rerequested) << "the login page asked to allow posting";
    app.tap(kShareSend);
    ASSERT_TRUE(app.waitFor("the link posted", [&] {
        for (const auto& request : facebook.graphRequests())
            if (request.method == "POST" && request.relativeURL.find("me/links") != std::string::npos) return true;
        return false;
    }, std::chrono::seconds(40))) << app.log();
    for (const auto& request : facebook.graphRequests()) {
        if (request.method != "POST" || request.relativeURL.find("me/links") == std::string::npos) continue;
        EXPECT_EQ(request.accessToken, "pat-facebook-token");
        const auto link = request.parameters.find("link");
        ASSERT_NE(link, request.parameters.end()) << "a link posted";
        EXPECT_NE(link->second.find("/s/"), std::string::npos) << "the video's link: " << link->second;
    }
    EXPECT_TRUE(cloudAskedForTheLink(cloud, "facebook")) << "the cloud was asked for the Facebook link";
    ASSERT_NO_FATAL_FAILURE(expectSharedWithoutAFailure(app));
}
