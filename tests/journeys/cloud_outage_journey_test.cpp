// The loopback cloud answering 500 to everything for a while, then well again, as a signed-in person meets
// it: nobody is signed out and nothing is said during the outage, and the change made meanwhile (a rename)
// reaches the tile once the cloud answers again, without a new sign-in.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

class CloudOutageJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheCloudAsPat(cloud, home, app);
    }
    void TearDown() override {
        if (!HasFailure()) return;
        ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << journeyCloudRequestsBut(cloud, {"status", "devices"});
    }

    std::size_t statusPolls() const { return cloud.requestCount("GET", "/v1/media_info/status"); }

    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
};

TEST_F(CloudOutageJourney, ServerErrorsForAWhileNeitherSignOutNorStopTheListing) {
    const std::string file = mediaFixturePath(MediaFixture::MP4WithTags);
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, file));
    const UIRenderedPicture before = app.capture("before-outage");
    const std::size_t pollsBefore = statusPolls();
    cloud.peer().setFault(LoopbackPeerFault::ServerError);
    cloud.setItemFile("item-0", file, "Sunset");
    cloud.changeLibrary({"item-0"}, {}, 6);
    // A sign-out would stop the polls and show its alert.
    ASSERT_TRUE(app.waitForPicture("three failed status polls", [&](const UIRenderedPicture& picture) {
        return showsAlert(picture) || statusPolls() >= pollsBefore + 3;
    }, std::chrono::seconds(40)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    const UIRenderedPicture during = app.capture("during-outage");
    EXPECT_FALSE(showsAlert(during)) << "no sign-out alert during the outage";
    EXPECT_TRUE(showsLibraryScreen(during));

    cloud.peer().setFault(LoopbackPeerFault::Healthy);
    ASSERT_TRUE(app.waitForPicture("the new title after the outage", [&](const UIRenderedPicture& picture) {
        return showsAlert(picture) || journey_picture::differingFraction(before, picture, kRecentFirstTitle) > 0.015;
    }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
    const UIRenderedPicture after = app.capture("after-outage");
    EXPECT_FALSE(showsAlert(after)) << "still signed in";
    EXPECT_TRUE(showsLibraryScreen(after));
    EXPECT_EQ(recentItemTiles(after), 1u);
    EXPECT_EQ(cloud.signInAuthorizations().size(), 1u) << "no new sign-in";
    app.closeAndExpectCleanExit();
}

}  // namespace
