#include "app/Device/KZDeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/Device/KZCloudDevice.h"
#include "platform/dispatch/queue.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/test_discovery_service.h"

namespace {

KZDevicePtr managerTestDevice(const std::string& identifier, unsigned type, int state = KZDeviceState_Reachable) {
    auto device = std::make_shared<KZDevice>(identifier, type);
    device->setState(state);
    return device;
}

// A manager over five test services under the keys of the app's services, and the devices they hold.
struct ManagerWithTestServices {
    ManagerWithTestServices() {
        local->add(managerTestDevice("local", KZDeviceType_Local, KZDeviceState_Connected));
        cloud->add(managerTestDevice("cloud", KZDeviceType_Cloud));
        network->add(managerTestDevice("pc-master", KZDeviceType_PCMaster, KZDeviceState_Connected));
        network->add(managerTestDevice("pc-user", KZDeviceType_PC, KZDeviceState_Connected));
        network->add(managerTestDevice("phone", KZDeviceType_Mobile));
        network->add(managerTestDevice("drive", KZDeviceType_Ruzizo, KZDeviceState_Connected));
        network->add(managerTestDevice("shared-id", KZDeviceType_Mobile));
        later->add(managerTestDevice("shared-id", KZDeviceType_Ruzizo));
        manager = KZDeviceManager::managerWithServices(
            {{1, local}, {4, cloud}, {128, network}, {1024, later}});
    }
    std::shared_ptr<TestDiscoveryService> local = std::make_shared<TestDiscoveryService>();
    std::shared_ptr<TestDiscoveryService> cloud = std::make_shared<TestDiscoveryService>();
    std::shared_ptr<TestDiscoveryService> network = std::make_shared<TestDiscoveryService>();
    std::shared_ptr<TestDiscoveryService> later = std::make_shared<TestDiscoveryService>();
    std::shared_ptr<KZDeviceManager> manager;
};

std::vector<std::string> identifiersOf(const std::vector<KZDevicePtr>& devices) {
    return KZDeviceManager::deviceIdentifiersForDevices(devices);
}

TEST(KZDeviceManager, SwitchingDiscoveryStartsEachServiceOnceAndReportsAgain) {
    ManagerWithTestServices fixture;
    auto& manager = fixture.manager;
    EXPECT_EQ(manager->localDevice(), nullptr);
    EXPECT_EQ(manager->cloudDevice(), nullptr);
    EXPECT_TRUE(manager->allDevices().empty());

    int discovered = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        KZDeviceManagerDidDiscoverDeviceNotification, Value(manager), nullptr, [&](const NSNotification& n) {
            EXPECT_TRUE(n.userInfo.at("device").asObjectOf<KZDevice>());
            ++discovered;
        });
    manager->setDeviceDiscoveryEnabled(true);
    manager->setDeviceDiscoveryEnabled(true);
    EXPECT_TRUE(manager->isDeviceDiscoveryEnabled());
    EXPECT_EQ(fixture.local->starts, 1);
    EXPECT_EQ(fixture.network->starts, 1);
    EXPECT_EQ(discovered, 8);
    ASSERT_TRUE(manager->localDevice());
    EXPECT_EQ(manager->localDevice()->identifier(), "local");
    EXPECT_EQ(manager->allDevices().size(), 8u);

    manager->setDeviceDiscoveryEnabled(false);
    EXPECT_EQ(fixture.local->stops, 1);
    EXPECT_EQ(manager->allDevices().size(), 8u);  // switching off leaves the cache
    manager->setDeviceDiscoveryEnabled(true);
    EXPECT_EQ(fixture.local->starts, 2);
    EXPECT_EQ(discovered, 16);

