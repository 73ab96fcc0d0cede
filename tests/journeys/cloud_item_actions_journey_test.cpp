// Every action the sheets offer for a video only in the cloud and for a video someone shared with the
// signed-in person, taken through the real program against the loopback cloud: the cloud gets the
// request the action makes, and the program runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/property_list.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_social_accounts.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_query.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;
using namespace journey_social_accounts;

// The rows of a cloud video's sheet, under its title: Play, Share, Download to iPhone, add to collection,
// Rename, Delete.
constexpr int kCloudSheetShare = 1;
constexpr int kCloudSheetAddToCollection = 3;
constexpr int kCloudSheetDelete = 5;
// A video played for a while has Play from Start and Resume Playing instead of Play.
constexpr int kPlayedSheetResume = 1;
// The rows of the sheet a long press on the player's picture opens, upwards from the one above Cancel:
// "Report a Playback Problem", Rename, Download to iPhone, Share.
constexpr CGPoint kPlayerSheetReport{kItemSheetCancel.x, kItemSheetCancel.y - 44};
constexpr CGPoint kPlayerSheetRename{kItemSheetCancel.x, kItemSheetCancel.y - 88};
constexpr CGPoint kPlayerSheetDownload{kItemSheetCancel.x, kItemSheetCancel.y - 132};
constexpr CGPoint kPlayerSheetShare{kItemSheetCancel.x, kItemSheetCancel.y - 176};
// The second counter of the journeys' made videos, in the player's picture.
constexpr JourneyRegion kPlayerCounter{200, 250, 100, 70};
// The player's dark page below the video fitted to the screen, which the video zoomed to fill covers.
constexpr JourneyRegion kPlayerPageBelowVideo{0, 420, 320, 60};
// The side menu's Shared row; under Sharing, its two kinds (what Pat shares, what others share with Pat),
// and the first tile's title band and "..." button.
constexpr CGPoint kMenuShared{60, 269};
constexpr CGPoint kSharedByMe{80, 84};
constexpr CGPoint kSharedByEveryone{240, 84};
constexpr JourneyRegion kSharedFirstTitleBand{8, 206, 148, 50};
constexpr CGPoint kSharedFirstTileMore{142, 241};
// The rows of the sheet of a video Pat shares, and of one shared with Pat.
constexpr int kSharedByMeSheetStopSharing = 5;
constexpr int kSharedToMeSheetDownload = 2;
constexpr int kSharedToMeSheetCopyToMyCloud = 3;
constexpr int kSharedToMeSheetAddToCollection = 4;
constexpr int kSharedToMeSheetBlockSender = 5;
constexpr int kSharedToMeSheetRemove = 6;

class CloudItemActionsJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheCloudAsPat(cloud, home, app);
    }
    void TearDown() override {
        if (!bundle_.empty()) {
            ::unsetenv("MIROVO_BUNDLE");
            std::filesystem::remove_all(bundle_);
        }
        if (!HasFailure()) return;
        ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << journeyCloudRequestsBut(cloud);
    }

    // Signs in with the cloud holding one video, "Beach", and waits for its tile on Recent.
    void launchSignedInWithTheCloudVideo(const std::string& file = mediaFixturePath(MediaFixture::MP4WithTags)) {
        ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, file));
    }
    // The newest item's action sheet, opened with a long press on its title.
    void openItemSheet(const std::string& name) {
        ASSERT_TRUE(journeyOpenItemSheet(app));
        app.capture(name);
    }
    // Opens Sharing from the side menu, shows one of its kinds and opens the first tile's sheet.
    void openSharedSheet(CGPoint kind, const std::string& name) {
        ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
        ASSERT_TRUE(app.tapAndSettle(kMenuShared, "sharing"));
        // The kind shown is filled blue; a tap on it would open its filter of people instead.
        const auto segment = journey_picture::mean(app.picture(), {kind.x - 40, kind.y - 10, 20, 20});
        if (!(segment.b > 200 && segment.r < 60)) app.tap(kind);
        ASSERT_TRUE(app.waitForPicture("the shared video's tile", [](const UIRenderedPicture& picture) {
            return journey_picture::mean(picture, kSharedFirstTitleBand).brightness() < 80;
        }));
        ASSERT_TRUE(app.waitForStill());
        ASSERT_TRUE(app.tapAndSettle(kSharedFirstTileMore, name));
    }
    // The sheet a long press on the playing picture opens.
    void openPlayerSheet(const std::string& name) {
        ASSERT_TRUE(app.longPress(kPlayerPictureTap, "the picture's sheet", [](const UIRenderedPicture& picture) {
            return journey_picture::mean(picture, kPlayerSheetCancelRow).brightness() > 200;
        }));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
        app.capture(name);
    }
    // The action's end in the player: it settles with no failure's alert, the video still fitted to the
    // screen.
    void expectThePlayerAfterwards(const std::string& name) {
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500), std::chrono::seconds(20), kPlayerBelowPicture));
        const UIRenderedPicture after = app.capture(name);
        EXPECT_FALSE(showsAlert(after)) << "no failure: " << name;
        EXPECT_LT(journey_picture::mean(after, kPlayerPageBelowVideo).brightness(), 40) << "the video fitted as before: " << name;
    }
    // The action's end: the program settles with no failure's alert.
    void expectNoAlertAfterwards(const std::string& name) {
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
        EXPECT_FALSE(showsAlert(app.capture(name))) << "no failure: " << name;
    }
    // The program's resources with the cloud's report page at the address given: a folder of links to
    // the built ones, beside an info dictionary that names the page, which the program is started on.
    void reportPageAt(const std::string& address) {
        const std::filesystem::path built = NSBundle::builtResourcesPath();
        const std::filesystem::path bundle = home.path() + "-bundle";
        std::filesystem::create_directories(bundle);
        for (const auto& entry : std::filesystem::directory_iterator(built))
            if (entry.path().filename() != "Info.plist") std::filesystem::create_symlink(entry.path(), bundle / entry.path().filename());
        ValueDictionary info = NSBundle(built.string()).infoDictionary();
        info["kz.qualityofservicereport.url"] = Value("$" + address);
        ASSERT_TRUE(writePropertyListFile(Value(info), (bundle / "Info.plist").string()));
        ::setenv("MIROVO_BUNDLE", bundle.c_str(), 1);
        bundle_ = bundle.string();
    }
    // Waits for the player and lets the video play on for seven seconds of its counter: a play counts,
    // with its position, after five seconds of it.
    void playForACountedPlay() {
        ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
        ASSERT_TRUE(app.waitForChange("the video to play", app.picture(), kPlayerCounter, 0.02, std::chrono::seconds(20)));
        for (int second = 0; second < 7; ++second)
            ASSERT_TRUE(app.waitForChange("the video to play on", app.picture(), kPlayerCounter, 0.02));
    }
    // Whether the cloud got a request of the method and path whose target holds the text.
    bool requestedWith(const std::string& method, const std::string& path, const std::string& text = {}) const {
        for (const auto& request : cloud.peer().requests())
            if (request.method == method && request.path == path && request.target.find(text) != std::string::npos) return true;
        return false;
    }

    // Whether the cloud got a share request of the method and path whose body holds the text.
    bool sharedWith(const std::string& method, const std::string& path, const std::string& body = {}) const {
        for (const auto& request : cloud.shareRequests())
            if (request.method == method && request.path == path && request.body.find(body) != std::string::npos) return true;
        return false;
    }

    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
    std::string bundle_;
};

