#pragma once

// Pat's Twitter and Facebook accounts as the journeys set them up outside the app (the home's account store
// file and protected credential store), the loopback Twitter API and Facebook peer they talk to, and the
// steps of the share dialog that post an item's link there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/protected_credential_store.h"
#include "platform/network/digest.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_facebook_peer.h"
#include "tests/support/loopback_media_api_peer.h"

namespace journey_social_accounts {

using namespace journey_screens;

inline bool showsBlue(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.b > 200 && colour.r < 100;
}
// The share dialog's Facebook sign-in button, in the prompt below the channels, and its Share title.
inline constexpr JourneyRegion kShareDialogFacebookSignIn{60, 280, 20, 10};
inline constexpr JourneyRegion kShareDialogShareTitle{272, 36, 30, 12};

// An account Pat set up outside the app: its type ("twitter" or "facebook"), identifier and credential.
struct JourneyAccount {
    std::string type, identifier, credential;
};

// The accounts, access allowed: their entries in the home's account store file, and their credentials in
// the home's protected credential store, where the system keeps them.
inline void setUpAccounts(const JourneyHome& home, const std::vector<JourneyAccount>& accounts) {
    std::filesystem::create_directories(home.path() + "/Library/Accounts");
    std::string store = "{";
    for (const auto& account : accounts)
        store += (store.size() > 1 ? "," : "") + std::string(R"(")") + account.type + R"(":{"accessGranted":true,"accounts":[{"identifier":")" +
                 account.identifier + R"(","username":"pat"}]})";
    std::ofstream(home.path() + "/Library/Accounts/accounts.json") << store << "}";
    const std::string previous = NSHomeDirectory();
    NSSetHomeDirectory(home.path());
    for (const auto& account : accounts)
        ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(NSData(account.credential.begin(), account.credential.end()),
                                                                          "system-accounts", account.identifier));
    NSSetHomeDirectory(previous);
}
inline const JourneyAccount kTwitterAccount{"twitter", "twitter-pat", "pat-twitter-credential"};
inline const JourneyAccount kFacebookAccount{"facebook", "facebook-pat", "pat-facebook-token"};
// Pat's Facebook user id.
inline const char* const kFacebookUserID = "100200300";

// The Twitter API's answer to a status update, and how the request is signed: the account and the
// HMAC-SHA256 of method, URL and body under the account's credential.
inline std::optional<LoopbackMediaAPIAnswer> twitterAnswer(const LoopbackMediaAPIRequest& request) {
    if (request.method == "POST" && request.path == "/1.1/statuses/update.json")
        return LoopbackMediaAPIAnswer::json(200, R"({"id_str":"1001"})");
    return std::nullopt;
}
inline std::string expectedTwitterSignature(const LoopbackMediaAPIPeer& twitter, const LoopbackMediaAPIRequest& request) {
    const std::string message = request.method + "&" + twitter.urlFor(request.target) + "&" + request.body;
    return "KZSign account=\"" + kTwitterAccount.identifier + "\", signature=\"" +
           hexString(hmacSHA256Digest(kTwitterAccount.credential, message.data(), message.size())) + "\"";
}

// Whether the cloud was asked for an item's link on a channel ("twitter", "facebook").
inline bool cloudAskedForTheLink(const LoopbackCloudService& cloud, const std::string& channel) {
    for (const auto& request : cloud.shareRequests())
        if (request.method == "GET" && request.path.find("/share/recipients/" + channel + "/") != std::string::npos) return true;
    return false;
}