    fixture.local->report(nullptr);
    EXPECT_EQ(discovered, 16);
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST(KZDeviceManager, LookupsByTypeMaskIdentifierAndServiceKey) {
    ManagerWithTestServices fixture;
    auto& manager = fixture.manager;
    manager->setDeviceDiscoveryEnabled(true);
    const struct {
        const char* name;
        std::vector<KZDevicePtr> found;
        std::vector<std::string> expected;
    } cases[] = {
        {"first of 4", {manager->firstDeviceWithType(4)}, {"cloud"}},
        {"first of 5", {manager->firstDeviceWithType(5)}, {"local"}},
        {"connected of 4 (cloud reachable only)", manager->connectedDevicesWithType(4), {}},
        {"connected of 1", manager->connectedDevicesWithType(1), {"local"}},
        {"devices of 26", manager->devicesWithType(26), {"pc-user", "phone", "drive", "shared-id", "shared-id"}},
        {"connected of 26", manager->connectedDevicesWithType(26), {"pc-user", "drive"}},
        {"devices of 4", manager->devicesWithType(4), {"cloud"}},
        {"singleton of 5", {manager->cachedSingletonDeviceForType(5)}, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(identifiersOf(c.found), c.expected) << c.name;
    ASSERT_TRUE(manager->deviceForIdentifier("shared-id"));
    EXPECT_EQ(manager->deviceForIdentifier("shared-id")->type(), KZDeviceType_Ruzizo);  // met later
    EXPECT_EQ(manager->deviceForIdentifier("nope"), nullptr);
    EXPECT_TRUE(manager->deviceIdExistsWithinDevicesOfType("drive", 16));
    EXPECT_FALSE(manager->deviceIdExistsWithinDevicesOfType("drive", 8));

    manager->setValue(Value(true), "answer", 4);
    EXPECT_EQ(manager->valueForProperty("answer", 4), Value(true));
    EXPECT_TRUE(manager->valueForProperty("answer", 2).isNone());
    manager->setValue(Value(true), "answer", 2);  // no such service: nothing happens
}

TEST(KZDeviceManager, TheAppManagerHoldsTheBuiltInDevicesWithTheirIdentities) {
    auto manager = KZDeviceManager::deviceManager();
    manager->setDeviceDiscoveryEnabled(true);
    const struct {
        KZDevicePtr device;
        const char* identifier;
        unsigned type;
    } builtIns[] = {
        {manager->cachedSingletonDeviceForType(1), KZLocalDeviceIdentifier, 1},
        {manager->cachedSingletonDeviceForType(4), "KZCloudDevice", 4},
        {manager->cachedSingletonDeviceForType(512), "KZFacebookDeviceUniqueIdentifier", 512},
        {manager->cachedSingletonDeviceForType(1024), "KZTessolanWebVideoDevice", 1024},
        {manager->cachedSingletonDeviceForType(4096), "com.tessolan.kzios.twitter.deviceid", 4096},
    };
    for (const auto& b : builtIns) {
        ASSERT_TRUE(b.device) << b.identifier;
        EXPECT_EQ(b.device->identifier(), b.identifier);
        EXPECT_EQ(b.device->type(), b.type);
    }
    EXPECT_EQ(manager->localDevice()->state(), KZDeviceState_Connected);
    EXPECT_TRUE(std::dynamic_pointer_cast<KZCloudDevice>(manager->cloudDevice()));
    manager->setValue(Value(true), "kept", 512);
    EXPECT_EQ(manager->valueForProperty("kept", 512), Value(true));
    EXPECT_TRUE(manager->facebookDevice()->valueForProperty("kept").isNone());
    manager->setDeviceDiscoveryEnabled(false);
}

// Reports from several threads while others look devices up: every device reported is in the cache
// afterwards, even when its rebuild ran next to an older one.
TEST(KZDeviceManager, ReportsAndLookupsFromManyThreads) {
    auto service = std::make_shared<TestDiscoveryService>();
    auto manager = KZDeviceManager::managerWithServices({{128, service}});
    constexpr int kReporters = 4, kDevicesEach = 40;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReporters; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < kDevicesEach; ++i)
                service->add(managerTestDevice("stress-" + std::to_string(r) + "-" + std::to_string(i), KZDeviceType_Mobile));
        });
    }
    std::vector<std::thread> readers;
    std::atomic<long> lookups{0};
    for (int l = 0; l < 3; ++l) {
        readers.emplace_back([&] {
            do {
                manager->deviceForIdentifier("stress-0-0");
                manager->devicesWithType(KZDeviceType_Mobile);
                manager->localDevice();
                ++lookups;
            } while (!done);
        });
    }
    for (auto& t : threads) t.join();
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(manager->allDevices().size(), static_cast<std::size_t>(kReporters * kDevicesEach));
    for (int r = 0; r < kReporters; ++r)
        for (int i = 0; i < kDevicesEach; ++i)
            EXPECT_TRUE(manager->deviceForIdentifier("stress-" + std::to_string(r) + "-" + std::to_string(i)));
    EXPECT_GT(lookups, 0);
}

