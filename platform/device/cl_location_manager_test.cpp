#include "platform/device/cl_location_manager.h"

#include <gtest/gtest.h>

#include "platform/device/mime_types.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

class Recorder : public CLLocationManagerDelegate {
public:
    void locationManagerDidUpdateLocations(CLLocationManager&, const std::vector<CLLocation>& locations) override {
        received.insert(received.end(), locations.begin(), locations.end());
    }
    std::vector<CLLocation> received;
};

// Each test starts with empty user defaults in a home of its own.
class LocationManagerTest : public testing::Test {
protected:
    TemporaryHome home_{"location"};
};

TEST_F(LocationManagerTest, DeliveredLocationsReachMonitoringManagersOnly) {
    auto monitoring = std::make_shared<CLLocationManager>();
    auto idle = std::make_shared<CLLocationManager>();
    auto monitoringDelegate = std::make_shared<Recorder>();
    auto idleDelegate = std::make_shared<Recorder>();
    monitoring->setDelegate(monitoringDelegate);
    idle->setDelegate(idleDelegate);
    monitoring->startMonitoringSignificantLocationChanges();
    EXPECT_TRUE(monitoring->isMonitoringSignificantLocationChanges());

    CLLocationManager::deliverLocation({48.2, 16.37, NSDate()});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return monitoringDelegate->received.size() == 1; }));
    EXPECT_DOUBLE_EQ(monitoringDelegate->received[0].latitude, 48.2);
    EXPECT_TRUE(idleDelegate->received.empty());

    monitoring->stopMonitoringSignificantLocationChanges();
    idle->startMonitoringSignificantLocationChanges();
    CLLocationManager::deliverLocation({1, 2, NSDate()});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return idleDelegate->received.size() == 1; }));
    EXPECT_EQ(monitoringDelegate->received.size(), 1u);
}

TEST_F(LocationManagerTest, MonitoringDoesNotStartWhenUnavailable) {
    NSUserDefaults::standardUserDefaults()->setBool(false, CLSignificantChangeAvailableKey);
    EXPECT_FALSE(CLLocationManager::significantLocationChangeMonitoringAvailable());
    auto manager = std::make_shared<CLLocationManager>();
    manager->startMonitoringSignificantLocationChanges();
    EXPECT_FALSE(manager->isMonitoringSignificantLocationChanges());
}

TEST(MIMETypes, KnownMediaExtensionsAndNothingForTheRest) {
    EXPECT_EQ(preferredMIMETypeForPathExtension("mp4"), "video/mp4");
    EXPECT_EQ(preferredMIMETypeForPathExtension("mp3"), "audio/mpeg");
    EXPECT_EQ(preferredMIMETypeForPathExtension("jpg"), "image/jpeg");
    EXPECT_EQ(preferredMIMETypeForPathExtension("m3u8"), "application/x-mpegurl");
    EXPECT_EQ(preferredMIMETypeForPathExtension("unknownext"), "");
    EXPECT_EQ(preferredMIMETypeForPathExtension(""), "");
}

}  // namespace
