// Every action the menu of a bookmarked web video offers that the web-video journeys leave, taken as a
// person takes it: each share (e-mail, message, Facebook, Twitter) and, for a video on the host whose videos
// may be downloaded, its download, its upload to the cloud and its addition to a collection; each time the
// program runs on and the peer that should hear of it got the request.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/ns_bundle.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_social_accounts.h"
#include "tests/journeys/journey_web_videos.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_web_video_service.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;
using namespace journey_social_accounts;
using namespace journey_web_videos;

// The program's resources as built, but for the mail service web videos are shared by e-mail through: a
// folder of links to them beside an information list naming the service's address. The program is
// started with it as its bundle.
void useBundleWithMailService(const JourneyHome& home, const std::string& serviceURL) {
    const std::filesystem::path built = NSBundle::builtResourcesPath();
    const std::filesystem::path bundle = home.path() + "/tmp/bundle";
    std::filesystem::create_directories(bundle);
    for (const auto& entry : std::filesystem::directory_iterator(built))
        if (entry.path().filename() != "Info.plist") std::filesystem::create_symlink(entry.path(), bundle / entry.path().filename());
    std::ifstream in(built / "Info.plist");
    std::string info{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string key = "<key>kz.mailerapi.url</key>";
    const std::size_t value = info.find("<string>", info.find(key));
    ASSERT_NE(info.find(key), std::string::npos);
    info.replace(value + 8, info.find("</string>", value) - value - 8, serviceURL);
    std::ofstream(bundle / "Info.plist") << info;
    ::setenv("MIROVO_BUNDLE", bundle.c_str(), 1);
}

// The details sheet's Share, under the picture.
constexpr CGPoint kDetailsShare{160, 243};

class WebVideoActionsJourney : public WebVideoJourneyFixture {
protected:
    void TearDown() override { ::unsetenv("MIROVO_BUNDLE"); }
    // The program settles after an action with no failure's alert, in the capture named.
    void expectNoFailure(const std::string& capture) {
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
        EXPECT_FALSE(showsAlert(app.capture(capture))) << "no failure: " << capture;
    }
    // The kept bookmark's menu on the Bookmarks tab, and its Share: the share channels.
    void openTheBookmarksShareChannels(const std::string& capture) {
        ASSERT_TRUE(app.tapAndSettle(kFirstTileMore, capture + "-menu"));
        ASSERT_TRUE(app.tapAndSettle(kMenuSecondRow, capture));
    }

    SocialAccountsOfPat accounts;
};

}  // namespace

// A kept bookmark shared from its menu by e-mail (the mail service is asked to send the bookmark's page
// to the recipient, from Pat, under Pat's cloud token), by message (which this machine cannot send, and
// says so), on Facebook and on Twitter: the bookmark's page, on the service's own host, is posted as it is.
TEST_F(WebVideoActionsJourney, AStoredBookmarkIsSharedEachWay) {
    LoopbackMediaAPIPeer mailer{true};
    mailer.setDefaultAnswer(LoopbackMediaAPIAnswer::json(200, "{}"));
    ASSERT_NO_FATAL_FAILURE(useBundleWithMailService(home, mailer.urlFor("/share")));
    keepABookmark();
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(home, app));
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(openTheKeptBookmarksMenu());
    ASSERT_TRUE(app.tapAndSettle(kMenuSecondRow, "email-channels"));
    ASSERT_NO_FATAL_FAILURE(journeyShareByEmailTo(app, "sam@example.org"));
    ASSERT_TRUE(app.waitFor("the mail service asked", [&] { return mailer.requestCount() > 0; }, std::chrono::seconds(30))) << app.log();
    const auto mail = mailer.requests().front();
    EXPECT_EQ(mail.method + " " + mail.path, "POST /share");
    for (const std::string field : {"emailTo=sam%40example.org", "emailAddress=pat%40example.org", "clipUrl=http%3A%2F%2Fwebvideo.localhost"})
        EXPECT_NE(mail.body.find(field), std::string::npos) << field << " in " << mail.body;
    EXPECT_FALSE(mail.header("authorization").empty()) << "sent under Pat's cloud token";
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("email-shared"));

    ASSERT_NO_FATAL_FAILURE(openTheBookmarksShareChannels("message-channels"));
    app.tap(kShareSheetMessage);
    ASSERT_TRUE(app.waitForPicture("the alert that Messages cannot send", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.capture("messages-unavailable");
    app.tap({kAlertSingleButton, alertButtonRow(app.picture())});
    ASSERT_TRUE(app.waitForPicture("the Bookmarks tab again", [](const UIRenderedPicture& picture) {
        return !showsAlert(picture) && showsBookmarkMark(picture, kFirstTileMark);
    }));
    ASSERT_TRUE(app.waitForStill());

    ASSERT_NO_FATAL_FAILURE(openTheBookmarksShareChannels("facebook-channels"));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnFacebook(app, web.pageURL("v1")));
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("facebook-shared"));

    ASSERT_NO_FATAL_FAILURE(openTheBookmarksShareChannels("twitter-channels"));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnTwitter(app, "%2Fwatch%2Fv1"));
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("twitter-shared"));
    app.closeAndExpectCleanExit();
}

