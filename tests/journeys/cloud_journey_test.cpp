// The cloud as a signed-in person uses it, against the tests' loopback cloud: shares by e-mail, message and
// link, uploads (one killed with the program, also on a network without a default route), collections,
// renames, a cloud video played, seeked and downloaded, and the long poll held while nothing changes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/json.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

// The source notice's second line, "Optimo optimized" with its last word in the app's blue, on the player's
// dark page or over the picture's bars (above the picture's band of all colours, once the picture shows): its
// left and right ends in points (0, 0 without it).
std::pair<double, double> optimoLineEnds(const UIRenderedPicture& picture) {
    const double scale = static_cast<double>(picture.width) / kJourneyScreenWidth;
    const auto isBlue = [](const std::array<std::uint8_t, 4>& p) { return p[0] < 60 && p[1] > 130 && p[1] < 190 && p[2] > 220; };
    const auto isWhite = [](const std::array<std::uint8_t, 4>& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    const bool pictureShows = journey_picture::mean(picture, {0, 200, 320, 200}).brightness() > 40;
    const long end = static_cast<long>((pictureShows ? 330 : 400) * scale);
    long top = -1, bottom = -1, right = -1;
    for (long y = static_cast<long>(100 * scale); y < end; ++y)
        for (long x = 0; x < static_cast<long>(picture.width); ++x)
            if (isBlue(picture.pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y)))) {
                if (top < 0) top = y;
                bottom = y;
                right = std::max(right, x);
            }
    if (top < 0) return {0, 0};
    long left = right;
    for (long y = top; y <= bottom; ++y)
        for (long x = 0; x < left; ++x)
            if (isWhite(picture.pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y)))) left = x;
    return {static_cast<double>(left) / scale, static_cast<double>(right + 1) / scale};
}

class CloudJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheCloudAsPat(cloud, home, app);
    }
    void TearDown() override {
        if (!HasFailure()) return;
        ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << journeyCloudRequestsBut(cloud, {"status", "devices"});
    }

    // Launches with the video imported (none: nothing on the phone) and signs in from the side menu.
    void launchSignedIn(bool withLocalVideo = true) {
        if (withLocalVideo) {
            ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
        } else {
            ASSERT_TRUE(app.launch() && app.waitForStill());
        }
        ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
    }

    // The newest item's action sheet, opened with a long press.
    void openItemSheet(const std::string& name) {
        ASSERT_TRUE(journeyOpenItemSheet(app));
        app.capture(name);
    }

    // The chunked uploads the cloud committed, each holding every byte of the file.
    std::size_t committedCopiesOf(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t count = 0;
        for (const auto& upload : cloud.chunkedUploads().uploads())
            if (upload.committed && upload.bytes == bytes) ++count;
        return count;
    }
    // Downloads the newest item, a cloud video, to the phone from its sheet and waits for its file.
    void downloadTheCloudVideo() {
        ASSERT_NO_FATAL_FAILURE(openItemSheet("before-download"));
        app.tap(kSignedInSheetUpload);  // Download to iPhone, in the Upload row
        const std::string downloads = home.documents() + "/Downloads";
        const auto size = std::filesystem::file_size(mediaFixturePath(MediaFixture::MP4WithTags));
        ASSERT_TRUE(app.waitFor("the downloaded file", [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(downloads, error))
                if (entry.is_regular_file() && entry.file_size() == size) return true;
            return false;
        }, std::chrono::seconds(30)));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
        EXPECT_FALSE(showsAlert(app.capture("downloaded"))) << "no transfer failure";
    }
    // Waits for a share request of the cloud whose method is the one given and whose path and body hold the texts.
    bool waitForShareRequest(const std::string& what, const std::string& method, const std::string& path,
                             const std::string& body = {}) {
        return app.waitFor(what, [&] {
            for (const auto& request : cloud.shareRequests())
                if (request.method == method && request.path.find(path) != std::string::npos &&
                    request.body.find(body) != std::string::npos)
                    return true;
            return false;
        });
    }
    // Whether the text is in a string or data anywhere inside the value.
    static bool holdsText(const Value& value, const std::string& text) {
        if (const auto* string = value.asString()) return string->find(text) != std::string::npos;
        if (const auto* data = value.asData()) return std::search(data->begin(), data->end(), text.begin(), text.end()) != data->end();
        if (const auto* array = value.asArray())
            return std::any_of(array->begin(), array->end(), [&](const Value& v) { return holdsText(v, text); });
        if (const auto* dictionary = value.asDictionary())
            return std::any_of(dictionary->begin(), dictionary->end(), [&](const auto& entry) { return holdsText(entry.second, text); });
        return false;
    }
    bool requested(const std::string& method, const std::string& path) const {
        for (const auto& request : cloud.peer().requests())
            if (request.method == method && request.path == path) return true;
        return false;
    }

    // Starts uploading the phone's video, kills the program while the first chunk is on its way, launches
    // it again and expects the upload done with one copy of the video in the cloud.
    void killAnUploadAndFinishItAtTheNextLaunch() {
        LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "{}");
        held.hold = true;
        cloud.chunkedUploads().script(LoopbackChunkedUploadReceiver::Step::Chunk, held);
        ASSERT_NO_FATAL_FAILURE(launchSignedIn());
        ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
        app.tap(kSignedInSheetUpload);
        ASSERT_TRUE(app.waitFor("the first chunk sent", [&] { return !cloud.chunkedUploads().chunkRequests().empty(); }));
        // The program keeps the transfer's resume record, which names the upload, in its user defaults.
        ASSERT_TRUE(app.waitFor("the upload's id stored", [&] {
            return holdsText(Value(home.readDefaults())["transferManagerResumeData"], "up-1");
        }));
        ASSERT_NO_FATAL_FAILURE(app.killNow());
        cloud.peer().release();
        ASSERT_TRUE(app.launch());
        // The first resumption asks whether transfers may run in the background: not now.
        ASSERT_TRUE(app.waitForPicture("the resumption's question", showsAlert, std::chrono::seconds(30)));
        ASSERT_TRUE(app.waitForStill());
        const UIRenderedPicture question = app.capture("resumed-question");
        app.tap({kAlertLeftButton, alertButtonRow(question)});
        const std::string file = mediaFixturePath(MediaFixture::MP4WithTags);
        ASSERT_TRUE(app.waitFor("the upload's commit", [&] { return committedCopiesOf(file) == 1; }, std::chrono::seconds(60)));
        // The service held none of its bytes (the first chunk was never answered): the upload starts over.
        EXPECT_EQ(cloud.itemIDs().size(), 1u) << "one copy in the cloud";
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
        EXPECT_FALSE(showsAlert(app.capture("resumed"))) << "no transfer failure";
        app.closeAndExpectCleanExit();
    }

    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
};