// "add to collection", to a new one: the cloud makes the collection and puts the video in it, with no
// upload. Then Delete, asked once: the cloud deletes the video from the collection and the library, and
// its tile leaves Recent.
TEST_F(CloudItemActionsJourney, ACloudVideoIsAddedToANewCollectionAndDeleted) {
    ASSERT_NO_FATAL_FAILURE(launchSignedInWithTheCloudVideo());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("collection-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kCloudSheetAddToCollection), "add-to-collection"));
    app.type("Trips");
    app.tap(kAddToCollectionAdd);
    ASSERT_TRUE(app.waitFor("the video in the new collection", [&] {
        const auto collections = cloud.collectionIDs();
        return collections.size() == 1 && cloud.collectionsOf("item-0") == collections;
    }));
    EXPECT_EQ(cloud.collectionTitle(cloud.collectionIDs().front()), "Trips");
    EXPECT_TRUE(cloud.chunkedUploads().uploads().empty()) << "the video was in the cloud already: nothing uploaded";
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("added"));

    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    app.tap(itemSheetRow(app.picture(), kCloudSheetDelete));
    ASSERT_TRUE(app.waitForPicture("the question", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture question = app.capture("delete-question");
    app.tap({kAlertRightButton, alertButtonRow(question)});
    ASSERT_TRUE(app.waitFor("the cloud to delete the video", [&] { return cloud.itemIDs().empty(); }));
    EXPECT_TRUE(requestedWith("DELETE", "/v1/media_info/root/items/item-0", "action=delete_from_all"));
    EXPECT_TRUE(cloud.collectionsOf("item-0").empty()) << "out of the collection too";
    ASSERT_TRUE(app.waitForPicture("the tile gone", [](const UIRenderedPicture& picture) {
        return showsAlert(picture) || recentItemTiles(picture) == 0;
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    EXPECT_FALSE(showsAlert(app.capture("deleted"))) << "no failure to delete";
    app.closeAndExpectCleanExit();
}

// Share, then Email, to Sam: the cloud shares the video with Sam's address; the video's sheet then offers
// Stop Sharing, which withdraws every share of it. Share, then Message: this machine sends no messages,
// and says so.
TEST_F(CloudItemActionsJourney, ACloudVideoIsSharedByEmailAndMessageAndItsSharingStopped) {
    ASSERT_NO_FATAL_FAILURE(launchSignedInWithTheCloudVideo());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("email-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kCloudSheetShare), "email-channels"));
    ASSERT_NO_FATAL_FAILURE(journeyShareByEmailTo(app, "sam@example.org"));
    ASSERT_TRUE(app.waitFor("the e-mail share", [&] { return sharedWith("POST", "media_info/item-0/share/recipients", "sam@example.org"); }));
    const auto share = cloud.shareRequests().back();
    const Value body = NSJSONSerialization::JSONObjectWithData(NSData(share.body.begin(), share.body.end()));
    ASSERT_EQ(body["recipients"].count(), 1u) << share.body;
    EXPECT_EQ(body["recipients"][0]["type"].stringValue(), "email");
    EXPECT_TRUE(cloud.chunkedUploads().uploads().empty()) << "the video was in the cloud already: nothing uploaded";
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("email-shared"))) << "no failure to share";

    ASSERT_NO_FATAL_FAILURE(openItemSheet("message-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kCloudSheetShare), "message-channels"));
    app.tap(kShareSheetMessage);
    ASSERT_TRUE(app.waitForPicture("the alert that Messages cannot send", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.tap({kAlertSingleButton, alertButtonRow(app.capture("messages-unavailable"))});
    ASSERT_TRUE(app.waitForPicture("Recent again", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    ASSERT_TRUE(app.waitForStill());

    // Shared now, the video is under Sharing, shared by Pat, where its sheet offers Stop Sharing.
    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByMe, "shared-sheet"));
    app.tap(itemSheetRow(app.picture(), kSharedByMeSheetStopSharing));
    ASSERT_TRUE(app.waitForPicture("the question", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture question = app.capture("unshare-question");
    app.tap({kAlertRightButton, alertButtonRow(question)});
    ASSERT_TRUE(app.waitFor("the shares withdrawn", [&] { return sharedWith("DELETE", "media_info/item-0/share"); }));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("unshared"));
    EXPECT_EQ(cloud.itemIDs().size(), 1u) << "the video stays in the cloud";
    // The open page keeps its tiles while their share states change; opened again, it has none.
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuRecent, "recent"));
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuShared, "sharing-again"));
    EXPECT_GT(journey_picture::mean(app.picture(), kSharedFirstTitleBand).brightness(), 200) << "nothing shared by Pat";
    app.closeAndExpectCleanExit();
}

// A video Sam shared with Pat, under Sharing, shared by everyone: Copy to My Cloud makes Pat a copy of
// Pat's own; Block Sender blocks Sam, whose video stays; Remove takes Pat out of Sam's share, and the
// video leaves.
TEST_F(CloudItemActionsJourney, AVideoSharedWithThePersonIsCopiedItsSenderBlockedAndItIsRemoved) {
    cloud.setLibrary(0, 5);
    cloud.addItemSharedToMe("shared-0", {"guid-sam", "sam@example.org", "Sam", "Lee"});
    cloud.setItemFile("shared-0", mediaFixturePath(MediaFixture::MP4WithTags), "Harbour");
    // Copying a shared video to one's own cloud is a setting of the program's.
    home.writeDefaults({{"enableSaveToMyCloud", Value(true)}});
    ASSERT_TRUE(app.launch() && app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));

    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByEveryone, "copy-sheet"));
    app.tap(itemSheetRow(app.picture(), kSharedToMeSheetCopyToMyCloud));
    ASSERT_TRUE(app.waitFor("the copy", [&] { return cloud.titleOf("copy-1") == "Harbour"; }));
    EXPECT_TRUE(requestedWith("POST", "/v1/media_info/shared-0/copy"));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("copied"));

    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByEveryone, "block-sheet"));
    app.tap(itemSheetRow(app.picture(), kSharedToMeSheetBlockSender));
    ASSERT_TRUE(app.waitForPicture("the question", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture blockQuestion = app.capture("block-question");
    app.tap({kAlertRightButton, alertButtonRow(blockQuestion)});
    ASSERT_TRUE(app.waitFor("Sam blocked", [&] { return cloud.blockedSenders() == std::vector<std::string>{"guid-sam"}; }));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("blocked"));

    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByEveryone, "remove-sheet"));
    app.tap(itemSheetRow(app.picture(), kSharedToMeSheetRemove));
    ASSERT_TRUE(app.waitForPicture("the question", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture removeQuestion = app.capture("remove-question");
    app.tap({kAlertRightButton, alertButtonRow(removeQuestion)});
    ASSERT_TRUE(app.waitFor("Pat out of Sam's share", [&] { return requestedWith("DELETE", "/v1/media_info/shared-0/share/senders/guid-sam/me"); }));
    ASSERT_TRUE(app.waitForPicture("the video gone from what others share", [](const UIRenderedPicture& picture) {
        return showsAlert(picture) || journey_picture::mean(picture, kSharedFirstTitleBand).brightness() > 200;
    }));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("removed"));
    EXPECT_EQ(cloud.itemIDs(), std::vector<std::string>{"copy-1"}) << "Pat's copy stays";
    app.closeAndExpectCleanExit();
}

