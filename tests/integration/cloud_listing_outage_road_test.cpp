// The cloud library after its listing failed for a while, with the real media-API client and long poller
// against the loopback cloud service: whatever the outage's length, the changes are listed once the service
// answers again, without a new sign-in. The stamp of the listed content moves only with a whole listing:
// a listing whose later page fails leaves it where the listing began.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

    // The listings the service was asked for from the page given.
    std::size_t listingsFrom(long long page) {
        const std::string start = "start=" + std::to_string(page) + "&";
        std::size_t count = 0;
        for (const auto& request : requestsTo("GET", "/v1/media_info")) count += request.target.find(start) != std::string::npos;
        return count;
    }
    // The service's listings fail from the page given, from the change made until the program has tried
    // that many times.
    void outage(long long failingPage, std::size_t tries, const std::function<void()>& change) {
        const std::size_t before = listingsFrom(failingPage);
        service.setFailingPageStart(failingPage);
        change();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return listingsFrom(failingPage) >= before + tries; }, std::chrono::seconds(40)));
        service.setFailingPageStart(std::nullopt);
    }
};

// An outage of one failed try (shorter than the 5 s between the program's tries) and one of three.
TEST_F(CloudListingOutageRoadTest, ChangesMadeDuringAListingOutageAreListedOnceItEnds) {
    service.setLibrary(3, 20);
    auto cloud = signedInWith(3);
    long long stamp = 20;
    for (const std::size_t tries : {1u, 3u}) {
        SCOPED_TRACE(tries);
        const std::string added = "added-" + std::to_string(tries);
        ASSERT_NO_FATAL_FAILURE(outage(0, tries, [&] { service.changeLibrary({added}, {}, ++stamp); }));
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
    ASSERT_NO_FATAL_FAILURE(outage(1000, 1, [&] { service.changeLibrary(changed, {}, 21); }));
    EXPECT_TRUE(runMainRunLoopUntil([&] { return listed("last-new"); }, std::chrono::seconds(30))) << "the second page's item";
    EXPECT_EQ(cloudItems().size(), 1011u);
    EXPECT_EQ(cloud->mediaAPIClient()->contentModDateOnLastRetrieval(), Value(21));
}

}  // namespace
}  // namespace cloud_device_test