TEST_F(CloudJourney, ShareByEmailReachesTheRecipientField) {
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    const UIRenderedPicture recent = app.picture();
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetShare, "share-channels"));
    // The item's sheet, taller than the channels' one, left nothing of its title above it: the dimmed screen shows.
    EXPECT_LT(journey_picture::mean(app.picture(), {16, 195, 288, 50}).brightness(), 120) << "the item's sheet is gone";
    ASSERT_TRUE(app.tapAndSettle(kShareSheetEmail, "share-dialog"));
    app.tap(kShareRecipientField);
    const UIRenderedPicture emptyRecipient = app.picture();
    app.type("sam@example.org");
    ASSERT_TRUE(app.waitForChange("the recipient typed", emptyRecipient, kShareRecipientRegion, 0.02));
    ASSERT_TRUE(app.waitForStill());
    app.capture("recipient");
    ASSERT_TRUE(app.tapAndSettle(kShareCancel, "share-cancelled"));
    EXPECT_LT(journey_picture::differingFraction(recent, app.picture()), 0.05) << "back on Recent";
    app.closeAndExpectCleanExit();
}

// A phone video shared by e-mail: it goes to the cloud first, then the share names the recipient.
TEST_F(CloudJourney, ShareByEmailSendsTheShareToTheService) {
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    const UIRenderedPicture recent = app.picture();
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetShare, "share-channels"));
    ASSERT_TRUE(app.tapAndSettle(kShareSheetEmail, "share-dialog"));
    app.tap(kShareRecipientField);
    const UIRenderedPicture emptyRecipient = app.picture();
    // The comma makes the typed address a recipient, which lets Share go.
    app.type("sam@example.org,");
    ASSERT_TRUE(app.waitForChange("the recipient typed", emptyRecipient, kShareRecipientRegion, 0.02));
    ASSERT_TRUE(app.waitForStill());
    app.capture("recipient");
    app.tap(kShareSend);
    ASSERT_TRUE(app.waitFor("the share to reach the cloud", [&] {
        for (const auto& request : cloud.shareRequests())
            if (request.method == "POST" && request.path.find("/share/recipients") != std::string::npos) return true;
        return false;
    }, std::chrono::seconds(30)));
    const auto share = cloud.shareRequests().back();
    const Value body = NSJSONSerialization::JSONObjectWithData(NSData(share.body.begin(), share.body.end()));
    ASSERT_EQ(body["recipients"].count(), 1u) << share.body;
    EXPECT_EQ(body["recipients"][0]["type"].stringValue(), "email");
    EXPECT_EQ(body["recipients"][0]["email"].stringValue(), "sam@example.org");
    EXPECT_EQ(committedCopiesOf(mediaFixturePath(MediaFixture::MP4WithTags)), 1u) << "the video is in the cloud";
    EXPECT_NE(share.path.find("media_info/" + cloud.chunkedUploads().uploads().front().id + "/"), std::string::npos)
        << "the share names the uploaded item: " << share.path;
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    const UIRenderedPicture shared = app.capture("shared");
    EXPECT_FALSE(showsAlert(shared)) << "no failure to share";
    EXPECT_TRUE(showsLibraryScreen(shared)) << "back on Recent";
    EXPECT_LT(journey_picture::differingFraction(recent, shared, kRecentFirstTitle), 0.05) << "the same video first";
    app.closeAndExpectCleanExit();
}

