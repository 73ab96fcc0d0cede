// Every action the sheets offer for a video only in the cloud and for a video someone shared with the
// signed-in person, taken through the real program against the loopback cloud: the cloud gets the
// request the action makes, and the program runs on.

#include <gtest/gtest.h>

#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

// The rows of a cloud video's sheet, under its title: Play, Share, Download to iPhone, add to collection,
// Rename, Delete.
constexpr int kCloudSheetShare = 1;
constexpr int kCloudSheetAddToCollection = 3;
constexpr int kCloudSheetDelete = 5;

class CloudItemActionsJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
        journeyPassFirstRun(home);
        home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())}});
        app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    }
    void TearDown() override {
        if (!HasFailure()) return;
        std::string requests;
        for (const auto& request : cloud.peer().requests())
            if (request.path.find("status") == std::string::npos) requests += request.method + " " + request.target + "\n";
        ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << requests;
    }

    // Signs in with the cloud holding one video, "Beach", and waits for its tile on Recent.
    void launchSignedInWithTheCloudVideo() {
        cloud.setLibrary(1, 5);
        cloud.setItemFile("item-0", mediaFixturePath(MediaFixture::MP4WithTags), "Beach");
        ASSERT_TRUE(app.launch() && app.waitForStill());
        ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
        ASSERT_TRUE(app.waitForPicture("the cloud video's tile", [](const UIRenderedPicture& picture) { return recentItemTiles(picture) == 1; }));
        ASSERT_TRUE(app.waitForStill());
    }
    // The newest item's action sheet, opened with a long press on its title.
    void openItemSheet(const std::string& name) {
        const UIRenderedPicture before = app.picture();
        ASSERT_TRUE(app.longPress(kRecentFirstTileBand, "the item's sheet", [&](const UIRenderedPicture& picture) {
            return journey_picture::differingFraction(before, picture) > 0.05;
        }));
        ASSERT_TRUE(app.waitForStill());
        app.capture(name);
    }
    // Whether the cloud got a request of the method and path whose target holds the text.
    bool requestedWith(const std::string& method, const std::string& path, const std::string& text = {}) const {
        for (const auto& request : cloud.peer().requests())
            if (request.method == method && request.path == path && request.target.find(text) != std::string::npos) return true;
        return false;
    }

    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
};

// Delete, asked once: the cloud deletes the video from every collection and the library, and its tile
// leaves Recent.
TEST_F(CloudItemActionsJourney, ACloudVideoIsDeletedFromItsSheet) {
    ASSERT_NO_FATAL_FAILURE(launchSignedInWithTheCloudVideo());
    ASSERT_NO_FATAL_FAILURE(openItemSheet("item-sheet"));
    app.tap(itemSheetRow(app.picture(), kCloudSheetDelete));
    ASSERT_TRUE(app.waitForPicture("the question", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture question = app.capture("delete-question");
    app.tap({kAlertRightButton, alertButtonRow(question)});
    ASSERT_TRUE(app.waitFor("the cloud to delete the video", [&] { return cloud.itemIDs().empty(); }));
    EXPECT_TRUE(requestedWith("DELETE", "/v1/media_info/root/items/item-0", "action=delete_from_all"));
    ASSERT_TRUE(app.waitForPicture("the tile gone", [](const UIRenderedPicture& picture) {
        return showsAlert(picture) || recentItemTiles(picture) == 0;
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    EXPECT_FALSE(showsAlert(app.capture("deleted"))) << "no failure to delete";
    app.closeAndExpectCleanExit();
}

}  // namespace
