// The signed-in cloud user while the whole service misbehaves for a while, with the real media-API client
// and each status poller against the loopback cloud service: server errors are an outage (the user stays
// signed in, nothing is said, and the library lists the changes once the service answers again without a
// new sign-in); only the service refusing the user (401) signs out, with the "signed you out" alert.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/cloud_device_test_fixture.h"

namespace cloud_device_test {
namespace {

class CloudServiceOutageRoadTest : public CloudDeviceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CloudDeviceTest::SetUp();
        KZApplicationSettings::sharedInstance()->writeBool(GetParam(), "longPollerEnabled", false);
    }
    void TearDown() override {
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        CloudDeviceTest::TearDown();
    }

    bool listed(const std::string& id) {
        for (const auto& item : cloudItems())
            if (item->persistentId() == Value(id)) return true;
        return false;
    }
    static bool signedOutAlertShown() {
        for (const auto& alert : UIAlertView::visibleAlerts())
            if (alert->title() == NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_DISCONNECTED_TITLE")) return true;
        return false;
    }
    std::size_t statusPolls() const { return service.requestCount("GET", "/v1/media_info/status"); }

    std::shared_ptr<KZCloudDevice> signedInWithThreeItems() {
        service.setLibrary(3, 20);
        auto cloud = makeCloud();
        EXPECT_FALSE(signIn(cloud));
        EXPECT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && cloudItems().size() == 3; }, kLibraryListingWait));
        settleLibrary();
        return cloud;
    }
};

// The service answers 500 to everything from a change until the program polled its status twice (the
// second a pause after the first failed), then answers again.
TEST_P(CloudServiceOutageRoadTest, ServerErrorsForAWhileKeepTheUserSignedInAndTheLibraryListsAgain) {
    auto cloud = signedInWithThreeItems();
    PostedNotifications signOuts({KZCloudDeviceUserSignedOutFromCloudNotification});
    const std::size_t before = statusPolls();
    service.peer().setFault(LoopbackPeerFault::ServerError);
    service.changeLibrary({"added"}, {}, 21);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return statusPolls() >= before + 2; }, std::chrono::seconds(30)));
    settle();
    EXPECT_TRUE(cloud->currentUser()) << "still signed in during the outage";
    EXPECT_FALSE(signedOutAlertShown());
    service.peer().setFault(LoopbackPeerFault::Healthy);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return listed("added"); }, std::chrono::seconds(30))) << "listed after the outage";
    EXPECT_EQ(cloud->state(), KZDeviceState_Connected);
    ASSERT_TRUE(cloud->currentUser());
    EXPECT_EQ(cloud->currentUser()->guid(), kGUID);
    EXPECT_TRUE(signOuts.posted.empty());
    EXPECT_FALSE(signedOutAlertShown());
    EXPECT_EQ(service.signInAuthorizations().size(), 1u) << "no new sign-in";
}

TEST_P(CloudServiceOutageRoadTest, AServiceThatRefusesTheUserSignsOutWithTheAlert) {
    auto cloud = signedInWithThreeItems();
    PostedNotifications signOuts({KZCloudDeviceUserSignedOutFromCloudNotification});
    service.peer().setFault(LoopbackPeerFault::Unauthorized);
    service.changeLibrary({"added"}, {}, 21);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return signedOutAlertShown(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(cloud->currentUser());
    EXPECT_EQ(signOuts.posted.size(), 1u);
    EXPECT_EQ(cloud->state(), KZDeviceState_Reachable);
}

INSTANTIATE_TEST_SUITE_P(Pollers, CloudServiceOutageRoadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "LongPoll" : "TimedPoll"; });

}  // namespace
}  // namespace cloud_device_test