TEST_F(CloudJourney, AnUploadCompletes) {
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    app.tap(kSignedInSheetUpload);
    ASSERT_TRUE(app.waitFor("the upload's commit", [&] { return committedCopiesOf(mediaFixturePath(MediaFixture::MP4WithTags)) == 1; }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    app.capture("uploaded");
    EXPECT_FALSE(showsAlert(app.picture())) << "no transfer failure";
    app.closeAndExpectCleanExit();
}

// An upload killed with the program while its first chunk is on its way is done at the next launch, and the
// cloud ends with one copy of the video.
TEST_F(CloudJourney, AnUploadKilledWithTheProgramGoesOnAtTheNextLaunch) {
    killAnUploadAndFinishItAtTheNextLaunch();
}

// On a network with a link of its own but no default route, the cloud that answered the sign-in is reached
// again at the next launch, and the killed upload goes on at once.
class CloudJourneyWithoutDefaultRoute : public CloudJourney {
public:
    static void SetUpTestSuite() { outside_ = enterNetworkWithoutDefaultRoute(); }
    static void TearDownTestSuite() {
        if (outside_ < 0) return;
        ::setns(outside_, CLONE_NEWNET);
        ::close(outside_);
        outside_ = -1;
    }

protected:
    void SetUp() override {
        if (outside_ < 0) GTEST_SKIP() << "no private network namespace with a virtual link here";
        CloudJourney::SetUp();
    }

private:
    // Moves this process into a network namespace of its own with loopback and one virtual Ethernet link
    // with an address and no default route; the test's peers and the program started later are there.
    // Answers a descriptor of the namespace left, -1 when it could not be made.
    static int enterNetworkWithoutDefaultRoute() {
        const int outside = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (outside < 0) return -1;
        if (::unshare(CLONE_NEWNET) == 0 &&
            std::system("ip link set lo up && ip link add mv0 type veth peer name mv1 && "
                        "ip addr add 10.79.0.2/24 dev mv0 && ip link set mv1 up && ip link set mv0 up") == 0)
            return outside;
        ::setns(outside, CLONE_NEWNET);
        ::close(outside);
        return -1;
    }
    static inline int outside_ = -1;
};

TEST_F(CloudJourneyWithoutDefaultRoute, AnUploadKilledWithTheProgramGoesOnAtTheNextLaunch) {
    killAnUploadAndFinishItAtTheNextLaunch();
}

// Idle and signed in, the program keeps one long poll open on the cloud, which holds it while nothing changes:
// the poll is given up and sent again about every 25 seconds, and nothing else is asked in between.
TEST_F(CloudJourney, IdleAndSignedInOneLongPollIsHeldAndNothingElseIsAsked) {
    ASSERT_NO_FATAL_FAILURE(launchSignedIn(false));
    const auto isStatusPoll = [](const LoopbackMediaAPIRequest& request) {
        return request.method == "GET" && request.path.ends_with("media_info/status");
    };
    // A poll that arrives while the one before it is still held: the program gave the held one up. The
    // second such poll is taken, when the sign-in's own listings and restarts of the poller are over.
    std::size_t first = 0;
    ASSERT_TRUE(app.waitFor("a poll sent again twice while the one before is held", [&] {
        const auto requests = cloud.peer().requests();
        int seen = 0;
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (isStatusPoll(requests[i]) && requests[i].answersHeldAtArrival > 0 && ++seen == 2) return (first = i), true;
        return false;
    }, std::chrono::seconds(90)));
    const auto firstSeen = std::chrono::steady_clock::now();
    std::size_t next = 0;
    ASSERT_TRUE(app.waitFor("the next poll", [&] {
        const auto requests = cloud.peer().requests();
        for (std::size_t i = first + 1; i < requests.size(); ++i)
            if (isStatusPoll(requests[i])) return (next = i), true;
        return false;
    }, std::chrono::seconds(60)));
    EXPECT_GE(std::chrono::steady_clock::now() - firstSeen, std::chrono::seconds(20)) << "the poll was held, not answered";
    const auto requests = cloud.peer().requests();
    for (std::size_t i = first + 1; i < next; ++i)
        ADD_FAILURE() << "asked between two polls: " << requests[i].method << " " << requests[i].target;
    app.closeAndExpectCleanExit();
}

TEST_F(CloudJourney, AnItemAddedToANewCollection) {
    // A video of the phone goes to the collection through the cloud: it is uploaded first.
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    const UIRenderedPicture recent = app.picture();
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetAddToCollection, "add-to-collection"));
    app.type("Trips");
    app.tap(kAddToCollectionAdd);
    ASSERT_TRUE(app.waitFor("the collection made", [&] { return cloud.collectionIDs().size() == 1; }));
    EXPECT_EQ(cloud.collectionTitle(cloud.collectionIDs().front()), "Trips");
    ASSERT_TRUE(app.waitFor("the uploaded video in it", [&] {
        for (const auto& upload : cloud.chunkedUploads().uploads())
            if (upload.committed && cloud.collectionsOf(upload.id) == cloud.collectionIDs()) return true;
        return false;
    }));
    // Back on Recent, the banner that says it is done lies over the top of the page for a while.
    const JourneyRegion belowBanner{0, 300, 320, 260};
    ASSERT_TRUE(app.waitForPicture("the done banner", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(recent, picture, belowBanner) < 0.02 &&
               journey_picture::differingFraction(recent, picture, kBannerPanel) > 0.3;
    }));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture banner = app.capture("added");
    EXPECT_FALSE(showsAlert(banner)) << "no failure to add";
    EXPECT_TRUE(showsLibraryScreen(banner)) << "the navigation bar stays clear";
    ASSERT_TRUE(app.waitForPicture("the banner to pass", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(recent, picture, kBannerPanel) < 0.02;
    }, std::chrono::seconds(15)));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_LT(journey_picture::differingFraction(recent, app.capture("banner-passed")), 0.05) << "back on Recent";
    app.closeAndExpectCleanExit();
}