// A search result, which the library does not keep, shared from its details sheet by link and on Twitter
// while nobody is signed in to the cloud: the clipboard holds the result's page, and so does the status.
// Each share closes the details sheet.
TEST_F(WebVideoActionsJourney, ASearchResultIsSharedFromItsDetailsSheet) {
    ASSERT_NO_FATAL_FAILURE(accounts.setUp(home, app));
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(searchTheWeb("kittens"));
    ASSERT_TRUE(app.tapAndSettle(kFirstSearchResult, "details"));
    ASSERT_TRUE(app.tapAndSettle(kDetailsShare, "link-channels"));
    app.tap(kShareSheetCopyLink);
    std::string pasted;
    EXPECT_TRUE(app.waitFor("the link on the clipboard", [&] { return !(pasted = app.clipboardText()).empty(); })) << app.log();
    EXPECT_EQ(pasted, web.pageURL("v1"));
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("link-copied"));

    // The share closed the details sheet: the side menu's search bar shows the results it kept.
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu-again"));
    ASSERT_TRUE(app.tapAndSettle(kMenuSearchBar, "kept-results"));
    ASSERT_TRUE(app.tapAndSettle(kFirstSearchResult, "details-again"));
    ASSERT_TRUE(app.tapAndSettle(kDetailsShare, "twitter-channels"));
    ASSERT_NO_FATAL_FAILURE(accounts.shareOnTwitter(app, "%2Fwatch%2Fv1"));
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("twitter-shared"));
    app.closeAndExpectCleanExit();
}

// A bookmark of a video on the host whose videos may be downloaded (the setting that names that host points
// at the service's own, which serves the video at the bookmark's address).
class DownloadableWebVideoJourney : public WebVideoActionsJourney {
protected:
    void SetUp() override {
        WebVideoActionsJourney::SetUp();
        home.writeDefaults({{"kz.facebook.cdndomain", Value("webvideo.localhost")}});
        std::ifstream in(mediaFixturePath(MediaFixture::MP4WithTags), std::ios::binary);
        bytes = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        web.setPage("clip.mp4", bytes);
        keepABookmark("clip.mp4");
    }
    // The bookmark's menu, with the rows Play, Share, Download, Upload, the bookmark's and add to collection.
    enum Row { kDownload = 2, kUpload = 3, kAddToCollection = 5 };
    // The menu's add-to-collection row after the upload. The upload row leaves the menu once the program has
    // joined the video with its cloud copy, which the cloud's next listing brings before or after the menu
    // opens; "Upload to Mirovo Cloud" begins further left in its row than the bookmark's row after it does.
    static int addToCollectionRowAfterTheUpload(const UIRenderedPicture& picture) {
        const double y = itemSheetRow(picture, kUpload).y;
        double left = 160;
        for (double x = 20; x < 160 && left == 160; ++x) {
            const auto colour = journey_picture::mean(picture, {x, y - 8, 1, 16});
            if (colour.b > colour.r + 20) left = x;
        }
        return left < 80 ? kAddToCollection : kAddToCollection - 1;
    }

    std::string bytes;
};

// Download fetches the video from the service into Downloads whole; the program runs on.
TEST_F(DownloadableWebVideoJourney, ItsMenusDownloadFetchesTheVideo) {
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(openTheKeptBookmarksMenu());
    app.tap(itemSheetRow(app.picture(), kDownload));
    const std::string downloaded = home.documents() + "/Downloads/clip.mp4";
    EXPECT_TRUE(app.waitFor("the downloaded video", [&] {
        std::ifstream file(downloaded, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()} == bytes;
    }, std::chrono::seconds(30))) << app.log();
    EXPECT_FALSE(web.requestsTo("/watch/clip.mp4").empty()) << "the video fetched from the service";
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("downloaded"));
    app.closeAndExpectCleanExit();
}

// Upload to the cloud, then add to a new collection: the cloud commits the video whole, makes the
// collection and holds a copy of the video in it; the program runs on.
TEST_F(DownloadableWebVideoJourney, ItsMenusUploadAndAddToCollectionPutTheVideoInTheCloud) {
    const auto copies = [&] {
        std::vector<std::string> ids;
        for (const auto& upload : cloud.chunkedUploads().uploads())
            if (upload.committed && upload.bytes == bytes) ids.push_back(upload.id);
        return ids;
    };
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(openTheKeptBookmarksMenu());
    app.tap(itemSheetRow(app.picture(), kUpload));
    EXPECT_TRUE(app.waitFor("the video in the cloud", [&] { return copies().size() == 1; }, std::chrono::seconds(40))) << app.log();
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("uploaded"));

    ASSERT_TRUE(app.tapAndSettle(kFirstTileMore, "menu-after-upload"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), addToCollectionRowAfterTheUpload(app.picture())), "add-to-collection"));
    app.type("Trips");
    app.tap(kAddToCollectionAdd);
    EXPECT_TRUE(app.waitFor("the collection made", [&] { return cloud.collectionIDs().size() == 1; })) << app.log();
    EXPECT_TRUE(app.waitFor("a copy in the collection", [&] {
        for (const auto& copy : copies())
            if (!cloud.collectionIDs().empty() && cloud.collectionsOf(copy) == cloud.collectionIDs()) return true;
        return false;
    }, std::chrono::seconds(40))) << app.log();
    ASSERT_NO_FATAL_FAILURE(expectNoFailure("added"));
    app.closeAndExpectCleanExit();
}