// Share, then Facebook, and Share, then Twitter, with Pat's accounts set up outside the program: each asks
// the cloud for the video's link on that network and posts it there.
TEST_F(CloudItemActionsJourney, ACloudVideoIsSharedOnFacebookAndTwitter) {
    SocialAccountsOfPat accounts;
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(home, app));
    ASSERT_NO_FATAL_FAILURE(launchSignedInWithTheCloudVideo());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("facebook-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kCloudSheetShare), "facebook-channels"));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnFacebook(app, "/s/item-0"));
    EXPECT_TRUE(cloudAskedForTheLink(cloud, "facebook"));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("facebook-shared"));
    ASSERT_NO_FATAL_FAILURE(openItemSheet("twitter-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kCloudSheetShare), "twitter-channels"));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnTwitter(app, "%2Fs%2Fitem-0"));
    EXPECT_TRUE(cloudAskedForTheLink(cloud, "twitter"));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("twitter-shared"));
    EXPECT_TRUE(cloud.chunkedUploads().uploads().empty()) << "the video was in the cloud already: nothing uploaded";
    app.closeAndExpectCleanExit();
}

// The other rows of the sheet of a video Sam shared with Pat: Share, then Copy Link, puts the cloud's link
// of the video on the clipboard; "add to collection", to a new one, makes the collection and copies the
// video into it as Pat's own; Play plays the cloud's stream; Download to iPhone brings the file.
TEST_F(CloudItemActionsJourney, AVideoSharedWithThePersonIsLinkedAddedToACollectionPlayedAndDownloaded) {
    cloud.setLibrary(0, 5);
    cloud.addItemSharedToMe("shared-0", {"guid-sam", "sam@example.org", "Sam", "Lee"});
    cloud.setItemFile("shared-0", mediaFixturePath(MediaFixture::MP4WithTags), "Harbour");
    home.writeDefaults({{"enableSaveToMyCloud", Value(true)}});
    ASSERT_TRUE(app.launch() && app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));

    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByEveryone, "link-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kCloudSheetShare), "link-channels"));
    app.tap(kShareSheetCopyLink);
    EXPECT_TRUE(app.waitFor("the link on the clipboard", [&] { return app.clipboardText().find("/s/shared-0") != std::string::npos; }))
        << app.clipboardText();
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("link-copied"));

    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByEveryone, "collection-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kSharedToMeSheetAddToCollection), "add-to-collection"));
    app.type("Trips");
    app.tap(kAddToCollectionAdd);
    ASSERT_TRUE(app.waitFor("a copy of the video in the new collection", [&] {
        const auto collections = cloud.collectionIDs();
        return collections.size() == 1 && cloud.collectionsOf("copy-1") == collections;
    }));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("added"));

    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByEveryone, "play-sheet"));
    app.tap(itemSheetRow(app.picture(), 0));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
    app.capture("playing");
    EXPECT_TRUE(requestedWith("GET", "/streams/shared-0.mp4")) << "the shared video's stream";
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Sharing again", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());

    ASSERT_NO_FATAL_FAILURE(openSharedSheet(kSharedByEveryone, "download-sheet"));
    app.tap(itemSheetRow(app.picture(), kSharedToMeSheetDownload));
    const auto size = std::filesystem::file_size(mediaFixturePath(MediaFixture::MP4WithTags));
    ASSERT_TRUE(app.waitFor("the downloaded file", [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.documents() + "/Downloads", error))
            if (entry.is_regular_file() && entry.file_size() == size) return true;
        return false;
    }, std::chrono::seconds(30)));
    ASSERT_NO_FATAL_FAILURE(expectNoAlertAfterwards("downloaded"));
    app.closeAndExpectCleanExit();
}