TEST_F(CloudJourney, AnItemRemovedFromItsCollection) {
    cloud.setLibrary(2, 5);
    cloud.addCollection("collection-1", "Trips", {"item-0"});
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuCollections, "collections"));
    ASSERT_TRUE(app.waitForPicture("the collection's tile", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kCollectionsFirstTitleBand).brightness() < 80;
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("collections-listed");
    ASSERT_TRUE(app.tapAndSettle(kCollectionsFirstTile, "collection"));
    ASSERT_TRUE(app.waitForPicture("the collection's item", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kCollectionsFirstTitleBand).brightness() < 80;
    }));
    ASSERT_TRUE(app.tapAndSettle(kCollectionItemMore, "item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kItemSheetDelete, "remove-choices"));
    app.tap(kRemoveFromCollection);
    ASSERT_TRUE(app.waitFor("the cloud told of the removal", [&] { return cloud.collectionsOf("item-0").empty(); }));
    // The open collection follows: its only item leaves the screen.
    ASSERT_TRUE(app.waitForPicture("the item gone from the open collection", [](const UIRenderedPicture& picture) {
        return showsAlert(picture) || journey_picture::mean(picture, kCollectionsFirstTitleBand).brightness() > 200;
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    EXPECT_FALSE(showsAlert(app.capture("removed"))) << "no failure to remove";
    app.closeAndExpectCleanExit();
}

TEST_F(CloudJourney, ACloudItemRenamed) {
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, mediaFixturePath(MediaFixture::MP4WithTags)));
    const UIRenderedPicture before = app.capture("cloud-tile");
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kItemSheetRename, "rename-form"));
    app.type("Sunset");
    app.tap(kRenameConfirm);
    ASSERT_TRUE(app.waitFor("the rename to reach the cloud", [&] { return cloud.titleOf("item-0") == "Sunset"; }));
    // The service's answer is a success: no failure alert, and the refreshed tile shows the new title.
    ASSERT_TRUE(app.waitForPicture("the new title", [&](const UIRenderedPicture& picture) {
        return showsAlert(picture) || journey_picture::differingFraction(before, picture, kRecentFirstTitle) > 0.015;
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    const UIRenderedPicture renamed = app.capture("renamed");
    EXPECT_FALSE(showsAlert(renamed)) << "no rename failure";
    EXPECT_TRUE(showsLibraryScreen(renamed));
    app.closeAndExpectCleanExit();
}

// A video only in the cloud shared by link from its sheet: the cloud gives the video's link, which lands
// on the clipboard; the program runs on. (Its sheet offers no "add to collection": a video on the cloud
// alone, neither not-shared nor shared to the user, may not go into one.)
TEST_F(CloudJourney, ACloudItemSharedByLinkPutsItsLinkOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, mediaFixturePath(MediaFixture::MP4WithTags)));
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetShare, "share-channels"));
    app.tap(kShareSheetCopyLink);
    ASSERT_TRUE(waitForShareRequest("the link asked for", "GET", "item-0/share/recipients/public/"));
    EXPECT_TRUE(app.waitFor("the link on the clipboard", [&] { return app.clipboardText().find("/s/item-0") != std::string::npos; }))
        << app.clipboardText();
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("link-copied"))) << "no failure to share";
    app.closeAndExpectCleanExit();
}