// A report that changes no device keeps the cache; one that renames a device replaces it. A device a
// lookup returned stays whole after the registry has let it go.
TEST(KZDeviceManager, ReportsAgainRenamedAndRemovedDevices) {
    auto service = std::make_shared<TestDiscoveryService>();
    auto manager = KZDeviceManager::managerWithServices({{128, service}});
    auto phone = managerTestDevice("phone-1", KZDeviceType_Mobile);
    service->add(phone);
    service->report(phone);
    ASSERT_EQ(manager->deviceForIdentifier("phone-1"), phone);

    phone->setIdentifier("phone-2");
    service->report(phone);
    EXPECT_EQ(manager->deviceForIdentifier("phone-1"), nullptr);
    EXPECT_EQ(manager->deviceForIdentifier("phone-2"), phone);

    auto drive = managerTestDevice("drive-1", KZDeviceType_Ruzizo);
    registerTestDevice(manager, drive);
    KZDevicePtr held = manager->devicesWithType(KZDeviceType_Ruzizo).at(0);
    const KZDevice* address = drive.get();
    drive.reset();
    unregisterTestDevice(manager, "drive-1");
    EXPECT_TRUE(manager->devicesWithType(KZDeviceType_Ruzizo).empty());
    EXPECT_EQ(held.get(), address);
    EXPECT_EQ(held->identifier(), "drive-1");
    EXPECT_EQ(held->shared_from_this().get(), static_cast<const NSObject*>(address));
}

TEST(KZDeviceManager, RegisteredDevicesWinAndLeaveAgain) {
    auto shared = KZDeviceManager::deviceManager();
    auto cloud = std::make_shared<KZCloudDevice>("cloud-1");
    registerTestDevice(shared, cloud);
    EXPECT_EQ(shared->deviceForIdentifier("cloud-1"), cloud);
    EXPECT_EQ(shared->cloudDevice(), cloud);
    EXPECT_FALSE(KZCloudDevice::cloudGUID());
    auto user = std::make_shared<KZUser>("guid-42");
    user->setEmail("a@example.com");
    cloud->setCurrentUser(user);
    EXPECT_EQ(KZCloudDevice::cloudGUID(), "guid-42");
    EXPECT_EQ(KZCloudDevice::cloudEmail(), "a@example.com");
    unregisterTestDevice(shared, "cloud-1");
    EXPECT_EQ(shared->deviceForIdentifier("cloud-1"), nullptr);
    ASSERT_TRUE(shared->cloudDevice());
    EXPECT_EQ(shared->cloudDevice()->identifier(), "KZCloudDevice");
    EXPECT_FALSE(KZCloudDevice::cloudGUID());
}

TEST(KZDevice, BaseAnswerComesAsynchronouslyOnTheCallersQueue) {
    auto device = std::make_shared<KZDevice>("d", KZDeviceType_Mobile);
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
