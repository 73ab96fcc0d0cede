// Every action the sheet of another device's item offers, taken as a person takes it, with the program in a
// private network of its own where a desktop server and another phone of the person are announced: each
// share (e-mail, message, Facebook, Twitter, link), play, upload to the cloud and add to a collection; each
// time the program runs on and the peer that should hear of it got the request.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "platform/foundation/json.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_social_accounts.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_media_server_peer.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;
using namespace journey_social_accounts;

// The rows of the sheet of another device's item, while it is on that device alone.
enum PeerSheetRow { kPlay = 0, kShare = 1, kDownload = 2, kUpload = 3, kAddToCollection = 4, kRename = 5 };

// The program settles after an action with no failure's alert, in the capture named.
void expectNoFailure(JourneyApp& app, const std::string& capture) {
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture(capture))) << "no failure: " << capture;
}

// The open page's item: its sheet, then the row of it.
void tapTheItemsSheetRow(JourneyApp& app, int row, const std::string& capture) {
    ASSERT_TRUE(app.tapAndSettle(kCollectionItemMore, capture + "-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), row), capture));
}

// The identifiers of the copies the cloud committed holding every byte of the item's file.
std::vector<std::string> cloudCopiesOf(const LoopbackCloudService& cloud, const std::string& itemID) {
    std::vector<std::string> copies;
    for (const auto& upload : cloud.chunkedUploads().uploads())
        if (upload.committed && upload.bytes == LoopbackMediaServerPeer::fileBytes(itemID)) copies.push_back(upload.id);
    return copies;
}

// From the open page of another device's item, shared each way from its sheet: by e-mail (the item goes to
// the cloud, whose share names the recipient), by message (which this machine cannot send, and says so), on
// Facebook and on Twitter (the cloud is asked for the item's link on each, which is posted there).
template <class Peer>
void shareTheItemEachWay(Peer& peer, SocialAccountsOfPat& accounts, const std::string& itemID) {
    JourneyApp& app = peer.app;
    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kShare, "email-channels"));
    ASSERT_NO_FATAL_FAILURE(journeyShareByEmailTo(app, "sam@example.org"));
    ASSERT_TRUE(app.waitFor("the e-mail share", [&] {
        for (const auto& request : peer.cloud.shareRequests())
            if (request.method == "POST" && request.path.find("/share/recipients") != std::string::npos) return true;
        return false;
    }, std::chrono::seconds(40))) << app.log();
    const auto share = peer.cloud.shareRequests().back();
    const Value body = NSJSONSerialization::JSONObjectWithData(NSData(share.body.begin(), share.body.end()));
    EXPECT_EQ(body["recipients"][0]["email"].stringValue(), "sam@example.org") << share.body;
    const auto copies = cloudCopiesOf(peer.cloud, itemID);
    ASSERT_EQ(copies.size(), 1u) << "the item's file in the cloud";
    EXPECT_NE(share.path.find("media_info/" + copies.front() + "/"), std::string::npos) << "the share names the copy: " << share.path;
    ASSERT_NO_FATAL_FAILURE(expectNoFailure(app, "email-shared"));

    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kShare, "message-channels"));
    app.tap(kShareSheetMessage);
    ASSERT_TRUE(app.waitForPicture("the alert that Messages cannot send", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.capture("messages-unavailable");
    app.tap({kAlertSingleButton, alertButtonRow(app.picture())});
    ASSERT_TRUE(app.waitForPicture("the page again", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    ASSERT_TRUE(app.waitForStill());

    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kShare, "facebook-channels"));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnFacebook(app, "/s/"));
    EXPECT_TRUE(cloudAskedForTheLink(peer.cloud, "facebook")) << "the cloud was asked for the Facebook link";
    ASSERT_NO_FATAL_FAILURE(expectNoFailure(app, "facebook-shared"));

    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kShare, "twitter-channels"));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnTwitter(app, "%2Fs%2F"));
    EXPECT_TRUE(cloudAskedForTheLink(peer.cloud, "twitter")) << "the cloud was asked for the Twitter link";
    ASSERT_NO_FATAL_FAILURE(expectNoFailure(app, "twitter-shared"));
    app.closeAndExpectCleanExit();
}

// The other phone with one video of its own, which the program lists once signed in as Pat.
void launchWithThePhonesVideo(PhoneOnTheNetwork& ann) {
    ann.phone.setLibraries({{PhoneOnTheNetwork::kPhoneID, "Ann's phone", "/", 1}});
    ASSERT_TRUE(ann.announced());
    ASSERT_NO_FATAL_FAILURE(ann.launchSignedIn(false));
    ASSERT_TRUE(ann.app.waitForStill());
}

}  // namespace

