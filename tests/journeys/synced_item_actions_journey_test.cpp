// A video both on the phone and in the cloud, and the transfers that make one, as a signed-in person
// handles them: deleted from both and a running upload or download cancelled, from the item's sheet on
// Recent; a camera video in the cloud uploaded again from the selection bar once a better upload quality
// is chosen. The loopback cloud gets each request and the program runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/foundation/json.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

// The sheet's row that cancels a running transfer, between "add to collection" and Rename.
constexpr CGPoint kItemSheetCancelTransfer{160, 406};
// The choices of the alert that deletes a video on the phone and in the cloud, under its Cancel.
constexpr CGPoint kDeleteFromBoth{160, 376};
// Below the list of the Videos tab's sources.
constexpr CGPoint kBesideTheSources{300, 500};
// The upload quality of camera videos the Video Quality page calls Standard.
constexpr long long kStandardUploadQuality = 3;

class SyncedItemJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheCloudAsPat(cloud, home, app);
    }
    void TearDown() override {
        if (!HasFailure()) return;
        ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << journeyCloudRequestsBut(cloud);
    }

    // The newest item's sheet, opened with a long press on its title.
    void openItemSheet(const std::string& name) {
        ASSERT_TRUE(journeyOpenItemSheet(app));
        app.capture(name);
    }
    // The Upload row of a phone video's sheet, and the Download row of a cloud video's, are the same row.
    void startTheTransferFromTheSheet() {
        ASSERT_NO_FATAL_FAILURE(openItemSheet("before-transfer"));
        app.tap(kSignedInSheetUpload);
    }
    // Takes the sheet's Cancel row of the running transfer; the sheet then no longer offers it.
    void cancelTheTransferFromTheSheet() {
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
        ASSERT_NO_FATAL_FAILURE(openItemSheet("transfer-running"));
        ASSERT_TRUE(app.tapAndSettle(kItemSheetCancelTransfer, "transfer-cancelled"));
    }
    // Whether the cloud got a request of the method whose target holds the text.
    bool asked(const std::string& method, const std::string& text) const {
        for (const auto& request : cloud.peer().requests())
            if (request.method == method && request.target.find(text) != std::string::npos) return true;
        return false;
    }
    std::size_t downloadedCopies() const { return journeyDownloadsHolding(home, journeyFileBytes(video)); }
    std::size_t committedUploads() const {
        std::size_t count = 0;
        for (const auto& upload : cloud.chunkedUploads().uploads())
            if (upload.committed) ++count;
        return count;
    }
    void expectSettledWithoutAlert(const std::string& name) {
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
        const UIRenderedPicture settled = app.capture(name);
        EXPECT_FALSE(showsAlert(settled)) << "no failure's alert";
        EXPECT_TRUE(showsLibraryScreen(settled)) << "back on Recent";
    }

    const std::string video = mediaFixturePath(MediaFixture::MP4WithTags);
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
};

// A cloud video downloaded to the phone is on both; "Delete from Both" deletes it from the cloud and the
// phone, and Recent is left without it.
TEST_F(SyncedItemJourney, AVideoOnThePhoneAndInTheCloudIsDeletedFromBoth) {
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, video));
    ASSERT_NO_FATAL_FAILURE(startTheTransferFromTheSheet());
    ASSERT_TRUE(app.waitFor("the downloaded file", [&] { return downloadedCopies() == 1; }, std::chrono::seconds(30)));
    ASSERT_NO_FATAL_FAILURE(expectSettledWithoutAlert("downloaded"));

    ASSERT_NO_FATAL_FAILURE(openItemSheet("synced-sheet"));
    ASSERT_TRUE(app.tapAndSettle(kItemSheetDelete, "delete-choices"));
    app.tap(kDeleteFromBoth);
    ASSERT_TRUE(app.waitFor("the video gone from the cloud", [&] { return cloud.itemIDs().empty(); }));
    EXPECT_TRUE(asked("DELETE", "/items/item-0?action=delete_from_all")) << "deleted from all of the cloud";
    EXPECT_TRUE(app.waitFor("the video gone from the phone", [&] { return downloadedCopies() == 0; }));
    ASSERT_TRUE(app.waitForPicture("Recent without the video", [](const UIRenderedPicture& picture) {
        return showsAlert(picture) || recentItemTiles(picture) == 0;
    }));
    ASSERT_NO_FATAL_FAILURE(expectSettledWithoutAlert("deleted"));
    app.closeAndExpectCleanExit();
}

// An upload of the phone's video whose first chunk the cloud holds unanswered: the sheet's "Cancel Upload"
// tells the cloud the upload is given up, and nothing is committed.
TEST_F(SyncedItemJourney, ARunningUploadIsCancelledFromTheSheet) {
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "{}");
    held.hold = true;
    cloud.chunkedUploads().script(LoopbackChunkedUploadReceiver::Step::Chunk, held);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "holiday.mp4"}}));
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
    ASSERT_NO_FATAL_FAILURE(startTheTransferFromTheSheet());
    ASSERT_TRUE(app.waitFor("the first chunk sent", [&] { return !cloud.chunkedUploads().chunkRequests().empty(); }));
    ASSERT_NO_FATAL_FAILURE(cancelTheTransferFromTheSheet());
    ASSERT_TRUE(app.waitFor("the cloud told of the cancel", [&] { return !cloud.chunkedUploads().cancelNotices().empty(); }));
    EXPECT_EQ(cloud.chunkedUploads().cancelNotices().front().uploadID, "up-1");
    cloud.peer().release();
    ASSERT_NO_FATAL_FAILURE(expectSettledWithoutAlert("cancelled"));
    EXPECT_EQ(committedUploads(), 0u) << "nothing committed";
    app.closeAndExpectCleanExit();
}