// Both of Pat's accounts, with the Twitter API and the Facebook peer they reach, set up in a home before
// the program's launch; the desktop gets the stand-in browser that Facebook's login page needs.
struct SocialAccountsOfPat {
    void setUp(const JourneyHome& home, JourneyApp& app) {
        twitter.setResponder(twitterAnswer);
        facebook.setLoginAnswer(kFacebookAccount.credential, "");
        // Pat's own record, as Facebook answers the program's query for the signed-in user.
        facebook.setQueryAnswer("SELECT uid, first_name, last_name, name, email, pic_square FROM user WHERE uid=me()",
                                std::string(R"([{"uid": ")") + kFacebookUserID + R"(", "first_name": "Pat", "last_name": "Cue", "name": "Pat Cue"}])");
        home.writeDefaults({{"kz.twitter.apibaseurl", Value(twitter.urlFor(""))},
                            {"facebookLoginURL", Value(facebook.baseURL())},
                            {"facebookGraphURL", Value(facebook.baseURL())}});
        ASSERT_NO_FATAL_FAILURE(setUpAccounts(home, {kTwitterAccount, kFacebookAccount}));
        app.useStandInBrowser();
    }

    // From the share channels: Twitter, then Send. The status is posted once, signed with Pat's account,
    // and holds the link (a text of it, as the status's form encodes it).
    void shareOnTwitter(JourneyApp& app, const std::string& linkText) {
        const std::size_t before = twitter.requestCount();
        ASSERT_TRUE(app.tapAndSettle(kShareSheetTwitter, "twitter-dialog"));
        app.tap(kShareSend);
        ASSERT_TRUE(app.waitFor("the status posted", [&] { return twitter.requestCount() > before; }, std::chrono::seconds(40)))
            << app.log();
        const auto posted = twitter.requests().back();
        EXPECT_EQ(posted.path, "/1.1/statuses/update.json");
        EXPECT_NE(posted.body.find(linkText), std::string::npos) << "the link in the status: " << posted.body;
        EXPECT_EQ(posted.header("authorization"), expectedTwitterSignature(twitter, posted));
    }

    // From the share channels: Facebook. While no Facebook session may post, the dialog asks to sign in:
    // the account opens the session and the login page, in the desktop's browser, allows posting. Then
    // Share posts the link on Pat's wall with the account's token, once.
    void shareOnFacebook(JourneyApp& app, const std::string& linkText) {
        const std::size_t before = postedLinks().size();
        ASSERT_TRUE(app.tapAndSettle(kShareSheetFacebook, "facebook-dialog"));
        if (showsBlue(app.picture(), kShareDialogFacebookSignIn)) {
            app.tap({160, kShareDialogFacebookSignIn.y + 8});
            ASSERT_TRUE(app.waitForPicture("the dialog ready to share on Facebook", [](const UIRenderedPicture& picture) {
                const auto title = journey_picture::mean(picture, kShareDialogShareTitle);
                return !showsBlue(picture, kShareDialogFacebookSignIn) && title.b - title.r > 30;
            }, std::chrono::seconds(30))) << app.log();
            ASSERT_TRUE(app.waitForStill());
            app.capture("signed-in-to-facebook");
            bool rerequested = false;
            for (const auto& request : facebook.peer().requests())
                rerequested = rerequested || (request.path == "/dialog/oauth" && request.target.find("auth_type=rerequest") != std::string::npos);
            EXPECT_TRUE(rerequested) << "the login page asked to allow posting";
        }
        app.tap(kShareSend);
        ASSERT_TRUE(app.waitFor("the link posted", [&] { return postedLinks().size() > before; }, std::chrono::seconds(40)))
            << app.log();
        const auto posted = postedLinks().back();
        EXPECT_EQ(posted.accessToken, kFacebookAccount.credential);
        const auto link = posted.parameters.find("link");
        ASSERT_NE(link, posted.parameters.end()) << "a link posted";
        EXPECT_NE(link->second.find(linkText), std::string::npos) << "the link: " << link->second;
    }
    std::vector<FacebookPeerRequest> postedLinks() const {
        std::vector<FacebookPeerRequest> links;
        for (const auto& request : facebook.graphRequests())
            if (request.method == "POST" && request.relativeURL.find("me/links") != std::string::npos) links.push_back(request);
        return links;
    }

    LoopbackMediaAPIPeer twitter;
    LoopbackFacebookPeer facebook;
};

}  // namespace journey_social_accounts