// The desktop server's item shared by e-mail, by message, on Facebook and on Twitter from its sheet.
TEST(PeerItemActionsJourney, AnItemOfADesktopServerIsSharedEachWay) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    DesktopServerOnTheNetwork den;
    SocialAccountsOfPat accounts;
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(den.home, den.app));
    ASSERT_TRUE(den.announced());
    ASSERT_NO_FATAL_FAILURE(den.launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(den.openTheItemsSheet());
    ASSERT_TRUE(den.app.tapAndSettle(kItemSheetCancel, "sheet-closed"));
    ASSERT_NO_FATAL_FAILURE(shareTheItemEachWay(den, accounts, "user-a-0"));
}

// The other phone's video shared by e-mail, by message, on Facebook and on Twitter from its sheet.
TEST(PeerItemActionsJourney, AnItemOfAnotherPhoneIsSharedEachWay) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    SocialAccountsOfPat accounts;
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(ann.home, ann.app));
    ASSERT_NO_FATAL_FAILURE(launchWithThePhonesVideo(ann));
    ASSERT_NO_FATAL_FAILURE(ann.openItsVideosSheet());
    ASSERT_TRUE(ann.app.tapAndSettle(kItemSheetCancel, "sheet-closed"));
    ASSERT_NO_FATAL_FAILURE(shareTheItemEachWay(ann, accounts, "phone-2-0"));
}

// The other phone's video played from its sheet (its bytes are no video: the player says so and closes),
// uploaded to the cloud (which commits its whole file), added to a new collection (the cloud makes it and
// holds a copy of the video in it) and shared by link (the cloud's link lands on the clipboard); the
// program runs on throughout.
TEST(PeerItemActionsJourney, AnItemOfAnotherPhoneIsPlayedUploadedAddedToACollectionAndSharedByLink) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    ASSERT_NO_FATAL_FAILURE(launchWithThePhonesVideo(ann));
    ASSERT_NO_FATAL_FAILURE(ann.openItsVideosSheet());
    ASSERT_TRUE(ann.app.tapAndSettle(kItemSheetCancel, "sheet-closed"));
    JourneyApp& app = ann.app;

    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kPlay, "play"));
    ASSERT_TRUE(app.waitFor("the stream's address asked", [&] { return ann.asked("/media_info/phone-2-0/url"); })) << ann.requestsMade();
    ASSERT_TRUE(app.waitForPicture("the player's error", showsAlert));
    EXPECT_TRUE(ann.asked("/files/phone-2-0.mp4")) << "the file read\n" << ann.requestsMade();
    ASSERT_TRUE(app.waitForStill());
    app.capture("not-a-video");
    ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(app.picture())}, "played"));
    ASSERT_TRUE(app.waitForStill());

    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kUpload, "upload"));
    EXPECT_TRUE(app.waitFor("the copy in the cloud", [&] { return cloudCopiesOf(ann.cloud, "phone-2-0").size() == 1; },
                            std::chrono::seconds(40))) << ann.requestsMade() << app.log();
    ASSERT_NO_FATAL_FAILURE(expectNoFailure(app, "uploaded"));

    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kAddToCollection, "add-to-collection"));
    app.type("Trips");
    app.tap(kAddToCollectionAdd);
    EXPECT_TRUE(app.waitFor("the collection made", [&] { return ann.cloud.collectionIDs().size() == 1; })) << app.log();
    EXPECT_TRUE(app.waitFor("a copy in the collection", [&] {
        for (const auto& copy : cloudCopiesOf(ann.cloud, "phone-2-0"))
            if (!ann.cloud.collectionIDs().empty() && ann.cloud.collectionsOf(copy) == ann.cloud.collectionIDs()) return true;
        return false;
    }, std::chrono::seconds(40))) << ann.requestsMade() << app.log();
    ASSERT_NO_FATAL_FAILURE(expectNoFailure(app, "added"));

    ASSERT_NO_FATAL_FAILURE(tapTheItemsSheetRow(app, kShare, "link-channels"));
    app.tap(kShareSheetCopyLink);
    EXPECT_TRUE(app.waitFor("the cloud's link on the clipboard", [&] {
        return cloudAskedForTheLink(ann.cloud, "public") && app.clipboardText().find(ann.cloud.baseHostAndPort()) != std::string::npos;
    })) << app.clipboardText();
    ASSERT_NO_FATAL_FAILURE(expectNoFailure(app, "link-copied"));
    app.closeAndExpectCleanExit();
}
