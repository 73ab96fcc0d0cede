// What the cloud library costs to keep, with the settings the program ships with, the real media-API client
// and long poller against the loopback cloud service: a sign-in lists a library of two pages once, and a
// share afterwards lists only what changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/UI/Application/KZAppDelegate.h"
#include "tests/support/cloud_device_test_fixture.h"

namespace cloud_device_test {
namespace {

class CloudListingCostsRoadTest : public CloudDeviceTest {
protected:
    void SetUp() override {
        CloudDeviceTest::SetUp();
        // The shipped values of the two settings that decide what a status answer lists.
        const Value shipped = KZAppDelegate::registrationDomainDefaultsFromInfoDictionary();
        auto settings = KZApplicationSettings::sharedInstance();
        for (const char* key : {"longPollerEnabled", "consultCloudTimestampBeforeReconcile"})
            settings->writeBool(shipped[key].boolValue(), key, false);
    }

    std::size_t listings(bool differential) {
        const auto requests = requestsTo("GET", "/v1/media_info");
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const LoopbackMediaAPIRequest& r) {
            return (r.target.find("since=") != std::string::npos) == differential;
        }));
    }
    // Waits until the program's long poll asks since the stamp given, which it does once it has listed it.
    bool pollsSince(long long stamp) {
        const std::string since = "since=" + std::to_string(stamp);
        return runMainRunLoopUntil([&] {
            for (const auto& request : requestsTo("GET", "/v1/media_info/status"))
                if (request.target.find(since) != std::string::npos) return true;
            return false;
        }, std::chrono::seconds(30));
    }
};

TEST_F(CloudListingCostsRoadTest, ASignInListsTheLibraryOnceAndAShareOnlyWhatChanged) {
    service.setLibrary(2000, 20);
    auto cloud = makeCloud();
    ASSERT_FALSE(signIn(cloud));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloudItems().size() == 2000; }, kLibraryListingWait));
    ASSERT_TRUE(pollsSince(20));
    drainClient(cloud);
    EXPECT_EQ(listings(false), 2u) << "one full listing, in two pages";

    KZMediaItemPtr item;
    for (const auto& candidate : cloudItems())
        if (candidate->persistentId() == Value("item-5")) item = candidate;
    ASSERT_TRUE(item);
    const std::size_t changesBefore = listings(true);
    cloud->shareMediaItem(item, KZCloudDevice::recipientsArrayFromEmailArray({"bo@example.com"}, {"email"}), std::nullopt,
                          std::string("share-1"), std::nullopt, 1, 1, {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !requestsTo("POST", "/v1/media_info/item-5/share/recipients").empty(); }));
    ASSERT_TRUE(pollsSince(service.modificationStamp()));
    drainClient(cloud);
    EXPECT_GT(listings(true), changesBefore) << "what changed is listed";
    EXPECT_EQ(listings(false), 2u) << "the share listed no library in full";
}

}  // namespace
}  // namespace cloud_device_test
