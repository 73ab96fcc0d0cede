// The player's sheets as a person meets them while a cloud video streams: the "..." button opens the
// item's sheet while the video plays, a video the person paused stays paused through the sheets it leads
// to, and a video just downloaded is not offered for download again.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"

namespace {

using namespace journey_screens;

// The "..." button at the right of the player's top bar.
constexpr CGPoint kPlayerTools{295, 50};
// The second counter of the journeys' made videos, in the player's picture.
constexpr JourneyRegion kPlayerCounter{200, 250, 100, 70};
// The rows of the player's sheet for a video only in the cloud, under its title: Share, Download to
// iPhone, Rename, "Report a Playback Problem".
constexpr int kPlayerSheetShare = 0;
constexpr int kPlayerSheetDownload = 1;

bool showsPlayerSheet(const UIRenderedPicture& picture) {
    return journey_picture::mean(picture, kPlayerSheetCancelRow).brightness() > 200;
}

class PlayerSheetsJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheCloudAsPat(cloud, home, app);
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << journeyCloudRequestsBut(cloud);
    }
    // Opens the player's sheet with "..." and waits until it is at rest.
    void openToolsSheet(const std::string& name) {
        ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerTools, "the player's sheet", showsPlayerSheet));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
        app.capture(name);
    }
    // Whether the video's counter turns within the time.
    bool playsWithin(std::chrono::milliseconds limit) {
        const UIRenderedPicture before = app.picture();
        return app.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
            return journey_picture::differingFraction(picture, before, kPlayerCounter) > 0.02;
        }, limit);
    }

    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
};

TEST_F(PlayerSheetsJourney, TheToolsSheetsOfAStreamedCloudVideo) {
    const std::string video = makeJourneyMP4("a-minute.mp4", 60);
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, video));
    ASSERT_TRUE(journeyOpenItemSheet(app));
    app.tap(kSignedInSheetPlay);
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    ASSERT_TRUE(playsWithin(std::chrono::seconds(20))) << "the stream plays";

    // While it plays, "..." opens the sheet; the video waits under it and plays on after Cancel.
    ASSERT_NO_FATAL_FAILURE(openToolsSheet("sheet-while-playing"));
    app.tap(kItemSheetCancel);
    ASSERT_TRUE(app.waitForPicture("the sheet closed", [](const UIRenderedPicture& picture) { return !showsPlayerSheet(picture); }));
    EXPECT_TRUE(playsWithin(std::chrono::seconds(10))) << "the video plays on after the sheet";

    // Paused by the person, it stays paused after the Share sheet is closed and after a download.
    ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerPlayPause, "the video paused", showsPlayButton));
    ASSERT_NO_FATAL_FAILURE(openToolsSheet("sheet-while-paused"));
    ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kPlayerSheetShare), "share-channels", kPlayerBelowPicture));
    app.tap(kItemSheetCancel);
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), kPlayerBelowPicture));
    EXPECT_FALSE(playsWithin(std::chrono::seconds(3))) << "closing the Share sheet left the video paused";
    app.capture("share-closed");

    ASSERT_NO_FATAL_FAILURE(openToolsSheet("download-sheet"));
    app.tap(itemSheetRow(app.picture(), kPlayerSheetDownload));
    const auto size = std::filesystem::file_size(video);
    ASSERT_TRUE(app.waitFor("the downloaded file", [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.documents() + "/Downloads", error))
            if (entry.is_regular_file() && entry.file_size() == size) return true;
        return false;
    }, std::chrono::seconds(30)));
    EXPECT_FALSE(playsWithin(std::chrono::seconds(3))) << "the download left the video paused";
    app.capture("downloaded");

    // Downloaded, the video's sheet offers no download: one row fewer.
    ASSERT_NO_FATAL_FAILURE(openToolsSheet("sheet-after-download"));
    EXPECT_NEAR(itemSheetRow(app.picture(), 0).y, kItemSheetCancel.y - 132, 2) << "Share, Rename and the report, then Cancel";
    app.tap(kItemSheetCancel);
    app.closeAndExpectCleanExit();
}

}  // namespace
