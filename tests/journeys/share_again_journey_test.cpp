// A video shared by e-mail to someone, and then to the same person again: the second time the share
// dialog takes the recipient from the people the library already holds. The cloud gets both shares and
// the program runs on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

// The Share row of a cloud video's sheet, under Play.
constexpr int kCloudSheetShare = 1;

class ShareAgainJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheCloudAsPat(cloud, home, app);
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "the cloud's requests besides the status polls:\n" << journeyCloudRequestsBut(cloud);
    }

    // The share requests the cloud got that name the address.
    std::size_t sharesTo(const std::string& address) const {
        std::size_t count = 0;
        for (const auto& request : cloud.shareRequests())
            if (request.method == "POST" && request.body.find(address) != std::string::npos) ++count;
        return count;
    }
    // From the video's sheet: Share, then Email to the address; then the cloud's share of it, and the
    // program settled with no failure's alert.
    void shareByEmail(const std::string& name, const std::string& address, std::size_t sharesAfter) {
        ASSERT_TRUE(journeyOpenItemSheet(app));
        app.capture(name + "-sheet");
        ASSERT_TRUE(app.tapAndSettle(itemSheetRow(app.picture(), kCloudSheetShare), name + "-channels"));
        ASSERT_NO_FATAL_FAILURE(journeyShareByEmailTo(app, address));
        ASSERT_TRUE(app.waitFor("the cloud's share: " + name, [&] { return sharesTo(address) == sharesAfter; }));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
        EXPECT_FALSE(showsAlert(app.capture(name + "-shared"))) << "no failure to share: " << name;
    }

    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
};

TEST_F(ShareAgainJourney, ASecondShareToTheSameAddressReachesTheCloudToo) {
    ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, mediaFixturePath(MediaFixture::MP4WithTags)));
    ASSERT_NO_FATAL_FAILURE(shareByEmail("first", "sam@example.org", 1));
    ASSERT_NO_FATAL_FAILURE(shareByEmail("second", "sam@example.org", 2));
    EXPECT_TRUE(app.running()) << "the program runs on after the second share";
    app.closeAndExpectCleanExit();
}

}  // namespace
