// The cloud library after its listing failed for a while, with the real media-API client and long poller
// against the loopback cloud service: whatever the outage's length, the changes are listed once the service
// answers again, without a new sign-in. The stamp of the listed content moves only with a whole listing:
// a listing whose later page fails leaves it where the listing began.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/cloud_device_test_fixture.h"

namespace cloud_device_test {
namespace {

class CloudListingOutageRoadTest : public CloudDeviceTest {
protected:
    void SetUp() override {
        CloudDeviceTest::SetUp();
        KZApplicationSettings::sharedInstance()->writeBool(true, "longPollerEnabled", false);
    }

    bool listed(const std::string& id) {
        for (const auto& item : cloudItems())
            if (item->persistentId() == Value(id)) return true;
        return false;
    }

    // Signs in and waits until the library of the given size is listed.
    std::shared_ptr<KZCloudDevice> signedInWith(std::size_t items) {
        auto cloud = makeCloud();
        EXPECT_FALSE(signIn(cloud));
        EXPECT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && cloudItems().size() == items; }, kLibraryListingWait));
        settleLibrary();
        return cloud;
    }

    // Lets the program run while the service's listings fail from the page given, for the time given.
    void outage(long long failingPage, std::chrono::milliseconds length) {
        service.setFailingPageStart(failingPage);
        runMainRunLoopUntil([] { return false; }, length);
        const auto failed = service.requestCount("GET", "/v1/media_info");
        service.setFailingPageStart(std::nullopt);
        ASSERT_GT(failed, 0u);
    }
};

// Outages shorter and longer than the 5 s between the program's tries.
TEST_F(CloudListingOutageRoadTest, ChangesMadeDuringAListingOutageAreListedOnceItEnds) {
    service.setLibrary(3, 20);
    auto cloud = signedInWith(3);
    long long stamp = 20;
    const std::chrono::milliseconds lengths[] = {std::chrono::milliseconds(2000), std::chrono::milliseconds(7000)};
    for (const auto length : lengths) {
        SCOPED_TRACE(length.count());
        const std::string added = "added-" + std::to_string(length.count());
        service.changeLibrary({added}, {}, ++stamp);
        ASSERT_NO_FATAL_FAILURE(outage(0, length));
        EXPECT_TRUE(runMainRunLoopUntil([&] { return listed(added); }, std::chrono::seconds(20))) << "listed after the outage";
        EXPECT_EQ(cloud->state(), KZDeviceState_Connected);
    }
    EXPECT_EQ(service.signInAuthorizations().size(), 1u) << "no new sign-in";
}

// The changes fill two pages; only the second fails. The first page's stamp is not kept: once the service
// answers again, the changes of the second page are listed too.
TEST_F(CloudListingOutageRoadTest, AListingWhoseSecondPageFailedIsListedWholeOnceTheServiceAnswers) {
    service.setLibrary(10, 20);
    auto cloud = signedInWith(10);
    std::vector<std::string> changed;
    for (int i = 0; i < 1000; ++i) changed.push_back("new-" + std::to_string(i));
    changed.push_back("last-new");
    service.changeLibrary(changed, {}, 21);
    ASSERT_NO_FATAL_FAILURE(outage(1000, std::chrono::milliseconds(3000)));
    EXPECT_TRUE(runMainRunLoopUntil([&] { return listed("last-new"); }, std::chrono::seconds(30))) << "the second page's item";
    EXPECT_EQ(cloudItems().size(), 1011u);
    EXPECT_EQ(cloud->mediaAPIClient()->contentModDateOnLastRetrieval(), Value(21));
}

}  // namespace
}  // namespace cloud_device_test