// A minute-long cloud video played for a while and left: its sheet offers Resume Playing, which plays on
// from where it was left. In the player, the picture's sheet offers "Report a Playback Problem", which
// opens the cloud's report page for the video at its position.
TEST_F(CloudItemActionsJourney, ACloudVideoIsResumedAndAPlaybackProblemReportedFromThePlayer) {
    LoopbackMediaAPIPeer reportPage;
    reportPage.setResponder([](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        if (request.path != "/report") return std::nullopt;
        LoopbackMediaAPIAnswer answer;
        answer.headers.emplace_back("Content-Type", "text/html");
        answer.body = "<html><body style='background:#fff'><h1>Thanks for the report</h1></body></html>";
        return answer;
    });
    ASSERT_NO_FATAL_FAILURE(reportPageAt(reportPage.urlFor("/report")));
    cloud.setLibrary(1, 5);
    cloud.setItemFile("item-0", makeJourneyMP4("a-minute.mp4", 60), "Beach");
    ASSERT_TRUE(app.launch() && app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
    ASSERT_TRUE(app.waitForPicture("the cloud video's tile", [](const UIRenderedPicture& picture) { return recentItemTiles(picture) == 1; }));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    app.tap(kSignedInSheetPlay);
    ASSERT_NO_FATAL_FAILURE(playForACountedPlay());
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent again", showsLibraryScreen));
    ASSERT_TRUE(app.waitFor("the position kept in the cloud", [&] { return cloud.positions().count("item-0") > 0; }));
    EXPECT_GE(cloud.positions().at("item-0"), 5000) << "the position left, in milliseconds";
    const long long left = cloud.positions().at("item-0");
    ASSERT_TRUE(app.waitForStill());

    // Resumed and played on for a while, it is left further on than it was before.
    ASSERT_NO_FATAL_FAILURE(openItemSheet("resume-sheet"));
    app.tap(itemSheetRow(app.picture(), kPlayedSheetResume));
    ASSERT_NO_FATAL_FAILURE(playForACountedPlay());
    app.capture("resumed");
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent again", showsLibraryScreen));
    ASSERT_TRUE(app.waitFor("the later position kept in the cloud", [&] { return cloud.positions().at("item-0") != left; }));
    EXPECT_GE(cloud.positions().at("item-0"), left + 5000) << "resumed from " << left << " ms, not from the start";
    const long long resumedTo = cloud.positions().at("item-0");
    ASSERT_TRUE(app.waitForStill());

    ASSERT_NO_FATAL_FAILURE(openItemSheet("report-resume-sheet"));
    app.tap(itemSheetRow(app.picture(), kPlayedSheetResume));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.waitForChange("the video to play", app.picture(), kPlayerCounter, 0.02, std::chrono::seconds(20)));
    ASSERT_TRUE(app.longPress(kPlayerPictureTap, "the picture's sheet", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kPlayerSheetCancelRow).brightness() > 200;
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
    app.capture("player-sheet");
    app.tap(kPlayerSheetReport);
    ASSERT_TRUE(app.waitFor("the report page asked for", [&] { return reportPage.requestCount() > 0; }));
    const auto report = loopbackQueryOf(reportPage.requests().front().target);
    EXPECT_EQ(report.count("report_type") ? report.at("report_type") : "", "media_qos");
    EXPECT_EQ(report.count("service_type") ? report.at("service_type") : "", "cloud");
    EXPECT_EQ(report.count("media_guid") ? report.at("media_guid") : "", "item-0");
    EXPECT_NEAR(static_cast<double>(loopbackQueryNumber(report, "pos", 0)), static_cast<double>(resumedTo), 1)
        << "the position, in milliseconds, the video was left at";
    // The page screen, whose light bar holds Done.
    ASSERT_TRUE(app.waitForPicture("the page screen", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kNavigationBar).brightness() > 230;
    }));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_FALSE(showsAlert(app.capture("report-page"))) << "no failure";
    app.closeAndExpectCleanExit();
}