// Copy Link on a video only on the phone: the cloud takes its upload and gives the new item's link; the
// video still plays from its sheet afterwards.
TEST_F(CloudJourney, CopyLinkOfAPhoneVideoUploadsItAndTheVideoPlaysAfterwards) {
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kSignedInSheetShare, "share-channels"));
    app.tap(kShareSheetCopyLink);
    ASSERT_TRUE(app.waitFor("the link asked for", [&] {
        for (const auto& request : cloud.shareRequests())
            if (request.method == "GET" && request.path.find("/share/recipients/public/") != std::string::npos) return true;
        return false;
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("link-copied"))) << "no failure to share";
    ASSERT_NO_FATAL_FAILURE(openItemSheet("uploaded-item-sheet"));
    app.tap(kSignedInSheetPlay);
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
    app.capture("playing");
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent again", showsLibraryScreen));
    app.closeAndExpectCleanExit();
}

// A video only in the cloud plays from its sheet, is downloaded to the phone, and, now on both, plays
// again from its sheet.
TEST_F(CloudJourney, ACloudVideoPlaysIsDownloadedAndPlaysFromThePhoneAndTheCloud) {
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, mediaFixturePath(MediaFixture::MP4WithTags)));
    const CGPoint playRows[] = {kSignedInSheetPlay, kDownloadedSheetPlay};
    for (const auto& play : playRows) {
        const std::string kind = play.y == kSignedInSheetPlay.y ? "cloud" : "downloaded";
        ASSERT_NO_FATAL_FAILURE(openItemSheet(kind + "-item-sheet"));
        app.tap(play);
        ASSERT_TRUE(app.waitForPicture("the player of the " + kind + " video", showsPlayer));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
        const UIRenderedPicture playing = app.capture(kind + "-playing");
        if (kind == "cloud") {
            // The cloud's notice, centred on the screen, holds its optimised-playback line centred too.
            const auto [left, right] = optimoLineEnds(playing);
            ASSERT_GT(right, left) << "the optimised-playback line";
            EXPECT_NEAR((left + right) / 2, kJourneyScreenWidth / 2, 4) << "the line from " << left << " to " << right;
        }
        ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent again", showsLibraryScreen));
        ASSERT_TRUE(app.waitForStill());
        if (kind == "downloaded") break;
        ASSERT_NO_FATAL_FAILURE(downloadTheCloudVideo());
    }
    app.closeAndExpectCleanExit();
}

