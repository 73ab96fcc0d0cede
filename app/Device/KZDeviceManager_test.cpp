#include "app/Device/KZDeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/Device/KZCloudDevice.h"
#include "platform/dispatch/queue.h"

namespace {

TEST(KZDeviceManager, RegistryAndSignedInUser) {
    auto manager = std::make_shared<KZDeviceManager>();
    auto local = std::make_shared<KZDevice>(KZLocalDeviceIdentifier, KZDeviceTypeLocal);
    auto cloud = std::make_shared<KZCloudDevice>("cloud-1");
    manager->registerDevice(local);
    manager->registerDevice(cloud);
    EXPECT_EQ(manager->deviceForIdentifier("cloud-1"), cloud);
    EXPECT_EQ(manager->deviceForIdentifier("nope"), nullptr);
    EXPECT_EQ(manager->localDevice(), local);
    EXPECT_EQ(manager->cloudDevice(), cloud);
    EXPECT_EQ(manager->facebookDevice(), nullptr);
    manager->unregisterDevice("cloud-1");
    EXPECT_EQ(manager->cloudDevice(), nullptr);

    auto shared = KZDeviceManager::deviceManager();
    EXPECT_FALSE(KZCloudDevice::cloudGUID());
    shared->registerDevice(cloud);
    EXPECT_FALSE(KZCloudDevice::cloudGUID());
    auto user = std::make_shared<KZUser>("guid-42");
    user->setEmail("a@example.com");
    cloud->setCurrentUser(user);
    EXPECT_EQ(KZCloudDevice::cloudGUID(), "guid-42");
    EXPECT_EQ(KZCloudDevice::cloudEmail(), "a@example.com");
    shared->unregisterDevice("cloud-1");
    EXPECT_FALSE(KZCloudDevice::cloudGUID());
}

TEST(KZDevice, BaseAnswerComesAsynchronouslyOnTheCallersQueue) {
    auto device = std::make_shared<KZDevice>("d", KZDeviceTypePhone);
    auto queue = DispatchQueue::create("resolve.test");
    std::promise<std::pair<bool, KZResolvedPlayback>> answer;
    std::atomic<bool> returned{false};
    queue->async([&] {
        device->resolvePlaybackURL(nullptr, 1000, nullptr, 0, [&, queue](const KZResolvedPlayback& r) {
            answer.set_value({returned && queue->isCurrent(), r});
        });
        returned = true;
    });
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [asynchronousOnQueue, r] = future.get();
    EXPECT_TRUE(asynchronousOnQueue);
    EXPECT_TRUE(r.properties.isNone());
    EXPECT_EQ(r.deliveryType, 1);
    EXPECT_EQ(r.bitRate, -1);
    EXPECT_FALSE(r.error);
}

}  // namespace

TEST(KZCloudDevice, EnvironmentOfAHostByItsPrefixBeforeTheBaseDomain) {
    const std::pair<const char*, int> cases[] = {
        {"mirovo.tessolan.com", 5},        {"stage.mirovo.tessolan.com", 0}, {"test.mirovo.tessolan.com", 1},
        {"int.mirovo.tessolan.com", 2},    {"int2.mirovo.tessolan.com", 3},  {"preview.mirovo.tessolan.com", 4},
        {"dev.mirovo.tessolan.com:8080", 6}, {"load.mirovo.tessolan.com", 7}, {"example.org", 8},
    };
    for (const auto& [host, environment] : cases) EXPECT_EQ(KZCloudDevice::cloudEnvironmentForURL(host), environment) << host;
    EXPECT_EQ(KZCloudDevice::cloudEnvironmentForURL(std::nullopt), 0);
}