// A download of the cloud video whose stream the cloud holds unanswered: the sheet's "Cancel Download" ends
// it, and no file lands in Downloads once the cloud answers.
TEST_F(SyncedItemJourney, ARunningDownloadIsCancelledFromTheSheet) {
    LoopbackMediaAPIAnswer held;
    held.hold = true;
    cloud.peer().script("GET", "/streams/item-0.mp4", held);
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, video));
    ASSERT_NO_FATAL_FAILURE(startTheTransferFromTheSheet());
    ASSERT_TRUE(app.waitFor("the stream asked for", [&] { return cloud.requestCount("GET", "/streams/item-0.mp4") > 0; }));
    ASSERT_NO_FATAL_FAILURE(cancelTheTransferFromTheSheet());
    cloud.peer().release();
    ASSERT_NO_FATAL_FAILURE(expectSettledWithoutAlert("cancelled"));
    EXPECT_EQ(downloadedCopies(), 0u) << "nothing downloaded";
    ASSERT_NO_FATAL_FAILURE(openItemSheet("download-offered-again"));
    app.closeAndExpectCleanExit();
}


// The upload of a camera video from the selection bar: Select to Upload in the display options, the tile,
// and the bar's Upload.
void uploadTheSelectedVideo(JourneyApp& app, const std::string& name) {
    ASSERT_TRUE(app.tapAndSettle(kDisplayOptions, name + "-display-options"));
    ASSERT_TRUE(app.tapAndSettle(kDisplayOptionsSelectToUpload, name + "-selecting"));
    ASSERT_TRUE(app.tapAndSettle(kCollectionsFirstTile, name + "-selected", {0, 22, 200, 40}));
    app.tap(kSelectionBarUpload);
}

// A camera video uploaded at Standard quality is on the phone and in the cloud; once the upload quality is
// raised to HD, the selection bar's Upload sends it again, as the setting now asks: the cloud commits a second
// upload of the same camera video.
TEST_F(SyncedItemJourney, ACameraVideoInTheCloudIsUploadedAgainAtTheBetterQualityChosen) {
    const std::string roll = home.path() + "/Pictures";
    std::filesystem::create_directories(roll);
    std::filesystem::copy_file(video, roll + "/IMG_0001.MP4");
    home.writeDefaults({{"cameraRollFolder", Value(roll)}, {"uploadQualityCameraVideos", Value(kStandardUploadQuality)}});
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInAsPat(app));
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuVideos, "videos"));
    // The first visit shows the list of the tab's sources; a tap beside it closes it.
    ASSERT_TRUE(app.tapAndSettle(kBesideTheSources, "sources-closed"));
    ASSERT_TRUE(app.waitForPicture("the camera video's tile", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kCollectionsFirstTitleBand).brightness() < 80;
    }));
    ASSERT_NO_FATAL_FAILURE(uploadTheSelectedVideo(app, "first"));
    ASSERT_TRUE(app.waitFor("the first upload's commit", [&] { return committedUploads() == 1; }, std::chrono::seconds(40)));
    ASSERT_NO_FATAL_FAILURE(expectSettledWithoutAlert("uploaded"));

    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu-again"));
    ASSERT_TRUE(app.tapAndSettle(kMenuSettings, "settings"));
    ASSERT_TRUE(app.tapAndSettle(kSettingsVideoQuality, "video-quality"));
    ASSERT_TRUE(app.tapAndSettle(kVideoQualityHD, "hd-chosen", {270, 90, 50, 200}));
    ASSERT_TRUE(app.tapAndSettle(kNavigationBack, "settings-again"));
    ASSERT_TRUE(app.tapAndSettle(kSettingsDone, "menu-after-settings"));
    ASSERT_TRUE(app.tapAndSettle(kMenuVideos, "videos-again"));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(uploadTheSelectedVideo(app, "again"));
    ASSERT_TRUE(app.waitFor("the second upload's commit", [&] { return committedUploads() == 2; }, std::chrono::seconds(40)));
    const auto uploads = cloud.chunkedUploads().uploads();
    const auto sourceOf = [](const LoopbackChunkedUploadReceiver::Upload& upload) {
        return NSJSONSerialization::JSONObjectWithData(NSData(upload.commitBody.begin(), upload.commitBody.end()))["source_id"].stringValue();
    };
    EXPECT_EQ(sourceOf(uploads[1]), sourceOf(uploads[0])) << "the same camera video";
    EXPECT_EQ(sourceOf(uploads[0]).rfind("ioscam://", 0), 0u) << uploads[0].commitBody;
    ASSERT_NO_FATAL_FAILURE(expectSettledWithoutAlert("uploaded-again"));
    app.closeAndExpectCleanExit();
}

}  // namespace