// A minute-long cloud video streams from the cloud and seeks: a drag of the slider's thumb to three quarters
// moves the elapsed time, and the player reads the stream again from a later byte.
TEST_F(CloudJourney, ACloudVideoStreamsAndSeeks) {
    cloud.setLibrary(1, 5);
    cloud.setItemFile("item-0", makeJourneyMP4("a-minute.mp4", 60), "Beach");
    ASSERT_NO_FATAL_FAILURE(launchSignedIn(false));
    ASSERT_TRUE(app.waitForPicture("the cloud item's tile", [](const UIRenderedPicture& picture) { return recentItemTiles(picture) == 1; }));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("cloud-item-sheet"));
    app.tap(kSignedInSheetPlay);
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    // The picture's second counter runs: the stream plays.
    const JourneyRegion counter{200, 250, 100, 70};
    const UIRenderedPicture started = app.picture();
    ASSERT_TRUE(app.waitForChange("the video to play", started, counter, 0.02, std::chrono::seconds(20)));
    ASSERT_TRUE(app.waitForChange("the video to play on", app.picture(), counter, 0.02));
    ASSERT_TRUE(journeyShowPlayerControls(app));
    const auto streamReads = [&] {
        std::vector<std::string> ranges;
        for (const auto& request : cloud.peer().requests())
            if (request.path.rfind("/streams/", 0) == 0) ranges.push_back(request.header("range"));
        return ranges;
    };
    const std::size_t readsBefore = streamReads().size();
    const UIRenderedPicture before = app.capture("before-seek");
    app.drag({kPlayerSliderLeft + 30, kPlayerSliderY}, {kPlayerSliderLeft + kPlayerSliderWidth * 0.75, kPlayerSliderY});
    ASSERT_TRUE(app.waitForChange("the time after the seek", before, kPlayerElapsed, 0.02, std::chrono::seconds(10)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(300), std::chrono::seconds(20), kPlayerBottomBar));
    app.capture("seeked");
    const auto reads = streamReads();
    ASSERT_GT(reads.size(), readsBefore) << "the seek read the stream again";
    EXPECT_TRUE(std::any_of(reads.begin() + std::ptrdiff_t(readsBefore), reads.end(), [](const std::string& range) {
        return !range.empty() && range.rfind("bytes=0-", 0) != 0;
    })) << "a read from a later byte";
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "Recent again", showsLibraryScreen));
    app.closeAndExpectCleanExit();
}