// The other rows of the sheet a long press on the playing picture of a cloud video opens: Share, then Copy
// Link, puts the cloud's link on the clipboard; Download to iPhone brings the file; Rename renames the
// video in the cloud. The video plays on, fitted to the screen, after each.
TEST_F(CloudItemActionsJourney, ACloudVideoIsLinkedDownloadedAndRenamedFromThePlayer) {
    const std::string video = makeJourneyMP4("a-minute.mp4", 60);
    ASSERT_NO_FATAL_FAILURE(launchSignedInWithTheCloudVideo(video));
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    app.tap(kSignedInSheetPlay);
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.waitForChange("the video to play", app.picture(), kPlayerCounter, 0.02, std::chrono::seconds(20)));

    ASSERT_NO_FATAL_FAILURE(openPlayerSheet("link-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kPlayerSheetShare, "link-channels", kPlayerBelowPicture));
    app.tap(kShareSheetCopyLink);
    EXPECT_TRUE(app.waitFor("the link on the clipboard", [&] { return app.clipboardText().find("/s/item-0") != std::string::npos; }))
        << app.clipboardText();
    ASSERT_NO_FATAL_FAILURE(expectThePlayerAfterwards("link-copied"));

    ASSERT_NO_FATAL_FAILURE(openPlayerSheet("download-sheet"));
    app.tap(kPlayerSheetDownload);
    const auto size = std::filesystem::file_size(video);
    ASSERT_TRUE(app.waitFor("the downloaded file", [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.documents() + "/Downloads", error))
            if (entry.is_regular_file() && entry.file_size() == size) return true;
        return false;
    }, std::chrono::seconds(30)));
    ASSERT_NO_FATAL_FAILURE(expectThePlayerAfterwards("downloaded"));

    ASSERT_NO_FATAL_FAILURE(openPlayerSheet("rename-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kPlayerSheetRename, "rename-form", kPlayerBelowPicture));
    app.type("Sunset");
    app.tap(kRenameConfirm);
    ASSERT_TRUE(app.waitFor("the rename to reach the cloud", [&] { return cloud.titleOf("item-0") == "Sunset"; }));
    ASSERT_NO_FATAL_FAILURE(expectThePlayerAfterwards("renamed"));
    app.closeAndExpectCleanExit();
}

}  // namespace