// A cloud video renamed on the service while the cloud's listing fails, for longer than the 5 s between the
// program's tries: once the listing answers again, the tile shows the new title, with no new sign-in.
TEST_F(CloudJourney, ARenameDuringAListingOutageShowsOnceTheCloudListsAgain) {
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, mediaFixturePath(MediaFixture::MP4WithTags)));
    const UIRenderedPicture before = app.capture("cloud-tile");
    cloud.setFailingPageStart(0);
    cloud.setItemFile("item-0", mediaFixturePath(MediaFixture::MP4WithTags), "Sunset");
    cloud.changeLibrary({"item-0"}, {}, 6);
    const auto failedListings = [&] {
        std::size_t count = 0;
        for (const auto& request : cloud.peer().requests())
            count += request.path == "/v1/media_info" && request.target.find("since=5") != std::string::npos;
        return count;
    };
    ASSERT_TRUE(app.waitFor("three listings tried during the outage", [&] { return failedListings() >= 3; }, std::chrono::seconds(40)));
    EXPECT_LT(journey_picture::differingFraction(before, app.picture(), kRecentFirstTitle), 0.015) << "the old title meanwhile";
    const std::size_t signIns = cloud.signInAuthorizations().size();
    cloud.setFailingPageStart(std::nullopt);
    ASSERT_TRUE(app.waitForPicture("the new title", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(before, picture, kRecentFirstTitle) > 0.015;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    const UIRenderedPicture renamed = app.capture("renamed-after-the-outage");
    EXPECT_FALSE(showsAlert(renamed));
    EXPECT_EQ(cloud.signInAuthorizations().size(), signIns) << "no new sign-in";
    app.closeAndExpectCleanExit();
}

// A cloud video deleted on the service while it plays: the library drops it while play goes on; the next
// seek finds its stream gone, and the player closes saying the video was removed.
TEST_F(CloudJourney, ACloudVideoDeletedOnTheServiceWhileItPlaysIsToldRemoved) {
    cloud.setLibrary(1, 5);
    cloud.setItemFile("item-0", makeJourneyMP4("a-minute.mp4", 60), "Beach");
    ASSERT_NO_FATAL_FAILURE(launchSignedIn(false));
    ASSERT_TRUE(app.waitForPicture("the cloud item's tile", [](const UIRenderedPicture& picture) { return recentItemTiles(picture) == 1; }));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("cloud-item-sheet"));
    app.tap(kSignedInSheetPlay);
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    const JourneyRegion counter{200, 250, 100, 70};
    ASSERT_TRUE(app.waitForChange("the video to play", app.picture(), counter, 0.02, std::chrono::seconds(20)));

    cloud.changeLibrary({}, {"item-0"}, 6);
    // Once the deletion is listed, the program's long poll asks since its stamp.
    ASSERT_TRUE(app.waitFor("the deletion listed", [&] {
        for (const auto& request : cloud.peer().requests())
            if (request.path.ends_with("media_info/status") && request.target.find("since=6") != std::string::npos) return true;
        return false;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForChange("the video playing on", app.picture(), counter, 0.02));
    ASSERT_TRUE(journeyShowPlayerControls(app));
    app.drag({kPlayerSliderLeft + 30, kPlayerSliderY}, {kPlayerSliderLeft + kPlayerSliderWidth * 0.75, kPlayerSliderY});
    ASSERT_TRUE(app.waitForPicture("the word that the video was removed", showsAlert, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture told = app.capture("removed");
    EXPECT_FALSE(showsPlayer(told)) << "the player closed";
    app.tap({kAlertSingleButton, alertButtonRow(told)});
    ASSERT_TRUE(app.waitForPicture("Recent again", [](const UIRenderedPicture& picture) { return !showsAlert(picture) && showsLibraryScreen(picture); }));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_EQ(recentItemTiles(app.capture("removed-dismissed")), 0) << "the tile is gone";
    app.closeAndExpectCleanExit();
}

// A video on the phone and in the cloud, shared each way from its sheet and renamed: each share reaches the
// cloud (Messages, which this machine cannot send, says so), the new title too.
TEST_F(CloudJourney, AVideoOnThePhoneAndInTheCloudIsSharedEachWayAndRenamed) {
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, mediaFixturePath(MediaFixture::MP4WithTags)));
    ASSERT_NO_FATAL_FAILURE(downloadTheCloudVideo());

    ASSERT_NO_FATAL_FAILURE(openItemSheet("email-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), 1), "email-channels"));
    ASSERT_TRUE(app.tapAndSettle(kShareSheetEmail, "share-dialog"));
    app.tap(kShareRecipientField);
    app.type("sam@example.org");
    app.key("Return");
    ASSERT_TRUE(app.waitForStill());
    app.tap(kShareSend);
    ASSERT_TRUE(waitForShareRequest("the e-mail share", "POST", "media_info/item-0/share/recipients", "sam@example.org"));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("email-shared"))) << "no failure to share";

    ASSERT_NO_FATAL_FAILURE(openItemSheet("message-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), 1), "message-channels"));
    app.tap(kShareSheetMessage);
    ASSERT_TRUE(app.waitForPicture("the alert that Messages cannot send", showsAlert));
    app.capture("messages-unavailable");
    app.tap({kAlertSingleButton, alertButtonRow(app.picture())});
    ASSERT_TRUE(app.waitForPicture("Recent again", [](const UIRenderedPicture& picture) { return !showsAlert(picture); }));
    ASSERT_TRUE(app.waitForStill());

    ASSERT_NO_FATAL_FAILURE(openItemSheet("link-sheet"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), 1), "link-channels"));
    app.tap(kShareSheetCopyLink);
    ASSERT_TRUE(waitForShareRequest("the link", "GET", "media_info/item-0/share/recipients/public/"));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("link-copied"))) << "no failure to share";

    ASSERT_NO_FATAL_FAILURE(openItemSheet("rename-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kItemSheetRename, "rename-form"));
    app.type("Sunset");
    app.tap(kRenameConfirm);
    ASSERT_TRUE(app.waitFor("the rename to reach the cloud", [&] { return cloud.titleOf("item-0") == "Sunset"; }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    EXPECT_FALSE(showsAlert(app.capture("renamed"))) << "no rename failure";
    app.closeAndExpectCleanExit();
}

}  // namespace

